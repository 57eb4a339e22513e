/*
 * Holds one data-processing object's state between a host and the record parsers: values to write
 * go in through setters, values of the last parsed file come out through getters, and chart
 * queries pass on to a hidden chart. The getters parse nothing, so their answers change only when
 * a file is read or clear() runs. Written header values and parsed file values are separate sets:
 * setting a title does not change the title read back. Callbacks have to be registered before a
 * parse to see its results.
 */
#include "Classdataprocess.h"

#include "ControlText.h"

#include <cmath>

namespace dataprocess {

const platform::FormatSettings& formats()
{
    // Read by the worker threads of every open record file at once: made once, never written.
    static const platform::FormatSettings libraryFormats = [] {
        platform::FormatSettings f;
        f.decimalSeparator = QLatin1Char(',');
        return f;
    }();
    return libraryFormats;
}

} // namespace dataprocess

namespace {

constexpr std::array<quint32, 20> serviceColors = {
    0x008000, 0x0000FF, 0xFF0000, 0x408000, 0xFF00FF, 0x00FFFF, 0xFF8000, 0x400000, 0x8000FF, 0x0080FF,
    0x808080, 0x800000, 0xFF00FF, 0x808000, 0x000080, 0x0080FF, 0x000000, 0xFF0000, 0x0080FF, 0x808080};
// Axis codes by column position, in step with the colours above. The legacy reader turns code 2
// into axis 1 and code 1 into axis 0, while the conversion writes the code itself.
constexpr std::array<quint8, 20> serviceAxes = {1, 1, 1, 2, 1, 1, 1, 2, 2, 2, 2, 1, 1, 1, 2, 2, 2, 2, 2, 2};

} // namespace

CALDI_EXPORT std::shared_ptr<ProcessInterface> setupDataProcess()
{
    // The control block, and so the deleter, is made here inside the library.
    return std::make_shared<DataProcess>();
}

DataProcess::DataProcess()
    : dataChart(std::make_unique<TDataChart>()),
      lineFields(std::make_shared<QStringList>()),
      defaultColors(serviceColors),
      defaultAxes(serviceAxes)
{
}

DataProcess::~DataProcess() = default;

void DataProcess::clear()
{
    // The memo and old protocol lines live in the tables, which stay, so their getters still
    // answer for the last file after this call. Date, device, series and protocol entries come
    // back empty.
    header = HeaderValues{};
    dataChart->clearChart();
    appendMode = false;
    layout = FileLayout{};
    reading = ReadState{};
}

void DataProcess::registerScopeCallbacks(SeriesCallback seriesCb, DataRecordCallback dataRecordCb,
                                         TitleCallback titleCb, MarkCallback markCb, UnitsCallback unitsCb,
                                         DescriptionsCallback descriptionsCb)
{
    // Each call replaces all six, so an empty callback switches its notification off.
    seriesCallback = std::move(seriesCb);
    dataRecordCallback = std::move(dataRecordCb);
    titleCallback = std::move(titleCb);
    markCallback = std::move(markCb);
    unitsCallback = std::move(unitsCb);
    descriptionsCallback = std::move(descriptionsCb);
}

int DataProcess::readCSVFormat() { return layout.csvFormat; }
QString DataProcess::readHeaderType() { return fileType; }
QString DataProcess::readHeaderTitle() { return fileTitle; }
QString DataProcess::readHeaderDevice() { return layout.fileDevice; }
int DataProcess::readHeaderSerialNo() { return fileSerialNo; }
QString DataProcess::readHeaderInterface() { return fileInterface; }
int DataProcess::readHeaderAufnr() { return fileAufnr; }
int DataProcess::readHeaderElmnr() { return fileElmnr; }
std::vector<std::pair<double, QString>> DataProcess::readDataProtocol() { return layout.fileProtocolEntries; }
std::map<int, bool> DataProcess::readActiveDefault() { return layout.fileActiveDefault; }
int DataProcess::readSeriesCount() { return fileSeriesCount; }
int DataProcess::readValueCount() { return fileValueCount; }

QString DataProcess::readHeaderDateTime()
{
    // Eight characters are "hh:nn:ss": a time of "12:34:56,789" is shown as "12:34:56".
    return platform::trimControls(layout.fileDate + QLatin1Char(' ') + layout.fileTime.left(8));
}

QString DataProcess::readDataOldProtocol()
{
    QString out;
    // Each line gets its line end, the last one too; no lines give an empty text.
    for (const QString& line : tables.fileOldProtocol)
        out += line + QLatin1String("\r\n");
    return out;
}

QString DataProcess::readDataMemo()
{
    QString out;
    for (const QString& line : tables.fileMemo)
        out += line + QLatin1String("\r\n");
    return out;
}

std::vector<int> DataProcess::readActive()
{
    std::vector<int> ids;
    // Bit-field series are set up inactive, so normally only their parent's id is listed. Series
    // of a legacy file have the tag -1 and add one -1 each.
    for (const series& s : layout.fileSeries)
        if (s.active)
            ids.push_back(s.tag);
    return ids;
}

void DataProcess::setHeaderType(QString type) { header.headerType = std::move(type); }
void DataProcess::setHeaderTitle(QString title) { header.headerTitle = std::move(title); }
void DataProcess::setHeaderDevice(QString device) { header.headerDevice = std::move(device); }
void DataProcess::setHeaderSerialNo(int serialNo) { header.headerSerialNo = serialNo; }
void DataProcess::setHeaderInterface(QString interfaceText) { headerInterface = std::move(interfaceText); }
void DataProcess::setHeaderAufnr(int aufnr) { header.headerAufnr = aufnr; }
void DataProcess::setHeaderElmnr(int elmnr) { header.headerElmnr = elmnr; }

void DataProcess::setDataProtocolEntry(double time, QString text)
{
    // A NaN key would break the ordering of the table, and can match no point anyway.
    if (std::isnan(time))
        return;
    // One text per time: a second entry for the same time replaces the first.
    header.protocol[time] = std::move(text);
}

void DataProcess::setDataMemo(QString text) { header.memo.append(std::move(text)); }
void DataProcess::setDataMemoClear() { header.memo.clear(); }

void DataProcess::setMetaAxes(const std::map<int, QString>* axes)
{
    // A null pointer keeps the table set before, while an empty map empties it. The map is copied,
    // so the caller's own may go away afterwards; the other meta setters work alike.
    if (axes)
        metaAxes = *axes;
}

void DataProcess::setMetaColors(const std::map<int, QString>* colors)
{
    if (colors)
        metaColors = *colors;
}

void DataProcess::setMetaUnits(const std::map<int, QString>* units)
{
    if (units)
        metaUnits = *units;
}

void DataProcess::setMetaExponents(const std::map<int, int>* exponents)
{
    if (exponents)
        metaExponents = *exponents;
}

void DataProcess::setMetaDescriptions(const std::map<int, QString>* descriptions)
{
    if (descriptions)
        metaDescriptions = *descriptions;
}

void DataProcess::setMetaAciveDefault(const std::map<int, bool>* activeDefault)
{
    if (activeDefault)
        metaActiveDefault = *activeDefault;
}

void DataProcess::setDataChart(Stream stream)
{
    dataChart->loadChartStream(stream);
}

void DataProcess::cleanDataChart() { dataChart->cleanDataChart(); }
void DataProcess::cleanUserData() { dataChart->cleanUserData(); }
// Taken from the hidden chart, not from the date of the file parsed last.
double DataProcess::getHeaderDateTime() { return dataChart->getChartStart(); }
double DataProcess::getChartStart() { return dataChart->getChartStart(); }
double DataProcess::getChartEnd() { return dataChart->getChartEnd(); }
QString DataProcess::getChartTitle() { return dataChart->getChartTitle(); }

void DataProcess::splitString(const std::shared_ptr<QStringList>& list, const QString& text, const QString& separator)
{
    // The list is emptied before text is read, so text must not be a reference to one of its
    // elements.
    list->clear();
    // An empty separator is found at every position without moving on, so the loop below would
    // never end.
    if (separator.isEmpty()) {
        list->append(text);
        return;
    }
    qsizetype from = 0;
    for (;;) {
        const qsizetype at = text.indexOf(separator, from);
        if (at < 0) {
            // The rest is added even when empty: "a;;b;" gives "a", "", "b" and "", and an empty
            // text gives one empty field.
            list->append(text.mid(from));
            return;
        }
        list->append(text.mid(from, at - from));
        from = at + separator.size();
    }
}
