// Answer handling of a channel: any bytes as an answer of the device, with every letter's decoding
// and the recorded-value bookkeeping behind it. The channel has no link.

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

// A channel as the window sets it up before its first answer.
std::unique_ptr<ChannelInterface> makeChannel(QuietChannelOwner& owner)
{
    auto channel = std::make_unique<ChannelInterface>(&owner, nullptr, std::make_unique<IdleIdentification>());
    ConnectionParameters parameters;
    parameters.interfaceType = 0;
    parameters.port = QStringLiteral("COM1");
    channel->createConnection(parameters);
    auto interpreter = channel->getInterpreter();
    interpreter->setExponents({{1, -2}, {3, -2}, {100, -2}, {945, 0}});
    interpreter->setFormats({{311, {2, 8}}, {1, {1, 4}}});
    interpreter->buildCommandX(1, {945, 1, 3, 100, 311});
    interpreter->buildCommandT(1, {945, 10174, 998});
    return channel;
}

} // namespace

// Each input meets a channel of its own, so what a crash or a finding shows does not depend on the
// inputs before it.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    application();
    if (size > 4096)
        return 0;
    static QuietChannelOwner owner;
    std::unique_ptr<ChannelInterface> channel = makeChannel(owner);
    const QByteArray bytes(reinterpret_cast<const char*>(data), qsizetype(size));
    channel->handleAnswer(bytes, 1);
    // The same text as a link hands it over (CR already cut off on TCP/IP).
    channel->receiveMessage(1, QString::fromLatin1(bytes), 0);
    // The wake-ups the channel hands over after the link's call.
    QCoreApplication::sendPostedEvents();
    channel.reset();
    // What the channel left behind for later (deferred deletions) goes with it.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return 0;
}
