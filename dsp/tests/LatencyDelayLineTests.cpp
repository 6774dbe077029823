/*
 * Checks that LatencyDelayLine shifts a signal by an exact number of frames however it is cut into
 * blocks, and that its limits, clearing and zero-channel case hold. The helper feeds both channels
 * the same data and rejoins the output, which the first test compares with the shifted input.
 */
#include "dsp/LatencyDelayLine.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{

/** Runs a signal through a delay line in blocks of the given sizes (cycled), in place or not. */
std::vector<float> runInBlocks(LatencyDelayLine& line, const std::vector<float>& input,
                               const std::vector<int>& sizes, bool inPlace)
{
    std::vector<float> out(input.size());
    std::vector<float> right(input.size());
    size_t pos = 0;
    for (size_t b = 0; pos < input.size(); ++b)
    {
        // Sizes repeat in turn and the last block is cut to what remains, so all input frames are
        // processed once.
        const int n = std::min(sizes[b % sizes.size()], int(input.size() - pos));
        // Each block is copied because an in-place run overwrites its input.
        std::vector<float> in(input.begin() + long(pos), input.begin() + long(pos) + n);
        std::vector<float> in2 = in;
        std::vector<float> o(static_cast<size_t>(n)), o2(static_cast<size_t>(n));
        // For an in-place run the output pointers are the input pointers themselves.
        float* outs[2] = {inPlace ? in.data() : o.data(), inPlace ? in2.data() : o2.data()};
        const float* ins[2] = {in.data(), in2.data()};
        line.process(outs, ins, n);
        for (int k = 0; k < n; ++k)
        {
            out[pos + size_t(k)] = outs[0][k];
            right[pos + size_t(k)] = outs[1][k];
        }
        pos += size_t(n);
    }
    EXPECT_EQ(out, right);
    return out;
}

} // namespace

TEST(LatencyDelayLine, DelaysByTheSetFramesForAnyBlockSize)
{
    std::vector<float> input(2000);
    // Values start at 1, so a zero can only be the initial silence, and each frame is unique.
    // These whole numbers are exact in float, which permits equality checks.
    for (size_t i = 0; i < input.size(); ++i)
        input[i] = float(i + 1);
    struct Case
    {
        int delay;
        std::vector<int> sizes;
    };
    // The delays lie below, at and above the block sizes, including no delay and the maximum of
    // 512.
    const Case cases[] = {{3, {2}},        {0, {64}},        {1, {1, 5}},   {32, {32}},
                          {100, {7, 300}}, {512, {128, 13}}, {512, {1000}}, {77, {77, 76, 78}}};
    for (const Case& c : cases)
        for (bool inPlace : {false, true})
        {
            // A new line for each run keeps history from one case out of the next.
            LatencyDelayLine line;
            line.setChannels(2);
            line.setDelay(c.delay);
            const std::vector<float> out = runInBlocks(line, input, c.sizes, inPlace);
            for (size_t i = 0; i < input.size(); ++i)
            {
                // With delay 3, frames 0 to 2 are silent and frame 3 returns the first input, 1.
                const float expected = int(i) < c.delay ? 0.0f : input[i - size_t(c.delay)];
                ASSERT_EQ(out[i], expected) << "delay " << c.delay << " frame " << i;
            }
        }
}

TEST(LatencyDelayLine, LimitsAndClear)
{
    LatencyDelayLine line;
    EXPECT_EQ(line.getDelay(), 0);
    EXPECT_EQ(line.getChannels(), 1);
    line.setDelay(9999);
    EXPECT_EQ(line.getDelay(), 512);
    line.setDelay(-4);
    EXPECT_EQ(line.getDelay(), 0);
    line.setChannels(7);
    EXPECT_EQ(line.getChannels(), 2);

    line.setDelay(4);
    float a[4] = {1, 2, 3, 4};
    float* outs[2] = {a, a};
    const float* ins[2] = {a, a};
    line.setChannels(1);
    line.process(outs, ins, 4);
    // Without this call the next four outputs would be the delayed 1, 2, 3, 4.
    line.clear();
    float b[4] = {5, 6, 7, 8};
    float* outsB[1] = {b};
    const float* insB[1] = {b};
    line.process(outsB, insB, 4);
    for (float v : b)
        EXPECT_EQ(v, 0.0f); // the history was cleared

    // No channels: nothing is touched.
    line.setChannels(0);
    float c[2] = {1, 2};
    float* outsC[1] = {c};
    const float* insC[1] = {c};
    line.process(outsC, insC, 2);
    EXPECT_EQ(c[0], 1.0f);
}
