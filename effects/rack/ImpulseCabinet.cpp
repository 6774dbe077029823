/*
 * Convolves audio with a loaded stereo impulse, using one of several convolver sizes chosen by the
 * impulse's length. loadImpulse stores the frames and rebuild resamples them for the current rate
 * into the chosen convolvers, so a rate change can start again from the stored copy. Above 48000
 * Hz the convolution runs at half rate between a decimator and an interpolator. Atomic flags make
 * process output silence before the first load and during one.
 */
#include "effects/rack/ImpulseCabinet.h"

#include "effects/models/Resampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>

ImpulseCabinet::ImpulseCabinet() = default;

void ImpulseCabinet::setSampleRate(float rate, int, int numOutputs)
{
    channels = std::clamp(numOutputs, 1, 2);
    // Changes of 1 Hz or less, NaN and rates that are not positive keep the present convolvers.
    // The channel count above is updated regardless.
    if (!(std::fabs(rate - sampleRate) > 1.0f) || !(rate > 0.0f)) return;
    sampleRate = rate;
    rateKnown = true;
    highRate = rate > 48000.0f;
    // Every class is built afresh for the new rate when next in use.
    std::fill(builtRates, builtRates + kClassCount, 0.0f);
    rebuild();
}

void ImpulseCabinet::buildCurrentClass()
{
    // Only the class in use is configured, once per rate; the others wait until an impulse needs
    // them.
    if (!rateKnown || builtRates[currentClass] == sampleRate) return;
    builtRates[currentClass] = sampleRate;
    const int block = highRate ? kBlock / 2 : kBlock;
    static const int multipliers[kClassCount][3] = {{4, 4, 0}, {4, 4, 2}, {4, 4, 4}, {8, 16, 8}};
    static const int segmentCounts[kClassCount] = {2, 3, 3, 3};
    for (auto& convolver : convolvers[currentClass])
        convolver.configure(block, segmentCounts[currentClass], multipliers[currentClass], kClassLengths[currentClass],
                            block);
}

void ImpulseCabinet::clearFilterStates()
{
    for (int c = 0; c < 2; ++c)
    {
        decimators[c].reset();
        std::fill(interpolatorStates[c], interpolatorStates[c] + 3, 0.0f);
    }
}

void ImpulseCabinet::rebuild()
{
    clearFilterStates();
    if (stored[0].empty()) return; // no impulse yet: silent, no convolver needed
    buildCurrentClass();
    for (auto& convolver : convolvers[currentClass])
        convolver.reset();
    const int length = kClassLengths[currentClass];
    const float base = highRate ? 88200.0f : 44100.0f;
    // The stored frames count as 44100 Hz. At 96000 Hz the convolver runs at 48000, and 88200 /
    // 96000 gives the same 0.91875 as 44100 / 48000.
    const float ratio = sampleRate > 0.0f ? base / sampleRate : 1.0f;
    for (int c = 0; c < 2; ++c)
    {
        // At low rates the class length would read past the stored impulse: stop where the store
        // ends (everything behind the impulse is zero anyway).
        Resampler resampler;
        resampler.ratio = ratio;
        int count = length;
        if (resampler.inputNeeded(count) + 3 > kStoreFrames)
            count = std::min(length, static_cast<int>(float(kStoreFrames - 8) / ratio));
        // The division above is only an estimate, so the count is lowered until the resampler's
        // reads fit the store.
        while (count > 0 && resampler.inputNeeded(count) + 3 > kStoreFrames)
            --count;
        resampler.processCounted(resampled.data(), stored[c].data(), count);
        std::fill(resampled.begin() + count, resampled.begin() + length, 0.0f);
        convolvers[currentClass][c].loadImpulse(resampled.data());
    }
}

void ImpulseCabinet::loadImpulse(int reserved, const float* frames, int count)
{
    if (reserved != 0 || frames == nullptr) return;
    // Set before loaded, so process cannot see a first impulse as loaded while it is still being
    // prepared.
    loading.store(true);
    loaded.store(true);
    if (stored[0].empty())
    {
        for (auto& channel : stored)
            channel.assign(static_cast<size_t>(kStoreFrames) + 1, 0.0f);
        resampled.assign(static_cast<size_t>(kMaxFrames), 0.0f);
    }
    count = std::clamp(count, 0, kMaxFrames);
    for (int c = 0; c < 2; ++c)
    {
        // Skips one frame that stays zero, so the resampler's input begins with silence ahead of
        // the impulse.
        float* store = stored[c].data() + 1;
        for (int i = 0; i < count; ++i)
            store[i] = frames[2 * i + c];
        std::fill(store + count, store + kStoreFrames, 0.0f);
    }
    currentClass = 0;
    // Picks the first class long enough: a count equal to the length of class 0 stays there, one
    // frame more moves on. The last class takes whatever remains.
    while (currentClass < kClassCount - 1 && count > kClassLengths[currentClass])
        ++currentClass;
    rebuild();
    loading.store(false);
}

void ImpulseCabinet::process(float* const* outputs, const float* const* inputs)
{
    for (int c = 0; c < channels; ++c)
    {
        float* out = outputs[c];
        if (!loaded.load() || loading.load())
        {
            std::memset(out, 0, sizeof(float) * kBlock);
            continue;
        }
        PartitionedConvolver& convolver = convolvers[currentClass][c];
        if (highRate)
        {
            decimators[c].decimate2xHalfBlock(halfIn, inputs[c]);
            convolver.process(halfOut, halfIn);
            upsample2xCubic(interpolatorStates[c], out, halfOut, kBlock / 2);
        }
        else
            convolver.process(out, inputs[c]);
        // The level is applied after the convolution, so changing it needs no rebuild.
        for (int i = 0; i < kBlock; ++i)
            out[i] *= levelFactor;
    }
}

void ImpulseCabinet::reset()
{
    for (auto& pair : convolvers)
        for (auto& convolver : pair)
            convolver.reset();
    clearFilterStates();
}

void ImpulseCabinet::setLevel(float normalised)
{
    // Values that are not finite fall back to the middle, 0 dB. The range is -20 to +20 dB: 0
    // gives a factor of 0.1, 0.5 gives 1 and 1 gives 10.
    const float x = std::isfinite(normalised) ? std::clamp(normalised, 0.0f, 1.0f) : 0.5f;
    levelFactor = std::pow(10.0f, (-20.0f + 40.0f * x) * 0.05f);
}
