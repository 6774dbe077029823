// libFuzzer target: incoming system-exclusive messages through the hardware synthesizers'
// converters. The first byte picks the model, the second the channel; the rest is the message.
#include "control/SysExConverters.h"

#include <cstddef>
#include <cstdint>
#include <memory>

namespace
{
const char* const kModels[] = {"Virus TI Synth", "JD-800", "Juno 106", "PG-1000", "SH-201", "SH-01",
                               "JP-8080",        "JD-Xi",  "JD-XA",    "Radias",  "MKS-80", "Jupiter-X"};
constexpr int kModelCount = int(sizeof(kModels) / sizeof(kModels[0]));
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 2) return 0;
    static std::unique_ptr<MidiDevice> devices[kModelCount];
    const int model = data[0] % kModelCount;
    if (!devices[model]) devices[model] = createMidiDevice("41", kModels[model]);
    if (!devices[model]) __builtin_trap();
    static SysExEventList events;
    events.clear();
    devices[model]->convert(int(size - 2), data + 2, data[1] % 17, events);
    if (events.count < 0 || events.count > SysExEventList::kCapacity) __builtin_trap();
    for (int i = 0; i < events.count; ++i)
        if (events.events[i].data1 < 0 || events.events[i].data1 > 127 || events.events[i].data2 < 0 ||
            events.events[i].data2 > 127)
            __builtin_trap();
    return 0;
}
