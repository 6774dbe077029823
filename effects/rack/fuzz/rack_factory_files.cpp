// libFuzzer target: the factory files the effect rack reads, picked by their first bytes: an
// impulse file (RIFF as .wav, FORM as .aif) or else the parameter rankings document.
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseFile.h"
#include "effects/rack/RankingDatabase.h"
#include "foundation/testing/FuzzInputFile.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
/** The cap the impulse loader reads with. */
constexpr int kMaxImpulseFrames = ImpulseCabinet::kMaxFrames;
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const bool wav = size >= 4 && std::memcmp(data, "RIFF", 4) == 0;
    const bool aiff = size >= 4 && std::memcmp(data, "FORM", 4) == 0;
    if (wav || aiff)
    {
        const std::string path = writeFuzzInput(data, size, wav ? ".wav" : ".aif");
        if (path.empty()) return 0;
        ImpulseFileData impulse;
        std::string error;
        if (readImpulseFile(path.c_str(), impulse, kMaxImpulseFrames, &error))
        {
            // A file read in full holds as many samples per channel as it claims frames, all finite.
            if (impulse.frames <= 0 || impulse.frames > kMaxImpulseFrames ||
                impulse.left.size() != size_t(impulse.frames) ||
                (impulse.channels > 1 && impulse.right.size() != size_t(impulse.frames)))
                __builtin_trap();
            for (size_t i = 0; i < impulse.left.size(); ++i)
                if (!std::isfinite(impulse.left[i]) || (i < impulse.right.size() && !std::isfinite(impulse.right[i])))
                    __builtin_trap();
        }
        return 0;
    }
    const std::string path = writeFuzzInput(data, size, ".xml");
    if (path.empty()) return 0;
    RankingDatabase rankings;
    if (rankings.load(path.c_str()))
    {
        int extra = 0;
        for (const char* name : {"Reverb", "", "x"})
            for (int k = -1; k <= RankingDatabase::kRankedPositions; ++k)
                rankings.lookup(name, k, &extra);
    }
    return 0;
}
