/*
 * Adds eight detuned voices to a main signal, having the source callback render each into a
 * scratch block that is then panned and mixed in. reset draws the offsets and sets two pending
 * flags at a note start; the next render that passes its null checks uses them to randomise phases
 * and to set the voice count without a ramp. Each render works out frequencies, drift and pair
 * levels before the mixing loop, and the drift and count ramps carry over between blocks.
 */
#include "engine/voice/DetuneUnison.h"

#include "engine/modulation/ModMatrix.h"
#include "dsp/SharedRandom.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>

namespace
{

constexpr float kWholeToneUp = 0.12246f;
constexpr float kWholeToneDown = 0.1090996561124673f;

/** 1 - (1 - clamp(2 / (x + 1), 0, 1))^3: the level of each voice when x voices sound. */
float pairLevel(float x)
{
    // Two voices give 0.963, four 0.784 and eight about 0.53, so the sum grows more slowly than
    // the count.
    const float c = std::clamp(2.0f / (x + 1.0f), 0.0f, 1.0f);
    const float d = 1.0f - c;
    return 1.0f - d * d * d;
}

/** Points the ramp's step, of the given magnitude, toward its target. */
void aim(LinearRamp& ramp, float target, float magnitude)
{
    ramp.target = target;
    if (ramp.useDivisor) magnitude /= ramp.divisor;
    ramp.step = target < ramp.current ? -magnitude : magnitude;
}

} // namespace

float unisonPosition(int i, int n, float shape)
{
    const float c = 1.0f - float(i - i % 2) / float(n);
    if (shape <= 0.0f) return c;
    if (c < 0.25f) return c + (-c) * shape;
    if (c < 0.75f) return c + (0.5f - c) * shape;
    return c + (c - 1.0f) * shape;
}

DetuneUnison::DetuneUnison()
{
    // Every ramp starts at 0 with step and rate 0.001 (LinearRamp's defaults).
}

void DetuneUnison::reset(float analog, float analogDepth, float phaseSyncAmount)
{
    driftAmount = analog * analogDepth;
    const float spread = 2.0f * std::clamp(analog - 0.5f, 0.0f, 1.0f);
    for (float& offset : offsets)
        offset = randomBipolar() * spread;
    phaseSync = phaseSyncAmount;
    phaseResetPending = -1;
    countPending = 1;
}

void DetuneUnison::render(XjAudioBuffer& block, int hasFrequencyList, float* frequencyList, int extra,
                          const ModTarget* voicesTarget, const ModTarget* spreadTarget,
                          const ModTarget* widthTarget, float frequencyFactor, float wideSelector)
{
    if (voicesTarget == nullptr || spreadTarget == nullptr || source == nullptr) return;

    XjAudioBuffer local(2);
    local.clear(int(std::min(block.frameCount, uint32_t(XjAudioBuffer::kMaxFrames))));

    const float h = voicesTarget->getValue(-1);
    const float s = spreadTarget->getValue(-1);
    const float hh = std::max(h, 0.001f);
    // The square keeps the count low for longer: a control at 0 gives about 2 voices, 0.5 gives
    // 3.5 and 1 gives 8.
    const float countTarget = 6.0f * hh * hh + 2.0f;

    // Spread law: B the spread base, up and down the relative detune spans.
    float B, up, down, rate = 5.0f;
    if (wideSelector > -0.001f && wideSelector < 0.001f)
    {
        B = 0.4473f * s + 0.005f;
        up = kWholeToneUp * B;
        down = kWholeToneDown * B;
    }
    else
    {
        B = 0.994f * s + 0.005f;
        up = kWholeToneUp * 2.0f * B;
        down = kWholeToneDown * 2.0f * B;
        if (s > 0.5f)
        {
            // Above half, the spans open quickly: at s = 1, B is 0.999, up about 0.998 and down
            // about 0.499, putting the outer pair nearly an octave either side. rate falls to
            // about 0.51, so the random offsets do not grow in step with the gaps.
            const float J = 2.0f * B - 1.0f;
            up = kWholeToneUp + 0.87754f * J;
            down = kWholeToneDown + 0.3909003438875327f * J;
            rate = 5.0f - 9.0f * (B - 0.5f);
        }
    }

    float ratio[kVoices];
    float freq[kVoices];
    for (int i = 0; i < kVoices; ++i)
    {
        const float F = source->getBaseFrequency(i);
        const float E = unisonPosition(i, kVoices, 2.0f * B - 1.0f);
        ratio[i] = i % 2 == 0 ? 1.0f + E * up : 1.0f - E * down;
        freq[i] = frequencyFactor * F * ratio[i];
    }

    if (phaseResetPending < 0)
    {
        for (int k = 0; k < kDriftingVoices; ++k)
            source->setVoicePhase(k, randomUnipolar() * (1.0f - phaseSync), 2, 0, 0);
        phaseResetPending = 0;
    }

    for (int k = 0; k < kDriftingVoices; ++k)
    {
        if (std::fabs(offsets[k]) >= 0.001f)
        {
            // The offset is scaled by the gap to the neighbouring voice on the same side. Order
            // matters: voices 0 and 1 look at pitches not yet moved, later ones at pitches already
            // shifted.
            const float d = k < 2 ? freq[k + 2] - freq[k] : freq[k] - freq[k - 2];
            freq[k] += offsets[k] * rate * d;
        }
        freq[k] = std::max(freq[k], 10.0f);

        LinearRamp& ramp = drift[k];
        if (std::fabs(driftAmount - lastDriftAmount[k]) >= 0.001f)
        {
            // A changed amount restarts the ramp at rest on 0, so the next block finds it settled
            // and draws a new target.
            lastDriftAmount[k] = driftAmount;
            ramp.current = 0.0f;
            ramp.target = 0.0f;
        }
        else if (std::fabs(ramp.current - ramp.target) < 0.001f)
        {
            const float T = randomBipolar() * 0.1f * driftAmount;
            // At 44.1 kHz S is 1000, so the step is a thousandth of the way; the lower limit of
            // 0.000001 keeps it from being zero.
            const float S = std::floor(44100000.0f / source->getSampleRate(k));
            aim(ramp, T, std::max(std::fabs(T - ramp.current) / S, 0.000001f));
        }
    }

    // A note starts with its full voice count, so its level is steady from the first block;
    // only later moves of the voices control ramp.
    if (countPending != 0)
    {
        voiceCount.current = countTarget;
        countPending = 0;
    }
    aim(voiceCount, countTarget, 0.01f);
    const float L = voiceCount.advance();

    // The fading pair follows the ramped count, so the fraction stays within 0..1 while
    // the count moves; once settled this equals the pair of the target's integer part.
    const int P = 2 * (int(L) / 2);
    // For L = 3.5, P = 2 and a = 0.75, so the first pair plays at V = 0.829 and the second fades
    // in at W = 0.588.
    const float a = (L - float(P)) * 0.5f;
    const float gP = pairLevel(float(P));
    const float gNext = pairLevel(float(P + 2));
    const float V = gP + a * (gNext - gP);
    const float W = a * gNext;
    block.applyGain(0.75f * V);
    const bool silent = approxEqual(V, 0.0f);

    const float w = widthTarget != nullptr ? widthTarget->getValue(-1) : 0.0f;
    // Width 0 gives both sides 0.75; width 1 puts even voices fully right and odd ones fully left,
    // and -1 swaps them.
    const float p = std::clamp((w + 1.0f) * 0.5f, 0.0f, 1.0f);
    const float gA = 1.0f - p * p;
    const float gB = 1.0f - (1.0f - p) * (1.0f - p);

    for (int l = 0; l < kVoices; ++l)
    {
        float leftGain = l % 2 == 0 ? gA : gB;
        float rightGain = l % 2 == 0 ? gB : gA;
        const float level = l < P ? V : (l < P + 2 ? W : 0.0f);
        leftGain *= level;
        rightGain *= level;
        if (silent) continue;

        if (hasFrequencyList != 0 && frequencyList != nullptr)
        {
            // The list is scaled in place, so each voice divides out the previous ratio: voice 1
            // turns f x ratio[0] into f x ratio[1]. Leaving out one voice's scaling would put the
            // later ones off pitch, and the caller gets the list back at voice 7's scaling.
            const float scale = l == 0 ? frequencyFactor * ratio[0] : ratio[l] / ratio[l - 1];
            for (uint32_t k = 0; k < local.frameCount; ++k)
                frequencyList[k] *= scale;
        }
        freq[l] *= 1.0f + drift[l].advance();
        source->setVoiceFrequency(l, freq[l]);
        source->renderVoice(l, local, int(local.frameCount), hasFrequencyList, frequencyList, 0, extra);
        // A voice beyond the sounding pairs keeps running (its phase stays on course) but adds nothing.
        if (level == 0.0f) continue;
        local.applyChannelGains(leftGain, rightGain);
        block.addFramesFrom(local, int(local.frameCount));
    }
}

float DetuneUnison::octaveFactor(const ModTarget* octave)
{
    if (octave == nullptr) return 1.0f;
    switch (paramToInt(octave->getValue(-1)))
    {
    case 0:
        return 0.25f;
    case 1:
        return 0.5f;
    case 3:
        return 2.0f;
    case 4:
        return 4.0f;
    // Choice 2 and values outside 0..4 keep the pitch.
    default:
        return 1.0f;
    }
}
