/*
 * Decides in two stages whether a device command may go out. A check function first gives either a
 * refusal or a question; after a Yes, the matching request function builds the frame. The request
 * functions repeat neither the connection guard nor the device limits, so the check has to come
 * first. Nothing is kept between calls: what is known about the window and the device arrives each
 * time in the context.
 */
#include "QuickCommands.h"

#include <cmath>

#include "Classcommandinterpreter.h"

namespace operation {

namespace {

QuickCommandStep guard(const QuickCommandContext& context)
{
    QuickCommandStep step;
    // A file view is refused even while a device is connected.
    if (!context.deviceConnected || context.fileViewWindow) {
        step.refusalText = quicktext::noConnection;
        step.refusalCaption = quicktext::warning;
    }
    return step;
}

double roundedToHundredth(double value)
{
    // Halves round away from zero: 2.125 gives 2.13 and -2.125 gives -2.13.
    return std::round(value * 100.0) / 100.0;
}

} // namespace

QuickCommandStep checkSwitchCommand(SwitchCommand command, const QuickCommandContext& context)
{
    QuickCommandStep step = guard(context);
    if (step.refused())
        return step;
    switch (command) {
    case SwitchCommand::Circulation:
        step.questionText = quicktext::askCirculation;
        break;
    case SwitchCommand::ControlOn:
        step.questionText = quicktext::askControlOn;
        break;
    case SwitchCommand::ControlOff:
        step.questionText = quicktext::askControlOff;
        break;
    }
    return step;
}

QuickCommandRequest switchCommandRequest(SwitchCommand command, int mode, const QuickCommandContext& context)
{
    QuickCommandRequest request;
    QString letter;
    switch (command) {
    case SwitchCommand::Circulation:
        letter = QStringLiteral("C");
        break;
    case SwitchCommand::ControlOn:
        if (mode == 0)
            letter = QStringLiteral("I");
        else if (mode == 1)
            letter = QStringLiteral("E");
        else
            return request;
        break;
    case SwitchCommand::ControlOff:
        letter = QStringLiteral("O");
        break;
    }
    request.frame = CommandInterpreter::buildCommandG(context.address, letter);
    return request;
}

bool parseSetpoint(const QString& text, double& value, const platform::FormatSettings& fs)
{
    double parsed = 0;
    if (!platform::tryStrToFloat(text, parsed, fs) || !std::isfinite(parsed))
        return false;
    // Scaling by 100 can overflow a finite input, for example 1e307, so the result is tested again
    // before value is written.
    const double rounded = roundedToHundredth(parsed);
    if (!std::isfinite(rounded))
        return false;
    value = rounded;
    return true;
}

QuickCommandStep checkSetpoint(const QString& text, const QuickCommandContext& context, double& value,
                               const platform::FormatSettings& fs)
{
    QuickCommandStep step = guard(context);
    if (step.refused())
        return step;
    double setpoint = 0;
    if (!parseSetpoint(text, setpoint, fs)) {
        step.refusalText = quicktext::faultySetpoint;
        step.refusalCaption = quicktext::error;
        return step;
    }
    // Limits that are not numbers would let every value through.
    if (!(setpoint >= context.setpointMin) || !(setpoint <= context.setpointMax)) {
        step.refusalText = quicktext::outOfDeviceLimits;
        step.refusalCaption = quicktext::notice;
        return step;
    }
    // Written only once all checks have passed, so a refused entry leaves the caller's value as it
    // was.
    value = setpoint;
    step.questionText = quicktext::askSetpoint;
    return step;
}

QuickCommandRequest setpointRequest(double value, const QuickCommandContext& context)
{
    QuickCommandRequest request;
    // Rounding comes before the comparison, so 504.244 becomes 504.24 and passes, while 504.25 is
    // refused. The device limits can be wider than this range: with the default maximum of 999.9,
    // a setpoint of 600 passes checkSetpoint and is refused here.
    const double setpoint = roundedToHundredth(value);
    if (!std::isfinite(setpoint) || setpoint < lowestSetpoint || setpoint > highestSetpoint) {
        request.refusalText = quicktext::illegalRange;
        request.refusalCaption = quicktext::error;
        return request;
    }
    request.frame = CommandInterpreter::buildCommandG(context.address, std::nullopt, setpoint);
    return request;
}

} // namespace operation
