/*
 * Supplies small signal blocks: a per-frame parameter smoother, an interpolated delay line,
 * damping coefficients, a table-based sine oscillator and an allpass coefficient design. The
 * rate-dependent parts turn the rate into coefficients or sizes up front, and the per-frame code
 * then works from these. Phases and read positions are wrapped into range before they index
 * memory.
 */
#include "effects/composite/DizurezezBlocks.h"

#include <algorithm>
#include <array>

void FrameSmoother::setSampleRate(float rate)
{
    sampleRate = rate;
    // One-pole smoothing factor; at 48000 Hz it is 1 - exp(-2 pi / 12000), about 0.00052 per
    // frame.
    coefficient = float(1.0 - std::exp(-2.0 * M_PI / (0.25 * double(rate))));
}

const float* FrameSmoother::fill(float target, int frames)
{
    // Any state other than -1 makes the next call jump to the target and then arms the smoothing.
    // frames must not exceed the size of block.
    if (state != -1)
    {
        current = target;
        state = -1;
        std::fill(block, block + frames, target);
    }
    else if (current == target)
        std::fill(block, block + frames, target);
    else
        for (int n = 0; n < frames; ++n)
        {
            current += (target - current) * coefficient;
            block[n] = current;
        }
    return block;
}

float fractionalRead(const float* b, int w, double p, bool cubic)
{
    // p is a position from 0 up to w. The value w itself can arise when a tiny negative position
    // is wrapped and rounded, hence the check on i.
    const int i = int(p);
    const float f = float(p - double(i));
    const int before = i - 1 < 0 ? i - 1 + w : i - 1;
    const int at = i >= w ? i - w : i;
    // The linear read lies between the sample before i and the one at i: p = 7.25 gives 0.75 *
    // b[6] + 0.25 * b[7].
    if (!cubic) return b[before] + (b[at] - b[before]) * f;
    const int next = i + 1 >= w ? i + 1 - w : i + 1;
    const int after = i + 2 >= w ? i + 2 - w : i + 2;
    return catmullRom(b[before], b[at], b[next], b[after], f);
}

void FractionalDelayLine::allocate(float rate)
{
    sampleRate = rate;
    maxDelay = int(rate * maxSeconds);
    // The two extra slots keep the longest read off fresh data: with maxDelay 100, size 102 and
    // writeIndex 0, the position is 2 and the linear read uses slots 1 and 2, the oldest ones.
    size = maxDelay + 2;
    buffer.assign(size_t(size), 0.0f);
    writeIndex = 0;
    lastOutput = 0.0f;
}

float FractionalDelayLine::tick(float input, float delaySeconds, bool cubic)
{
    // Silence until allocate has been called.
    if (buffer.empty()) return 0.0f;
    buffer[size_t(writeIndex)] = input;
    // A NaN delay reads as 0.
    const float d = std::clamp(delaySeconds * sampleRate > 0.0f ? delaySeconds * sampleRate : 0.0f, 0.0f,
                               float(maxDelay));
    double p = double(writeIndex) - double(d);
    if (p < 0.0) p += size;
    lastOutput = fractionalRead(buffer.data(), size, p, cubic);
    if (++writeIndex == size) writeIndex = 0;
    return lastOutput;
}

void FractionalDelayLine::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    lastOutput = 0.0f;
}

void DampingFilter::update(float d)
{
    if (d == lastAmount) return;
    lastAmount = d;
    // At d = 0 the high-pass sits at 20 Hz and the low-pass at 20000 Hz. Positive d raises the
    // first (0.5 gives 515 Hz), negative d lowers the second (-0.5 gives 5015 Hz), so one side
    // moves at a time for d from -1 to 1.
    const float up = std::max(d, 0.0f), down = std::min(d + 1.0f, 1.0f);
    highPassCoefficient = 1.0f - std::exp(-(20.0f + 1980.0f * up * up) * omega);
    lowPassCoefficient = 1.0f - std::exp(-(20.0f + 19980.0f * down * down) * omega);
}

void DampingFilter::clear()
{
    std::fill(std::begin(highPassState), std::end(highPassState), 0.0f);
    std::fill(std::begin(lowPassState), std::end(lowPassState), 0.0f);
}

namespace
{
struct Tables
{
    std::array<float, SineTable::kSize> sine{}, cosine{};
    Tables()
    {
        for (int i = 0; i < SineTable::kSize; ++i)
        {
            sine[size_t(i)] = float(std::sin(2.0 * M_PI * i / SineTable::kSize));
            cosine[size_t(i)] = float(std::cos(2.0 * M_PI * i / SineTable::kSize));
        }
    }
};

const Tables& tables()
{
    // Built once, on first use, so that first call pays for filling both tables.
    static const Tables t;
    return t;
}

// Both neighbours of the read are wrapped into the table, so the read never passes its end.
float readTable(const std::array<float, SineTable::kSize>& table, double cycles)
{
    // Subtracting the floor also wraps negative phases: -0.25 becomes 0.75. The next line catches
    // NaN and a result rounded up to 1.
    double c = cycles - std::floor(cycles);
    if (!(c >= 0.0 && c < 1.0)) c = 0.0;
    const double idx = c * SineTable::kSize;
    // Masking works as a wrap only while kSize is a power of two.
    const int k = int(idx) & (SineTable::kSize - 1);
    const int k1 = (k + 1) & (SineTable::kSize - 1);
    return table[size_t(k)] + (table[size_t(k1)] - table[size_t(k)]) * float(idx - double(int(idx)));
}
} // namespace

float SineTable::sine(double cycles)
{
    return readTable(tables().sine, cycles);
}

float SineTable::cosine(double cycles)
{
    return readTable(tables().cosine, cycles);
}

void SineTableOscillator::fill(const float* frequencies, const float* phaseOffsets, float* out, int frames)
{
    for (int n = 0; n < frames; ++n)
    {
        // The phase restarts before this frame is computed, so the reset lands on the exact frame.
        // A resetAt at or beyond frames stays pending for a later call.
        if (n == resetAt)
        {
            phase = 0.0f;
            resetAt = -1;
        }
        float q = phase;
        if (phaseOffsets != nullptr)
        {
            q += phaseOffsets[n];
            if (q >= 1.0f) q -= 1.0f;
        }
        out[n] = SineTable::sine(q);
        // A single wrap is enough while a step stays below one cycle in either direction; negative
        // frequencies run the phase backwards. Anything still outside the range, NaN included,
        // restarts at 0.
        phase += frequencies[n] * increment;
        if (phase >= 1.0f) phase -= 1.0f;
        else if (phase < 0.0f) phase += 1.0f;
        if (!(phase >= 0.0f && phase < 1.0f)) phase = 0.0f;
    }
}

namespace
{
constexpr double kPolesA[6] = {17.007011830208345, 129.17600673030512, 525.775375708461,
                               2109.1757722295597, 8464.591006904155,  37626.43738022202};
constexpr double kPolesB[6] = {59.017959590337846, 262.343406926996,  1052.8560831644886,
                               4223.577583838366,  17190.389734991033, 130538.42435798004};
} // namespace

template <typename T>
void QuadratureAllpass<T>::design(double rate)
{
    // The float network uses the pole constants rounded to float, as its own constants.
    for (int k = 0; k < 6; ++k)
    {
        const T pa = T(kPolesA[k]) / T(rate), pb = T(kPolesB[k]) / T(rate);
        // A pole small against the rate gives a coefficient near -1: 17.007 at 48000 gives about
        // -0.9993. The design must be repeated when the rate changes.
        a[k] = (pa - T(1)) / (pa + T(1));
        b[k] = (pb - T(1)) / (pb + T(1));
    }
}

template <typename T>
void QuadratureAllpass<T>::clear()
{
    std::fill(std::begin(stateA), std::end(stateA), T(0));
    std::fill(std::begin(stateB), std::end(stateB), T(0));
}

template <typename T>
void QuadratureAllpass<T>::flush()
{
    auto tidy = [](T& s)
    {
        const T m = std::fabs(s);
        // The negated test clears NaN along with values that have decayed to almost nothing or
        // grown out of bounds.
        if (!(m > T(1e-15) && m < T(1e15))) s = T(0);
    };
    std::for_each(std::begin(stateA), std::end(stateA), tidy);
    std::for_each(std::begin(stateB), std::end(stateB), tidy);
}

// The member bodies are in this file, so these two instantiations are what other files can link
// to.
template struct QuadratureAllpass<float>;
template struct QuadratureAllpass<double>;
