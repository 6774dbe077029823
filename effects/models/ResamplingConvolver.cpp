/*
 * Fits a stored impulse to the current rate, speed and length class, then convolves blocks with
 * it. A change of impulse or rate ends in rebuild, which resamples the store, fades the tail and
 * loads the convolver; process then uses that result directly or between a decimator and an
 * interpolator. The configured flag gates both rebuild and process.
 */
#include "effects/models/ResamplingConvolver.h"

#include "effects/models/Resampler.h"

#include <algorithm>
#include <cmath>

ResamplingConvolver::ResamplingConvolver()
{
    store.assign(2 + kMaxImpulse, 0.0f);
    resampled.assign(kMaxClass, 0.0f);
    setSampleRate(44100.0f);
}

void ResamplingConvolver::setSampleRate(float rate)
{
    // Written as a negated comparison so that a NaN rate is rejected too.
    if (!(std::fabs(rate - sampleRate) > 1.0f) || !std::isfinite(rate)) return;
    sampleRate = rate;
    halfRate = rate > 48000.0f;
    const int block = halfRate ? kBlockSize / 2 : kBlockSize;
    struct Scheme
    {
        int length, segments, multipliers[3];
    };
    static const Scheme schemes[] = {
        {512, 2, {2, 2, 0}}, {1024, 2, {4, 2, 0}}, {2048, 2, {4, 4, 0}}, {4096, 3, {4, 4, 2}}, {8192, 3, {4, 4, 4}}};
    // A length class without an entry in the table leaves this false, which makes process output
    // silence.
    configured = false;
    for (const Scheme& scheme : schemes)
        if (scheme.length == lengthClass)
            configured = convolver.configure(block, scheme.segments, scheme.multipliers, lengthClass, block);
    rebuild();
}

void ResamplingConvolver::setImpulse(const float* samples, int count, float newSpeed, int maxLength)
{
    speed = newSpeed;
    const int newClass = std::clamp(maxLength, 0, kMaxClass);
    if (newClass != lengthClass)
    {
        lengthClass = newClass;
        const int quarter = lengthClass / 4;
        fade.resize(static_cast<size_t>(quarter));
        // Half a cosine period from 1 down towards 0: for class 512 the table has 128 gains, with
        // about 0.5 at index 64.
        for (int j = 0; j < quarter; ++j)
            fade[static_cast<size_t>(j)] = (std::cos(float(j) * 3.1415f / float(quarter)) + 1.0f) * 0.5f;
        const float rate = sampleRate;
        // An impossible rate makes the restore below pass the 1 Hz test, so the convolver is
        // configured for the new class.
        sampleRate = -1.0f;
        setSampleRate(rate);
    }
    count = samples != nullptr ? std::clamp(count, 0, kMaxImpulse) : 0;
    // Clearing first keeps the tail of a longer earlier impulse out of a shorter one.
    std::fill(store.begin(), store.end(), 0.0f);
    std::copy(samples, samples + count, store.begin() + 2);
    rebuild();
}

void ResamplingConvolver::rebuild()
{
    if (!configured) return;
    // The base doubles along with the halved processing rate: 96000 Hz gives 88200 / 96000 =
    // 0.91875, the same as 48000 Hz.
    const float base = halfRate ? 88200.0f : 44100.0f;
    float ratio = sampleRate > 0.0f ? base / sampleRate * speed : 1.0f;
    if (!std::isfinite(ratio) || ratio <= 0.0f) ratio = 1.0f;
    Resampler resampler;
    resampler.ratio = ratio;
    // Low rates or high speeds would read past the store: stop where it ends (zeros follow anyway).
    const int storeSize = static_cast<int>(store.size());
    int count = lengthClass;
    // At ratio 4 and class 8192, 32768 inputs would be needed from a store of 16802, so count
    // drops to 16794 / 4 = 4198 and the rest is zero-filled.
    if (resampler.inputNeeded(count) + 3 > storeSize)
        count = std::min(lengthClass, static_cast<int>(float(storeSize - 8) / ratio));
    while (count > 0 && resampler.inputNeeded(count) + 3 > storeSize)
        --count;
    resampler.processCounted(resampled.data(), store.data(), count);
    std::fill(resampled.begin() + count, resampled.begin() + lengthClass, 0.0f);
    const int fadeStart = lengthClass - static_cast<int>(fade.size());
    for (size_t j = 0; j < fade.size(); ++j)
        resampled[size_t(fadeStart) + j] *= fade[j];
    convolver.loadImpulse(resampled.data());
}

void ResamplingConvolver::process(SampleBlock& out, const SampleBlock& in)
{
    if (!configured)
    {
        out.fill(0);
        return;
    }
    if (!halfRate)
    {
        convolver.process(out.data(), in.data());
        return;
    }
    // 32 samples become 16, are convolved, and become 32 again; the interpolator state carries
    // over between blocks.
    decimator.decimate2xHalfBlock(halfIn, in.data());
    convolver.process(halfOut, halfIn);
    upsample2xCubic(interpolatorState, out.data(), halfOut, kBlockSize / 2);
}

void ResamplingConvolver::reset()
{
    // Clears the running signal state on both paths; the stored impulse and the configuration
    // stay.
    convolver.reset();
    decimator.reset();
    std::fill(interpolatorState, interpolatorState + 3, 0.0f);
}
