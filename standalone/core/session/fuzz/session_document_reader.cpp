// libFuzzer target: the session document reader on arbitrary text, with the checks the program makes.

#include "standalone/core/session/SessionDocumentReader.h"

#include <cstddef>
#include <cstdint>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    SessionDocumentReader reader("/usr/local/lib/vst3/Nimbra.vst3/Contents/x86_64-linux/Nimbra.so",
                                 {"Audio Input", "MIDI Input", "Audio Output", "MIDI Output", "Studio EQ",
                                  "Vintage EQ2", "Audio/MIDI Recorder", "Metronome", "MIDI Learn"});
    SessionDocument document;
    if (reader.read(reinterpret_cast<const char*>(data), size, document))
    {
        for (const auto& filter : document.filters)
        {
            // Only the instrument's library or an internal type passes.
            if (filter.hasPlugin && !filter.isInstrument && filter.format != "Internal") __builtin_trap();
            for (const auto& bus : filter.inputs)
                if (bus.index < 0 || bus.index >= SessionDocumentReader::kMaxBuses) __builtin_trap();
        }
        if (document.hasTempo && (document.tempo < SessionDocumentReader::kMinTempo
                                  || document.tempo > SessionDocumentReader::kMaxTempo))
            __builtin_trap();
    }
    return 0;
}
