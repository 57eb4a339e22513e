// The window's value rows and description maps: the widget-free rules live in ValueRows; here they
// meet the window's members and its record-file object.
#include "TmdiSubWindow.h"

#include "Classcommandinterpreter.h"

void TmdiSubWindow::initDefaultSeries()
{
    valueRows = defaultValueRows([this](int id) { return text(id); });
}

void TmdiSubWindow::enableValueRows(const QString& group)
{
    ::enableValueRows(valueRows, group);
}

void TmdiSubWindow::addDeviceValue(const VariableDescription& variable, bool hidden)
{
    extendedValueList = true;
    ValueIndexes indexes{setpointValueIndex, internalTempValueIndex, processTempValueIndex};
    const series s = describeDeviceValue(variable, hidden, int(seriesList.size()), valueMaps, indexes);
    setpointValueIndex = indexes.setpoint;
    internalTempValueIndex = indexes.internalTemp;
    processTempValueIndex = indexes.processTemp;
    seriesList.push_back(s);
}

void TmdiSubWindow::fillRecordMetaMaps()
{
    ::fillRecordMetaMaps(valueMaps);
    if (dataProcess) {
        dataProcess->setMetaUnits(&metaUnits);
        dataProcess->setMetaExponents(&metaExponents);
    }
}

void TmdiSubWindow::fillViewMetaMaps()
{
    ::fillViewMetaMaps(valueMaps);
    if (dataProcess) {
        dataProcess->setMetaAxes(&metaAxes);
        dataProcess->setMetaColors(&metaColors);
        dataProcess->setMetaUnits(&metaUnits);
        dataProcess->setMetaExponents(&metaExponents);
    }
}

void TmdiSubWindow::buildStandardSeriesList()
{
    seriesList = standardSeriesList(valueRows, valueMaps);
    if (dataProcess) {
        dataProcess->setMetaUnits(&metaUnits);
        dataProcess->setMetaExponents(&metaExponents);
    }
}
