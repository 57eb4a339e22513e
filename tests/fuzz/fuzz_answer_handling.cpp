// Answer handling of a channel: any bytes as an answer of the device, with every letter's decoding
// and the recorded-value bookkeeping behind it. The channels have no link.

#include "FuzzApplication.h"

#include <IdentificationPort.h>
#include <QuietChannelOwner.h>
#include <classChannelInterface.h>

#include <QCoreApplication>

#include <cstddef>
#include <cstdint>

namespace {

// Holds the read list of a 'T' probe; nothing runs.
class IdleIdentification : public IdentificationPort {
public:
    void setAddress(int) override {}
    void setInterfaceType(int) override {}
    void setCommandInterpreter(std::shared_ptr<CommandInterpreter>) override {}
    void setRecordedSignals(const QString&) override {}
    void setCallbacks(SendFunction, FinishedFunction, RememberFunction) override {}
    void setProgrammerMode() override {}
    void enableSeriesQueries() override {}
    void setServiceMode() override {}
    void start() override {}
    void terminate() override {}
    void showFailure() override {}
    void putAnswer(const QString&) override {}
    void putAnswer(const QString&, const QString&) override {}
    std::vector<VariableDescription> getSelectedVariables() const override { return {}; }
    std::vector<int> getListedNumbers() const override { return {}; }
    int getVerifiedCount() const override { return 0; }
    bool readsDeviceState() const override { return false; }
    std::vector<int> getReadList() const override { return {945, 10174, 998}; }
};

// The read list and formats a channel has before its first answer.
void setUpInterpreter(ChannelInterface& channel)
{
    auto interpreter = channel.getInterpreter();
    interpreter->setExponents({{1, -2}, {3, -2}, {100, -2}, {945, 0}});
    interpreter->setFormats({{311, {2, 8}}, {1, {1, 4}}});
    interpreter->buildCommandX(1, {945, 1, 3, 100, 311});
    interpreter->buildCommandT(1, {945, 10174, 998});
}

ConnectionParameters serialPort()
{
    ConnectionParameters parameters;
    parameters.interfaceType = 0;
    parameters.port = QStringLiteral("COM1");
    return parameters;
}

// A channel as the window sets it up before its first answer, with its Transceiver: made once for the run,
// since a polling thread per input cost many times the input, and on busy cores a new thread may wait
// seconds for its first turn.
ChannelInterface& connectedChannel(QuietChannelOwner& owner)
{
    static ChannelInterface channel(&owner, nullptr, std::make_unique<IdleIdentification>());
    static const bool connected = channel.createConnection(serialPort());
    (void)connected;
    return channel;
}

// The bytes as a device's answer, then as the link hands the same text over (CR already cut off on
// TCP/IP), then the wake-ups the channel hands over after the link's call.
void answer(ChannelInterface& channel, const QByteArray& bytes)
{
    channel.handleAnswer(bytes, 1);
    channel.receiveMessage(1, QString::fromLatin1(bytes), 0);
    QCoreApplication::sendPostedEvents();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    if (size > 4096)
        return 0;
    static QuietChannelOwner owner;
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    {
        // Each input meets a channel of its own, so what a crash or a finding shows does not depend on
        // the inputs before it. It has the connection's settings without a Transceiver.
        ChannelInterface channel(&owner, nullptr, std::make_unique<IdleIdentification>());
        const ConnectionParameters parameters = serialPort();
        channel.interfaceType = parameters.interfaceType;
        channel.port = parameters.port;
        setUpInterpreter(channel);
        answer(channel, bytes);
    }
    // The connected channel takes it too: the Transceiver's side of an answer (its answer flag, the read
    // answers it hands over). Its read list and formats are set up again first; its values stand from the
    // inputs before, as a running channel's do.
    ChannelInterface& connected = connectedChannel(owner);
    setUpInterpreter(connected);
    answer(connected, bytes);
    connected.takeAnswerNews();
    // What a channel left behind for later (deferred deletions) goes with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
