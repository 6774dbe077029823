/*
 * Shifts pitch by stretching the signal in time and resampling it back to its old length. For a
 * block of 32, PitchShiftCore::process asks the first resampler how many samples it needs, stretch
 * reads that many from a ring that takes in 32, and the resamplers turn them into 32 again. The
 * read position thus drifts against the write position, and splice moves it by about one period,
 * under a crossfade, when it gets too near or too far. PitchDetector finds the pitch for this from
 * running correlation sums. setup must come before process.
 */
#include "effects/models/PitchShiftCore.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <emmintrin.h>

namespace
{
int powerOfTwoAtLeast (int n)
{
    int size = 1;
    while (size < n)
        size <<= 1;
    return size;
}
} // namespace

void PitchDetector::setup (float sampleRate, int decimationFactor, float lowestHz, float setupThreshold)
{
    decimation = decimationFactor;
    framesPerBlock = 32 / decimation;
    decimatedRate = sampleRate / float (decimation);
    // findPitch compares this with xy / (xx + yy), which reaches at most 0.5, when x equals y;
    // hence the half.
    threshold = setupThreshold * 0.5f;
    lowPass.fs = sampleRate;
    lowPass.setLowPass (5000.0f / float (decimation));

    // The short lags are listed singly; from 9 on they grow by a constant ratio up to the period
    // of lowestHz, and repeats due to truncation are dropped. At 48000 Hz, decimation 4 and 40 Hz
    // the last two are 292 and 300.
    lags.assign ({3, 4, 5, 6, 7, 8, 9});
    const double e = double (decimatedRate) / (9.0 * double (lowestHz));
    for (int n = 140; n >= 0; --n)
    {
        const int lag = int (double (decimatedRate) / (std::pow (e, n / 140.0) * double (lowestHz)) + 0.00001);
        if (lag != lags.back()) lags.push_back (lag);
    }
    // One lag more, 308 in that example, because findPitch accepts a peak only between two
    // neighbours.
    lags.push_back (2 * lags.back() - lags[lags.size() - 2]);
    maxLag = lags.back();
    window = 2 * maxLag;
    // The sums subtract terms reaching window + maxLag back; the ring holds that and two blocks.
    size = powerOfTwoAtLeast (std::max (maxLag * 5 / 2, window + maxLag) + 2 * framesPerBlock);
    mask = size - 1;
    history.assign (size_t (2 * size), 0);
    cross.assign (lags.size(), 0);
    energy.assign (lags.size(), 0);
    reset();
}

void PitchDetector::reset()
{
    lowPass.clearState();
    std::fill (history.begin(), history.end(), int16_t (0));
    std::fill (cross.begin(), cross.end(), 0);
    std::fill (energy.begin(), energy.end(), 0);
    written = counted = 0;
    result = -1.0f;
    phase = 0;
}

void PitchDetector::addPosition (int k, int leaving)
{
    // History positions are running counts; the mirrored ring reads k - lag without wrapping. Samples lie
    // within +-32767, so each product, and each sum of two squares, fits 32 bits, and so does the change
    // one step makes to a sum: four lags at a time work those out in 32-bit lanes (the 16-bit multiply-add
    // gives the products exactly), and only the running sums are 64 bits wide.
    const int at = (k & mask) + size;
    // With nothing leaving, the old values are still loaded and then ignored, so from must point
    // into the buffer all the same.
    const int from = leaving < 0 ? at : (leaving & mask) + size;
    const int32_t x = history[size_t (at)];
    const int32_t xOld = leaving < 0 ? 0 : history[size_t (from)];
    const int16_t* const h = history.data() + at;
    const int16_t* const hOld = history.data() + from;
    const int* const lag = lags.data();
    int64_t* const c = cross.data();
    int64_t* const e = energy.data();
    const int count = int (lags.size());
    const __m128i low16 = _mm_set1_epi32 (0xffff);
    const __m128i xLow = _mm_set1_epi32 (x & 0xffff), xOldLow = _mm_set1_epi32 (xOld & 0xffff);
    // SSE2 has no signed widening from 32 to 64 bits, so each lane is paired with a copy of its
    // sign: -5 below an all-ones upper half is -5 in 64 bits.
    const auto addWide = [] (int64_t* sums, __m128i v)
    {
        const __m128i sign = _mm_srai_epi32 (v, 31);
        __m128i* const s = reinterpret_cast<__m128i*> (sums);
        _mm_storeu_si128 (s, _mm_add_epi64 (_mm_loadu_si128 (s), _mm_unpacklo_epi32 (v, sign)));
        _mm_storeu_si128 (s + 1, _mm_add_epi64 (_mm_loadu_si128 (s + 1), _mm_unpackhi_epi32 (v, sign)));
    };
    int i = 0;
    for (; i + 4 <= count; i += 4)
    {
        const __m128i y = _mm_setr_epi32 (h[-lag[i]], h[-lag[i + 1]], h[-lag[i + 2]], h[-lag[i + 3]]);
        const __m128i yOld =
            _mm_setr_epi32 (hOld[-lag[i]], hOld[-lag[i + 1]], hOld[-lag[i + 2]], hOld[-lag[i + 3]]);
        // Lanes of (low 16 bits, high 16 bits): (y, 0) against (x, 0) gives x y; (x, y) against itself x x + y y.
        const __m128i yLow = _mm_and_si128 (y, low16), yOldLow = _mm_and_si128 (yOld, low16);
        // Each term is shifted before it is summed, in the same way on entering and on leaving, so
        // it takes away exactly what it added and the sums do not drift. The scalar loop has to
        // round alike.
        const __m128i xy = _mm_srai_epi32 (_mm_madd_epi16 (yLow, xLow), 9);
        const __m128i xyOld = _mm_srai_epi32 (_mm_madd_epi16 (yOldLow, xOldLow), 9);
        const __m128i both = _mm_or_si128 (xLow, _mm_slli_epi32 (y, 16));
        const __m128i bothOld = _mm_or_si128 (xOldLow, _mm_slli_epi32 (yOld, 16));
        const __m128i squares = _mm_srai_epi32 (_mm_madd_epi16 (both, both), 9);
        const __m128i squaresOld = _mm_srai_epi32 (_mm_madd_epi16 (bothOld, bothOld), 9);
        addWide (c + i, leaving < 0 ? xy : _mm_sub_epi32 (xy, xyOld));
        addWide (e + i, leaving < 0 ? squares : _mm_sub_epi32 (squares, squaresOld));
    }
    for (; i < count; ++i)
    {
        const int64_t y = h[-lag[i]];
        c[i] += (x * y) >> 9;
        e[i] += (x * x + y * y) >> 9;
        if (leaving < 0) continue;
        const int64_t yOld = hOld[-lag[i]];
        c[i] -= (xOld * yOld) >> 9;
        e[i] -= (xOld * xOld + yOld * yOld) >> 9;
    }
}

float PitchDetector::analyze (const float* block)
{
    alignas (16) float filtered[32];
    lowPass.processBlock (filtered, block);
    for (int i = 0; i < 32; i += decimation)
    {
        // A NaN enters the history as silence: converting it to an integer is undefined.
        const float x = std::isnan (filtered[i]) ? 0.0f : std::clamp (filtered[i], -1.0f, 1.0f);
        const int16_t sample = int16_t (x * 32767.0f);
        const int at = int (written & mask);
        history[size_t (at)] = sample;
        history[size_t (at + size)] = sample;
        ++written;
    }
    // Calls alternate: one searches the sums, the next brings them up to date with the two blocks
    // received since and returns the earlier result. A new pitch therefore comes on every second
    // call.
    if (phase == 1)
    {
        for (; counted < written; ++counted)
        {
            addPosition (int (counted & mask), counted >= window ? int ((counted - window) & mask) : -1);
        }
        phase = 0;
        return result;
    }
    result = findPitch();
    phase = 1;
    return result;
}

float PitchDetector::findPitch() const
{
    const int count = int (lags.size());
    float values[512];
    const int n = std::min (count, 512);
    // Quiet input gets -0.5 instead of a ratio of tiny sums or a division by zero; being negative,
    // it cannot pass for a peak.
    for (int i = 0; i < n; ++i)
        values[i] = cross[size_t (i)] < 16384 || energy[size_t (i)] < 16384
                        ? -0.5f
                        : float (double (cross[size_t (i)]) / double (energy[size_t (i)]));
    // Starting where the correlation rises through zero skips the high values that a smooth signal
    // has at the shortest lags.
    int start = -1;
    for (int i = 1; i < n; ++i)
        if (values[i - 1] <= 0.0f && values[i] > 0.0f)
        {
            start = i;
            break;
        }
    if (start < 0) return -1.0f;
    float largest = values[start];
    for (int i = start; i < n; ++i)
        largest = std::max (largest, values[i]);
    for (int j = start + 2; j < n - 1; ++j)
    {
        if (!(values[j] > values[j - 1] && values[j] > values[j + 1])) continue;
        // The first peak close to the largest wins, since multiples of the period peak about as
        // high and would give a pitch an octave or more too low.
        if (values[j] <= 0.85f * largest) continue;
        if (values[j] <= threshold) return -1.0f;
        // Vertex of the parabola through three (lag, r) points.
        const double x0 = lags[size_t (j - 1)], x1 = lags[size_t (j)], x2 = lags[size_t (j + 1)];
        const double y0 = values[j - 1], y1 = values[j], y2 = values[j + 1];
        const double d1 = (y1 - y0) / (x1 - x0), d2 = (y2 - y1) / (x2 - x1);
        const double a = (d2 - d1) / (x2 - x0);
        double vertex = x1;
        // For lags 97, 99, 102 with values 0.3, 0.4, 0.3, d1 is 0.05 and a is -1/60, so the vertex
        // is 98 + 1.5 = 99.5; at a decimated rate of 12000 Hz that is 120.6 Hz.
        if (a < 0.0) vertex = 0.5 * (x0 + x1) - d1 / (2.0 * a);
        vertex = std::clamp (vertex, x0, x2);
        return float (double (decimatedRate) / vertex);
    }
    return -1.0f;
}

void PitchShiftCore::setup (float rate, int channelCount)
{
    sampleRate = rate;
    channels = std::clamp (channelCount, 1, 2);
    maxPeriod = int (rate * 0.025f);
    halfPeriod = maxPeriod / 2;
    const int size = powerOfTwoAtLeast (2 * maxPeriod + halfPeriod);
    mask = size - 1;
    for (auto& channelRing : ring)
        channelRing.assign (size_t (size), 0.0f);
    // Offsets from the write position at which stretch splices. The extra 32 in lower let a
    // forward jump of maxPeriod land at least 32 samples behind the write position, enough for the
    // rest of a block that reads fewer than 32.
    upper = -(halfPeriod / 2);
    lower = -maxPeriod - 32;
    for (int i = 0; i < 256; ++i)
        window[i] = 0.5f * (1.0f - std::cos (float (i) * 3.14159265f / 256.0f));
    window[256] = 1.0f;
    detector.setup (rate, rate > 48000.0f ? 8 : 4, 40.0f, 0.3f);
    reset();
}

void PitchShiftCore::reset()
{
    for (auto& channelRing : ring)
        std::fill (channelRing.begin(), channelRing.end(), 0.0f);
    std::memset (stretchBuffer, 0, sizeof (stretchBuffer));
    writePos = 0;
    readOffset = (-halfPeriod - maxPeriod) / 2;
    fadePhase = kNoCrossfade;
    fadeIncrement = 0;
    oldPos = 0;
    for (auto& r : resampler)
    {
        r.phase = 0.3f;
        std::fill (std::begin (r.history), std::end (r.history), 0.0f);
    }
    detector.reset();
}

void PitchShiftCore::setRatio (float ratio)
{
    for (auto& r : resampler)
    {
        r.ratio = ratio;
        if (ratio == 1.0f) r.phase = 0.0f;
    }
}

void PitchShiftCore::process (float* const* outputs, const float* const* inputs)
{
    const int n = std::clamp (resampler[0].inputNeeded (32), 0, 128);
    stretch (inputs, n);
    for (int ch = 0; ch < channels; ++ch)
    {
        resampler[ch].consumed = n;
        resampler[ch].process (outputs[ch], stretchBuffer[ch], 32);
    }
}

// Jumps by a period so that the waveform carries on in phase: for 120 Hz at 48000 Hz by 400
// samples, with a fade of 200. With no pitch found f is negative and the longest period serves.
// oldPos must be taken before readOffset changes, as the fade-out reads on from there.
void PitchShiftCore::splice (int dir, float f)
{
    float period = f > 0.0f ? sampleRate / f : float (maxPeriod);
    period = std::min (period, float (maxPeriod));
    oldPos = (writePos + readOffset) & mask;
    fadePhase = 0;
    readOffset += dir > 0 ? -int (period) : int (period);
    const int fadeLength = std::min (halfPeriod, int (period / 2.0f));
    fadeIncrement = fadeLength > 0 ? kNoCrossfade / fadeLength : kNoCrossfade;
}

void PitchShiftCore::stretch (const float* const* inputs, int n)
{
    const int dir = n > 32 ? 1 : n < 32 ? -1 : 0;
    for (int ch = 0; ch < channels; ++ch)
        for (int i = 0; i < 32; ++i)
            ring[ch][size_t ((writePos + i) & mask)] = inputs[ch][i];
    for (int i = 0; i < 32; ++i)
        analysisBlock[i] = channels == 2 ? (inputs[0][i] + inputs[1][i]) * 2.5f : inputs[0][i] * 5.0f;
    const float f = detector.analyze (analysisBlock);
    writePos = (writePos + 32) & mask;
    // writePos has just moved on by 32, so this keeps the read position where it was. With n = 40
    // the offset then gains 8 per block.
    readOffset -= 32;

    for (int k = 0; k < n; ++k)
    {
        // A running fade must end first, because there is only one oldPos to fade out from.
        if (fadePhase >= kNoCrossfade && ((dir > 0 && readOffset >= upper) || (dir < 0 && readOffset <= lower)))
            splice (dir, f);
        const int at = (writePos + readOffset) & mask;
        if (fadePhase < kNoCrossfade)
        {
            const int index = fadePhase >> 16;
            const float w = window[index] + (window[index + 1] - window[index]) * float (fadePhase & 0xFFFF) / 65536.0f;
            for (int ch = 0; ch < channels; ++ch)
            {
                const float older = ring[ch][size_t (oldPos)];
                stretchBuffer[ch][4 + k] = older + (ring[ch][size_t (at)] - older) * w;
            }
            oldPos = (oldPos + 1) & mask;
            fadePhase += fadeIncrement;
        }
        else
            for (int ch = 0; ch < channels; ++ch)
                stretchBuffer[ch][4 + k] = ring[ch][size_t (at)];
        ++readOffset;
    }
}
