#pragma once

#include "SampleTestSupport.h"

#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SampleFileSpigotClone.h"
#include "content/samples/SpigotReadScope.h"

#include <chrono>
#include <cmath>
#include <functional>
#include <thread>

// Helpers of the spigot and reader tests.
namespace spigottest
{
using namespace sampletest;

/** The left sample of frame f in a pattern file of index `file`: a non-zero 16-bit value
    that differs from frame to frame and from file to file; the right sample is its negation. */
inline int16_t patternValue(int file, int f)
{
    return int16_t(1000 + (f * 7 + file * 131) % 20000);
}

inline float patternLeft(int file, int f)
{
    return float(patternValue(file, f)) / 32768.0f;
}

/** A 16-bit stereo WAV of the pattern (or mono: the left channel only). */
inline std::string makePatternWav(const TempFolder& temp, const std::string& name, int frames, int file,
                                  int channels = 2)
{
    std::vector<unsigned char> b;
    const uint32_t bytes = uint32_t(frames) * 2u * uint32_t(channels);
    putWavHeader(b, channels, 16, 44100, 8 + bytes);
    putId(b, "data");
    putLE32(b, bytes);
    for (int f = 0; f < frames; ++f)
    {
        putLE16(b, uint16_t(patternValue(file, f)));
        if (channels == 2) putLE16(b, uint16_t(-patternValue(file, f)));
    }
    const std::string path = temp.file(name);
    writeBytes(path, b);
    return path;
}

/** Polls the condition every millisecond for at most `ms`; true once it holds. */
inline bool waitUntil(const std::function<bool()>& condition, int ms = 5000)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    while (std::chrono::steady_clock::now() < deadline)
    {
        if (condition()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return condition();
}

/** Attaches, retrying while the spigot's mutex is busy (the spigot service may hold it for a
    moment), as a voice would on its next note; the result of the last try. */
inline int attachSoon(SampleFileSpigotClone& reader, SampleFileSpigot* spigot, float frequency, float rate,
                      int reverse = 0)
{
    int result = 0;
    waitUntil([&] { return (result = reader.attach(spigot, frequency, rate, reverse)) == 1; }, 1000);
    return result;
}

/** Detaches, retrying while the spigot's mutex is busy; true once the reader has left. */
inline bool detachSoon(SampleFileSpigotClone& reader)
{
    return waitUntil(
        [&]
        {
            reader.detach();
            return reader.getSpigot() == nullptr;
        },
        1000);
}

/** The span count at a frame, read inside a reader scope. */
inline int spanAt(SampleFileSpigot& spigot, int frame, const float** left = nullptr,
                  const float** right = nullptr, bool reversed = false)
{
    SpigotReadScope scope;
    const float* l = nullptr;
    const float* r = nullptr;
    const int n = spigot.getSpan(frame, &l, &r, reversed);
    if (left != nullptr) *left = l;
    if (right != nullptr) *right = r;
    return n;
}

/** Opens a sample file into a spigot; the spigot owns the file afterwards. */
inline int openSpigot(SampleFileSpigot& spigot, const std::string& path, int mode, int preload = 0,
                      int rootNote = 60, float level = 1.0f, std::atomic<int32_t>* counter = nullptr,
                      StreamableSampleFile** fileOut = nullptr)
{
    int code = -1;
    StreamableSampleFile* file = openSampleFile(path.c_str(), &code);
    if (file == nullptr) return code;
    if (fileOut != nullptr) *fileOut = file;
    return spigot.openFromSampleFile(file, mode, preload, rootNote, 440.0f, level, 0.5f, counter);
}
} // namespace spigottest
