// Quick device commands of a channel window: circulation on, temperature control on or off, a new
// setpoint. The checks are operation::QuickCommands'; here they meet the questions, the messages
// and the channel's send queue.
#include "TmdiSubWindow.h"

#include "Classlanguage.h"
#include "RecordingSession.h"
#include "classChannelInterface.h"
#include "ChannelWindowHost.h"

#include "Prompts.h"
#include "ReentryGuard.h"
#include "QuickCommands.h"

namespace {

// Collects the window's state at the moment of the call. The commands call it twice, before the
// question and after it, so a result must not be kept across a message box.
operation::QuickCommandContext quickContext(const TmdiSubWindow& w)
{
    operation::QuickCommandContext context;
    context.deviceConnected = w.recording().isConnected();
    context.fileViewWindow = w.isFileView();
    // Address 1 fills in when there is no channel; deviceConnected is what tells the checks about
    // the connection.
    context.address = w.recording().channel() ? w.recording().channel()->getAddress() : 1;
    context.setpointMin = w.recording().setpointMin();
    context.setpointMax = w.recording().setpointMax();
    return context;
}

} // namespace

static void showRefusal(TmdiSubWindow& w, int textId, int captionId, const std::function<QString(int)>& text)
{
    platform::prompter().message(&w, text(captionId), text(textId), platform::MessageIcon::None);
}

// Returns true only for yes. Without a host the prompter asks, with text 198 as caption and 196
// and 197 as the two answers.
static bool askQuestion(TmdiSubWindow& w, int textId, const std::function<QString(int)>& text)
{
    if (ChannelWindowHost* host = w.host())
        return host->askYesNo(text(textId), &w);
    return platform::prompter().askYesNo(&w, text(198), text(textId), text(196), text(197),
                                         platform::MessageIcon::Warning);
}

// Check, question, request and send follow in this order, and a refusal or a no ends the command
// before anything is queued. The mode matters to the session only for ControlOn; the other callers
// pass 0.
static void runSwitchCommand(TmdiSubWindow& w, operation::SwitchCommand command, int mode,
                             const std::function<QString(int)>& text)
{
    // While this lives, closeEvent puts off a close, so the window is not freed under the open
    // question.
    const TmdiSubWindow::HandlerScope busy(&w);
    const operation::QuickCommandContext context = quickContext(w);
    const operation::QuickCommandStep step = operation::checkSwitchCommand(command, context);
    if (step.refused()) {
        showRefusal(w, step.refusalText, step.refusalCaption, text);
        return;
    }
    if (!askQuestion(w, step.questionText, text))
        return;
    // Set only after a yes: a command refused by the first check or declined leaves the session's
    // mode as it was.
    if (command == operation::SwitchCommand::ControlOn)
        w.recording().setTemperatureControlMode(mode);
    // The window may have lost its device while the question was open.
    const operation::QuickCommandRequest request =
        operation::switchCommandRequest(command, mode, quickContext(w));
    if (request.refused()) {
        showRefusal(w, request.refusalText, request.refusalCaption, text);
        return;
    }
    w.sendCommand(request.frame);
}

void TmdiSubWindow::startCirculation()
{
    runSwitchCommand(*this, operation::SwitchCommand::Circulation, 0, [this](int id) { return text(id); });
}

void TmdiSubWindow::startTemperatureControl(int mode)
{
    runSwitchCommand(*this, operation::SwitchCommand::ControlOn, mode, [this](int id) { return text(id); });
}

void TmdiSubWindow::stopTemperatureControl()
{
    runSwitchCommand(*this, operation::SwitchCommand::ControlOff, 0, [this](int id) { return text(id); });
}

// checkSetpoint fills value from the text, and the request is later built from that number, not
// from the text again.
void TmdiSubWindow::sendSetpoint(const QString& setpointText)
{
    const HandlerScope busy(this);
    const auto lookup = [this](int id) { return text(id); };
    double value = 0;
    const operation::QuickCommandStep step = operation::checkSetpoint(setpointText, quickContext(*this), value);
    if (step.refused()) {
        showRefusal(*this, step.refusalText, step.refusalCaption, lookup);
        return;
    }
    if (!askQuestion(*this, step.questionText, lookup))
        return;
    // The value dates from before the question, but the limits, address and connection are read
    // again here.
    const operation::QuickCommandRequest request = operation::setpointRequest(value, quickContext(*this));
    if (request.refused()) {
        showRefusal(*this, request.refusalText, request.refusalCaption, lookup);
        return;
    }
    sendCommand(request.frame);
}

void TmdiSubWindow::sendCommand(const QString& request)
{
    // A call that arrives while an earlier one still shows its message is dropped without a word.
    const platform::ReentryGuard reentry(this, __func__);
    if (!reentry)
        return;
    // Scopes nest by counting: called from a quick command the depth goes to 2 and back to 1, and
    // a pending close waits until the outer scope brings it to 0.
    const HandlerScope busy(this);
    if (!recording().isConnected()) {
        platform::prompter().message(this, text(178), text(542), platform::MessageIcon::None);
        return;
    }
    // An empty request never reaches the queue; it gives the same message as a queue that refuses
    // the command.
    if (request.isEmpty() || !recording().queueCommand(request))
        platform::prompter().message(this, text(178), text(541), platform::MessageIcon::None);
}
