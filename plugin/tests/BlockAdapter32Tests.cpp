#include "plugin/BlockAdapter32.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** Runs blocks of a counting signal through an adapter whose processing doubles it; returns the left output.
 */
std::vector<float> runBlocks(BlockAdapter32& adapter, const std::vector<int>& lengths, bool inPlace)
{
    std::vector<float> output;
    float next = 1.0f;
    for (int frames : lengths)
    {
        std::vector<float> inL(static_cast<size_t>(frames)), inR(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
        {
            inL[static_cast<size_t>(i)] = next;
            inR[static_cast<size_t>(i)] = -next;
            next += 1.0f;
        }
        std::vector<float> outL(static_cast<size_t>(frames), -999.0f),
            outR(static_cast<size_t>(frames), -999.0f);
        float* in[2] = {inL.data(), inR.data()};
        float* out[2] = {outL.data(), outR.data()};
        float** target = inPlace ? in : out;
        for (bool ready = adapter.begin(in, target, frames); ready; ready = adapter.advance())
            for (int c = 0; c < 2; ++c)
                for (int j = 0; j < BlockAdapter32::kChunk; ++j)
                    adapter.chunk(c)[j] *= 2.0f; // the "processing"
        for (int i = 0; i < frames; ++i)
        {
            EXPECT_EQ(target[1][i], -target[0][i]);
            output.push_back(target[0][i]);
        }
    }
    return output;
}
} // namespace

// The delay is the same for every mix of lengths, multiples of 32 or not, so a host's splitting never moves the bus.
TEST(BlockAdapter32Test, DelaysBy32AcrossAnyLengths)
{
    const std::vector<std::vector<int>> streams = {{64, 128, 32}, {100, 7, 64, 1, 250, 32, 33, 0, 31}, {128, 33, 96}};
    for (const auto& lengths : streams)
        for (bool inPlace : {false, true})
        {
            BlockAdapter32 adapter;
            const std::vector<float> out = runBlocks(adapter, lengths, inPlace);
            for (size_t i = 0; i < out.size(); ++i)
            {
                const float expected = i < 32 ? 0.0f : 2.0f * static_cast<float>(i - 32 + 1);
                ASSERT_EQ(out[i], expected) << i << (inPlace ? " in place" : "") << ", stream of " << lengths.size();
            }
        }
}

TEST(BlockAdapter32Test, ResetStartsFromSilenceWithTheSameDelay)
{
    BlockAdapter32 adapter;
    runBlocks(adapter, {100}, false);
    adapter.requestReset();
    // After the reset, 32 frames of silence, then the new blocks' signal: nothing held before it comes out.
    const std::vector<float> out = runBlocks(adapter, {50, 96}, false);
    for (size_t i = 0; i < out.size(); ++i)
        ASSERT_EQ(out[i], i < 32 ? 0.0f : 2.0f * static_cast<float>(i - 32 + 1)) << i;
}
