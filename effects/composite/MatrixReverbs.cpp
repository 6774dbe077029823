/*
 * Runs a feedback delay network per channel behind a pre-delay. Parameter changes only set
 * targets; render turns them into per-frame blocks, runs the pre-delay into the output buffer and
 * then lets tickChannel replace that buffer with the reverb. On each frame the lines' previous
 * outputs are damped, mixed by a Hadamard matrix, scaled by the decay gain and fed back with the
 * input. The two variants differ in line count, base delays and decay curve.
 */
#include "effects/composite/MatrixReverbs.h"

#include <algorithm>
#include <cstdio>

namespace
{
const char* const kQualityItems[] = {"Vintage", "Modern", nullptr};

// Row order is the parameter index that setParameter, displayText and getTailKind rely on.
const DizurezezParam kMatrixParams[] = {
    {"Mix", 0, 1.0f, "%"},        {"PreDelay", 0, 0.0f, "ms"},     {"Size", 0, 0.5f, "%"},
    {"Decay", 0, 0.5f, "%"},      {"Mod Freq", 0, 0.5f, "Hz"},     {"Mod Depth", 0, 0.0f, "%"},
    {"Damping", 0, 0.5f, "%"},    {"Quality", 1, 1.0f, "", kQualityItems},
};

// Pre-delay linear 0..500 ms, modulation rate exponential 0.1..2 Hz, damping linear -1..1.
const ParamRange kPreDelayRange{0, 0.0f, 500.0f};
const ParamRange kModFreqRange{1, 0.1f, 2.0f};
// The default of 0.5 maps to 0, which tickChannel takes as no damping.
const ParamRange kDampingRange{0, -1.0f, 1.0f};

// Base delays in seconds, before the size scaling. In milliseconds they are all primes, which
// keeps the echoes of different lines from lining up often.
const float kDelays4[] = {0.007f, 0.013f, 0.019f, 0.029f};
const float kDelays8[] = {0.007f, 0.011f, 0.013f, 0.017f, 0.019f, 0.023f, 0.029f, 0.031f};

float decayGain4(float d)
{
    // Rises from 0 to 0.45; d = 0.5 gives 0.45 x 0.75 = 0.3375. The unnormalised 4-point matrix
    // multiplies signal level by 2, so the loop gain before damping peaks at 0.9, below 1.
    return 0.45f * (1.0f - (1.0f - d) * (1.0f - d));
}

float decayGain8(float d)
{
    // The 8-point matrix multiplies level by the square root of 8, about 2.83, so the ceiling must
    // be lower: 0.35 gives a loop gain of about 0.99. d = 0.5 gives 0.35 x 0.875 = 0.30625.
    return 0.35f * (1.0f - (1.0f - d) * (1.0f - d) * (1.0f - d));
}

/** In place: y[k] = sum over j of (-1)^(bits of k AND j) x[j], the unnormalised Hadamard product. */
void hadamard(float* x, int n)
{
    // Butterflies over pairs h apart, doubling h each pass, so n must be a power of two. For n =
    // 4, {1, 2, 3, 4} becomes {3, -1, 7, -1} and then {10, -2, -4, 0}.
    for (int h = 1; h < n; h *= 2)
        for (int i = 0; i < n; i += 2 * h)
            for (int j = i; j < i + h; ++j)
            {
                const float a = x[j], b = x[j + h];
                x[j] = a + b;
                x[j + h] = a - b;
            }
}
} // namespace

MatrixReverbUnit::MatrixReverbUnit(const DizurezezDescription& d, const Design& networkDesign)
    : DizurezezUnit(d), design(networkDesign)
{
    for (FrameSmoother* s : {&sizeSmoother, &decaySmoother, &modFrequencySmoother, &modDepthSmoother, &dampingSmoother})
        addSmoother(*s);
    applyDefaults();
}

void MatrixReverbUnit::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0: mixer.setMix(x); break;
        case 1: preDelaySeconds = 0.001f * kPreDelayRange.toNative(x); break;
        case 2: size = x; break;
        case 3: decay = x; break;
        case 4: modFrequency = kModFreqRange.toNative(x); break;
        case 5: modDepth = x; break;
        case 6: damping = kDampingRange.toNative(x); break;
        // Quality works as a switch: values up to 0.01 turn cubic off, and anything above turns it
        // on.
        case 7: cubic = x > 0.01f; break;
        default: break;
    }
}

bool MatrixReverbUnit::displayText(int index, float x, char* text)
{
    switch (index)
    {
        case 1: std::snprintf(text, 16, "%d", int(kPreDelayRange.toNative(x))); return true;
        case 4: formatFixed(text, kModFreqRange.toNative(x), 2); return true;
        case 6: formatFixed(text, kDampingRange.toNative(x) * 100.0, 0); return true;
        case 7: return false;
        default: formatFixed(text, x * 100.0, 2); return true;
    }
}

int MatrixReverbUnit::getTailKind() const
{
    // Exactly 0.5, the default of both Size and Decay, still gives 1.
    return getParameter(2) > 0.5f || getParameter(3) > 0.5f ? 2 : 1;
}

void MatrixReverbUnit::PreDelay::allocate(float rate)
{
    maxDelay = int(rate);
    // One slot more than the longest delay, so that a delay of maxDelay does not land on the
    // sample just written.
    buffer.assign(size_t(maxDelay + 1), 0.0f);
    writeIndex = 0;
}

void MatrixReverbUnit::PreDelay::run(const float* in, float* out, int delay, int frames)
{
    const int size = int(buffer.size());
    for (int n = 0; n < frames; ++n)
    {
        // Written before the read, so a delay of 0 returns the current sample.
        buffer[size_t(writeIndex)] = in[n];
        const int read = writeIndex - delay;
        // One wrap is enough because delay is less than size: with 44101 slots, index 10 and delay
        // 100, the read falls on -90 + 44101 = 44011.
        out[n] = buffer[size_t(read < 0 ? read + size : read)];
        if (++writeIndex == size) writeIndex = 0;
    }
}

void MatrixReverbUnit::PreDelay::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
}

void MatrixReverbUnit::prepare(float rate)
{
    for (Channel* c : {&left, &right})
    {
        for (FractionalDelayLine& line : c->lines)
        {
            line.maxSeconds = 1.0f;
            line.allocate(rate);
        }
        c->damping.setSampleRate(rate);
        // Limits the size range to what a line can hold, 0.031 s being the longest base delay. A
        // capacity of about one second gives roughly 3.2, capped to 1, so the longest delay is
        // about 0.31 s at full size.
        c->sizeScale = std::min(1.0f, (float(c->lines[0].maxDelay) / c->lines[0].sampleRate) * 0.1f / 0.031f);
    }
    preDelayLeft.allocate(rate);
    preDelayRight.allocate(rate);
    lfo.increment = 1.0f / rate;
}

void MatrixReverbUnit::clearSignal()
{
    for (Channel* c : {&left, &right})
    {
        for (FractionalDelayLine& line : c->lines)
            line.clear();
        // These are the last line outputs; left in place, they would re-enter the emptied lines on
        // the next frame.
        std::fill(std::begin(c->feedback), std::end(c->feedback), 0.0f);
        c->damping.clear();
    }
    preDelayLeft.clear();
    preDelayRight.clear();
}

void MatrixReverbUnit::render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames)
{
    // Size and damping are read by tickChannel from the smoothers' own blocks. Filling them once
    // here gives both channels the same curve and moves each glide on only once per call.
    sizeSmoother.fill(size, frames);
    const float* decays = decaySmoother.fill(decay, frames);
    const float* rates = modFrequencySmoother.fill(modFrequency, frames);
    const float* depths = modDepthSmoother.fill(modDepth, frames);
    dampingSmoother.fill(damping, frames);

    // Whole samples, fixed for the call: 12.5 ms at 44100 Hz is 551.25 and becomes 551. The 500 ms
    // maximum fits the one-second buffer.
    const int delay = std::clamp(int(preDelaySeconds * sampleRate), 0, preDelayLeft.maxDelay);
    preDelayLeft.run(dryLeft, outLeft, delay, frames);
    if (outRight != nullptr) preDelayRight.run(dryRight, outRight, delay, frames);

    for (int n = 0; n < frames; ++n)
        gains[n] = design.decayGain(decays[n]);
    lfo.fill(rates, nullptr, modulation, frames);
    // Converts the modulation to seconds: at full depth, one unit of LFO output shifts a delay by
    // 1 ms.
    for (int n = 0; n < frames; ++n)
        modulation[n] *= depths[n] * 0.001f;

    // The channels share the modulation but take opposite half-millisecond offsets, which sets
    // them apart: a 7 ms even line becomes 6.5 ms on the left and 7.5 ms on the right.
    tickChannel(left, outLeft, -0.0005f, frames);
    if (outRight != nullptr) tickChannel(right, outRight, 0.0005f, frames);
}

void MatrixReverbUnit::tickChannel(Channel& c, float* io, float offset, int frames)
{
    const int count = design.lines;
    const float* sizes = sizeSmoother.block;
    const float* dampings = dampingSmoother.block;
    float mixed[kMaxLines];
    for (int n = 0; n < frames; ++n)
    {
        // Size 0.5 with sizeScale 1 gives 5.5, stretching a 7 ms base delay to 38.5 ms.
        const float scale = 1.0f + 9.0f * sizes[n] * c.sizeScale;
        // Updated per frame because the damping glides; at exactly 0 the filters are skipped
        // altogether.
        if (dampings[n] != 0.0f)
        {
            c.damping.update(dampings[n]);
            for (int k = 0; k < count; ++k)
                c.feedback[k] = c.damping.apply(k, c.feedback[k]);
        }
        std::copy(c.feedback, c.feedback + count, mixed);
        hadamard(mixed, count);
        for (int k = 0; k < count; ++k)
        {
            // Even lines are lengthened by the offset and the modulation, odd lines shortened.
            const float sign = (k & 1) == 0 ? 1.0f : -1.0f;
            // Opposite signs on even and odd lines make some delays grow while others shrink, so
            // the whole network does not shift in one direction.
            const float length = design.baseDelays[k] * scale + sign * (offset + modulation[n]);
            c.feedback[k] = c.lines[k].tick(gains[n] * mixed[k] + io[n], length, cubic);
        }
        io[n] = c.feedback[0];
    }
}

namespace
{
// Both variants share one table, so the count here must match its eight rows.
const DizurezezDescription kDescription4{"Dizurezez Matrix Reverb 4x4", 8, kMatrixParams};
const DizurezezDescription kDescription8{"Dizurezez Matrix Reverb 8x8", 8, kMatrixParams};
} // namespace

EffDizurezezMatrixReverb4x4::EffDizurezezMatrixReverb4x4() : MatrixReverbUnit(kDescription4, {4, kDelays4, decayGain4}) {}

const DizurezezDescription& EffDizurezezMatrixReverb4x4::description()
{
    return kDescription4;
}

// The line count must equal the length of the delay table and be a power of two for the mixing;
// the decay curve has to suit that same count.
EffDizurezezMatrixReverb8x8::EffDizurezezMatrixReverb8x8() : MatrixReverbUnit(kDescription8, {8, kDelays8, decayGain8}) {}

const DizurezezDescription& EffDizurezezMatrixReverb8x8::description()
{
    return kDescription8;
}
