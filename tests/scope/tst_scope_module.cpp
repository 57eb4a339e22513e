// The built libQuellmira.so as the program sees it: loaded by file name, exports bound by name.
#include "ChartStream.h"
#include "ExportNames.h"
#include "ScopeInterface.h"

#include <QtTest>
#include <QVBoxLayout>
#include <QWidget>

#include <dlfcn.h>

#include <cstring>

// Loads the library with dlopen and drives a chart frame through the function pointers that dlsym
// returns, so nothing here links against the library itself. Qt Test runs initTestCase first and
// cleanupTestCase last; the slots between them share handle, create and destroy. Each test that
// makes a frame puts it on tabs of its own and destroys it before those tabs go out of scope. That
// order matters beyond the single test: a later one expects the next frame to be numbered 1, and
// the library is closed at the end.
class TestScopeModule : public QObject {
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanupTestCase();
    void everyExportRowResolves();
    void createAndDeleteOnRealTabs();
    void deleteNullDoesNothing();
    void snapshotKeepsThePointsAsTaken();

private:
    void* handle = nullptr;
    using CreateFn = ScopeInterface* (*)(QWidget*, QWidget*);
    using DeleteFn = void (*)(ScopeInterface*);
    CreateFn create = nullptr;
    DeleteFn destroy = nullptr;
};

void TestScopeModule::initTestCase()
{
    const QByteArray path = QByteArray(CALDI_BIN_DIR) + "/libQuellmira.so";
    // RTLD_NOW binds undefined functions while loading, so a missing dependency fails here and not
    // at some later call. RTLD_LOCAL keeps the library's symbols out of the global lookup, so they
    // are reached through handle.
    handle = dlopen(path.constData(), RTLD_NOW | RTLD_LOCAL);
    QVERIFY2(handle, dlerror());
    // dlsym returns a bare address, so the compiler can't check CreateFn and DeleteFn against the
    // exports; they must be kept in step by hand.
    create = reinterpret_cast<CreateFn>(dlsym(handle, exports::createFrames.symbol));
    destroy = reinterpret_cast<DeleteFn>(dlsym(handle, exports::deleteFrames.symbol));
    // When this fails, Qt Test runs none of the test slots, so they may call both pointers
    // unchecked.
    QVERIFY(create && destroy);
}

void TestScopeModule::cleanupTestCase()
{
    // Every frame is gone before the library goes.
    if (handle)
        dlclose(handle);
}

void TestScopeModule::everyExportRowResolves()
{
    int rows = 0;
    for (const exports::Entry& e : exports::all) {
        if (std::strcmp(e.library, "libQuellmira.so") != 0)
            continue;
        ++rows;
        QVERIFY2(dlsym(handle, e.symbol), e.function);
    }
    // The fixed count keeps the loop from passing with no matching row. A row added to the table
    // for this library needs the number raised.
    QCOMPARE(rows, 5);
    // Nothing else of the library's inside is visible.
    QVERIFY(!dlsym(handle, "_ZN11TframeScope11updateChartEP10datarecord"));
}

void TestScopeModule::createAndDeleteOnRealTabs()
{
    QWidget chartTab, optionsTab;
    chartTab.resize(800, 500);
    optionsTab.resize(800, 500);
    const int childrenBefore = chartTab.findChildren<QWidget*>().size();
    ScopeInterface* scope = create(&chartTab, &optionsTab);
    QVERIFY(scope);
    // The three inert calls give fixed results. The frame is used long after inertRelease, so that
    // call must not end it; destroy does.
    QCOMPARE(scope->inertQueryInterface(nullptr, nullptr), -1);
    QCOMPARE(scope->inertAddRef(), 0);
    QCOMPARE(scope->inertRelease(), 0);
    QVERIFY(chartTab.findChildren<QWidget*>().size() > childrenBefore);
    QVERIFY(chartTab.layout() && chartTab.layout()->count() == 1);

    // A recording window's first steps.
    scope->setupLanguage(1);
    scope->setCaldimorex();
    scope->setupDataRecord();
    std::vector<series> list(2);
    list[0].title = QStringLiteral("Bath");
    list[0].tag = 1;
    list[0].active = true;
    list[1].title = QStringLiteral("Power");
    list[1].tag = 2;
    list[1].axis = 1;
    list[1].active = true;
    scope->setupSeries(&list);
    QCOMPARE(scope->getSeriesCount(), 2);
    for (int i = 0; i < 100; ++i) {
        // One row holds a value per series and a time in days: i = 99 gives 20.99 and 50.0 at 99
        // seconds.
        datarecord r{{20.0 + i * 0.01, 50.0}, i / 86400.0};
        scope->updateChart(&r);
    }
    // Rows are counted, not single values: 100 rows for two series give 100.
    QCOMPARE(scope->getValueCount(), 100);
    QVERIFY(scope->getTitleDevice().startsWith(QStringLiteral("Data record / Channel ")));
    scope->setupLanguage(0);

    destroy(scope);
    // destroy must take its widgets off both tabs itself. The tabs are still alive here, so Qt's
    // parent clean-up can't hide one left behind.
    QCOMPARE(chartTab.findChildren<QWidget*>().size(), childrenBefore);
    QCOMPARE(optionsTab.findChildren<QWidget*>().size(), 0);
}

void TestScopeModule::deleteNullDoesNothing()
{
    destroy(nullptr);
    // The count of live frames is back where it was: the next frame is number 1 again.
    QWidget chartTab, optionsTab;
    ScopeInterface* scope = create(&chartTab, &optionsTab);
    scope->setupDataVisual();
    QCOMPARE(scope->getTitleDevice(), QStringLiteral("Visualisierung / Kanal 1"));
    destroy(scope);
}

// The chart as a save takes it for its worker: the same stream as the chart's own at that moment,
// whatever the chart does afterwards.
void TestScopeModule::snapshotKeepsThePointsAsTaken()
{
    using SnapshotFn = std::shared_ptr<platform::ChartSnapshot> (*)(ScopeInterface*);
    // As with create, the signature is not checked by the compiler and must match the export,
    // shared_ptr return type included.
    const auto snapshotChart = reinterpret_cast<SnapshotFn>(dlsym(handle, exports::snapshotChart.symbol));
    QVERIFY(snapshotChart);
    QVERIFY(!snapshotChart(nullptr));
    QWidget chartTab, optionsTab;
    ScopeInterface* scope = create(&chartTab, &optionsTab);
    scope->setupLanguage(1);
    scope->setCaldimorex();
    scope->setupDataRecord();
    std::vector<series> list(2);
    list[0].title = QStringLiteral("Bath");
    list[0].tag = 1;
    list[0].active = true;
    list[1].title = QStringLiteral("Power");
    list[1].tag = 2;
    list[1].active = true;
    scope->setupSeries(&list);
    const int rows = 5000;  // more than a chunk: whole chunks shared, the open one copied
    for (int i = 0; i < rows; ++i) {
        datarecord r{{20.0 + i * 0.01, 50.0 - i}, i / 86400.0};
        scope->updateChart(&r);
    }
    // The reference stream is saved just before the snapshot with no row fed in between, so both
    // describe the same 5000 points.
    QBuffer before;
    before.open(QIODevice::ReadWrite);
    scope->saveChartToStream(&before);
    const std::shared_ptr<platform::ChartSnapshot> snapshot = snapshotChart(scope);
    QVERIFY(snapshot);
    QCOMPARE(snapshot->chart.series.size(), std::size_t(2));
    QCOMPARE(snapshot->pointCount(1), std::size_t(rows));
    // Row 4321 of the second series was fed as 50.0 - 4321 = -4271, at 4321 seconds.
    QCOMPARE(snapshot->value(1, 4321), 50.0 - 4321);
    QCOMPARE(snapshot->time(0, 4321), 4321 / 86400.0);

    // These rows carry on at second 5000 with values of -1. If the snapshot still followed the
    // chart's open chunk, they would show up in it.
    for (int i = 0; i < 10; ++i) {
        datarecord r{{-1.0, -1.0}, (rows + i) / 86400.0};
        scope->updateChart(&r);
    }
    scope->clearSeries();
    // Encoding happens only now, after the chart has grown and been cleared, and must still match
    // the earlier stream byte for byte.
    QCOMPARE(platform::encodeChartStream(snapshot->chart, *snapshot), before.data());
    destroy(scope);
    // The snapshot outlives its frame: the last row still reads 20.0 + 4999 * 0.01 = 69.99. Being
    // a local, it is released before cleanupTestCase closes the library.
    QCOMPARE(snapshot->value(0, rows - 1), 20.0 + (rows - 1) * 0.01);
}

QTEST_MAIN(TestScopeModule)
#include "tst_scope_module.moc"
