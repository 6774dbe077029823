/*
 * Simulates a four-head echo in blocks of 32 samples. Each block mixes the input with the previous
 * block's recirculation, adds noise and saturation, writes the result to a ring and reads it back
 * through wobbling head delays. The caller keeps the recirculation buffer between calls, since
 * processBlock consumes it first and refills it at the end. setTime depends on the rate given to
 * setSampleRate.
 */
#include "effects/studio/EchoDrum.h"

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{
constexpr float kHeadFractions[EchoDrum::kHeads] = {0.261f, 0.503f, 0.745f, 1.0f};
constexpr float kReadGains[EchoDrum::kHeads] = {0.95f, 0.97f, 1.02f, 1.0f};
constexpr float kWowDepths[EchoDrum::kHeads] = {0.006f, 0.0045f, 0.0038f, 0.003f};
/** Gain of the recorded signal by the number of recording heads in the mask. */
constexpr float kRecCompensation[16] = {1.0f,  1.0f, 1.0f,  0.55f, 1.0f,  0.55f, 0.55f, 0.4f,
                                        1.0f,  0.55f, 0.55f, 0.4f, 0.55f, 0.4f,  0.4f,  0.3f};
/** Room beyond the longest period for wow (under 1 %), the cubic read and one block. */
constexpr int kRingSize = EchoDrum::kMaxPeriodSamples + 8192;
constexpr int kMaxNoiseRead = 512;
} // namespace

const int16_t* EchoDrum::noiseTable()
{
    // Uniform noise from a fixed linear congruential sequence: +-17320 has an RMS of 10000.
    static const std::vector<int16_t> table = [] {
        std::vector<int16_t> t(kNoiseLength);
        uint32_t seed = 22222;
        for (int16_t& v : t)
        {
            seed = seed * 1103515245u + 12345u;
            // The modulus is 2 * 17320 + 1, so the remainder 0..34640 shifts to a range symmetric
            // about zero.
            v = int16_t(int((seed >> 16) % 34641u) - 17320);
        }
        return t;
    }();
    return table.data();
}

EchoDrum::EchoDrum() : drum(kRingSize)
{
    // Builds the shared table now, so that processBlock does not have to allocate it on first use.
    noiseTable();
    inputLevel.jump(1.0f);
    drum.coefficient = 0.0f;
    wowA.configure(3, 0.92f, 0.5f);
    wowB.configure(3, 2.0f, 0.5f);
    clipper.configure(1, 0.85f, -0.8f, 0.5f, -0.35f);
    detector.setMode(1);
    setSampleRate(44100.0f);
}

void EchoDrum::setSampleRate(float rate)
{
    fs = rate;
    const float blockRate = rate / 32.0f;
    for (DspLfo* l : {&wowA, &wowB})
    {
        l->setUpdateRate(blockRate);
        l->configure(3, l->rate, 0.5f);
    }
    feedbackFilter.fs = rate;
    feedbackFilter.setFromPoles(0.0f, 14450.9f, 1.0f, 14450.9f, 0.5f, 3141.5f, 1.0f, 3141.5f);
    for (BilinSection* s : {&highPass132, &preEmphasis, &deEmphasis, &highPass170})
        s->fs = rate;
    highPass170.setHighPass(170.0f);
    highPass132.setHighPass(132.0f);
    // Doubles the highs ahead of the clipper; the matching 0.5 shelf after it restores the
    // balance.
    preEmphasis.setHighShelf(3000.0f, 2.0f);
    deEmphasis.setHighShelf(3000.0f, 0.5f);
    for (BilinSection& s : smoothing)
    {
        s.fs = blockRate;
        s.setLowPass(2.0f);
    }
    detector.setSampleRate(rate);
    // The cap keeps a block's demand within the noise buffer at very low rates. At 48 kHz the
    // ratio is about 0.919, or some 29 noise samples per block.
    noiseResampler.ratio = std::min(44100.0f / rate, float(kMaxNoiseRead) / 33.0f);
    step = 32.0f / rate;
}

void EchoDrum::reset()
{
    feedbackFilter.clearState();
    for (BilinSection* s : {&highPass132, &preEmphasis, &deEmphasis, &highPass170})
        s->clearState();
    std::fill(std::begin(upState), std::end(upState), 0.0f);
    decimator.reset();
    drum.clear();
    detector.reset();
    wowA.phase = wowB.phase = 0;
    for (int h = 0; h < kHeads; ++h)
    {
        smoothing[h].x1 = smoothing[h].y1 = current[h];
        // Positions are delays in samples with 13 fractional bits: 0.1 s at 44.1 kHz is 4410 *
        // 8192. Smoother and position both start at the current delay, so no glide from zero
        // follows.
        position[h] = int64_t(double(current[h]) * fs * 8192.0);
    }
    std::fill(std::begin(noiseSource), std::end(noiseSource), 0.0f);
    noiseResampler.phase = 0.0f;
    std::fill(std::begin(noiseResampler.history), std::end(noiseResampler.history), 0.0f);
}

void EchoDrum::setTime(float seconds)
{
    const float longest = float(kMaxPeriodSamples) / fs;
    // NaN becomes the 0.07 s minimum, which is applied last and so wins over the upper limit.
    const float t = std::max(std::isnan(seconds) ? 0.07f : std::min(seconds, longest), 0.07f);
    for (int h = 0; h < kHeads; ++h)
        target[h] = kHeadFractions[h] * t;
    if (jump)
    {
        for (int h = 0; h < kHeads; ++h)
        {
            current[h] = target[h];
            smoothing[h].x1 = smoothing[h].y1 = target[h];
            position[h] = int64_t(double(target[h]) * fs * 8192.0);
        }
        jump = false;
    }
    // Shorter periods wobble faster: the factor is 1 at 0.301 s and about 2.07 at 0.07 s.
    const float w = std::sqrt(0.301f / t);
    wowA.configure(3, 0.92f * w, 0.5f);
    wowB.configure(3, 2.0f * w, 0.5f);
}

void EchoDrum::processBlock(float* out, const float* in, float* recirculation, bool inputOn, float overrideA,
                            float overrideB)
{
    if (muteCounter > 0)
    {
        muteCounter -= kBlockSize;
        std::fill(out, out + kBlockSize, 0.0f);
    }
    else
    {
        // inputOn selects the feedback gain and the noise, while the input itself is added either
        // way. A feedback of 0.5 gives 0.9 with it on and 0.3 with it off.
        const float g = (feedback.next() + 0.1f) * (inputOn ? 1.5f : 0.5f);
        copyScaledBlock(out, recirculation, g);
        feedbackFilter.process(out);
        accumulateScaledBlock(out, in, inputLevel.next());
    }
    highPass132.process(out);
    detector.process(out);

    if (inputOn)
    {
        const int needed = std::min(noiseResampler.inputNeeded(kBlockSize), kMaxNoiseRead);
        const int16_t* noise = noiseTable();
        const float scale = noiseGain * (1.0f / 32768.0f);
        for (int i = 0; i < needed; ++i)
        {
            noiseSource[4 + i] = float(noise[noiseIndex]) * scale;
            if (++noiseIndex >= kNoiseLength) noiseIndex = 0;
        }
        noiseResampler.consumed = needed;
        // recirculation serves as scratch space here; its old content has already been mixed into
        // out.
        noiseResampler.process(recirculation, noiseSource, kBlockSize);
        accumulateBlock(out, recirculation);
    }

    preEmphasis.process(out);
    upsample2xCubic(upState, oversampled, out, kBlockSize);
    clipper.process(oversampled, 64);
    for (float& x : oversampled)
    {
        const float x2 = x * x;
        // The even powers make the curve asymmetric: 1 maps to 1.34 and -1 to -0.82. It runs at
        // the doubled rate, which reduces aliasing of the new harmonics.
        x = x + 0.25f * x2 + 0.08f * x2 * x + 0.01f * x2 * x2;
    }
    decimator.decimate2x(out, oversampled);
    highPass170.process(out);
    deEmphasis.process(out);

    const int plays = selector == 2 ? 15 : playMask;
    const int records = selector == 0 ? 0 : recMask;
    const float compensation = kRecCompensation[records & 15];

    drum.writeBlock(out);
    std::fill(out, out + kBlockSize, 0.0f);
    std::fill(recirculation, recirculation + kBlockSize, 0.0f);

    const float a = overrideA > kNoOverride ? overrideA : wowA.nextValue();
    const float b = overrideB > kNoOverride ? overrideB : wowB.nextValue();
    lfoValueA = a;
    lfoValueB = b;
    const float ha = (a + 1.0f) * 0.5f, hb = (b + 1.0f) * 0.5f;
    // The offset puts zero deviation at an LFO value of 0; a value of 1 gives wA = 0.0075. wA is
    // common to the heads, while wB is scaled per head.
    const float wA = 0.01f * (ha * ha - 0.25f), wB = hb * hb - 0.25f;

    SampleBlock tap;
    for (int h = 0; h < kHeads; ++h)
    {
        const float wobbled = target[h] * (1.0f + (wB * kWowDepths[h] + wA) * wowAmount);
        // Limits the delay change per block: it rises by at most one block's duration and falls by
        // at most three. Going from 0.1 s to 0.2 s takes about 0.1 s, the way back a third of
        // that.
        current[h] = current[h] + step < wobbled ? current[h] + step : std::max(current[h] - 3.0f * step, wobbled);
        const float smoothed = smoothing[h].processSample(current[h]);
        const int bit = 1 << h;
        // Idle heads skip only the ring read; their delays above keep following the target.
        if (((plays | records) & bit) == 0) continue;
        position[h] = drum.readModulatedTapWide(tap, position[h], smoothed * fs, kReadGains[h]);
        if (plays & bit) accumulateBlock(out, tap);
        if (records & bit) accumulateScaledBlock(recirculation, tap, compensation);
    }
}
