/*
 * Checks the frame that CompositeUnit puts round a chain of inner units, using a delay and a gate
 * whose output can be worked out frame by frame. TestComposite adds two delays and a gate with
 * fixed seeds and sets a new chain when parameter 1 changes. The frame where an impulse comes out,
 * or its absence, then shows the order in which the units ran. The delays also count resets and
 * record their longest block for the tests to read. The last tests cover the ramp, the curve
 * builder and the program name.
 */
#include "effects/composite/CompositeUnit.h"
#include "effects/composite/tests/CompositeTestSupport.h"

#include <gtest/gtest.h>

#include <cstring>

namespace
{
/** Delays both channels by round(100 x parameter 0) frames and reports that as its latency. */
class FrameDelay : public EffModule
{
public:
    FrameDelay() : EffModule(1) {}
    static float defaultOf(int) { return 0.3f; }

    int delay() const { return int(std::lround(100.0f * getParameter(0))); }
    int getLatency() override { return delay(); }
    void reset() override
    {
        std::memset(line, 0, sizeof(line));
        ++resets;
    }
    void process(float* const* in, float* const* out, int frames) override
    {
        // Each sample is written before the delayed one is read, so a delay of 0 returns the
        // current input and out may share its buffer with in. Adding kLength keeps the index from
        // going negative: with at + i = 10 and a delay of 40 it is 226.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
            {
                line[c][(at + i) % kLength] = in[c][i];
                out[c][i] = line[c][(at + i + kLength - delay()) % kLength];
            }
        at = (at + frames) % kLength;
        longestBlock = std::max(longestBlock, frames);
    }

    // Must stay above the longest delay, 100 frames at parameter 1, or a read would land on a
    // newer sample.
    static constexpr int kLength = 256;
    float line[2][kLength] = {};
    int at = 0;
    int resets = 0;
    int longestBlock = 0;
};

/** Silences the first round(100 x parameter 0) frames after a reset, then passes. */
class OnsetGate : public EffModule
{
public:
    OnsetGate() : EffModule(1) {}
    static float defaultOf(int) { return 0.2f; }

    void reset() override { passed = 0; }
    void process(float* const* in, float* const* out, int frames) override
    {
        const int closed = int(std::lround(100.0f * getParameter(0)));
        // The count advances once per frame, not per channel, so both channels open on the same
        // frame; it runs on across blocks until a reset.
        for (int i = 0; i < frames; ++i, ++passed)
            for (int c = 0; c < 2; ++c)
                out[c][i] = passed < closed ? 0.0f : in[c][i];
    }

    int passed = 0;
};

const DizurezezParam kTestParams[] = {{"Mix", 0, 1.0f, ""}, {"Order", 2, 0.0f, ""}, {"Output", 0, 0.75f, ""}};
const DizurezezDescription kTestDescription{"Test Composite", 3, kTestParams};

/**
    A delay of 40 frames, a gate closed for 20 frames and a delay of 25 frames. "Order" at 0.5 and
    above runs gate then first delay; below, first delay then gate then second delay.
*/
class TestComposite : public CompositeUnit
{
public:
    explicit TestComposite(const float* delaySeeds = kDelaySeeds)
        : CompositeUnit(kTestDescription, true),
          first(addInner<FrameDelay>(delaySeeds, FrameDelay::defaultOf)),
          gate(addInner<OnsetGate>(kGateSeeds, OnsetGate::defaultOf)),
          second(addInner<FrameDelay>(kSecondSeeds, FrameDelay::defaultOf))
    {
        addRamp(level);
        setChain({&first, &gate, &second});
    }

    void setParameter(int index, float value) override
    {
        // The base class stores the value first, because the branches below read it back through
        // getParameter.
        EffModule::setParameter(index, value);
        if (index == 0) applyMix(getParameter(0));
        if (index == 1)
        {
            // The gate-first chain leaves out the second delay, so the reported latency falls from
            // 65 to 40.
            if (getParameter(1) >= 0.5f)
                setChain({&gate, &first});
            else
                setChain({&first, &gate, &second});
        }
        // Maps 0 to 1 onto a gain of 0 to 2, so 0.5 is unity.
        if (index == 2) level.setTarget(2.0f * getParameter(2));
    }

    static constexpr float kDelaySeeds[15] = {0.4f};
    static constexpr float kGateSeeds[15] = {0.2f};
    static constexpr float kSecondSeeds[15] = {0.25f};
    FrameDelay& first;
    OnsetGate& gate;
    FrameDelay& second;
    CompositeRamp level;
};

// Parameter 2 is not set here, so level keeps the unity gain it holds before its first target; the
// expected peak of 1.0 rests on that.
std::unique_ptr<TestComposite> preparedComposite(float mix, float order)
{
    auto unit = std::make_unique<TestComposite>();
    unit->setSampleRate(48000.0f);
    unit->setParameter(0, mix);
    unit->setParameter(1, order);
    return unit;
}
} // namespace

TEST(CompositeFrame, ImpulseRunsThroughTheChainInOrderAndTheLatencyReportIsMeasured)
{
    // Delay 40, gate 20, delay 25: the impulse is past the gate when it reaches it and leaves at 65.
    auto chained = preparedComposite(1.0f, 0.0f);
    const Stereo out = render(*chained, impulseAt(512), {}, 128);
    EXPECT_EQ(chained->getLatency(), 65);
    EXPECT_EQ(peakIndex(out.left), size_t(chained->getLatency()));
    EXPECT_FLOAT_EQ(out.left[65], 1.0f);
    EXPECT_FLOAT_EQ(out.right[65], 1.0f);

    // Gate first: it swallows the impulse before the delay sees it.
    auto gateFirst = preparedComposite(1.0f, 1.0f);
    const Stereo swallowed = render(*gateFirst, impulseAt(512), {}, 128);
    EXPECT_EQ(gateFirst->getLatency(), 40);
    for (float s : swallowed.left)
        ASSERT_EQ(s, 0.0f);

    // At mix 0.5 the dry impulse is delayed as the wet one is: both come out at 65, at 0.75 each.
    auto mixed = preparedComposite(0.5f, 0.0f);
    const Stereo half = render(*mixed, impulseAt(512), {}, 128);
    // A dry path without the matching delay would show its share here, at frame 0.
    EXPECT_FLOAT_EQ(half.left[0], 0.0f);
    EXPECT_FLOAT_EQ(half.left[65], 1.5f);
}

TEST(CompositeFrame, InnerUnitsRunOnWholeBlocksUpTo128FramesAndMonoBlocksMatchStereo)
{
    // Calls that are not whole 32-frame blocks reach the inner units as whole blocks of 32.
    const int longest[][2] = {{1, 32}, {32, 32}, {100, 32}, {128, 128}, {300, 128}};
    for (const auto& c : longest)
    {
        const int block = c[0];
        auto unit = preparedComposite(1.0f, 0.0f);
        const std::vector<float> x = sine(1000.0, 1024);
        const Stereo stereo = render(*unit, x, {}, block);
        EXPECT_EQ(unit->first.longestBlock, c[1]) << block;

        auto monoUnit = preparedComposite(1.0f, 0.0f);
        std::vector<float> mono = x;
        for (size_t at = 0; at < mono.size(); at += size_t(block))
        {
            // The same array serves as input and output, and its null second channel makes the
            // call mono.
            float* channels[2] = {mono.data() + at, nullptr};
            monoUnit->process(channels, channels, int(std::min(size_t(block), mono.size() - at)));
        }
        EXPECT_EQ(mono, stereo.left) << block;
    }
}

TEST(CompositeFrame, SeedsBelowZeroTakeTheInnerDefaultAndReselectionDoesNotAllocate)
{
    // A negative seed asks for defaultOf, here 0.3, while zero is a real value and gives the
    // second unit a delay of 0.
    const float seeds[15] = {-1.0f};
    TestComposite seeded(seeds);
    EXPECT_EQ(seeded.first.getParameter(0), FrameDelay::defaultOf(0));
    const float zero[15] = {0.0f};
    TestComposite zeroed(zero);
    EXPECT_EQ(zeroed.first.getParameter(0), 0.0f);

    auto unit = preparedComposite(1.0f, 0.0f);
    EXPECT_EQ(allocationsWhileSwitching(*unit, 1, 0.0f, 1.0f), 0);
}

TEST(CompositeFrame, RampHoldsUnityUntilSetJumpsOnceThenStepsToTheTarget)
{
    CompositeRamp ramp;
    EXPECT_EQ(ramp.advance(), 1.0f);
    ramp.setTarget(0.5f);
    EXPECT_EQ(ramp.advance(), 0.5f);
    // The first target was taken at once; later ones are approached by 0.001 per advance. Five
    // steps from 0.5 give 0.505, and the sixth lands on 0.5055 instead of overshooting.
    ramp.setTarget(0.5055f);
    float v = 0.0f;
    for (int i = 0; i < 5; ++i)
        v = ramp.advance();
    EXPECT_NEAR(v, 0.505f, 1e-6f);
    EXPECT_EQ(ramp.advance(), 0.5055f);
    // A block of 100 moves 100 steps, 0.5055 - 0.1 = 0.4055. The remaining 0.0055 needs fewer than
    // 128 steps, so the next block ends exactly on the target.
    ramp.setTarget(0.4f);
    EXPECT_NEAR(ramp.advanceBlock(100), 0.4055f, 1e-5f);
    EXPECT_EQ(ramp.advanceBlock(128), 0.4f);

    // A rate change resets every inner unit and jumps the unit's ramps to their targets.
    auto unit = preparedComposite(1.0f, 0.0f);
    // Two targets are needed: the first may be taken as a jump, so only the second, a gain of 0.5,
    // is still being approached when the rate changes.
    unit->setParameter(2, 0.5f);
    unit->setParameter(2, 0.25f);
    const int resets = unit->first.resets;
    unit->setSampleRate(96000.0f);
    EXPECT_EQ(unit->first.resets, resets + 1);
    EXPECT_EQ(unit->second.resets, resets + 1);
    EXPECT_EQ(unit->level.current(), 0.5f);
}

TEST(CompositeFrame, CurvesTakeTheirPointsUpToXOneFromTheSharedList)
{
    // A point at x = 1 closes a curve, so the first takes two points, the second takes three and
    // the last point goes unused. Halfway along the first curve the value is 0.26 + 0.5 x 0.74 =
    // 0.63.
    const Point2D points[] = {{0.0f, 0.26f}, {1.0f, 1.0f}, {0.0f, 1.0f},
                              {0.5f, 0.0f},  {1.0f, 0.5f}, {1.0f, 9.0f}};
    const int targets[] = {4, 7};
    MacroCurve curves[2];
    buildMacroCurves(curves, 2, targets, points, 6);
    EXPECT_EQ(curves[0].target, 4);
    EXPECT_EQ(curves[0].points.count, 2);
    EXPECT_NEAR(curves[0].valueAt(0.5f), 0.63f, 1e-6f);
    EXPECT_EQ(curves[1].target, 7);
    EXPECT_EQ(curves[1].points.count, 3);
    EXPECT_NEAR(curves[1].valueAt(0.25f), 0.5f, 1e-6f);
    EXPECT_NEAR(curves[1].valueAt(0.75f), 0.25f, 1e-6f);

    TestComposite unit;
    char name[128] = "x";
    unit.getProgramName(name);
    EXPECT_STREQ(name, "");
    const std::string longName(80, 'n');
    unit.setProgramName(longName.c_str());
    unit.getProgramName(name);
    EXPECT_EQ(std::string(name), longName.substr(0, 63));
}
