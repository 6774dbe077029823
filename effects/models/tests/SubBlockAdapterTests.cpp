/*
 * Checks how calls of uneven length are cut into 32-frame blocks, and where aligned memory places
 * its blocks. A helper drives begin, a chain that adds 1000, and next over two ramps, so an output
 * value tells which input frame it came from and that the chain ran on it. Whole blocks come out
 * undelayed at first; an uneven length brings in a lag of one block, which lasts until setAligned.
 */
#include "effects/models/AlignedMemory.h"
#include "effects/models/SubBlockAdapter.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace
{
/** Runs one call through the adapter with a chain that adds 1000; returns the blocks processed. */
int call(SubBlockAdapter& adapter, std::vector<float>& left, std::vector<float>& right, bool* ready = nullptr)
{
    // Input and output are the same arrays, so the caller finds the results in the vectors it
    // passed in.
    float* channels[2] = {left.data(), right.data()};
    int blocks = 0;
    const bool began = adapter.begin(channels, channels, int(left.size()));
    if (ready != nullptr) *ready = began;
    if (!began) return 0;
    // A true answer from begin means a block is already waiting, so the chain runs before next is
    // asked.
    do
    {
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < SubBlockAdapter::kBlock; ++i)
                adapter.outBlock(c)[i] = adapter.workBlock(c)[i] + 1000.0f;
        ++blocks;
    } while (adapter.next());
    return blocks;
}

std::vector<float> ramp(int frames, float from)
{
    std::vector<float> v(static_cast<size_t>(frames));
    for (int i = 0; i < frames; ++i)
        v[size_t(i)] = from + float(i);
    return v;
}
} // namespace

TEST(SubBlockAdapter, WholeBlocksRunInPlaceWithoutDelay)
{
    SubBlockAdapter adapter;
    adapter.setChannels(2);
    std::vector<float> left = ramp(128, 1.0f), right = ramp(128, 500.0f);
    EXPECT_EQ(call(adapter, left, right), 4);
    EXPECT_TRUE(adapter.isAligned());
    EXPECT_EQ(left[0], 1001.0f);
    EXPECT_EQ(right[127], 1627.0f);
}

TEST(SubBlockAdapter, UnevenCallsBufferAndLagByOneBlock)
{
    SubBlockAdapter adapter;
    adapter.setChannels(2);
    std::vector<float> left = ramp(100, 1.0f), right = left;
    // The lag begins with 32 zeros: 32 + 100 = 132 frames, of which four blocks (128) are
    // processed. 100 go out, 28 stay pending and 4 wait in the FIFO.
    EXPECT_EQ(call(adapter, left, right), 4);
    EXPECT_FALSE(adapter.isAligned());
    EXPECT_EQ(adapter.getPending(), 28);
    EXPECT_EQ(adapter.getFifoFill() + adapter.getPending(), 32);
    EXPECT_EQ(left[0], 1000.0f); // the processed primed silence
    EXPECT_EQ(left[31], 1000.0f);
    EXPECT_EQ(left[32], 1001.0f);
    EXPECT_EQ(left[99], 1068.0f);

    // 20 more frames come from the stored block alone.
    std::vector<float> more = ramp(20, 101.0f), moreRight = more;
    bool ready = true;
    // The 28 pending frames cover these 20, while the input lifts the FIFO from 4 to 24. The first
    // output is 101 - 32 = 69, plus 1000.
    EXPECT_EQ(call(adapter, more, moreRight, &ready), 0);
    EXPECT_FALSE(ready);
    EXPECT_EQ(adapter.getPending(), 8);
    EXPECT_EQ(more[0], 1069.0f);
    EXPECT_EQ(more[19], 1088.0f);

    // Whole blocks now keep the lag; after setAligned with nothing pending they run direct again.
    std::vector<float> next = ramp(104, 121.0f), nextRight = next;
    // 8 pending frames and three new blocks make exactly 104. The last output is 224 - 32 = 192,
    // plus 1000.
    call(adapter, next, nextRight);
    EXPECT_EQ(adapter.getPending(), 0);
    EXPECT_EQ(next[103], 1192.0f);
    adapter.setAligned();
    std::vector<float> direct = ramp(32, 1.0f), directRight = direct;
    call(adapter, direct, directRight);
    EXPECT_TRUE(adapter.isAligned());
    EXPECT_EQ(direct[0], 1001.0f);
}

TEST(SubBlockAdapter, CallsOutsideItsRangeDoNothing)
{
    SubBlockAdapter adapter;
    float* channels[2] = {nullptr, nullptr};
    EXPECT_FALSE(adapter.begin(channels, channels, 0));
    EXPECT_FALSE(adapter.begin(channels, channels, SubBlockAdapter::kMaxFrames + 1));
    EXPECT_TRUE(adapter.isAligned());
}

TEST(AlignedMemory, BlocksLieStrictlyAboveTheStoredRawPointer)
{
    for (size_t alignment : {size_t(16), size_t(64)})
    {
        void* p = DspMemory::alignedAlloc(100, alignment);
        ASSERT_NE(p, nullptr);
        EXPECT_EQ(reinterpret_cast<uintptr_t>(p) % alignment, 0u);
        char* raw = nullptr;
        std::memcpy(&raw, static_cast<char*>(p) - 8, sizeof(raw));
        // The raw pointer sits in the 8 bytes below the block. With alignment 16 and a raw address
        // ending in 0x08, raw + 8 is already aligned, yet the block must move up by a full 16;
        // hence the strict lower bound and the inclusive upper one.
        EXPECT_GT(static_cast<char*>(p), raw + 8);
        EXPECT_LE(static_cast<char*>(p), raw + 8 + alignment);
        DspMemory::alignedFree(p);
    }
    EXPECT_EQ(DspMemory::alignedAlloc(16, 24), nullptr);
}

TEST(SubBlockAdapter, MixedCallLengthsGiveTheInputOneBlockLateAndNeverStaleMemory)
{
    // Freed blocks full of NaN first: the adapter's FIFO (zeroed only in its primed block) likely reuses one.
    {
        std::vector<void*> dirty;
        for (int i = 0; i < 4; ++i)
        {
            void* p = DspMemory::alignedAlloc(sizeof(float) * SubBlockAdapter::kFifoFrames, 16);
            ASSERT_NE(p, nullptr);
            // All bits set is a NaN, which compares unequal to everything, so one stale sample
            // fails the checks below.
            std::memset(p, 0xff, sizeof(float) * SubBlockAdapter::kFifoFrames);
            dirty.push_back(p);
        }
        for (void* p : dirty)
            DspMemory::alignedFree(p);
    }
    SubBlockAdapter adapter;
    adapter.setChannels(2);
    int sent = 0;
    // 100 is no multiple of 32, so the lag holds from frame 0; 640 and 64 then check that whole
    // blocks do not end it.
    for (int frames : {100, 7, 1, 31, 33, 640, 64, 5, 2000, 129, 17})
    {
        std::vector<float> left = ramp(frames, float(sent)), right = ramp(frames, float(sent) + 0.5f);
        call(adapter, left, right);
        for (int i = 0; i < frames; ++i)
        {
            const int source = sent + i - SubBlockAdapter::kBlock;
            const float expected = 1000.0f + (source < 0 ? 0.0f : float(source));
            ASSERT_EQ(left[size_t(i)], expected) << "frame " << sent + i;
            ASSERT_EQ(right[size_t(i)], source < 0 ? 1000.0f : expected + 0.5f) << "frame " << sent + i;
        }
        sent += frames;
    }
}
