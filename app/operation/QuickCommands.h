#pragma once

#include <QString>

#include "FormatSettings.h"

// The checks of the quick device commands of a channel window (circulation on, temperature control
// on or off, a new setpoint), as pure functions: the window shows the message or asks the question
// these name, and hands the frame to its send queue. Texts are ids of the program's text table.
// Any thread (no state).
namespace operation {

namespace quicktext {
inline constexpr int noConnection = 336;      // caption warning
inline constexpr int warning = 265;
inline constexpr int faultySetpoint = 544;    // caption error
inline constexpr int outOfDeviceLimits = 275; // caption notice
inline constexpr int illegalRange = 543;      // caption error
inline constexpr int error = 178;
inline constexpr int notice = 200;
inline constexpr int askCirculation = 345;
inline constexpr int askControlOn = 192;
inline constexpr int askControlOff = 346;
inline constexpr int askSetpoint = 194;
} // namespace quicktext

// The setpoints the request's 16-bit field carries so that the device reads them as meant.
inline constexpr double lowestSetpoint = -151.11;
inline constexpr double highestSetpoint = 504.24;

// What the window knows when a command is given.
struct QuickCommandContext {
    bool deviceConnected = false;
    bool fileViewWindow = false;
    int address = 1;               // the channel's bus address
    double setpointMin = -999.9;   // the device's limits ("L" answer)
    double setpointMax = 999.9;
};

// One step of a command: either a refusal (text and caption, nothing is sent) or the question to
// ask before going on (questionText; No ends the command).
struct QuickCommandStep {
    int refusalText = 0;
    int refusalCaption = 0;
    int questionText = 0;
    bool refused() const { return refusalText != 0; }
};

// After the question was answered Yes: a refusal, or the frame to queue. An empty frame without a
// refusal is what the window's sendCommand refuses with its transmission-error text.
struct QuickCommandRequest {
    int refusalText = 0;
    int refusalCaption = 0;
    QString frame;
    bool refused() const { return refusalText != 0; }
};

enum class SwitchCommand { Circulation, ControlOn, ControlOff };

// Guard and question of a switch command.
QuickCommandStep checkSwitchCommand(SwitchCommand command, const QuickCommandContext& context);
// The frame after Yes. ControlOn takes the mode (0 internal "I", 1 process "E"); another mode gives
// an empty frame.
QuickCommandRequest switchCommandRequest(SwitchCommand command, int mode, const QuickCommandContext& context);

// The setpoint entry as carried: the text read with the program's number format (decimal ',', no
// '.' and no thousands separator), rounded to the nearest hundredth. False for anything that is
// not a finite number ("nan", "inf", "20.5", "1e999", empty).
bool parseSetpoint(const QString& text, double& value, const platform::FormatSettings& fs = platform::formatSettings());

// Guard, number check and device limits, in this order, then the question. value receives the
// rounded setpoint when the step is not refused.
QuickCommandStep checkSetpoint(const QString& text, const QuickCommandContext& context, double& value,
                               const platform::FormatSettings& fs = platform::formatSettings());
// After Yes: the range the field carries (lowestSetpoint .. highestSetpoint, both accepted), then
// the frame.
QuickCommandRequest setpointRequest(double value, const QuickCommandContext& context);

} // namespace operation
