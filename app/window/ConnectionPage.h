#pragma once

// The connection tab of a channel window: the link parameters on the pages of interfaceControl, the
// recording parameters, the start button and the list of running connections. The page reads and
// writes its own values in the slot's settings file; the window learns of the user's choices
// through its signals and asks for the values it needs.
//
// Threads: user-interface thread only.

#include "ChannelSettings.h"
#include "ConnectionParameters.h"

#include <QWidget>

#include <optional>

class ChannelWindowHost;
class CLanguage;
class QCheckBox;
class QComboBox;
class QGroupBox;
class QLineEdit;
class QPlainTextEdit;
class QPushButton;
class QTabWidget;

namespace platform {
class TextBindings;
}

class ConnectionPage : public QWidget {
    Q_OBJECT
public:
    // host: the frame that knows the running channels, folders and version; may be null. The text
    // table outlives the page.
    ConnectionPage(ChannelWindowHost* host, const CLanguage& language, QWidget* parent);

    // The page's texts, bound into the window's bindings (the window replays them on a language change).
    void bindTexts(platform::TextBindings& texts);

    // --- the slot's settings file ---
    // Reads the file of slot n and puts its values on the page; no change handler runs.
    void readSettings(int n);
    void applySettings(const ChannelSettings& settings);
    // The page's values as the settings file keeps them: the page in use, the TCP/IP fields and the
    // recording values as they are on the page; the line values of a page not in use stay as last
    // read or applied, so a start on another page does not forget them.
    ChannelSettings settings() const;
    // What the Start click does first: refuses values the link cannot use (the message is shown,
    // false), else writes the values into the settings file of slot n. A file that cannot be
    // written is reported and the start goes on (true).
    bool storeSettings(int n);

    // --- what the window reads ---
    // The link as the channel takes it.
    ConnectionParameters connectionParameters() const;
    // The chosen rate in whole seconds; none when the list shows no such number.
    std::optional<int> chosenRecordRate() const;
    // The chosen span of one record file in seconds; none when the list has no selection.
    std::optional<int> chosenRecordSpan() const;
    // 0 the chart shows times from midnight of the start day, otherwise clock time.
    int timeAxisStyle() const;
    // The programmer's "log segments" box.
    bool segmentLog() const;

    // --- the window's kind and state on the page ---
    // false freezes the link parameters once the device is identified; rateFollows takes the rate
    // list along (programmer windows; recordings may change their rate while they run).
    void enableControls(bool enable, bool rateFollows);
    void setStartEnabled(bool enabled);
    bool isStartEnabled() const;
    void focusStart();
    void setSegmentLogShown(bool shown);
    // A programmer window offers 3 s and slower.
    void dropFastestRate();
    // Shows the rate the recording uses, as after a choice it refused; no change handler runs.
    void showRecordRate(int seconds);

    // --- port and client lists, running connections ---
    void fillSerialPortList();
    // Renews the list of the devices running in other slots.
    void showRunningConnections();
    void appendConnectionLine(const QString& line);

signals:
    void startClicked();
    // The user chose a rate of whole seconds.
    void recordRateChanged(int seconds);
    // Settings applied to the tab selected a rate of whole seconds (no change handler ran).
    void recordRateRestored(int seconds);
    void recordSizeChanged();

private:
    void createControls();
    void wireControls();
    void fillRs485PortList();
    void rs485PortChange();
    void interfaceControlChange();

    ChannelWindowHost* host_ = nullptr;
    const CLanguage& language_;
    // The record last read or applied: what the fields of pages not in use keep.
    ChannelSettings applied_;
    QGroupBox* commParam = nullptr;
    QTabWidget* interfaceControl = nullptr;
    QLineEdit* ipHost = nullptr;
    QLineEdit* ipPort = nullptr;
    QComboBox* serialPort = nullptr;
    QComboBox* serialBaudrate = nullptr;
    QComboBox* serialDatabits = nullptr;
    QComboBox* serialStopbits = nullptr;
    QComboBox* serialParity = nullptr;
    QComboBox* rs485Port = nullptr;
    QComboBox* rs485Baudrate = nullptr;
    QComboBox* rs485Databits = nullptr;
    QComboBox* rs485Stopbits = nullptr;
    QComboBox* rs485Parity = nullptr;
    QComboBox* rs485Client = nullptr;
    QGroupBox* recordParam = nullptr;
    QComboBox* recordRate = nullptr;
    QComboBox* recordAxisStyle = nullptr;
    QComboBox* recordSize = nullptr;
    QCheckBox* recordSegment = nullptr;
    QPushButton* startRecord = nullptr;
    QGroupBox* grpConnections = nullptr;
    QPlainTextEdit* memConnections = nullptr;
};
