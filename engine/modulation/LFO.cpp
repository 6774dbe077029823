/*
 * Computes a slow control signal, one value per call. The setters turn sample rate and rate into a
 * period and per-frame steps, and tick multiplies those steps by the frames of the call. What
 * depends on the period is recomputed in setRate, so setup and setSampleRate go through it.
 * restart puts phase, random seed and fade back to fixed values, then ticks twice: first to the
 * phase offset, then by the caller's frames.
 */
#include "engine/modulation/LFO.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr float kTwoPi = 6.2831853f;
// Set by any part on its thread while other parts make notes on pool threads.
std::atomic<float> defaultSampleRate{44100.0f};

/** x wrapped into 0..period, however many periods it spans. */
inline float wrapInto(float x, float period)
{
    // A zero, negative or NaN period and a non-finite x give 0, so a bad step cannot stay in the
    // phase from one tick to the next.
    if (!(period > 0.0f) || !std::isfinite(x)) return 0.0f;
    if (x >= 0.0f && x < period) return x;
    // floor also handles values below zero: x = -0.25 with period 1 gives floor -1 and a result of
    // 0.75.
    x -= period * std::floor(x / period);
    // For a tiny negative x the sum can round up to exactly period; returning 0 keeps the upper
    // end excluded.
    return x >= period ? 0.0f : x;
}
} // namespace

void LFO::setDefaultSampleRate(float rate)
{
    // Relaxed order is enough, because no other data is published along with the rate. LFOs that
    // already exist keep the rate they were built with.
    defaultSampleRate.store(rate, std::memory_order_relaxed);
}

float LFO::getDefaultSampleRate()
{
    return defaultSampleRate.load(std::memory_order_relaxed);
}

LFO::LFO()
{
    centreRamp.rate = centreRamp.step = 0.001f;
    depthRamp.rate = depthRamp.step = 0.001f;
    sampleRate = defaultSampleRate.load(std::memory_order_relaxed);
    stepValue = cycleScale = 1.0f;
    value = 0.0f;
    invert = 0;
    randomDirection = 1;
    wander = 1.0f;
    // -1 matches no waveform, so the setWaveform call below cannot return early and does its full
    // reset.
    waveform = -1;
    setWaveform(0);
    randomAmount = 0.5f;
    seed = static_cast<uint32_t>(std::rand());
    setup(0.5f, 0.5f, 2.0f);
    chaosV = chaosW = 0.02f;
    chaosA = 0.9f;
    chaosB = 0.3f;
    chaosEps = 0.3f;
    pulseAmp = 10.0f;
    chaosDtBase = 80.0f;
    // chaosDt is derived from chaosDtBase inside setRate, so the rate is applied again once that
    // field is set.
    setRate(rate);
    pulseCounter = 0;
    setRateWander(0.0f);
    setRandomAmount(0.0f);
    fade = 1.0f;
    unipolar = 0;
}

float LFO::nextBipolar()
{
    // The multiplication wraps modulo 2^32. The low 23 bits become the mantissa of a float with a
    // fixed exponent, which lies in [2, 4); taking off 3 gives [-1, 1). A mantissa of 0x400000 is
    // 3.0 and so yields 0.
    seed = seed * 196314165u + 907633515u;
    const uint32_t bits = 0x40000000u | (seed & 0x7FFFFFu);
    float f;
    std::memcpy(&f, &bits, sizeof(f));
    return f - 3.0f;
}

void LFO::setup(float newCentre, float newDepth, float hz)
{
    centre = newCentre;
    depth = newDepth;
    centreTwice = 2.0f * newCentre;
    setRate(hz);
}

void LFO::setupScaledRate(float newCentre, float newDepth, float knob)
{
    setup(newCentre, newDepth, knob * 10.0f);
}

void LFO::setRate(float hz)
{
    rate = std::max(hz, 0.001f);
    // At 44100 Hz and a rate of 2 the period is 22050 frames, and the default pulseFraction of 0.1
    // makes a pulse of 2205 frames.
    period = sampleRate / rate;
    if (sampleRate <= 0.0f)
    {
        phaseStep = 0.0f;
        cycleStep = 0.0f;
    }
    else
    {
        phaseStep = kTwoPi / period;
        cycleStep = cycleScale / period;
    }
    // A rate change also drops the random deviation the wandering sine had at that moment.
    wanderStep = phaseStep;
    pulseWidth = period * pulseFraction;
    chaosDt = period < 0.0001f ? chaosDtBase : chaosDtBase / period;
}

void LFO::setSampleRate(float sr)
{
    sampleRate = sr;
    setRate(rate);
}

void LFO::setWaveform(int w)
{
    if (w == 7) w = 0;
    // Selecting the current waveform again leaves its phase running; restart gets past this test
    // by setting waveform to -1.
    if (w == waveform) return;
    phase = 0.0f;
    direction = 1.0f;
    waveform = w;
    wanderCountdown = static_cast<int32_t>(wander * 10000.0f);
    if (w == 8)
    {
        randomAmount = 1.0f;
        pulseFraction = 0.1f;
    }
    else
    {
        randomAmount = 0.0f;
        if (w == 1)
        {
            wanderCountdown = 0;
            pulseFraction = wander * 0.4f + 0.1f;
        }
        else
        {
            pulseFraction = 0.1f;
        }
    }
    pulseWidth = pulseFraction * period;
}

void LFO::setCenter(float c)
{
    centre = c;
    centreTwice = 2.0f * c;
}

NIMBRA_HOT_PATH void LFO::setDepth(float d)
{
    depth = d;
}

void LFO::setCenterAndDepth(float c, float d)
{
    setCenter(c);
    setDepth(d);
}

void LFO::setRandomAmount(float x)
{
    // A later change of waveform overwrites randomAmount, so set the waveform first.
    if (waveform == 8) return;
    randomAmount = x;
    noiseMix = x;
}

void LFO::setRateWander(float x)
{
    wander = x;
    wanderCountdown = 0;
    pulseFraction = 0.1f;
    pulseWidth = period * 0.1f;
}

void LFO::setFadeIn(float knob)
{
    if (std::fabs(knob) < 0.001f)
    {
        fade = 1.0f;
        return;
    }
    fade = 0.0f;
    // The knob is squared, so its sign does not matter: 1 takes about 5 seconds and 0.5 about
    // 1.25. The step uses the sample rate at the time of this call.
    fadeStep = 1.0f / ((5.0f * knob * knob + 0.0001f) * sampleRate);
}

float LFO::restart(int frames, float phaseOffset, float fadeKnob)
{
    setFadeIn(fadeKnob);
    wanderStep = phaseStep;
    const int w = waveform;
    waveform = -1;
    setWaveform(w);
    value = 0.0f;
    // The random steps start from the same level at every note, so the sequence repeats.
    stepValue = 1.0f;
    seed = 12456;
    pulseCounter = 0;
    chaosV = chaosW = 0.02f;
    // An offset of 0.25 with a period of 22050 advances 5512 frames. The seed and counters must be
    // reset before this, since this tick may already draw random numbers; it advances the fade
    // too.
    tick(static_cast<int>(phaseOffset * period));
    return tick(frames);
}

float LFO::tick(int frames)
{
    const float f = static_cast<float>(frames);

    // While either ramp is under way, both centre and depth are taken from the ramps and replace
    // what setCenter or setDepth stored. The ramps move one step per call, whatever the number of
    // frames.
    if (std::fabs(centreRamp.current - centreRamp.target) >= 0.001f ||
        std::fabs(depthRamp.current - depthRamp.target) >= 0.001f)
    {
        centreRamp.advance();
        depthRamp.advance();
        setCenterAndDepth(centreRamp.current, depthRamp.current);
    }

    if (rate < 0.001f)
    {
        value = centre;
        return value;
    }

    const float fade2 = fade * fade;
    // The fourth power makes the swing start gently: a fade of 0.5 gives a gain of 0.0625. The
    // fade is read before it advances, so the first tick after setFadeIn still has the old level.
    const float d = depth * fade2 * fade2;
    // The gain never overshoots 1, even when one call spans the whole fade.
    fade = fade >= 0.999f ? 1.0f : std::min(fade + f * fadeStep, 1.0f);
    const float c = centre;

    switch (waveform)
    {
    case 1:
    {
        phase = wrapInto(phase + direction * wanderStep * f, kTwoPi);
        const float s = sine.read(phase);
        // This counts calls, not frames. The new step stays within phaseStep x (1 ± randomAmount),
        // and at 2 Hz with wander 1 the next choice comes after fewer than 25 calls.
        if (--wanderCountdown < 1)
        {
            wanderStep = (nextBipolar() * randomAmount + 1.0f) * phaseStep;
            if (randomDirection != 0 && nextBipolar() > 0.0f) direction = -direction;
            wanderCountdown = static_cast<int32_t>(nextUnipolar() * wander * 50.0f / std::max(rate, 1e-06f));
        }
        value = s * d + c;
        break;
    }
    case 2:
    {
        phase = wrapInto(phase + cycleStep * direction * f, 1.0f);
        // The two folds turn a 0..1 phase into a triangle that starts at 0: phase 0.25 gives 1,
        // 0.75 gives -1, and 0.9 gives 3.6, then -1.6, then -0.4.
        float v = 4.0f * phase;
        if (v > 1.0f) v = 2.0f - v;
        if (v < -1.0f) v = -2.0f - v;
        value = v * d + c;
        break;
    }
    case 3:
    case 8:
    {
        phase += f * cycleStep;
        if (phase >= 1.0f)
        {
            phase = wrapInto(phase, 1.0f);
            // One level is drawn per call that crosses a cycle end, even if the call spans several
            // cycles.
            stepValue = std::clamp(1.0f - nextUnipolar() * randomAmount, 0.0f, 1.0f);
        }
        // The square's edges are ramps over 0.005 of a cycle rather than jumps: at phase 0.4975
        // the falling edge is at 0.5.
        float v;
        if (waveform == 8)
            v = stepValue;
        else if (phase > 0.995f)
            v = (phase - 0.995f) * 200.0f;
        else if (phase > 0.5f)
            v = 0.0f;
        else if (phase > 0.495f)
            v = 1.0f - (phase - 0.495f) * 200.0f;
        else
            v = 1.0f;
        value = (2.0f * v - 1.0f) * d + c;
        break;
    }
    case 4:
    case 5:
    {
        phase = wrapInto(phase + f * cycleStep, 1.0f);
        // The rise is scaled by 1 / 0.995 so that it reaches 1 at phase 0.995; the remaining 0.005
        // of the cycle brings it back to 0 without a jump.
        const float v = phase <= 0.995f ? phase * 1.0050251f : 1.0f - (phase - 0.995f) * 200.0f;
        const float o = (2.0f * v - 1.0f) * d;
        value = waveform == 4 ? c + o : c - o;
        break;
    }
    case 6:
    {
        // Written on each tick, so setRandomAmount has no influence on the noise of this waveform.
        noiseMix = 0.4f;
        // The model is integrated frame by frame, which is limited to 128 frames a call. Longer
        // calls leave chaosV and chaosW alone and return the value that v = 0 would give, as 1.1 x
        // 0.23256 is 0.25581.
        if (frames <= 128)
        {
            float v = chaosV;
            float w = chaosW;
            for (int k = 0; k < frames; ++k)
            {
                pulseCounter += 1;
                if (static_cast<float>(pulseCounter) > period)
                    pulseCounter = static_cast<int32_t>(static_cast<float>(pulseCounter) - period);
                float drive = static_cast<float>(pulseCounter) < pulseWidth ? pulseAmp : 0.0f;
                drive = (1.0f - noiseMix) * drive + nextUnipolar() * noiseMix * pulseAmp;
                pulseInput = drive;
                // Both slopes are taken from the same v and w before either one moves.
                chaosDV = (v - w - v * v * v * 0.33333334f + drive) * chaosEps;
                chaosDW = v - w * chaosB + chaosA;
                v += chaosDt * chaosDV;
                w += chaosDt * chaosDW;
            }
            chaosV = v;
            chaosW = w;
            value = (v + 1.1f) * d * 0.23255813953488372f + c;
        }
        else
        {
            pulseCounter = static_cast<int32_t>(wrapInto(static_cast<float>(pulseCounter) + f, period));
            float drive = static_cast<float>(pulseCounter) < pulseWidth ? pulseAmp : 0.0f;
            pulseInput = (1.0f - noiseMix) * drive + nextUnipolar() * noiseMix * pulseAmp;
            value = d * 0.2558139534883721f + c;
        }
        break;
    }
    default:
    {
        phase = wrapInto(phase + f * phaseStep, kTwoPi);
        value = sine.read(phase) * d + c;
        break;
    }
    }

    // Moves a swing of c ± d to 0..2d: centre 0.5 and depth 0.3 turn 0.2..0.8 into 0..0.6. d is
    // the faded depth, so the minimum stays 0 during a fade-in.
    if (unipolar != 0) value -= c - d;
    return invert != 0 ? 1.0f - value : value;
}
