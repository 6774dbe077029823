// The inline DSP block interface: the two feeding helpers and the anti-denormal noise they add.

#include "effects/models/DizudodaDSPWrapper.h"
#include "effects/models/TEffect.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
/** A block that does nothing: whatever its output pair holds comes back. */
class IdleBlock : public DizudodaDSPWrapper
{
};

/** A block that halves channel 0 and writes channel 1 negated. */
class HalvingBlock : public DizudodaDSPWrapper
{
public:
    void processBlock (const float* in, float* out) override
    {
        for (int i = 0; i < 32; ++i)
        {
            out[i] = 0.5f * in[i];
            out[32 + i] = -in[32 + i];
        }
    }
};
} // namespace

TEST (DizudodaDSPWrapper, StereoAddsOnlyTheNoiseBlock)
{
    IdleBlock block;
    float left[32], right[32];
    for (int i = 0; i < 32; ++i)
    {
        left[i] = float (i) * 0.01f;
        right[i] = -float (i) * 0.02f;
    }
    float* channels[2] = {left, right};
    block.processStereo (channels);
    const SampleBlock& noise = antiDenormalNoise();
    bool anyNoise = false;
    for (int i = 0; i < 32; ++i)
    {
        EXPECT_EQ (left[i], float (i) * 0.01f + noise[i]);
        EXPECT_LE (std::fabs (right[i] + float (i) * 0.02f), 1e-10f);
        anyNoise = anyNoise || noise[i] != 0.0f;
    }
    EXPECT_TRUE (anyNoise);
}

TEST (DizudodaDSPWrapper, MonoWritesOutputChannelZeroOverB)
{
    float samples[32];
    for (float& s : samples)
        s = 0.8f;
    IdleBlock idle;
    idle.processMono (samples, samples);
    for (float s : samples)
        ASSERT_EQ (s, 0.0f); // the untouched output pair after construction

    for (float& s : samples)
        s = 0.8f;
    HalvingBlock halving;
    halving.processMono (samples, samples);
    for (float s : samples)
        ASSERT_NEAR (s, 0.4f, 1e-9f);
}
