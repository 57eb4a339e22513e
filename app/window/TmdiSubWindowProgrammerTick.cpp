// What a program run reads of its programmer window: the record rate and the device's state.
#include "TmdiSubWindow.h"

#include "TmdiSubWindowProgrammerHost.h"

#include "ChannelRecording.h"
#include "RecordingSession.h"
#include "classChannelInterface.h"

#include <cmath>

namespace {

// NaN and infinities become nullopt, so the run sees a missing reading instead of a number it
// might compare with.
std::optional<double> finiteValue(double v)
{
    return std::isfinite(v) ? std::optional<double>(v) : std::nullopt;
}

// A missing, negative or too large index gives nullopt rather than a read outside the vector. With
// four values, index 3 is the last one read and 4 gives nullopt.
std::optional<double> valueAt(const std::vector<double>& values, const std::optional<int>& index)
{
    if (!index || *index < 0 || std::size_t(*index) >= values.size())
        return std::nullopt;
    return finiteValue(values[std::size_t(*index)]);
}

} // namespace

int ProgrammerWindowHost::recordRate() const
{
    return w.channelRecording().recordRate();
}

// Without a channel the address, the closing flag and both temperatures keep the defaults of
// RunDeviceState; the other fields come from the session and the window.
RunDeviceState ProgrammerWindowHost::deviceState() const
{
    RunDeviceState d;
    const RecordingSession& recording = w.recording();
    const ChannelInterface* channel = recording.channel();
    d.identified = recording.isConnected() && channel;
    d.withoutDevice = w.isFileView();
    d.controlState = recording.deviceControlState();
    d.setpointMin = recording.setpointMin();
    d.setpointMax = recording.setpointMax();
    if (channel) {
        d.address = channel->getAddress();
        d.closing = channel->closeRequested.load();
        // The channel's latest values, not the chart: a window without chart view still knows them.
        if (w.series().isExtended()) {
            // One call serves both temperatures, so they come from the same set of values.
            const std::vector<double> values = channel->getRecordedValues();
            d.internalTemperature = valueAt(values, w.series().indexes().internalTemp);
            d.processTemperature = valueAt(values, w.series().indexes().processTemp);
        } else {
            // Here the positions are fixed, 0 internal and 1 process; a null pointer leaves that
            // temperature unset.
            if (const double* v = w.series().valuePointer(0))
                d.internalTemperature = finiteValue(*v);
            if (const double* v = w.series().valuePointer(1))
                d.processTemperature = finiteValue(*v);
        }
    }
    return d;
}
