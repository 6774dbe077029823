/*
 * Checks that the mixer delays the dry signal to line up with a late wet signal, and that it
 * crossfades the two in place. Results are read from the dry buffers, which each call overwrites,
 * so the inputs are ramps whose values tell which frame arrived.
 */
#include "dsp/LatencyCompensatedMix.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

struct Signals
{
    explicit Signals(int frames)
        : wetL(size_t(frames)), wetR(size_t(frames)), dryL(size_t(frames)), dryR(size_t(frames))
    {
        for (int i = 0; i < frames; ++i)
        {
            wetL[size_t(i)] = 1000.0f + float(i);
            wetR[size_t(i)] = -1000.0f - float(i);
            dryL[size_t(i)] = float(i + 1);
            dryR[size_t(i)] = -float(i + 1);
        }
    }
    std::vector<float> wetL, wetR, dryL, dryR;
    // Members initialise in declaration order, so these arrays must stay below the vectors whose
    // storage they point to.
    float* wet[2] = {wetL.data(), wetR.data()};
    float* dry[2] = {dryL.data(), dryR.data()};
};

} // namespace

TEST(LatencyCompensatedMix, DryIsDelayedByTheLatency)
{
    LatencyCompensatedMix mixer;
    EXPECT_EQ(mixer.getLatency(), 0);
    mixer.setLatency(10);
    EXPECT_EQ(mixer.getLatency(), 10);
    // At unity the output is the dry signal, delayed.
    Signals first(64), second(64);
    mixer.mix(first.wet, first.dry, 64);
    mixer.mix(second.wet, second.dry, 64);
    for (int i = 0; i < 64; ++i)
    {
        EXPECT_FLOAT_EQ(first.dryL[size_t(i)], i < 10 ? 0.0f : float(i - 10 + 1));
        EXPECT_FLOAT_EQ(first.dryR[size_t(i)], i < 10 ? 0.0f : -float(i - 10 + 1));
        // With 10 frames of delay, frame 0 of the second block is the first block's frame 54,
        // whose value is 55.
        EXPECT_FLOAT_EQ(second.dryL[size_t(i)],
                        i < 10 ? float(55 + i) : float(i - 9)); // the first block's tail, then its own start
    }
    mixer.setLatency(5000);
    EXPECT_EQ(mixer.getLatency(), 512);
}

TEST(LatencyCompensatedMix, SmoothedCrossfadeAndGains)
{
    LatencyCompensatedMix mixer;
    mixer.smoother.target = 0.0f;
    mixer.smoother.coefficient = 0.5f;
    Signals s(8);
    // Copies are taken first because the mix overwrites the dry buffers.
    const std::vector<float> wet = s.wetL, dry = s.dryL;
    mixer.mixWithGains(s.wet, s.dry, 8, 2.0f, 0.5f);
    float share = 1.0f;
    for (int i = 0; i < 8; ++i)
    {
        // The share moves before it is used: frame 0 has share 0.5 and gives 0.5 x 0.5 x 1000 +
        // 0.5 x 2 x 1 = 251.
        share += (0.0f - share) * 0.5f;
        EXPECT_FLOAT_EQ(s.dryL[size_t(i)],
                        (1.0f - share) * 0.5f * wet[size_t(i)] + share * 2.0f * dry[size_t(i)]);
    }
    // Without latency the dry input is used as it is; long calls work in pieces.
    LatencyCompensatedMix longMix;
    longMix.setLatency(3);
    Signals big(LatencyCompensatedMix::kMaxFrames + 100);
    longMix.mix(big.wet, big.dry, LatencyCompensatedMix::kMaxFrames + 100);
    // Frames 24576 and 24577 must give 24574 and 24575, so the delayed ramp continues there
    // without a gap or a repeat.
    for (int i : {0, 2, 3, 24575, 24576, 24577, 24675})
        EXPECT_FLOAT_EQ(big.dryL[size_t(i)], i < 3 ? 0.0f : float(i - 3 + 1)) << i;
}
