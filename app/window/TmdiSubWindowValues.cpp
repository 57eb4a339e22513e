// The window's value rows and description maps: ChannelSeries keeps them; here they meet the
// window's texts and its record-file object, which keeps pointers to the maps.
#include "TmdiSubWindow.h"

#include "Classcommandinterpreter.h"

void TmdiSubWindow::initDefaultSeries()
{
    series_.resetRows([this](int id) { return text(id); });
}

void TmdiSubWindow::enableValueRows(const QString& group)
{
    series_.enableRows(group);
}

void TmdiSubWindow::addDeviceValue(const VariableDescription& variable, bool hidden)
{
    series_.addDeviceValue(variable, hidden);
}

void TmdiSubWindow::fillRecordMetaMaps()
{
    series_.fillRecordMaps();
    if (dataProcess_) {
        dataProcess_->setMetaUnits(&series_.maps().units);
        dataProcess_->setMetaExponents(&series_.maps().exponents);
    }
}

void TmdiSubWindow::fillViewMetaMaps()
{
    series_.fillViewMaps();
    if (dataProcess_) {
        const ValueMaps& maps = series_.maps();
        dataProcess_->setMetaAxes(&maps.axes);
        dataProcess_->setMetaColors(&maps.colors);
        dataProcess_->setMetaUnits(&maps.units);
        dataProcess_->setMetaExponents(&maps.exponents);
    }
}

void TmdiSubWindow::buildStandardSeriesList()
{
    series_.buildStandardList();
    if (dataProcess_) {
        dataProcess_->setMetaUnits(&series_.maps().units);
        dataProcess_->setMetaExponents(&series_.maps().exponents);
    }
}
