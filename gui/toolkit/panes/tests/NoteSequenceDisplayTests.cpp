// The note sequence display: where the blocks of a pattern's steps go, the
// played and ghost colours, the time mapper, clipping and the two grids.

#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "content/groove/SliceSequence.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/NoteSequenceDisplayPane.h"

#include <gtest/gtest.h>

#include <memory>
#include <vector>

namespace widgettest
{
namespace
{
// Shared by the pattern builder and tickAtX, so a tick taken from a pixel position fits the
// patterns built here; one beat is 480 ticks.
constexpr int kTicksPerQuarter = 480;

/** A pattern of the given (begin, end) steps at 480 ticks per quarter, closed at length ticks. */
std::unique_ptr<SliceSequence> pattern(const std::vector<std::pair<int, int>>& spans, int length)
{
    std::vector<int> begins, ends, slices;
    for (const auto& [b, e] : spans)
    {
        begins.push_back(b);
        ends.push_back(e);
        slices.push_back(int(slices.size()));
    }
    // The closing entry sits one past the last step and holds the pattern length with slice -1. It
    // is left out of the count given to fromArrays, so the arrays hold one element more than
    // spans.size().
    begins.push_back(length);
    ends.push_back(length);
    slices.push_back(-1);
    return SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(), int(spans.size()),
                                     kTicksPerQuarter, 120.0f, 4, 4);
}

/** The display at (10, 20), 600 wide, blocks 5 wide and 12 high. */
struct SequenceRow
{
    explicit SequenceRow(bool centred = true, bool clip = false, NoteSequenceTimeMapper* mapper = nullptr)
        : pane(&parent, 10, 20, mapper, 5, 12, nullptr, centred, 600, clip)
    {
    }
    CRect block(int i) { return pane.blockAt(i)->getViewSize(); }
    // Declared before pane because the pane's constructor is given its address; it is also
    // destroyed after the pane.
    WidgetListener parent;
    NoteSequenceDisplayPane pane;
};

/** Tick of the start that the built-in scale puts at x (left 10, 64 pixels a beat, 10 pixels inset). */
int tickAtX(int x)
{
    // Undoes the scale of 7.5 ticks a pixel: x 100 gives 80 * 480 / 64 = 600 ticks. The division
    // truncates, so an odd distance from x 20 loses half a tick.
    return (x - 20) * kTicksPerQuarter / 64;
}

class Halving : public NoteSequenceTimeMapper
{
public:
    // The result is used as the x itself, with no pane left or inset added: tick 200 lands at x
    // 100, not at 110 or 120.
    int timeToX(double ticks, double) override { return int(ticks / 2); }
};
} // namespace

TEST(NoteSequenceDisplay, PlacesBlocksByStartAndLength)
{
    const int begin = tickAtX(100);
    const int end = tickAtX(164);
    // Steps that never end or end where they begin are not shown.
    const auto seq = pattern({{begin, end}, {tickAtX(200), 0}, {tickAtX(300), tickAtX(300)}}, tickAtX(580));
    struct Case
    {
        bool centred;
        bool drawLengths;
        CRect expected;
    };
    // With centring and no lengths the 5 pixel block starts at 100 - 5 / 2 = 98. Once lengths are
    // drawn the block runs from start to end, 100 to 164, and centring no longer shifts it. The
    // top is one pixel below the pane's 20.
    const Case cases[] = {{true, false, CRect(98, 21, 103, 33)},
                          {false, false, CRect(100, 21, 105, 33)},
                          {true, true, CRect(100, 21, 164, 33)}};
    for (const Case& c : cases)
    {
        // Centring is fixed at construction, so each case needs a display of its own.
        SequenceRow display(c.centred);
        display.pane.showSequence(seq.get(), c.drawLengths, std::nullopt, false);
        ASSERT_EQ(display.pane.getBlockCount(), 1) << c.centred << c.drawLengths;
        EXPECT_EQ(display.block(0), c.expected) << c.centred << c.drawLengths;
    }

    SequenceRow display;
    display.pane.showSequence(seq.get(), false, std::nullopt, false);
    EXPECT_EQ(display.pane.getSequence(), *seq) << "the display keeps a copy";
    // A null sequence clears what was shown before; the earlier block must not stay behind.
    display.pane.showSequence(nullptr, false, std::nullopt, false);
    EXPECT_EQ(display.pane.getBlockCount(), 0);
    EXPECT_EQ(display.pane.getSequence().getStepCount(), 1) << "an empty bar";
}

TEST(NoteSequenceDisplay, MarkEndsRepeatsTheFirstAndLastStepsInGrey)
{
    std::vector<std::pair<int, int>> spans;
    // Thirty steps, one every quarter beat, each 60 ticks long. The whole pattern is 3600 ticks or
    // 7.5 beats, which makes the ghost offset g 480 pixels.
    for (int i = 0; i < 30; ++i)
        spans.emplace_back(i * 120, i * 120 + 60);
    const auto seq = pattern(spans, 30 * 120);
    SequenceRow display;
    display.pane.showSequence(seq.get(), true, std::nullopt, true);
    // Steps 0 to 9 and 21 to 29 get a ghost each, right after their own block.
    EXPECT_EQ(display.pane.getBlockCount(), 30 + 10 + 9);
    const int g = int(seq->getLengthInBeats() * 64);
    std::vector<int> ghostsOf;
    // Here step counts the steps' own blocks passed so far, so a ghost at i belongs to step - 1
    // and its own block is at i - 1. This works only while a ghost directly follows its block and
    // block 0 is not a ghost.
    for (int i = 0, step = 0; i < display.pane.getBlockCount(); ++i)
    {
        if (display.pane.blockAt(i)->getBackColor() == NoteSequenceDisplayPane::kGhostColour)
        {
            ghostsOf.push_back(step - 1);
            const CRect own = display.block(i - 1);
            const CRect ghost = display.block(i);
            // Early steps repeat to the right, past the pattern's end, and late steps to the left,
            // before its start. Steps 10 to 20 have no ghost, so a split at 11 divides the two
            // groups.
            EXPECT_EQ(ghost.left - own.left, step - 1 < 11 ? g : -g) << step - 1;
            EXPECT_EQ(ghost.getWidth(), own.getWidth());
        }
        else
            ++step;
    }
    std::vector<int> expected;
    for (int j = 0; j < 30; ++j)
        if (j < 10 || j > 20) expected.push_back(j);
    EXPECT_EQ(ghostsOf, expected);
}

TEST(NoteSequenceDisplay, StepsBeforeThePlayPositionAreHighlighted)
{
    const auto seq = pattern({{0, 100}, {480, 580}, {960, 1060}, {1440, 1540}}, 1920);
    SequenceRow display;
    // The position is in beats. The steps start at beats 0, 1, 2 and 3, so 1.5 has passed the
    // first two.
    display.pane.showSequence(seq.get(), false, 1.5, false);
    std::vector<bool> played;
    for (int i = 0; i < display.pane.getBlockCount(); ++i)
        played.push_back(display.pane.blockAt(i)->getBackColor() == NoteSequenceDisplayPane::kPlayedColour);
    EXPECT_EQ(played, (std::vector<bool>{true, true, false, false}));

    // A negative position counts back from the end of the pattern.
    display.pane.showSequence(seq.get(), false, -2.5, false);
    played.clear();
    for (int i = 0; i < display.pane.getBlockCount(); ++i)
        played.push_back(display.pane.blockAt(i)->getBackColor() == NoteSequenceDisplayPane::kPlayedColour);
    // The pattern is 1920 ticks or 4 beats, so -2.5 points at beat 1.5. The highlight then covers
    // the steps from there to the end, the reverse of a positive position.
    EXPECT_EQ(played, (std::vector<bool>{false, false, true, true}));
}

TEST(NoteSequenceDisplay, AMapperPlacesTimesAndClippingSkipsStepsOutside)
{
    const auto seq = pattern({{200, 300}, {2000, 2100}}, 4000);
    Halving halving;
    // The mapper is handed over as a plain pointer, so it is declared before the displays and
    // outlives them.
    SequenceRow mapped(false, false, &halving);
    mapped.pane.showSequence(seq.get(), true, std::nullopt, false);
    ASSERT_EQ(mapped.pane.getBlockCount(), 2);
    EXPECT_EQ(mapped.block(0), CRect(100, 21, 150, 33));
    // Without clipping a block is made even where it falls outside the pane: tick 2000 maps to x
    // 1000, well past the right edge at 610.
    EXPECT_EQ(mapped.block(1), CRect(1000, 21, 1050, 33));

    SequenceRow clipped(false, true, &halving);
    clipped.pane.showSequence(seq.get(), true, std::nullopt, false);
    ASSERT_EQ(clipped.pane.getBlockCount(), 1) << "x 1000 lies right of the pane (10 .. 610)";
    EXPECT_EQ(clipped.block(0).left, 100);
}

TEST(NoteSequenceDisplay, EvenAndSwingGrids)
{
    SequenceRow display(false);
    // One block per beat, 64 pixels apart, starting at the pane's left plus the inset, 10 + 10 =
    // 20.
    display.pane.showEvenGrid(1.0);
    ASSERT_EQ(display.pane.getBlockCount(), 100);
    EXPECT_EQ(display.block(0), CRect(20, 21, 25, 33));
    EXPECT_EQ(display.block(3).left, 20 + 3 * 64);
    EXPECT_EQ(display.pane.getSequence().ticksPerQuarter, 120.0f);

    // Swing 0.75: blocks 30 ticks either side of each beat, lengths drawn.
    display.pane.showSwingGrid(1.0, 0.75);
    // The grid's sequence has 120 ticks per quarter, so 30 ticks are 30 * 64 / 120 = 16 pixels.
    // Block 2 is centred on beat 2 at 20 + 128 and is 32 wide.
    ASSERT_EQ(display.pane.getBlockCount(), 100);
    EXPECT_EQ(display.block(2), CRect(20 + 128 - 16, 21, 20 + 128 + 16, 33));
    // Swing 0.25: the same width, centred between the beats.
    display.pane.showSwingGrid(1.0, 0.25);
    // Block 2 now has its centre at beat 2.5, which is 20 + 2.5 * 64 = 180.
    EXPECT_EQ(display.block(2), CRect(20 + 160 - 16, 21, 20 + 160 + 16, 33));
    // No swing leaves every block empty, so none is shown.
    display.pane.showSwingGrid(1.0, 0.5);
    EXPECT_EQ(display.pane.getBlockCount(), 0);
}

TEST(NoteSequenceDisplay, DrawsTheBlocksOnATransparentRow)
{
    // The step runs from tick 600 to 900 in a pattern of 2850 ticks. That is 5.9375 beats or 380
    // pixels, so the ghost's sample point, x 500, still lies inside the 600 wide pane.
    const auto seq = pattern({{tickAtX(100), tickAtX(140)}}, tickAtX(400));
    SequenceRow display(false);
    display.pane.showSequence(seq.get(), true, std::nullopt, true);
    auto image = renderInPlace(display.pane);
    EXPECT_TRUE(near(pixelAt(*image, 120, 27), CColor(94, 182, 255, 255), 4)) << describe(pixelAt(*image, 120, 27));
    const int g = int(seq->getLengthInBeats() * 64);
    EXPECT_TRUE(near(pixelAt(*image, 120 + g, 27), NoteSequenceDisplayPane::kGhostColour, 4))
        << "the ghost, one pattern length later";
    // The point lies left of the block, which begins at x 100, so nothing but the row could have
    // coloured it.
    EXPECT_EQ(pixelAt(*image, 60, 27).alpha, 0) << "the row itself is transparent";
    savePicture(*image, "note-sequence-display");
}
} // namespace widgettest
