/*
 * Generates low-frequency waveforms from a 32-bit phase that wraps by itself at the end of a
 * cycle. Setters store a value and rederive the increment; each read then returns the waveform and
 * advances the phase by that increment. configure is the exception: it derives a free-running
 * increment and ignores sync, so a synced owner must rederive the increment after it.
 */
#include "effects/models/DspLfo.h"

#include "effects/models/SampleBlock.h"

#include <cmath>

namespace
{
/** 6.283 / 2^32: radians per phase unit. */
constexpr float kRadiansPerUnit = 1.4628749e-9f;
constexpr float kUnit = 1.0f / 2147483648.0f;

int32_t phaseOffset (float fraction)
{
    // 0 gives -2147450880, 0.5 gives 0 and 1 gives 2147450880. Going through 64 bits lets a
    // fraction outside 0 to 1 wrap to the matching phase.
    return int32_t (int64_t ((fraction - 0.5f) * DspLfo::kPhaseScale));
}
} // namespace

void DspLfo::setUpdateRate (float hz)
{
    updateRate = hz;
    updatePeriod = 1.0f / hz;
}

void DspLfo::configure (int newKind, float newRate, float newShape)
{
    kind = newKind;
    rate = newRate;
    shape = newShape;
    increment = int32_t (int64_t (updatePeriod * kPhaseScale * rate));
    // The two kind-5 lines meet at +1 on the breakpoint. Shape 0.25 gives c = -0.5: the rise is 4v
    // + 3, from -1 at v = -1 to 1 at v = -0.5, and the fall returns to -1 at v = 1.
    const float c = 2.0f * shape - 1.0f;
    breakpoint = int32_t (c * 65535.0f * 32768.0f);
    risingSlope = 1.0f / shape;
    risingOffset = 1.0f / shape - 1.0f;
    fallingSlope = -2.0f / (1.0f - c);
    fallingOffset = 2.0f * c / (1.0f - c) + 1.0f;
}

float DspLfo::valueAt (int32_t at) const
{
    const float v = float (at) * kUnit;
    switch (kind)
    {
        case 0: return (std::fabs (v) - 0.5f) + std::fabs (v) - 0.5f;
        case 1: return at >= 0 ? 1.0f : -1.0f;
        case 2: return v;
        case 3: return std::sin (float (at) * kRadiansPerUnit);
        case 4: return heldValue;
        case 5: return at < breakpoint ? v * risingSlope + risingOffset : v * fallingSlope + fallingOffset;
        case 6:
            return (1.0f - shape) * (2.0f * std::fabs (v) - 1.0f) - shape * std::cos (float (at) * kRadiansPerUnit);
        default: return 0.0f;
    }
}

float DspLfo::valueThenStep (int32_t at)
{
    // Sample and hold draws a new value when this step changes the phase's sign.
    const int32_t next = int32_t (uint32_t (phase) + uint32_t (increment));
    // The draw comes before the read, so the step that crosses zero or wraps already returns the
    // new value.
    if (kind == 4 && (next < 0) != (phase < 0))
        heldValue = nextNoiseSample (holdSeed);
    const float value = valueAt (at);
    phase = next;
    return value;
}

float DspLfo::nextValue()
{
    return valueThenStep (phase);
}

float DspLfo::nextValueAt (float position)
{
    return valueThenStep (int32_t (uint32_t (phase) + uint32_t (phaseOffset (position))));
}

void DspLfo::reset (float start)
{
    startPhase = start;
    phase = phaseOffset (start);
}

void DspLfo::restart (float start)
{
    reset (start);
    nextValue();
}

void DspLfo::setModulationDefaults()
{
    kind = 0;
    rate = 1.0f;
    syncLength = 1.0f;
    positionOffset = 0.0f;
    tempo = 120.0f;
    shape = 0.5f;
    sync = false;
    // Rate and sync must be set before this call, which derives the increment from them; restart
    // then steps by that increment.
    setSampleRate (44100.0f);
    restart (0.0f);
}

void DspLfo::setSampleRate (float sampleRate)
{
    updateRate = sampleRate * 0.03125f;
    updatePeriod = (1.0f / sampleRate) * 32.0f;
    updateIncrement();
}

void DspLfo::setRate (float hz)
{
    rate = hz;
    updateIncrement();
}

void DspLfo::setSync (bool on)
{
    sync = on;
    updateIncrement();
}

void DspLfo::setSyncPeriod (float wholeNotes)
{
    syncLength = wholeNotes;
    updateIncrement();
}

void DspLfo::setTempo (float bpm)
{
    tempo = bpm;
    updateIncrement();
}

void DspLfo::updateIncrement()
{
    // 17895424 is kPhaseScale / 240: a cycle of syncLength whole notes at tempo quarter notes
    // a minute lasts 240 x syncLength / tempo seconds.
    const float units = sync ? 17895424.0f / syncLength * tempo * updatePeriod : kPhaseScale * updatePeriod * rate;
    // The bound keeps the conversion within int32 range; a sync length of 0 ends up here as a zero
    // increment.
    increment = std::isfinite (units) && std::fabs (units) < 2.0e9f ? int32_t (int64_t (units)) : 0;
}

void DspLfo::setSongPosition (double position)
{
    if (! sync) return;
    const float a = (float (position) + positionOffset) / syncLength + startPhase;
    if (! std::isfinite (a) || std::fabs (a) > 1.0e7f) return;
    // trunc keeps the sign, so -0.25 becomes a negative fraction that wraps in phaseOffset to
    // nearly the same phase as 0.75.
    phase = phaseOffset (a - std::trunc (a));
}
