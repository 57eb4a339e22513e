#pragma once

#include <QString>

namespace platform {

// A file-dialog filter in the form the texts carry it ("Data files (*.csv)|*.csv|...": pairs of
// description and pattern, separated by "|") turned into Qt's form ("Data files (*.csv);;...").
// A description that does not already show its pattern in brackets gets it appended.
QString qtFileFilter(const QString& pairs);

} // namespace platform
