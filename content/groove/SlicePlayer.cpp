/*
 * Plays one slice as a single voice, mixing it frame by frame into its edit group's output.
 * start() turns the slice's and the group's settings into a length, a reading position, a rate,
 * gains and loaded envelopes, and render() then advances all of these by one output frame per
 * call. It must run first, since without a group render() has nothing to play into. The sample
 * pointers are kept, not copied, so the data must stay alive while the voice plays. position
 * counts source frames, while remaining counts output frames, so they drift apart at rates other
 * than 1.
 */
#include "content/groove/SlicePlayer.h"

#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cmath>

namespace
{
/** share x frames as a frame count: none for a negative or undefined share, at most the int range. */
int shareOfFrames(float share, int frames)
{
    // The product is limited before the cast because converting a double beyond the int range is
    // undefined. An undefined share fails the n > 0.0 test and gives 0.
    const double n = static_cast<double>(share) * frames;
    return n > 0.0 ? static_cast<int>(std::min(n, 2147483647.0)) : 0;
}
} // namespace

SlicePlayer::SlicePlayer()
{
    repeat.length = 2000;
    repeat.factor = 0.9f;
    repeat.gain = 0.5f;
}

void SlicePlayer::start(const float* l, const float* r, int frameCount, int duration, EditGroup* g, float rateRatio,
                        int startFrame, int delayFrames, float velocityGain, const LoopSlice& slice, int /*hold*/,
                        int /*sharedRandom*/)
{
    fadeLeft.clear();
    fadeRight.clear();
    delay = std::max(delayFrames, 0);
    released = 0;
    reverse = 0;
    fadeStarted = 0;
    lastLeft = lastRight = 0.0f;
    left = l;
    right = r != nullptr ? r : l;
    group = g;
    // At least about 1% of the data stays playable: with 10000 frames, a playFraction of 0 gives
    // about 100 frames and 0.5 about 5050.
    length = std::max(0, static_cast<int>((slice.playFraction * 0.99f + 0.01f) * frameCount));
    if (group == nullptr) return;

    group->markNoteStart(velocityGain);
    levelGain = faderToGain(slice.level);
    pan = PanMatrix::fromPan(slice.pan);

    reverse = group->decideReverse(slice.allowVariation);
    // Reversed reading counts down from reverseEnd, so the duration must not reach past the
    // playable length.
    if (reverse != 0) duration = std::min(length, duration);
    remaining = reverseEnd = duration;
    position = startFrame;

    const float s = slice.startOffset + group->getStartOffset();
    // An offset beyond 1 leaves nothing to read, so the voice goes straight to its fade. One
    // within 0.001 of zero keeps startFrame instead.
    if (s > 1.0f)
        position = length;
    else if (std::fabs(s) >= 0.001f)
        position = length * static_cast<double>(s);

    group->buildAmpEnvelope(envelopePoints, velocityGain);
    // An attack of 0 and a decay of 1 mean that the group's own envelope times stay in force.
    if (slice.attack != 0.0f) envelopePoints.setLength(0, shareOfFrames(slice.attack, length));
    if (slice.decay != 1.0f)
    {
        envelopePoints.setLength(1, shareOfFrames(slice.decay, length));
        envelopePoints.setLength(2, shareOfFrames(slice.decay, length));
    }
    // Load these points before the pitch envelope is built below, which refills the same
    // envelopePoints.
    ampEnvelope.load(envelopePoints, -1, -1, 0);

    rate = 1.0f;
    interpolate = 0;
    // Ratios within 0.001 of 1 are dropped, so a slice at its natural pitch can take the cheaper
    // path without interpolation.
    if (std::fabs(rateRatio - 1.0f) >= 0.001f)
    {
        rate = rateRatio;
        interpolate = 1;
    }
    const float c = sliceSemitoneRatio(slice.pitch) * group->getPitchRatio(slice.allowVariation);
    if (std::fabs(c - 1.0f) >= 0.001f)
    {
        interpolate = 1;
        rate *= c;
    }
    if (std::fabs(group->ampEnvShape - 0.5f) >= 0.001f) interpolate = 1;
    pitchEnvelopeAmount = group->getPitchEnvShape();
    pitchEnvelopeOn = std::fabs(pitchEnvelopeAmount - 0.5f) >= 0.001f ? 1 : 0;
    if (pitchEnvelopeOn != 0)
    {
        interpolate = 1;
        group->buildPitchEnvelope(envelopePoints, velocityGain);
        pitchEnvelope.load(envelopePoints, -1, -1, 0);
    }
    repeat = group->decideRepeat(slice.allowVariation);
    repeatGain = repeat.on != 0 ? repeat.gain : 1.0f;
}

void SlicePlayer::frameAt(int i, float& l, float& r) const
{
    if (i < 0 || i >= length)
    {
        l = r = 0.0f;
        return;
    }
    l = left[i];
    r = right[i];
}

int SlicePlayer::render(int release, int& status)
{
    status = 0;
    // The released flag lets markSecond() run once per start, however long release stays set.
    if (release != 0 && released == 0)
    {
        released = 1;
        if (group != nullptr) group->markSecond();
    }
    // The envelopes do not tick during the delay, so the attack begins with the first frame after
    // it.
    if (delay > 0)
    {
        --delay;
        return --remaining;
    }
    if (group == nullptr) return -1;

    float level = 0.0f;
    int active = 0;
    status = ampEnvelope.tick(release, level, active);

    float l = 0.0f;
    float r = 0.0f;
    bool playing = false;
    if (interpolate == 0)
    {
        const int i = static_cast<int>(position);
        if (i < length)
        {
            playing = true;
            if (reverse == 0)
                frameAt(i, l, r);
            else if (reverseEnd - i - 1 > 0)
                frameAt(reverseEnd - i - 1, l, r);
            position += 1.0;
        }
    }
    else
    {
        // The pitch envelope scales this frame's rate only, so the rate never compounds over time.
        float step = rate;
        if (pitchEnvelopeOn != 0)
        {
            float e = 0.0f;
            int envActive = 0;
            pitchEnvelope.tick(release, e, envActive);
            // For e from 0 to 1, a lower amount scales the rate from 1/16 to 1, and a higher one
            // from 1 to 16.
            step *= pitchEnvelopeAmount < 0.5f ? e * 0.9375f + 0.0625f : e * 15.0f + 1.0f;
        }
        const int i = static_cast<int>(position);
        // Interpolation needs the frame at i + 1 too, so this path ends one frame before the
        // other.
        if (i < length - 1)
        {
            playing = true;
            const float frac = static_cast<float>(position - i);
            float l0, r0, l1, r1;
            if (reverse == 0)
            {
                frameAt(i, l0, r0);
                frameAt(i + 1, l1, r1);
            }
            else
            {
                frameAt(reverseEnd - i, l0, r0);
                frameAt(reverseEnd - i - 1, l1, r1);
            }
            l = l0 + (l1 - l0) * frac;
            r = r0 + (r1 - r0) * frac;
            position += step;
        }
    }

    if (playing)
    {
        lastLeft = l;
        lastRight = r;
    }
    else
    {
        // Past the data: the last frame falls smoothly to 0 instead of stopping.
        if (fadeStarted == 0)
        {
            fadeStarted = 1;
            fadeLeft.addStep(-lastLeft, 0.0f);
            fadeRight.addStep(-lastRight, 0.0f);
        }
        l = fadeLeft.popSample();
        r = fadeRight.popSample();
        // Both fades start on the same frame, so the left one's pending count decides for both.
        if (fadeLeft.pending == 0) status = 1;
    }

    const float gain = level * repeatGain * levelGain;
    group->outputGroup().addFrame(pan.leftOf(l, r) * gain, pan.rightOf(l, r) * gain);
    group->sounding = 1;

    if (repeat.on != 0 && position > repeat.length)
    {
        // Each pass is shorter than the last when the factor is below 1: 2000 frames at 0.5 become
        // 1000, then 500. Once the length truncates to 0, position is no longer reset and the
        // voice reads on through the data.
        const int shrunk = static_cast<int>(repeat.length * repeat.factor);
        repeat.length = shrunk;
        if (shrunk >= 1) position = 0.0;
    }
    return --remaining;
}
