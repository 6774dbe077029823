// The tempo-synced delays: delay lengths from the tempo, where the echoes land, how they move
// between the lines, and menus that read back as the choice they were set to.

#include "effects/rack/units/BpmDelayUnits.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

namespace
{
// Holds both channels of a test signal, n frames each and silent at first, so a test only writes
// the impulses it needs.
struct Stereo
{
    std::vector<float> left, right;
    explicit Stereo(size_t n) : left(n, 0.0f), right(n, 0.0f) {}
};

// Works in place: the input in s is overwritten by the unit's output. Blocks are 128 frames and
// the last may be shorter, for example 30000 frames end in a block of 48. The unit keeps its delay
// lines between calls, so successive runs on one unit form one continuous stream.
void run(EffModule& unit, Stereo& s)
{
    for (size_t at = 0; at < s.left.size(); at += 128)
    {
        const int n = int(std::min<size_t>(128, s.left.size() - at));
        float* channels[2] = {s.left.data() + at, s.right.data() + at};
        unit.process(channels, n);
    }
}

// Index of the largest magnitude at or after from. The strict comparison keeps the first of equal
// peaks, and a silent signal gives from itself. Callers use the result as an index, so from must
// lie inside x.
size_t loudest(const std::vector<float>& x, size_t from = 0)
{
    size_t best = from;
    for (size_t i = from; i < x.size(); ++i)
        if (std::fabs(x[i]) > std::fabs(x[best])) best = i;
    return best;
}

/** Wet only at unit output gain, centred, no colouring, no feedback. */
void setClean(EffModule& unit, const BpmDelayBase::Layout& layout)
{
    unit.setParameter(layout.mix, 1.0f);
    unit.setParameter(layout.output, 0.75f);
    unit.setParameter(layout.tone, 0.5f);
    unit.setParameter(layout.emphasis, 0.0f);
    unit.setParameter(layout.feedback, 0.0f);
    unit.setParameter(layout.loop, 0.0f);
    unit.setParameter(layout.drive, 0.0f);
    unit.setParameter(layout.prePost, 0.0f);
    // A negative index marks a pan or level that this layout does not have. The beat choices and
    // the spread are not touched here, so each test sets them afterwards.
    for (int k = 0; k < 2; ++k)
        if (layout.pans[k] >= 0) unit.setParameter(layout.pans[k], 0.5f);
    for (int k = 0; k < 3; ++k)
        if (layout.levels[k] >= 0) unit.setParameter(layout.levels[k], 1.0f);
}

// Menu rows as beatChoice() returns them. In quarter-note beats they last 1, 1/2, 1/4, 3 and 1
// 1/2.
constexpr int kQuarter = 2, kEighth = 3, kSixteenth = 4, kHalfDotted = 9, kQuarterDotted = 10;
} // namespace

TEST(BpmDelay, DelayLengthsFollowTempoAndRate)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Case
    {
        int choice;
        float rate, tempo;
        int expected;
    };
    // Frames are beats * 60 / tempo * rate: a dotted quarter at 120 BPM and 44100 Hz is 1.5 * 0.5
    // s * 44100 = 33075. Row 0 at 20 BPM would need 12 s, or 576000 frames at 48000 Hz, and is
    // held at 383999. The previous delay, 777, equals no computed length here, so getting it back
    // shows that the tempo or rate was rejected.
    const Case cases[] = {
        {kQuarter, 44100.0f, 120.0f, 22050},      {kQuarterDotted, 44100.0f, 120.0f, 33075},
        {kHalfDotted, 44100.0f, 120.0f, 66150},   {kEighth, 48000.0f, 120.0f, 12000},
        {0, 48000.0f, 20.0f, 383999},             // four beats at 20 BPM exceed the buffer
        {kQuarter, 44100.0f, 0.0f, 777},          // no tempo: the last delay stays
        {kQuarter, 44100.0f, nan, 777},           {kQuarter, 44100.0f, -120.0f, 777},
        {kQuarter, 44100.0f, inf, 777},           {kQuarter, nan, 120.0f, 777},
    };
    for (const Case& c : cases)
        EXPECT_EQ(BpmDelayBase::delayFrames(c.choice, c.rate, c.tempo, 777), c.expected)
            << "choice " << c.choice << " at " << c.tempo << " BPM, " << c.rate << " Hz";
    EXPECT_EQ(BpmDelayBase::beatChoice(intToParam(kQuarter)), kQuarter);
    EXPECT_EQ(BpmDelayBase::beatChoice(1.0f), 17);
    EXPECT_EQ(BpmDelayBase::beatChoice(0.5f), 17) << "values past the menu read as its last row";
    EXPECT_EQ(BpmDelayBase::beatChoice(-0.5f), 1);
}

TEST(BpmDelay, EchoLandsOnTheBeatAndFollowsATempoChange)
{
    auto unit = std::make_unique<BPMDelay>();
    unit->setSampleRate(44100.0f);
    unit->setTempo(120.0f);
    setClean(*unit, BPMDelay::kLayout);
    unit->setParameter(3, 0.0f); // no spread
    unit->setParameter(4, intToParam(kQuarter));
    unit->reset();

    Stereo first(30000);
    first.left[100] = 1.0f;
    run(*unit, first);
    // The impulse sits at frame 100 and a quarter at 120 BPM is 22050 frames, so the echo peaks at
    // 22150.
    EXPECT_EQ(loudest(first.left), 100u + 22050u);
    EXPECT_NEAR(first.left[100 + 22050], 1.0f, 0.01f);
    EXPECT_LT(std::fabs(first.right[loudest(first.right)]), 1e-6f);

    unit->setTempo(60.0f);
    // At 60 BPM the first impulse returns 44100 frames after frame 100 of the stream. That is
    // frame 44200, inside this run, which covers 30000 to 49999, so it cannot be mistaken for the
    // second echo.
    Stereo settle(20000); // the 0.1 s crossfade to the new tap ends and the first impulse has passed
    run(*unit, settle);
    Stereo second(50000);
    second.left[0] = 1.0f;
    run(*unit, second);
    EXPECT_EQ(loudest(second.left), 44100u);
    EXPECT_EQ(unit->getLineDelay(0), 44100);

    unit->setTempo(0.0f); // no tempo keeps the delay
    // The buffer still holds output from its earlier run; only the delay length is checked
    // afterwards, so its content does not matter.
    run(*unit, settle);
    EXPECT_EQ(unit->getLineDelay(0), 44100);
}

TEST(BpmDelay, FullSpreadPingPongsBetweenTheSides)
{
    auto unit = std::make_unique<BPMDelay>();
    unit->setSampleRate(44100.0f);
    unit->setTempo(120.0f);
    setClean(*unit, BPMDelay::kLayout);
    unit->setParameter(3, 1.0f);
    unit->setParameter(4, intToParam(kEighth));
    // Must follow setClean(), which zeroes the feedback. At 0.5 each repeat has half the level of
    // the one before.
    unit->setParameter(7, 0.5f);
    unit->reset();

    // An eighth at 120 BPM is 0.25 s, or 11025 frames at 44100 Hz. The extra 1000 frames leave
    // room for the fourth repeat at 44100.
    const size_t d = 11025;
    Stereo s(4 * d + 1000);
    s.left[0] = 1.0f;
    run(*unit, s);
    const struct
    {
        size_t at;
        bool right;
        float level;
    } repeats[] = {{d, true, 1.0f}, {2 * d, false, 0.5f}, {3 * d, true, 0.25f}, {4 * d, false, 0.125f}};
    for (const auto& r : repeats)
    {
        const std::vector<float>& heard = r.right ? s.right : s.left;
        const std::vector<float>& silent = r.right ? s.left : s.right;
        EXPECT_NEAR(heard[r.at], r.level, r.level * 0.02f) << "repeat at " << r.at;
        EXPECT_LT(std::fabs(silent[r.at]), 1e-4f) << "repeat at " << r.at;
    }
}

TEST(BpmDelay, EachLineOfTheTripleDelaySoundsOnItsSide)
{
    auto unit = std::make_unique<TripleBPMDelay>();
    unit->setSampleRate(44100.0f);
    unit->setTempo(120.0f);
    setClean(*unit, TripleBPMDelay::kLayout);
    unit->setParameter(2, intToParam(kQuarter));
    unit->setParameter(4, intToParam(kEighth));
    unit->setParameter(6, intToParam(kSixteenth));
    unit->reset();

    Stereo s(23000);
    s.left[0] = s.right[0] = 1.0f;
    run(*unit, s);
    // The quarter line sounds on the left only, the eighth on both sides at full level and the
    // sixteenth on the right only. A sixteenth is 5512.5 frames, and the fraction is dropped. With
    // no feedback, each line gives a single echo.
    EXPECT_NEAR(s.left[22050], 1.0f, 0.01f);
    EXPECT_NEAR(s.left[11025], 1.0f, 0.01f);
    EXPECT_LT(std::fabs(s.left[5512]), 1e-4f);
    EXPECT_NEAR(s.right[11025], 1.0f, 0.01f);
    EXPECT_NEAR(s.right[5512], 1.0f, 0.01f);
    EXPECT_LT(std::fabs(s.right[22050]), 1e-4f);
}

// A menu's value reads back as the code of its choice, so a second unit set from it makes the same choice.
TEST(BpmDelay, MenuValuesCarryTheirChoiceToAnotherUnit)
{
    for (int index : {9, 11})
    {
        auto first = std::make_unique<BPMDelay>();
        auto second = std::make_unique<BPMDelay>();
        first->setParameter(index, intToParam(index == 9 ? 0 : 1));
        second->setParameter(index, first->getParameter(index));
        char a[64], b[64];
        first->getParameterLabel(index, a);
        second->getParameterLabel(index, b);
        EXPECT_STREQ(a, b) << "parameter " << index;
        EXPECT_EQ(first->getParameter(index), second->getParameter(index));
        // The second unit was not given this value, so it still holds the earlier choice to
        // compare with.
        first->setParameter(index, 0.5f); // no choice of the menu: nothing changes
        EXPECT_EQ(first->getParameter(index), second->getParameter(index));
    }
    BPMDelay unit;
    // The tail kind changes strictly above 0.8: 0.81 gives 2, while 0.8 itself still gives 1.
    unit.setParameter(7, 0.81f);
    EXPECT_EQ(unit.getTailKind(), 2);
    unit.setParameter(7, 0.8f);
    EXPECT_EQ(unit.getTailKind(), 1);
}
