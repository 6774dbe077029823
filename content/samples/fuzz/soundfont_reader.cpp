// Fuzzes the SoundFont reader: the input is written to a file, loaded and dumped, every
// instrument is asked for zones across keys and velocities, and each zone's spigot
// that opened is read through a voice reader for a few blocks.
#include "SampleFileFuzz.h"

#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/SoundFont.h"
#include "content/samples/SpigotReadScope.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = writeFuzzInput(data, size, ".sf2");
    if (path.empty()) return 0;

    SoundFont font;
    if (!font.load(path.c_str(), kSpigotWhole)) return 0;
    static FILE* const diagnostics = std::fopen("/dev/null", "w");
    font.dump(diagnostics);
    XjString name;
    float left[128];
    float right[128];
    for (int i = 0; i < font.getInstrumentCount(); ++i)
    {
        font.instrumentName(i, name);
        for (int key : {0, 60, 127})
            for (int velocity : {1, 127})
            {
                const SoundFontZone* zone = font.findInstrumentZone(i, key, velocity);
                if (zone == nullptr) continue;
                SampleFileSpigotClone clone;
                if (clone.attach(zone->stream, 440.0f, 44100.0f, 0) == 0) continue;
                int32_t loopStart = 0;
                int32_t loopEnd = 0;
                zone->readerLoop(loopStart, loopEnd);
                clone.loopStart = uint32_t(loopStart);
                clone.loopEnd = uint32_t(loopEnd);
                for (int block = 0; block < 4; ++block)
                {
                    SpigotReadScope scope;
                    if (clone.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f) == 1) break;
                }
                clone.detach();
            }
    }
    return 0;
}
