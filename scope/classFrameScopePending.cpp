// Interface operations whose work is built in other units of the library. Each entry here keeps the
// interface table complete until its unit exists: whoever builds one of them deletes its entry here.
#include "classFrameScope.h"

// Barrier lines and statistics, area cut, series export.
void TframeScope::addBarriers() {}
void TframeScope::hideBarriers() {}
bool TframeScope::checkBarriersActive() { return false; }
bool TframeScope::checkAllBarriersActive() { return false; }
void TframeScope::statisticCalculation(StatisticKind) {}
void TframeScope::cutArea(bool) {}
void TframeScope::export2file(bool) {}
void TframeScope::filePrintSeries(std::FILE*, int) {}
QString TframeScope::createFileName() { return QString(); }
