#pragma once

#include <QBuffer>
#include <QString>

#include <functional>
#include <map>
#include <memory>
#include <utility>
#include <vector>

#include "Export.h"
#include "datarecord.h"
#include "series.h"

// The record-file object of libTessaprun.so. The slot order is part of the contract between program
// and library. There is no destructor slot: the object is created by setupDataProcess and ends only
// through the shared pointer it returns (its deleter lives in the library).
//
// Threads: an object has no thread of its own and is used by one thread at a time, whichever; several
// objects may be in use at once on different threads. The program makes it on the user-interface thread
// and hands it over whole: a save makes its calls on the save's worker while the user-interface thread
// leaves the object alone (protocol entries made meanwhile wait outside it), and a file view's read runs
// convertCSVToChart on a reading worker while the user-interface thread waits for it. A call touches only
// its own object and the streams and maps handed to it, and those only until it returns (what it keeps, it
// copies); the library's number formats, which every object reads, are set by setupDataProcess, so that
// runs on the user-interface thread. The reading calls (convertCSVToChart, convertCSV) make the registered
// callbacks on their own thread before they return: on a worker, a callback hands whatever touches a widget
// to the user-interface thread, and no callback calls into the object that is reading.
class ProcessInterface {
public:
    using SeriesCallback = std::function<void(std::vector<series>*)>;
    using DataRecordCallback = std::function<void(datarecord*)>;
    using TitleCallback = std::function<void(QString, bool)>;
    using MarkCallback = std::function<void(QString, unsigned int, bool, double)>;
    using UnitsCallback = std::function<void(std::map<int, QString>*)>;
    using DescriptionsCallback = std::function<void(std::map<int, QString>*)>;
    using Stream = std::shared_ptr<QBuffer>;

    // Result of reading, writing and converting record files. The numbers are part of the interface.
    enum CSVResult : int {
        Ok = 0,
        DataValueInvalid = 1,
        NoSeries = 2,
        NoPoints = 3,
        DeviceMissing = 4,
        SerialNoMissing = 5,
        SeriesIdMissing = 6,
        UnitsMissing = 7,
        SeriesUnitMissing = 8,
        ExponentsMissing = 9,
        SeriesExponentMissing = 10,
        AppendStartBeforeEnd = 11,
        AppendSerialNoDiffers = 12,
        AppendSeriesDiffer = 13,
        SignalIdInvalid = 14,
        AufnrInvalid = 15,
        ElmnrInvalid = 16,
        SerialNoInvalid = 17,
        DateInvalid = 18,
        DateTimeInvalid = 19,
        ExponentInvalid = 20,
        TypeTagMissing = 21,
        VersionTagMissing = 22,
        TitleTagMissing = 23,
        DateTagMissing = 24,
        TimeTagMissing = 25,
        DeviceTagMissing = 26,
        SerialNoTagMissing = 27,
        SignalTagMissing = 28,
        UnitTagMissing = 29,
        ExponentTagMissing = 30,
        DataTagMissing = 31,
        TypeWhileConverting = 32,
    };

    // Far longer than any line a recording writes (a data row of ten thousand series is half a
    // megabyte): a longer line is no record line, and a file is read no further than into it.
    static constexpr qint64 maxRecordLineBytes = qint64(16) << 20;

    // Layout of the file parsed last.
    enum CSVFormat : int { Current = 0, LegacyRecord = 1, LegacyService = 2 };

    virtual void clear() = 0;
    virtual void registerScopeCallbacks(SeriesCallback seriesCb, DataRecordCallback dataRecordCb,
                                        TitleCallback titleCb, MarkCallback markCb, UnitsCallback unitsCb,
                                        DescriptionsCallback descriptionsCb) = 0;
    virtual int convertCSVToChart(Stream stream, bool append) = 0;
    virtual int readCSVFormat() = 0;
    virtual QString readHeaderType() = 0;
    virtual QString readHeaderTitle() = 0;
    virtual QString readHeaderDateTime() = 0;
    virtual QString readHeaderDevice() = 0;
    virtual int readHeaderSerialNo() = 0;
    virtual QString readHeaderInterface() = 0;
    virtual int readHeaderAufnr() = 0;
    virtual int readHeaderElmnr() = 0;
    virtual std::vector<std::pair<double, QString>> readDataProtocol() = 0;
    virtual QString readDataOldProtocol() = 0;
    virtual QString readDataMemo() = 0;
    virtual std::vector<int> readActive() = 0;
    virtual std::map<int, bool> readActiveDefault() = 0;
    virtual int readSeriesCount() = 0;
    virtual int readValueCount() = 0;
    virtual void setHeaderType(QString type) = 0;
    virtual void setHeaderTitle(QString title) = 0;
    virtual double getHeaderDateTime() = 0;
    virtual void setHeaderDevice(QString device) = 0;
    virtual void setHeaderSerialNo(int serialNo) = 0;
    virtual void setHeaderInterface(QString interfaceText) = 0;
    virtual void setHeaderAufnr(int aufnr) = 0;
    virtual void setHeaderElmnr(int elmnr) = 0;
    virtual void setDataProtocolEntry(double time, QString text) = 0;
    virtual void setDataMemo(QString text) = 0;
    virtual void setDataMemoClear() = 0;
    virtual void setMetaAxes(const std::map<int, QString>* axes) = 0;
    virtual void setMetaColors(const std::map<int, QString>* colors) = 0;
    virtual void setMetaUnits(const std::map<int, QString>* units) = 0;
    virtual void setMetaExponents(const std::map<int, int>* exponents) = 0;
    virtual void setMetaDescriptions(const std::map<int, QString>* descriptions) = 0;
    virtual void setMetaAciveDefault(const std::map<int, bool>* activeDefault) = 0;
    virtual void setDataChart(Stream stream) = 0;
    virtual void cleanDataChart() = 0;
    virtual void cleanUserData() = 0;
    virtual int writeCSVMemoryStream(Stream stream) = 0;
    virtual QString getChartTitle() = 0;
    virtual double getChartStart() = 0;
    virtual double getChartEnd() = 0;
    virtual int convertCSV(Stream stream) = 0;

protected:
    ~ProcessInterface() = default;
};

// The library's entry point (exported from libTessaprun.so).
CALDI_EXPORT std::shared_ptr<ProcessInterface> setupDataProcess();
