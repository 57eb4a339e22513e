// The identification hand-over: the polling list, the window's value rows and the series selection.

#include "classChannelInterface.h"

#include "Classtransceiver.h"
#include "SeriesSelection.h"
#include "ValueGroups.h"

#include <algorithm>

void ChannelInterface::identificationFinished(bool ok, std::vector<QString>* codes)
{
    // Answers the link still holds are decoded before the polling list is built.
    takeReadAnswers();
    identifying = false;
    if (!transceiver)
        return;
    const int n = int(transceiver->channelText.toUInt());

    if (ok) {
        // (identification) 'Y' answers carry what the run verified, led by the device state when its probe was answered.
        if (identification && identification->getVerifiedCount() > 0) {
            std::lock_guard lock(valuesMutex);
            recordedCount = identification->getVerifiedCount();
            stateKnown = identification->readsDeviceState();
        }
        commandList.clear();
        QString selection;
        const auto append = [this](const QString& frame) {
            // A frame the builder could not make is nothing to send.
            if (!frame.isEmpty())
                commandList.push_back(frame);
        };
        const std::vector<QString> answered = codes ? *codes : std::vector<QString>{};
        for (const QString& code : answered) {
            if (const valuegroups::ValueGroup* group = valuegroups::find(code)) {
                append(valuegroups::request(*group, address));
                owner->enableValueRows(code);
            } else if (code == QLatin1String("Y")) {
                append(CommandInterpreter::buildCommandY(address));
            } else if (code == QLatin1String("Z")) {
                selection = QStringLiteral(";");
                const std::vector<VariableDescription> selected =
                    identification ? identification->getSelectedVariables() : std::vector<VariableDescription>{};
                const std::vector<int> listed =
                    identification ? identification->getListedNumbers() : std::vector<int>{};
                for (const VariableDescription& variable : selected) {
                    const bool hidden = !listed.empty()
                        && std::find(listed.begin(), listed.end(), variable.variable) == listed.end();
                    owner->addDeviceValue(variable, hidden);
                    selection += variable.name + QLatin1Char(';');
                }
            }
        }
        if (owner->windowKind() != 4) {
            try {
                seriesselection::write(n, selection);
            } catch (...) {
                // The selection is a convenience for the next start; the channel goes on without it.
            }
        }
    }
    owner->identificationFinished(n, ok);
}
