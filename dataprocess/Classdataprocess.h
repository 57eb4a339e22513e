#pragma once

#include <QByteArrayView>
#include <QString>
#include <QStringList>

#include <array>
#include <map>
#include <memory>
#include <optional>
#include <unordered_map>
#include <utility>
#include <vector>

#include "Export.h"
#include "FormatSettings.h"
#include "ProcessInterface.h"
#include "classDataChart.h"

// One group of bits of a [BITFIELD] line; an unnamed group only skips its bits.
struct BitGroup {
    std::optional<QString> name;
    int width = 0;
};

namespace dataprocess {
// This library's number and date formats (decimal ',', time ':', dates "dd.mm.yyyy").
const platform::FormatSettings& formats();
} // namespace dataprocess

class CALDI_EXPORT DataProcess final : public ProcessInterface {
public:
    DataProcess();
    ~DataProcess();
    DataProcess(const DataProcess&) = delete;
    DataProcess& operator=(const DataProcess&) = delete;

    void clear() override;
    void registerScopeCallbacks(SeriesCallback seriesCb, DataRecordCallback dataRecordCb, TitleCallback titleCb,
                                MarkCallback markCb, UnitsCallback unitsCb,
                                DescriptionsCallback descriptionsCb) override;
    int convertCSVToChart(Stream stream, bool append) override;
    int readCSVFormat() override;
    QString readHeaderType() override;
    QString readHeaderTitle() override;
    QString readHeaderDateTime() override;
    QString readHeaderDevice() override;
    int readHeaderSerialNo() override;
    QString readHeaderInterface() override;
    int readHeaderAufnr() override;
    int readHeaderElmnr() override;
    std::vector<std::pair<double, QString>> readDataProtocol() override;
    QString readDataOldProtocol() override;
    QString readDataMemo() override;
    std::vector<int> readActive() override;
    std::map<int, bool> readActiveDefault() override;
    int readSeriesCount() override;
    int readValueCount() override;
    void setHeaderType(QString type) override;
    void setHeaderTitle(QString title) override;
    double getHeaderDateTime() override;
    void setHeaderDevice(QString device) override;
    void setHeaderSerialNo(int serialNo) override;
    void setHeaderInterface(QString interfaceText) override;
    void setHeaderAufnr(int aufnr) override;
    void setHeaderElmnr(int elmnr) override;
    void setDataProtocolEntry(double time, QString text) override;
    void setDataMemo(QString text) override;
    void setDataMemoClear() override;
    void setMetaAxes(const std::map<int, QString>* axes) override;
    void setMetaColors(const std::map<int, QString>* colors) override;
    void setMetaUnits(const std::map<int, QString>* units) override;
    void setMetaExponents(const std::map<int, int>* exponents) override;
    void setMetaDescriptions(const std::map<int, QString>* descriptions) override;
    void setMetaAciveDefault(const std::map<int, bool>* activeDefault) override;
    void setDataChart(Stream stream) override;
    void cleanDataChart() override;
    void cleanUserData() override;
    int writeCSVMemoryStream(Stream stream) override;
    QString getChartTitle() override;
    double getChartStart() override;
    double getChartEnd() override;
    int convertCSV(Stream stream) override;

    // Fills list with the fields of text between separators: n separators give n + 1 fields.
    static void splitString(const std::shared_ptr<QStringList>& list, const QString& text, const QString& separator);

    int readCSVLines(const Stream& stream);
    int parseCSVLine();

    // The hidden chart, for callers inside the library.
    TDataChart& hiddenChart() { return *dataChart; }

private:
    // Result of a line handler that abandons the line without a code: not counted, reading goes on.
    static constexpr int abandonLine = -1;

    enum Tag { TagType, TagVersion, TagTitle, TagDate, TagTime, TagDevice, TagSerialNo, TagSignal, TagUnit,
               TagExponent, TagData, TagCount };

    int parseLine(QByteArrayView bytes);
    int parseTime(const QStringList& f);
    int parseMemoLine(const QStringList& f);
    int parseProtocolLine(const QStringList& f);
    int parseAttributeLine(const QString& tag, const QStringList& f);
    // How two cells of one id in one attribute line are alike.
    enum class CellKind { Text, Integer, Flag };
    int attributeCell(const QStringList& f, qsizetype k, CellKind kind, std::optional<int>& id) const;
    int missingColumnCode() const;
    int parseBitfieldLine(const QStringList& f);
    int setUpSeries(const QStringList& f);
    int parseDataRow(QByteArrayView line);
    // Data rows as the writer writes them, from at on, straight from the bytes; returns where it
    // stopped: at the first line it leaves to parseLine (anything else, or a line without its end).
    qsizetype readPlainRows(const char* data, qsizetype at, qsizetype size);
    void prepareColumns();
    int parseLegacyLine(const QStringList& f);
    int parseLegacyDataRow(const QStringList& f);
    int parseInfoLine(const QStringList& f);
    int appendSeriesDiffer();
    std::optional<int> signalId(qsizetype column) const;
    // The start plus ms milliseconds, on the millisecond grid.
    double rowTimeFromMs(double start, qint64 ms) const;
    void sendTitle(const QString& serialText);
    void startNewFile();
    QByteArray buildConversion() const;

    // Header values to write; clear() takes them all back except the interface.
    struct HeaderValues {
        std::optional<QString> headerType, headerTitle, headerDevice;
        std::optional<int> headerSerialNo, headerAufnr, headerElmnr;
        QStringList memo;
        std::map<double, QString> protocol;
    };
    HeaderValues header;
    std::optional<QString> headerInterface;

    // Host tables.
    std::map<int, QString> metaUnits, metaDescriptions, metaColors, metaAxes;
    std::map<int, int> metaExponents;
    std::map<int, bool> metaActiveDefault;

    // The file parsed last. A new file replaces both parts; clear() empties only the layout, as the
    // writer may still take the tables.
    struct FileLayout {
        int csvFormat = Current;
        int lineCount = 0;
        QString fileDevice, fileDate, fileTime;
        std::vector<series> fileSeries;
        std::vector<quint32> fileColors;
        std::vector<quint8> fileAxes;
        std::vector<bool> fileActive;
        std::vector<std::pair<double, QString>> fileProtocolEntries;
        std::map<int, bool> fileActiveDefault;
        std::map<int, std::vector<BitGroup>> fileBitfields;
        bool colorsPresent = false, axesPresent = false, activePresent = false;
    };
    struct FileTables {
        std::map<double, QString> fileProtocol;
        // Every protocol entry of the file by time, those of one time joined as a recording joins
        // them: what a save writes back, so that no entry is lost.
        std::map<double, QString> protocolToWrite;
        std::map<int, QString> fileUnits;
        std::map<int, int> fileExponents;
        int timeExponent = 0;
        QStringList fileMemo, fileOldProtocol;
    };
    FileLayout layout;
    FileTables tables;
    // Kept across files and clear(): what the last file said, until another file says otherwise.
    QString fileType, fileTitle, fileInterface;
    int fileSerialNo = 0, fileAufnr = 0, fileElmnr = 0;
    std::map<int, QString> fileDescriptions;
    int fileSeriesCount = 0, fileValueCount = 0;
    bool fileParsed = false;
    double appendStart = 0.0, lastRowTime = 0.0, fileStart = 0.0;
    bool bitfieldMode = false;

    // Callbacks.
    SeriesCallback seriesCallback;
    DataRecordCallback dataRecordCallback;
    TitleCallback titleCallback;
    MarkCallback markCallback;
    UnitsCallback unitsCallback;
    DescriptionsCallback descriptionsCallback;

    std::unique_ptr<TDataChart> dataChart;
    std::shared_ptr<QStringList> lineFields;

    // One reading call: started afresh by each call.
    struct ReadState {
        std::array<bool, TagCount> tagSeen{};
        QString appendDate, appendTime, previousInfoLine;
        bool utf8File = false;
        bool dataMode = false, protocolMode = false, memoMode = false;
        int infoLineCount = 0;
    };
    ReadState reading;
    bool appendMode = false, conversionMode = false;
    std::vector<datarecord> conversionRows;
    datarecord row;  // reused for every row delivered

    // The [SIGNAL] columns of one pass over the lines. Per column a slot per id holding its exponent and
    // bit groups, kept up to date line by line (never rebuilt whole), so attribute lines between rows
    // cost no more than themselves.
    struct Columns {
        QStringList signalIds;
        std::vector<int> signalIdValues;  // signalIds as numbers, for the data rows
        // Per column the first earlier column of the same id, or -1: an attribute line must give both
        // the same cell, as every attribute but colour, axis and active is kept by id.
        std::vector<int> sameIdBefore;
        std::unordered_map<int, int> firstColumnOfId;
        std::vector<int> columnSlot;
        std::map<int, int> slotOfId;
        std::vector<int> slotExponent;
        std::vector<const std::vector<BitGroup>*> slotBits;
        // Loaded series already matched against this call's ids (and the bit-field series among them):
        // ids only grow during a call, so a later [SIGNAL] line checks only what came since.
        size_t appendCheckedSeries = 0, appendCheckedBits = 0;
    };
    Columns columns;

    std::array<quint32, 20> defaultColors{};
    std::array<quint8, 20> defaultAxes{};
};
