// libFuzzer target: the sample streaming readers. The input is opened as a sample file by its
// magic (RIFF .wav, FORM .aif, fLaC .flac), put behind a spigot with a small head (streamed,
// whole or whole and reversed, by the last byte) and played by a voice reader for a few
// blocks, forward and reversed, so that reads run past the head into the background fill.
#include "SampleFileFuzz.h"

#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/SpigotReadScope.h"

#include <cmath>
#include <cstring>

namespace
{
const char* extensionByMagic(const uint8_t* data, size_t size)
{
    if (size >= 4 && std::memcmp(data, "FORM", 4) == 0) return kFuzzAiffExtension;
    if (size >= 4 && std::memcmp(data, "fLaC", 4) == 0) return kFuzzFlacExtension;
    return kFuzzWavExtension;
}
} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // Fills run on the reader's thread at once, so one input plays the same every time.
    SampleFileSpigot::setSynchronousFill(1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size == 0) return 0;
    int code = -1;
    std::unique_ptr<StreamableSampleFile> file = openFuzzInput(data, size, extensionByMagic(data, size), &code);
    if (!file) return 0;
    static const int kModes[] = {kSpigotStreamed, kSpigotWhole, kSpigotWholeAndReversed};
    const uint8_t last = data[size - 1];
    const int mode = kModes[last % 3];
    const int preload = 16 + (last >> 2);
    SampleFileSpigot spigot;
    if (spigot.openFromSampleFile(file.release(), mode, preload, 60, 440.0f, 1.0f, 0.5f, nullptr) != 0) return 0;
    float left[128];
    float right[128];
    for (int reverse : {0, 1})
    {
        if (reverse == 1 && mode != kSpigotWholeAndReversed) break;
        SampleFileSpigotClone clone;
        if (clone.attach(&spigot, 880.0f, 44100.0f, reverse) == 0) continue;
        clone.loopStart = spigot.getLoopStart();
        clone.loopEnd = spigot.getLoopEnd();
        for (int block = 0; block < 8; ++block)
        {
            SpigotReadScope scope;
            std::memset(left, 0, sizeof left);
            std::memset(right, 0, sizeof right);
            const int ended = clone.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
            for (int i = 0; i < 128; ++i)
                if (!std::isfinite(left[i]) || !std::isfinite(right[i])) __builtin_trap();
            if (ended == 1) break;
        }
        clone.detach();
    }
    spigot.close();
    return 0;
}
