// Feeds arbitrary bytes to the readers of files a user brings to grooves. The first byte picks the reader:
// even, the rest is a MIDI file imported as a pattern, which is then sorted, measured and searched; odd,
// the rest is an audio file that a clip reads whole and a loop over it is sliced automatically.
#include "content/groove/AudioClip.h"
#include "content/groove/Loop.h"
#include "content/groove/SliceSequence.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace
{
std::string inputPath(const char* extension)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/nimbra-groove-files-" + std::to_string(getpid()) + extension;
}

bool writeInput(const std::string& path, const uint8_t* data, size_t size)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return false;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);
    return true;
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1) return 0;
    const bool audio = (data[0] & 1) != 0;
    const std::string path = inputPath(audio ? ".wav" : ".mid");
    if (!writeInput(path, data + 1, size - 1)) return 0;
    if (!audio)
    {
        std::unique_ptr<SliceSequence> pattern = SliceSequence::importMidiFile(path.c_str());
        if (pattern == nullptr) return 0;
        pattern->sortSteps(false);
        int first = 0, last = 0;
        pattern->findStepsInRange(0.0, pattern->getLengthInBeats(), first, last);
        pattern->findStepAt(pattern->getLengthInBeats() / 2);
        pattern->getStepTime(pattern->getStepCount() - 2, pattern->tempo);
        pattern->removeCloseOnsets();
        return 0;
    }
    int result = -1;
    AudioClip clip(XjString(path.c_str()), XjString("fuzz"), &result);
    if (result != 0 || clip.getFrameCount() <= 0 || clip.getFrameCount() > (1 << 20)) return 0;
    clip.loadAllChannels();
    Loop loop;
    loop.clip = &clip;
    loop.stop = clip.getFrameCount();
    LoopSlice locked;
    locked.end = clip.getFrameCount() / 2;
    locked.locked = 1;
    loop.slices.push_back(locked);
    const float parameters[5] = {0.5f, 0.5f, 0.5f, 0.5f, 0.5f};
    loop.sliceAutomatically(parameters, 0.0f, 0);
    return 0;
}
