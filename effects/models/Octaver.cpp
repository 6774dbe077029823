/*
 * Adds two synthetic voices, one and two octaves down, to a stereo signal. Per channel, the
 * block's RMS drives an envelope, while a band-limited copy of the input goes through peak
 * trackers that flip two square waves. The squares are scaled by the envelope, low-passed, summed
 * and filtered, then the dry input is added and the output level applied. Parameters set
 * coefficients and level targets; the levels glide to those targets block by block.
 */
#include "effects/models/Octaver.h"

#include <algorithm>
#include <cmath>

namespace
{
// The order is fixed by the indices that setNativeParameter tests.
const ParamDesc kParams[] = {
    {{0, -100.0f, 100.0f}, "Tone", "%"},
    {{0, -1.0f, 1.0f}, "Dynamic", nullptr},
    {{3, -36.0f, 12.0f}, "Oct1", "dB"},
    {{3, -36.0f, 12.0f}, "Oct2", "dB"},
    {{0, -36.0f, 0.0f}, "Level", "dB"},
};
constexpr int kParamCount = 5;
constexpr float kTrackerE = 2.7185f;
constexpr float kToneDamping = 1.0f / 1.4f;
} // namespace

// Each call covers 8% of the remaining distance; tiny values snap to zero so that a fade really
// ends.
void Octaver::Level::step()
{
    value += (target - value) * 0.08f;
    if (std::fabs (value) < 1e-6f) value = 0.0f;
}

Octaver::Octaver()
{
    setSampleRate (44100.0f, 2, 2);
}

void Octaver::designFilters()
{
    const float fs = sampleRate;
    // The envelope steps once per 32-sample block, so 8000 / fs is 250 per second times 32: a 4 ms
    // attack, and likewise a 10 ms release.
    envelopeAttack = 1.0f - std::exp (-8000.0f / fs);
    envelopeRelease = 1.0f - std::exp (-3200.0f / fs);
    trackAttack = 1.0f - std::pow (kTrackerE, -250.0f / fs);
    // Unlike the other three, this is the factor kept per sample, not the share moved.
    trackRelease = std::pow (kTrackerE, -100.0f / fs);
    for (Channel& c : channel)
    {
        c.inputHighPass.fs = c.outputHighPass.fs = c.outputLowPass.fs = fs;
        c.inputLowPass.fs = c.sub1Tone.fs = c.sub2Tone.fs = fs;
        c.inputHighPass.setHighPass (80.0f);
        c.inputLowPass.setLowPass (80.0f, 1.0f / 1.2f);
        c.outputHighPass.setHighPass (25.0f);
        c.outputLowPass.setLowPass (450.0f);
    }
    // The tone filters depend on the rate as well, so the stored tone is applied again.
    setTone (tone);
}

void Octaver::setTone (float t)
{
    tone = t;
    for (Channel& c : channel)
    {
        // t is the normalized value: 0, 0.5 and 1 give 112.5, 450 and 1800 Hz here, and 60, 120
        // and 240 Hz below.
        c.sub1Tone.setLowPass (112.5f * std::pow (16.0f, t), kToneDamping);
        c.sub2Tone.setLowPass (60.0f * std::pow (4.0f, t), kToneDamping);
    }
}

void Octaver::reset()
{
    for (Channel& c : channel)
    {
        c.inputHighPass.clearState();
        c.outputHighPass.clearState();
        c.outputLowPass.clearState();
        c.inputLowPass.clearState();
        c.sub1Tone.clearState();
        c.sub2Tone.clearState();
        c.envelope = c.positivePeak = c.negativePeak = 0.0f;
        // The squares must start at a nonzero value, because they change only by negation.
        c.sub1 = c.sub2 = 1.0f;
        c.armed = false;
    }
}

void Octaver::setSampleRate (float rate, int, int)
{
    // Zero, negative and NaN rates are refused; an unchanged rate returns without clearing the
    // running sound.
    if (!(rate > 0.0f) || rate == sampleRate) return;
    sampleRate = rate;
    designFilters();
    reset();
}

void Octaver::getInfo (ModelInfo& info)
{
    info.params = kParams;
    info.numParams = kParamCount;
    info.category = 6;
    info.latency = 0;
}

float Octaver::setParameter (int index, float value, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return 0.0f;
    const float native = kParams[index].range.toNative (value);
    if (convertOnly == 0) setNativeParameter (index, native, 0);
    return native;
}

float Octaver::setNativeParameter (int index, float v, int convertOnly)
{
    if (index < 0 || index >= kParamCount || std::isnan (v)) return 0.0f;
    const float normalized = kParams[index].range.toNormalized (v);
    if (convertOnly != 0) return normalized;
    switch (index)
    {
        case 0: setTone (normalized); break;
        case 1:
        {
            const float a = std::pow (4.0f, v);
            exponent = a;
            // Makes the gain at an envelope of 10^-1.5 the same for any exponent. The exponent
            // runs from 0.25 at v = -1 through 1 at 0 to 4 at 1.
            compensation = std::pow (10.0f, (a - 1.0f) * 1.5f);
            break;
        }
        default:
        {
            // Only the target changes here; the level itself moves during processing, which avoids
            // a jump.
            const float target = std::pow (10.0f, v / 20.0f);
            for (Channel& c : channel)
                (index == 2 ? c.sub1Level : index == 3 ? c.sub2Level : c.outLevel).target = target;
            break;
        }
    }
    return normalized;
}

void Octaver::processChannel (Channel& c, float* out, const float* in)
{
    float energy = 0.0f;
    for (int i = 0; i < kBlockSize; ++i)
        energy += in[i] * in[i];
    const float e = std::sqrt (energy / float (kBlockSize));
    c.envelope += (e - c.envelope) * (e > c.envelope ? envelopeAttack : envelopeRelease);

    alignas (16) float x[kBlockSize];
    c.inputHighPass.processBlock (x, in);
    c.inputLowPass.process (x);

    alignas (16) float sub1[kBlockSize];
    alignas (16) float sub2[kBlockSize];
    for (int i = 0; i < kBlockSize; ++i)
    {
        const float s = x[i];
        // True once s exceeds about 71% of the held peak, so smaller ripples don't count as a new
        // cycle.
        if (c.positivePeak < 1.4f * s)
        {
            c.positivePeak += (s - c.positivePeak) * trackAttack;
            // One flip per cycle: further samples of the same peak find armed set until a negative
            // peak clears it.
            if (!c.armed)
            {
                c.sub1 = -c.sub1;
                // sub2 flips on every second flip of sub1, so a 110 Hz input gives 55 Hz and 27.5
                // Hz.
                if (c.sub1 > 0.0f) c.sub2 = -c.sub2;
            }
            c.armed = true;
        }
        else
            c.positivePeak *= trackRelease;
        if (c.negativePeak <= 1.4f * s)
            c.negativePeak *= trackRelease;
        else
        {
            c.armed = false;
            c.negativePeak += (s - c.negativePeak) * trackAttack;
        }
        sub1[i] = c.sub1;
        sub2[i] = c.sub2;
    }

    c.sub1Level.step();
    c.sub2Level.step();
    c.outLevel.step();
    // The dynamic law pivots at -30 dB RMS; above it an expanding exponent would grow without bound,
    // so the gain stops at unity: a sub-octave square never rises above full scale before its level.
    const float g = std::min (std::pow (c.envelope, exponent) * compensation, 1.0f);
    // The gain goes in ahead of the low-pass, which softens its step from one block to the next.
    scaleBlock (sub1, g * c.sub1Level.value);
    c.sub1Tone.process (sub1);
    scaleBlock (sub2, g * c.sub2Level.value);
    c.sub2Tone.process (sub2);

    addBlocks (out, sub1, sub2);
    c.outputHighPass.process (out);
    c.outputLowPass.process (out);
    // The dry signal joins after the filters, so only the output level affects it. It is read
    // after out was written, so out and in must be separate buffers.
    accumulateBlock (out, in);
    scaleBlock (out, c.outLevel.value);
}

void Octaver::process (SampleBlock* outputs, SampleBlock* inputs, int)
{
    // Both channels are processed whatever the frame count says, so each array must hold two
    // blocks.
    for (int ch = 0; ch < 2; ++ch)
        processChannel (channel[ch], outputs[ch].data(), inputs[ch].data());
}
