/*
 * Streams a looped clip over a stereo pair. For each channel, process copies the source frames the
 * resampler asks for into an input line, wrapping at the loop end, and resamples them into a work
 * block; the gliding gain is then applied as the pair is overwritten. Read positions, resampler
 * state and gain persist between calls, so successive blocks join up.
 */
#include "effects/composite/LumoraSampleFileLooper.h"

#include "content/groove/AudioClip.h"

#include <algorithm>
#include <cmath>

LumoraSampleFileLooper::LumoraSampleFileLooper()
{
    for (auto& line : lines)
        line = std::make_unique<float[]>(kLineLength);
    setSampleRate(sampleRate);
}

LumoraSampleFileLooper::~LumoraSampleFileLooper() = default;

void LumoraSampleFileLooper::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        readPositions[c] = loopStart;
        std::fill(lines[c].get(), lines[c].get() + kLineLength, 0.0f);
        resamplers[c].phase = 0.0f;
        std::fill(std::begin(resamplers[c].history), std::end(resamplers[c].history), 0.0f);
    }
}

void LumoraSampleFileLooper::setSampleRate(float rate)
{
    sampleRate = rate;
    float ratio = kClipRate / rate;
    // A rate of 0 gives an infinite ratio and a negative rate a negative one; both fall back to
    // playing at the clip's own speed.
    if (!std::isfinite(ratio) || ratio <= 0.0f) ratio = 1.0f;
    // At 48000 Hz the ratio is 0.91875; at 8000 Hz it would be 5.5125 and is held at 5, since 32 x
    // 5 fills the 160 source slots.
    ratio = std::min(ratio, kMaxRatio);
    for (Resampler& r : resamplers)
    {
        r.ratio = ratio;
        // At ratio 1 a fractional position left from an earlier rate would otherwise persist.
        if (ratio == 1.0f) r.phase = 0.0f;
    }
}

void LumoraSampleFileLooper::installClip(std::unique_ptr<AudioClip> newClip)
{
    clip = std::move(newClip);
    loopCount = 0;
    loopStart = loopEnd = 0;
    if (clip != nullptr)
    {
        const int frames = clip->getFrameCount();
        // The end point is exclusive, so it may equal the frame count: with 1000 frames, 200 to
        // 1000 is kept, while 200 to 1001 falls back to 0 to 1000 with a loop count of 0.
        const bool validLoop = clip->hasLoop > 0 && clip->loopStart >= 0 && clip->loopStart < clip->loopEnd
                               && clip->loopEnd <= frames;
        loopCount = validLoop ? clip->hasLoop : 0;
        loopStart = validLoop ? clip->loopStart : 0;
        loopEnd = validLoop ? clip->loopEnd : frames;
    }
    readPositions[0] = readPositions[1] = loopStart;
}

void LumoraSampleFileLooper::process(float* left, float* right, int frames)
{
    // An empty clip has loopEnd 0 and also stops here, so the copy loop below has at least one
    // frame to read.
    if (clip == nullptr || loopEnd <= loopStart) return;
    frames = std::clamp(frames, 0, kBlockSize);
    const int used = std::min(clip->getChannelCount(), 2);
    for (int c = 0; c < used; ++c)
    {
        float* source = nullptr;
        const int available = clip->peekChannelFrames(c, &source);
        if (source == nullptr || available < loopEnd) return; // not loaded (or being replaced): leave the pair
        Resampler& r = resamplers[c];
        // The cap keeps the copy below within the input line.
        r.consumed = std::min(r.inputNeeded(frames), kMaxSourceFrames);
        float* line = lines[c].get();
        int& at = readPositions[c];
        for (int k = 0; k < r.consumed; ++k)
        {
            // Checked before each read, so a position may rest at loopEnd between calls. A loop of
            // 100 to 103 reads 100, 101, 102, 100.
            if (at < loopStart || at >= loopEnd) at = loopStart;
            line[4 + k] = source[at++];
        }
        r.process(work[c], line, frames);
    }
    const float* second = used >= 2 ? work[1].data() : work[0].data();
    for (int i = 0; i < frames; ++i)
    {
        // Advanced once per frame and shared, so both channels get the same gain.
        const float g = gain.advance();
        left[i] = g * work[0][i];
        right[i] = g * second[i];
    }
}
