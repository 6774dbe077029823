/*
 * Reads sample data out of a shared spigot for one voice and mixes it, pitched, looped and faded,
 * into the voice's output. attach leaves the old spigot, registers with the new one, derives loop
 * points and increment, and rewinds through restart. render then advances the position block by
 * block, taking data from the spigot in contiguous spans. A span covering the whole block gets a
 * tight loop; otherwise frames are fetched one at a time with mirroring and wrapping. Position,
 * increment and fade state live in members, so they carry over from one block to the next.
 */
#include "content/samples/SampleFileSpigotClone.h"

#include "content/samples/SampleFileSpigot.h"
#include "content/samples/SpigotReadScope.h"
#include "dsp/FastMath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
/** The 4-point cubic through x[-1], x[0], x[1], x[2] at t in [0, 1). */
inline float cubic(float xm1, float x0, float x1, float x2, float t)
{
    // Nested evaluation of the cubic whose slope at x0 is (x1 - xm1) / 2. It gives exactly x0 at t
    // = 0 and tends to x1 at t = 1, so neighbouring segments join without a step.
    return ((((x2 - xm1) * 0.5f + (x0 - x1) * 1.5f) * t + (xm1 - 2.5f * x0 + 2.0f * x1 - 0.5f * x2)) * t +
            (x1 - xm1) * 0.5f) *
               t +
           x0;
}

/** The fade-in ramp: 128 frames at 44100 Hz. */
constexpr double kFadeSecondsPerRate = 0.0029024943;
} // namespace

SampleFileSpigotClone::SampleFileSpigotClone() : privateLeft(privateBlocks[0]), privateRight(privateBlocks[1])
{
}

SampleFileSpigotClone::~SampleFileSpigotClone()
{
    SpigotReadScope scope;
    leave(true);
}

bool SampleFileSpigotClone::leave(bool wait)
{
    SampleFileSpigot* s = spigot.load(std::memory_order_acquire);
    // Having no spigot counts as having left, so attach can call this on a fresh reader.
    return s == nullptr || s->unregisterClone(this, wait) != 0;
}

double SampleFileSpigotClone::incrementFor(float frequency, bool pitched) const
{
    if (!pitched) return 1.0;
    const float f = frequency >= 10.0f ? std::min(frequency, 20000.0f) : 10.0f; // NaN counts as 10
    // A damaged header's absurd rate must not carry the position past what an index can hold.
    return std::min(double(f) * double(incrementPerHz), 65536.0);
}

int SampleFileSpigotClone::attach(SampleFileSpigot* s, float noteFrequency, float rate, int newReverse)
{
    // These checks come before leaving, so a refused spigot or rate keeps the reader on its
    // present one.
    if (s == nullptr || s->state.load() != kSpigotOpen || !(std::isfinite(rate) && rate > 0.0f)) return 0;
    SpigotReadScope scope;
    if (!leave(false)) return 0; // still listed in the previous spigot: do not lose track of it
    // Marks the private blocks as used up, so frames rendered from the previous spigot are not
    // handed out for the new note.
    privateIndex = kBlockFrames;
    if (!s->registerClone(this)) return 0;

    loopStart = s->getLoopStart();
    loopEnd = s->getLoopEnd();
    // Equal loop points make the reversed copy a one-shot that runs to the end of the data,
    // whatever loop the spigot has.
    if (newReverse != 0 && s->mode == kSpigotWholeAndReversed) loopStart = loopEnd = s->getFrameCount();
    const bool pitched = s->rootNote >= 0;
    // Fallback when the computed ratio is unusable: 440 Hz then plays at increment 1.
    incrementPerHz = 1.0f / 440.0f;
    if (pitched)
    {
        // Source frames per output frame and per Hz. With 44100 Hz data, a 48000 Hz output and a
        // root of 440 Hz this is about 0.002088, so a note at 880 Hz advances 1.8375 frames per
        // output frame.
        const float perHz = s->sampleRate / rate / noteToHzFromReference(s->rootNote, s->referencePitch);
        if (std::isfinite(perHz) && perHz > 0.0f) incrementPerHz = perHz;
    }
    reverse = newReverse;
    increment = incrementFor(noteFrequency, pitched);
    // Must be set before restart, which may derive the fade length from it.
    outputRate = rate;
    restart(0.0f, 2, 0);
    gainRamp.reset();
    return 1;
}

void SampleFileSpigotClone::detach()
{
    SpigotReadScope scope;
    leave(false);
}

void SampleFileSpigotClone::restart(float startFraction, int fadeKind, int unlimited)
{
    SpigotReadScope scope;
    SampleFileSpigot* s = spigot.load(std::memory_order_acquire);
    if (s == nullptr) return;
    // NaN and negative fractions fail the comparison and start at the beginning.
    const float fraction = startFraction >= 0.0f ? std::min(startFraction, 1.0f) : 0.0f;
    double length = double(loopEnd);
    if (unlimited == 0 && s->mode != kSpigotWholeAndReversed)
    {
        // With 44100 Hz data and a limit of 2 seconds, a loop end of 200000 is cut to 88200
        // frames, so fraction 0.5 starts at 44100. A negative or NaN limit fails the test and cuts
        // nothing.
        const double limit = double(s->sampleRate) * double(s->maxStartSeconds);
        if (limit >= 0.0 && limit < length) length = limit;
    }
    position = length * double(fraction);
    fadeCounter = 0;
    fadeGain = 1.0f;
    if (std::fabs(fraction) < 0.001f) return; // a start at the beginning never fades
    // At 48000 Hz n is 139; kind 2 then rises by 1/139 per frame, kind 1 by 2/139 over 69 steps.
    // The minimum of 1 keeps the division below defined.
    const int n = std::max(int(double(outputRate) * kFadeSecondsPerRate), 1);
    fadeCounter = n;
    fadeStep = 1.0f / float(n);
    switch (fadeKind)
    {
    case 0:
        fadeCounter = 0;
        break;
    case 1:
        fadeGain = 0.0f;
        fadeCounter = n / 2;
        fadeStep = 2.0f / float(n);
        break;
    case 2:
        fadeGain = 0.0f;
        break;
    default:
        break;
    }
}

float SampleFileSpigotClone::playFraction()
{
    // The result can exceed 1, because render lets the position run up to loopEnd + 1 before it
    // wraps.
    return loopEnd == 0 ? 0.0f : float(position / double(loopEnd));
}

int SampleFileSpigotClone::renderOwnBlock()
{
    privateIndex = 0;
    return render(privateLeft, privateRight, kBlockFrames, 0, nullptr, 0, 1.0f, 1.0f);
}

int SampleFileSpigotClone::render(float* outLeft, float* outRight, int frames, int frequencyListActive,
                                  const float* frequencyList, int accumulate, float gainLeft, float gainRight)
{
    SpigotReadScope scope;
    SampleFileSpigot* s = spigot.load(std::memory_order_acquire);
    if (s == nullptr || frames <= 0) return 0;
    // The local blocks below hold kBlockFrames frames; a caller wanting more has to call again.
    frames = std::min(frames, kBlockFrames);
    auto silence = [&]
    {
        if (accumulate == 0)
        {
            std::memset(outLeft, 0, size_t(frames) * sizeof(float));
            std::memset(outRight, 0, size_t(frames) * sizeof(float));
        }
        return 1;
    };

    const int64_t end = loopEnd;
    const int64_t start = loopStart;
    const bool oneShot = end == start;
    if (oneShot && int64_t(position) >= end) return silence();

    // Starts one frame early, because the cubic also needs the frame before the position.
    int spanStart = std::max(int(position) - 1, 0);
    const float* spanLeft = nullptr;
    const float* spanRight = nullptr;
    int spanCount = s->getSpan(spanStart, &spanLeft, &spanRight, reverse != 0);
    if (spanCount <= 0) return silence();
    // Equal channel pointers mean mono data; the left result then feeds both outputs.
    const bool stereo = spanRight != spanLeft;
    const bool pitched = s->rootNote >= 0;
    const float levelLeft = gainLeft * s->level;
    const float levelRight = gainRight * s->level;

    float left[kBlockFrames];
    float right[kBlockFrames];
    int rendered = 0;

    // The 2.0 covers the two frames the cubic reads ahead. At position 1000.25 with increment 1.5,
    // 128 frames need a span longer than 192 + 1.25 + 2 frames and a loop end beyond 1192.25.
    // Starting at 1.0 or later guarantees that index - 1 exists.
    if (frequencyListActive == 0 && position >= 1.0 &&
        double(spanCount) > double(frames) * increment + (position - double(spanStart)) + 2.0 &&
        position + double(frames) * increment < double(end))
    {
        // Fast path: the whole block lies inside the span and before the loop end.
        int index = int(position) - spanStart;
        double t = position - std::floor(position);
        // At nearly unity speed on a nearly whole frame the samples are copied uninterpolated; the
        // position still advances by the exact increment.
        if (stereo && std::fabs(increment - 1.0) <= 0.001 && t < 0.001)
        {
            std::memcpy(left, spanLeft + index, size_t(frames) * sizeof(float));
            std::memcpy(right, spanRight + index, size_t(frames) * sizeof(float));
        }
        else
        {
            const float* l = spanLeft;
            const float* r = spanRight;
            for (int k = 0; k < frames; ++k)
            {
                const float tf = float(t);
                left[k] = cubic(l[index - 1], l[index], l[index + 1], l[index + 2], tf);
                if (stereo) right[k] = cubic(r[index - 1], r[index], r[index + 1], r[index + 2], tf);
                t += increment;
                // Moving the whole part into index keeps t in [0, 1), as cubic expects.
                const int whole = int(t);
                index += whole;
                t -= whole;
            }
        }
        position += double(frames) * increment;
        rendered = frames;
    }
    else
    {
        const int64_t lastFrame = int64_t(s->getFrameCount()) - 1;
        // The end frame belongs to the loop: 100 to 199 is 100 frames long, and index 200 wraps to
        // 100. In a one-shot the length is 1, so reads past the end repeat the end frame.
        const int64_t loopLength = std::max<int64_t>(end - start + 1, 1);
        // One frame of the data for the interpolation: mirrored (negated) before the start,
        // wrapped into the loop after its end, never beyond the last frame.
        auto fetch = [&](int64_t index, float& l, float& r)
        {
            float sign = 1.0f;
            if (index < 0)
            {
                index = -index;
                sign = -1.0f;
            }
            if (index > end) index = (index - end - 1) % loopLength + start;
            if (index > lastFrame) index = lastFrame;
            if (index < spanStart || index >= int64_t(spanStart) + spanCount)
            {
                const int from = int(std::max<int64_t>(index - 1, 0));
                const float* newLeft = nullptr;
                const float* newRight = nullptr;
                const int count = s->getSpan(from, &newLeft, &newRight, reverse != 0);
                // The current span is replaced after the new one is known to hold the frame, so
                // start, count and pointers stay consistent.
                if (count < 2 || index >= int64_t(from) + count) return false;
                spanStart = from;
                spanCount = count;
                spanLeft = newLeft;
                spanRight = newRight;
            }
            l = sign * spanLeft[index - spanStart];
            r = sign * spanRight[index - spanStart];
            return true;
        };
        bool ended = false;
        for (int k = 0; k < frames && !ended; ++k)
        {
            // The last listed frequency stays in effect for later blocks rendered without a list.
            if (frequencyListActive != 0) increment = incrementFor(frequencyList[k], pitched);
            const int64_t i = int64_t(position);
            float l[4], r[4];
            bool ok = true;
            for (int d = 0; d < 4 && ok; ++d)
                ok = fetch(i - 1 + d, l[d], r[d]);
            if (!ok) break; // not resident: the rest of the block stays silent, the position waits here
            const float t = float(position - double(i));
            left[k] = cubic(l[0], l[1], l[2], l[3], t);
            right[k] = cubic(r[0], r[1], r[2], r[3], t);
            rendered = k + 1;
            position += increment;
            if (position >= double(end + 1))
            {
                if (oneShot)
                    ended = true;
                else
                {
                    // For the loop 100 to 199, position 200.5 becomes 100.5. An increment longer
                    // than the loop can still overshoot: 350 becomes 250, and fmod brings it to
                    // 150.
                    position = position - double(end + 1) + double(start);
                    if (position >= double(end + 1))
                        position = double(start) + std::fmod(position - double(start), double(loopLength));
                }
            }
        }
    }
    for (int k = rendered; k < frames; ++k)
        left[k] = right[k] = 0.0f;

    // The ramp continues across blocks: of 139 steps the first full block uses 128, leaving 11 for
    // the next. Counting through 0 includes the frame on which kind 2 reaches gain 1.
    if (fadeCounter > 0)
        for (int k = 0; k < frames && fadeCounter >= 0; ++k)
        {
            left[k] *= fadeGain;
            right[k] *= fadeGain;
            fadeGain += fadeStep;
            --fadeCounter;
        }
    gainRamp.mixWithChannelGains(outLeft, outRight, left, stereo ? right : left, accumulate != 0, levelLeft,
                                 levelRight, frames);
    return 0;
}
