/*
 * Exercises the step pattern behind a sliced loop: timing, reading and writing as an archive
 * element, shifting, appending and rearranging into other time signatures. A pattern is a list of
 * steps closed by an end marker with slice index -1, whose begin is the length in ticks. Several
 * tests start from eighthsSource, where the slice index is the number of the eighth, so a step can
 * be traced wherever it is moved.
 */
#include "content/groove/SliceSequence.h"
#include "content/groove/TimeSignatureTables.h"
#include "content/groove/tests/ArchiveText.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** Parses a one-root document and reads its root as a sequence. */
bool readSequence(const std::string& text, SliceSequence& out, bool snapEnd = false, float defaultTempo = 120.0f)
{
    // ok stays false if the callback is not reached, so text that yields no root element counts as
    // refused.
    bool ok = false;
    readRootElement(text, [&](const ArchiveElement& root) { ok = out.read(root, snapEnd, defaultTempo); });
    return ok;
}

std::string writeSequence(const SliceSequence& sequence)
{
    return writeElementText("SLICESEQ", [&](ArchiveElement& out) { sequence.write(out); });
}

std::string step(int begin, int end, int slice)
{
    return "<SLICESEQSTEP BEGIN=\"" + std::to_string(begin) + "\" END=\"" + std::to_string(end) + "\" SLICEINDEX=\"" +
           std::to_string(slice) + "\"/>";
}

/** Two bars of 4/4 at 4608 ticks with one eighth-note step per eighth, slice index = eighth number. */
SliceSequence eighthsSource(int bars)
{
    SliceSequence s(bars);
    s.steps.clear();
    for (int j = 0; j < bars * 8; ++j)
        s.append(SliceSequenceStep(j * 2304, j * 2304 + 2304, j, 100, -1));
    // The end marker sits at the length, 18432 ticks a bar (4 x 4608); its own end of 0 is not a
    // duration.
    s.append(SliceSequenceStep(bars * 18432, 0, -1, 127, -1));
    return s;
}
} // namespace

TEST(SliceSequence, StepStartsAtItsFrameFromTempoAndRate)
{
    SliceSequence s = eighthsSource(1);
    // 4608 ticks are one quarter: half a second at 120 BPM.
    EXPECT_DOUBLE_EQ(s.getStepFrame(2, 120.0, 44100.0), 22050.0);
    EXPECT_DOUBLE_EQ(s.getStepFrame(2, 60.0, 44100.0), 44100.0);
    // An index past the steps gives frame 0.
    EXPECT_DOUBLE_EQ(s.getStepFrame(99, 120.0, 44100.0), 0.0);
    EXPECT_DOUBLE_EQ(s.getLengthInBeats(), 4.0);
}

TEST(SliceSequence, ReadRepairsOrRefusesBadDocuments)
{
    struct Case
    {
        const char* what;
        std::string text;
        // With snapping the end marker moves up to a whole bar: 18433 is one tick past the first
        // bar, so it becomes 36864.
        bool snapEnd;
        bool accepted;
        float tempo;
        float ticksPerQuarter;
        // For a refused document this describes the replacement pattern: a lone end marker with
        // begin and end both at 18432.
        std::vector<std::pair<int, int>> beginsAndEnds; // end marker included
    };
    const std::string head = "<SLICESEQ TEMPO=\"120.0\" TICKSPERQUARTER=\"4608\">";
    // The accepted cases show the repairs. A resolution that is absent, zero or negative becomes
    // 480, and a tempo of 5 is raised to 10. Steps are sorted by begin, those after the end marker
    // are dropped, and a marker at 4608 with a step at 9000 moves to 9000. A missing end is taken
    // from the next begin: with begins 0, 0 and 4608 the second step ends at 4608 and the third at
    // the marker, while the first, whose neighbour starts on the same tick, gets a quarter of
    // 4608, 1152.
    const std::vector<Case> cases = {
        {"snap to bar", head + step(0, 100, 0) + step(18433, 0, -1) + "</SLICESEQ>", true, true, 120, 4608,
         {{0, 100}, {36864, 0}}},
        {"no snap", head + step(0, 100, 0) + step(18433, 0, -1) + "</SLICESEQ>", false, true, 120, 4608,
         {{0, 100}, {18433, 0}}},
        {"zero resolution", "<SLICESEQ TICKSPERQUARTER=\"0\">" + step(0, 10, 0) + step(1920, 0, -1) + "</SLICESEQ>",
         false, true, 120, 480, {{0, 10}, {1920, 0}}},
        {"negative resolution", "<SLICESEQ TICKSPERQUARTER=\"-4\">" + step(0, 10, 0) + step(1920, 0, -1) +
         "</SLICESEQ>", false, true, 120, 480, {{0, 10}, {1920, 0}}},
        {"missing resolution and slow tempo", "<SLICESEQ TEMPO=\"5.0\">" + step(0, 10, 0) + step(1920, 0, -1) +
         "</SLICESEQ>", false, true, 10, 480, {{0, 10}, {1920, 0}}},
        {"unsorted steps", head + step(4608, 4700, 1) + step(0, 100, 0) + step(2304, 2400, 2) + step(18432, 0, -1) +
         "</SLICESEQ>", false, true, 120, 4608, {{0, 100}, {2304, 2400}, {4608, 4700}, {18432, 0}}},
        {"end marker before a step", head + step(9000, 9100, 0) + step(4608, 0, -1) + "</SLICESEQ>", false, true,
         120, 4608, {{9000, 9100}, {9000, 0}}},
        {"steps after the end marker", head + step(0, 100, 0) + step(18432, 0, -1) + step(20000, 20100, 1) +
         "</SLICESEQ>", false, true, 120, 4608, {{0, 100}, {18432, 0}}},
        {"missing ends", head + "<SLICESEQSTEP BEGIN=\"0\" SLICEINDEX=\"0\"/><SLICESEQSTEP BEGIN=\"0\" SLICEINDEX=\"1\"/>"
         "<SLICESEQSTEP BEGIN=\"4608\" SLICEINDEX=\"2\"/>" + step(18432, 0, -1) + "</SLICESEQ>", false, true, 120,
         4608, {{0, 1152}, {0, 4608}, {4608, 18432}, {18432, 0}}},
        {"no steps", head + "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        {"no end marker", head + step(0, 100, 0) + "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        // Damaged documents: refused whole, the sequence one empty bar of 4/4 (at the document's resolution
        // when that is sound).
        {"time signature 0", "<SLICESEQ TICKSPERQUARTER=\"4608\" TIMESIGNUM=\"0\" TIMESIGDENOM=\"4\">" +
         step(0, 100, 0) + step(18432, 0, -1) + "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        {"time signature over 0", "<SLICESEQ TIMESIGNUM=\"4\" TIMESIGDENOM=\"0\">" + step(0, 10, 0) +
         step(1920, 0, -1) + "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        {"huge time signature", "<SLICESEQ TIMESIGNUM=\"2000000000\" TIMESIGDENOM=\"1\">" + step(0, 10, 0) +
         step(1920, 0, -1) + "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        {"huge resolution", "<SLICESEQ TICKSPERQUARTER=\"2000000000\">" + step(0, 10, 0) + step(1920, 0, -1) +
         "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        {"more steps than ticks", head + step(0, 1, 0) + step(0, 1, 1) + step(0, 1, 2) + step(1, 0, -1) +
         "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
        {"tick beyond the range", head + step(0, 100, 0) + step(2000000000, 0, -1) + "</SLICESEQ>", false, false,
         120, 4608, {{18432, 18432}}},
        {"negative begin", head + step(-5, 100, 0) + step(18432, 0, -1) + "</SLICESEQ>", false, false, 120, 4608,
         {{18432, 18432}}},
        {"start in seconds beyond the range", head + "<SLICESEQSTEP START=\"7f7fffff\" SLICEINDEX=\"0\"/>" +
         step(18432, 0, -1) + "</SLICESEQ>", false, false, 120, 4608, {{18432, 18432}}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        // Built for 3 bars, not 1, so a refusal has to replace the content: a pattern left as it
        // was would not match the single marker at 18432.
        SliceSequence s(3);
        EXPECT_EQ(readSequence(c.text, s, c.snapEnd), c.accepted);
        EXPECT_FLOAT_EQ(s.tempo, c.tempo);
        EXPECT_FLOAT_EQ(s.ticksPerQuarter, c.ticksPerQuarter);
        std::vector<std::pair<int, int>> got;
        for (const SliceSequenceStep& x : s.steps)
            got.emplace_back(x.begin, x.end);
        EXPECT_EQ(got, c.beginsAndEnds);
        EXPECT_EQ(s.steps.back().sliceIndex, -1);
    }
}

TEST(SliceSequence, WriteAndReadBackEqual)
{
    SliceSequence s = eighthsSource(2);
    s.tempo = 97.5f;
    // The header changes but the steps do not: 36864 ticks are no whole number of 7/8 bars of
    // 16128, so reading back must not snap the end.
    s.timeSigNum = 7;
    s.timeSigDenom = 8;
    // Each field is changed on a step of its own, so a value that is lost or lands in the wrong
    // field shows up as an unequal step.
    s.steps[1].merge = 1;
    s.steps[2].channel = 1;
    s.steps[3].slide = 0.25f;
    s.steps[4].strumSpeed = 0.75f;
    s.steps[5].velocity = 3;
    // A negative index other than -1 must survive and not be taken for the end marker.
    s.steps[6].sliceIndex = -7;

    const std::string text = writeSequence(s);
    SliceSequence back(1);
    ASSERT_TRUE(readSequence(text, back)) << text;
    EXPECT_EQ(back, s) << text;
    // Comparing the second text as well would catch a written field that the equality operator
    // left out.
    EXPECT_EQ(writeSequence(back), text);
}

TEST(SliceSequence, ShiftWrappedKeepsDurationAndWrapsOnce)
{
    struct Case
    {
        int begin, shift, begin2;
    };
    const int loop = 18432;
    // A begin outside the loop is moved by one loop length, and one that lands within 8 ticks
    // below the loop's end goes to 0: 100 - 110 = -10 gives 18422, but 5 - 13 = -8 gives 0, and so
    // does 18000 + 430 = 18430. Wrapping is done once, so -30001 becomes -11569 and stays
    // negative.
    const Case cases[] = {
        {100, -104, 0}, {100, -110, 18422}, {100, 0, 100},    {100, 50, 150},    {18000, 430, 0},
        {18000, 441, 9}, {18000, 400, 18400}, {0, 18430, 0},  {5, -13, 0}, {5, -14, 18423},   {-30000, -1, -30001 + loop},
    };
    for (const Case& c : cases)
    {
        SliceSequenceStep s(c.begin, c.begin + 300, 0, 127, -1);
        s.shiftWrapped(c.shift, loop);
        EXPECT_EQ(s.begin, c.begin2) << c.begin << " by " << c.shift;
        // The end follows the begin and may lie past the loop: a begin of 18422 ends at 18722.
        EXPECT_EQ(s.end - s.begin, 300);
    }
}

TEST(SliceSequence, ConcatenateRescalesTheAppendedPattern)
{
    SliceSequence fine = eighthsSource(1);
    // Two steps but three begins: the last one, 1920, is the end marker's and makes one 4/4 bar at
    // 480 ticks a quarter.
    const int begins[] = {0, 960, 1920};
    const int ends[] = {480, 1440, 0};
    const int slices[] = {0, 1};
    auto coarse = SliceSequence::fromArrays(begins, ends, slices, 2, 480, 120.0f, 4, 4);
    ASSERT_NE(coarse, nullptr);
    fine.concatenate(*coarse);
    // The first pattern's marker gives way to the appended steps, so a single marker remains.
    ASSERT_EQ(fine.getStepCount(), 8 + 2 + 1);
    EXPECT_EQ(fine.steps[8].begin, 18432);
    // Appended ticks are scaled by 4608 / 480 = 9.6 and moved by the first length: 960 becomes
    // 9216 and 1440 becomes 13824, both counted from 18432.
    EXPECT_EQ(fine.steps[9].begin, 18432 + 9216);
    EXPECT_EQ(fine.steps[9].end, 18432 + 13824);
    EXPECT_EQ(fine.getLengthInTicks(), 36864);
    EXPECT_EQ(fine.steps.back().sliceIndex, -1);

    EXPECT_EQ(SliceSequence::fromArrays(begins, ends, slices, 2, 0, 120.0f, 4, 4), nullptr);
}

TEST(SliceSequence, TimeSignatureChoicesLabelAndEncode)
{
    struct Case
    {
        int id, variant;
        const char* slashLabel;
        const char* dashLabel;
    };
    // Variant letters count from A at 0, so 9 is J; -1 leaves the letter out, and ids 0 and 1 show
    // none here.
    const Case cases[] = {{0, 3, "Original", "Original"}, {1, 0, "Host", "Host"}, {3, 0, "3/4 A", "3-4 A"},
                          {12, 9, "11/8 J", "11-8 J"},    {9, -1, "6/8", "6-8"}};
    for (const Case& c : cases)
    {
        EXPECT_STREQ(timeSignatureLabel(c.id, c.variant, true).getText(), c.slashLabel);
        EXPECT_STREQ(timeSignatureLabel(c.id, c.variant, false).getText(), c.dashLabel);
    }
    // Meter and variant share one number, meter x 20 + variant: 3 x 20 + 2 = 62, and the 49 below
    // splits into meter 2 and variant 9.
    EXPECT_FLOAT_EQ(encodeTimeSignature(3, 2), intToParam(62));
    const TimeSignatureChoice a = decodeTimeSignature(intToParam(62));
    EXPECT_EQ(a.meterId, 3);
    EXPECT_EQ(a.variant, 2);
    // 2/4 has four variants: a stored variant 9 is limited to D.
    const TimeSignatureChoice b = decodeTimeSignature(intToParam(49));
    EXPECT_EQ(b.meterId, 2);
    EXPECT_EQ(b.variant, 3);
    EXPECT_EQ(timeSignatureId(13, 8), 14);
    EXPECT_EQ(timeSignatureId(4, 4), 4);
    EXPECT_EQ(timeSignatureId(8, 8), 0);
    EXPECT_EQ(timeSignatureId(9, 4), 0);
}

TEST(SliceSequence, EveryTimeSignatureVariantLaysItsRecipesBars)
{
    // The expected layout is built here from the recipe's positions; the sequence builds it by copying
    // segments and making room, so the two paths meet only in the result.
    const int tpq = 4608;
    for (const TimeSignatureRecipe& recipe : kTimeSignatureRecipes)
    {
        SCOPED_TRACE(timeSignatureLabel(recipe.meterId, recipe.variant, true).getText());
        SliceSequence s = eighthsSource(2);
        const TimeSignatureChoice choice{recipe.meterId, recipe.variant};
        ASSERT_EQ(s.applyTimeSignatureVariant(&choice), 0);

        const double barBeats = recipe.segmentCount * recipe.segmentBeats;
        std::vector<std::pair<int, int>> expected;
        for (int bar = 0; bar < 2; ++bar)
            for (int k = 0; k < recipe.segmentCount; ++k)
            {
                // A segment is taken from the source bar's first beat plus the recipe's position.
                // With one-beat segments, a position of 2 in bar 1 starts at beat 6, which is
                // eighth 12.
                const double from = bar * 4.0 + recipe.positions[k];
                for (int e = 0; e < static_cast<int>(recipe.segmentBeats * 2); ++e)
                {
                    const int eighth = static_cast<int>(from * 2) + e;
                    // In the target the segments lie end to end: with 3-beat bars of one-beat
                    // segments, segment 1 of bar 1 starts at beat 3 + 1 = 4, tick 18432.
                    const double at = bar * barBeats + k * recipe.segmentBeats + e * 0.5;
                    expected.emplace_back(static_cast<int>(at * tpq), eighth);
                }
            }
        // The length is that of the target bars, so bars of 3 beats give 2 x 3 x 4608 = 27648 in
        // place of 36864.
        expected.emplace_back(static_cast<int>(2 * barBeats * tpq), -1);

        std::vector<std::pair<int, int>> got;
        for (const SliceSequenceStep& x : s.steps)
            got.emplace_back(x.begin, x.sliceIndex);
        EXPECT_EQ(got, expected);
        EXPECT_EQ(s.timeSigNum, 4) << "the sequence keeps its own header";
    }
}

TEST(SliceSequence, TimeSignatureVariantResultCodes)
{
    const SliceSequence original = eighthsSource(2);
    struct Case
    {
        bool hasChoice;
        TimeSignatureChoice choice;
        int result;
        bool unchanged;
    };
    // Without a choice the result is -2, for meter 0 with variant 0 it is -1, and for meters 1 and
    // 15 it is -4; these leave the pattern untouched, while 0 means it was rearranged.
    const Case cases[] = {
        {false, {}, -2, true}, {true, {0, 0}, -1, true}, {true, {1, 0}, -4, true}, {true, {15, 0}, -4, true},
        {true, {3, 0}, 0, false},
    };
    for (const Case& c : cases)
    {
        SliceSequence s = original;
        EXPECT_EQ(s.applyTimeSignatureVariant(c.hasChoice ? &c.choice : nullptr), c.result);
        EXPECT_EQ(s == original, c.unchanged);
    }

    // "Original" B uses the 4/4 recipe B, which is the identity.
    SliceSequence s = original;
    const TimeSignatureChoice b{0, 1};
    s.applyTimeSignatureVariant(&b);
    EXPECT_EQ(s.getLengthInTicks(), original.getLengthInTicks());
    for (int i = 0; i < s.getStepCount(); ++i)
        EXPECT_EQ(s.steps[i].begin, original.steps[i].begin);

    // A variant beyond its meter's recipes leaves an empty pattern of as many target bars.
    SliceSequence empty = original;
    const TimeSignatureChoice beyond{2, 7};
    EXPECT_EQ(empty.applyTimeSignatureVariant(&beyond), 0);
    ASSERT_EQ(empty.getStepCount(), 1);
    // Two source bars become two bars of 2/4, so the marker stands at 2 x 2 x 4608 = 18432.
    EXPECT_EQ(empty.getLengthInTicks(), 2 * 2 * 4608);
    EXPECT_GE(SliceSeqPool::spareCount(), 1);
}
