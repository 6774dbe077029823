/*
 * Checks an arpeggiator and a sliced loop oscillator as plain objects, with no audio running: a
 * test puts parameters into an in-memory host, makes a call and compares the returned values or
 * the archive text. The arpeggiator asks its host again at later calls, so a test changes its
 * behaviour by editing a map entry rather than building a new one. The saving tests send a pattern
 * through writeArp and readArp into a second arpeggiator, whose host starts with a copy of the
 * first host's values.
 */
#include "content/groove/Arpeggiator.h"
#include "content/groove/SlicedLoopOsc.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <map>
#include <string>

namespace
{
/** Parameters in a map; modulated values are the stored ones unless set apart. */
class FakeHost : public ArpeggiatorHost
{
public:
    // The count test keeps a read from inserting an entry through operator[]. An id that was never
    // set reads as 0.
    float getArpParameter(int id) override { return values.count(id) != 0 ? values[id] : 0.0f; }
    void setArpParameter(int id, float value) override { values[id] = value; }
    float getArpModulatedValue(int id) override
    {
        // Going through getArpParameter lets a test that sets only the stored value see it in both
        // places. Filling this map as well shows which of the two a calculation uses.
        return modulated.count(id) != 0 ? modulated[id] : getArpParameter(id);
    }
    std::map<int, float> values;
    std::map<int, float> modulated;
};
} // namespace

TEST(Arpeggiator, VelocityMixesStepAndPlayedVelocity)
{
    // Declared before the arpeggiator, so it is destroyed after it; the arpeggiator reads it
    // through the pointer.
    FakeHost host;
    Arpeggiator arp(&host, 0);
    struct Case
    {
        float mix;
        int step, played, expected;
    };
    // Mix 0 takes the step's velocity and mix 1 the played one; between them 0.5 gives 100 + 0.5 *
    // (20 - 100) = 60. The last row shows the upper clamp, 300 becoming 127.
    const Case cases[] = {
        {0.0f, 100, 20, 100},   {1.0f, 100, 20, 20}, {0.5f, 100, 20, 60},
        {0.25f, 127, 127, 127}, {0.0f, 300, 1, 127},
    };
    for (const Case& c : cases)
    {
        host.values[Arpeggiator::kVelocityMixId] = c.mix;
        EXPECT_EQ(arp.mixVelocity(c.step, c.played), c.expected) << c.mix << " " << c.step;
    }

    // Humanized velocity stays within its share of the mixed value and inside 0..127.
    host.values[Arpeggiator::kVelocityMixId] = 0.0f;
    // Set only now, because the exact comparisons above need a humanize amount of 0. Half of 100
    // may be taken off, down to 50, while the upper side would reach 150 and is held at 127.
    host.modulated[Arpeggiator::kHumanizeVelocityId] = 0.5f;
    // The result may differ from call to call, so many draws are tested against the bounds and not
    // against one value.
    for (int i = 0; i < 200; ++i)
    {
        const int v = arp.mixVelocity(100, 0);
        EXPECT_GE(v, 50);
        EXPECT_LE(v, 127);
    }
}

TEST(Arpeggiator, StepCountStepLengthAndMarks)
{
    FakeHost host;
    Arpeggiator arp(&host, 7);
    EXPECT_EQ(arp.getPatternArgument(), 7);
    EXPECT_EQ(arp.getMaxPatternLength(), 32);
    // Pairs of span parameter and resulting step count: 0 is raised to 1, and 99 is lowered to the
    // maximum pattern length of 32.
    const int spans[][2] = {{0, 1}, {5, 5}, {32, 32}, {99, 32}};
    for (const auto& s : spans)
    {
        host.values[Arpeggiator::kSpanId] = intToParam(s[0]);
        EXPECT_EQ(arp.getStepCount(), s[1]) << s[0];
    }
    // Pairs of clock choice and step length in quarters. Choice 4, a quarter of a quarter, is the
    // one the saving tests use: 0.25 * 480 = 120 ticks.
    const float lengths[][2] = {{0, 4.0f}, {2, 1.0f}, {4, 0.25f}, {6, 0.0625f}};
    for (const auto& l : lengths)
    {
        host.values[Arpeggiator::kClockId] = intToParam(static_cast<int>(l[0]));
        EXPECT_FLOAT_EQ(arp.getStepLength(), l[1]) << l[0];
    }

    // A key press restarts the pattern only in Note phase.
    host.values[Arpeggiator::kPhaseId] = intToParam(0);
    arp.retriggerOnKey();
    EXPECT_FALSE(arp.takeRestart());
    host.values[Arpeggiator::kPhaseId] = intToParam(2);
    arp.retriggerOnKey();
    EXPECT_TRUE(arp.takeRestart());
    // Taking the restart also clears it, so one key press restarts the pattern once.
    EXPECT_FALSE(arp.takeRestart());

    // Clears any rebuild that is already pending, so the next check sees only what a scale of 0
    // does.
    arp.takeRebuild();
    arp.rescalePattern(0.0f); // ignored
    EXPECT_FALSE(arp.isRebuildPending());
    arp.rescalePattern(2.0f);
    // Scales multiply while they wait to be taken: 2 and then 3 give 6, not 3.
    arp.rescalePattern(3.0f);
    EXPECT_FLOAT_EQ(arp.getPatternScale(), 6.0f);
    EXPECT_TRUE(arp.takeRebuild());
}

TEST(Arpeggiator, EditorsGetThePatternWithTheGateApplied)
{
    FakeHost host;
    host.values[Arpeggiator::kLengthId] = 0.5f;
    // Differs from the stored 0.5 so that the gate modes can be told apart: mode 1 uses the stored
    // length, mode 2 the modulated one.
    host.modulated[Arpeggiator::kLengthId] = 0.25f;
    Arpeggiator arp(&host, 0);
    // Starts with one step, so the size check shows that a failed getPattern leaves the caller's
    // pattern alone.
    ArpPattern out = ArpPattern::plain(1, 7, 1);
    EXPECT_FALSE(arp.getPattern(out, 0)) << "no pattern was set";
    EXPECT_EQ(out.steps.size(), 1u);

    ArpPattern pattern = ArpPattern::plain(3, 240, 100);
    pattern.steps[1].end = pattern.steps[1].begin; // a rest keeps no length
    pattern.steps[2].end = pattern.steps[2].begin + 2;
    arp.setPattern(pattern);
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kTriggerId], 1.0f) << "editors are told to redraw";
    // {gate mode, expected ends of the three steps}
    const int64_t cases[][4] = {{0, 240, 240, 482}, {1, 120, 240, 481}, {2, 60, 240, 481}};
    for (const auto& c : cases)
    {
        // The gate shortens the returned copy, not the stored pattern. Asking for mode 2 after
        // mode 1 therefore gives 60, not a quarter of 120.
        ASSERT_TRUE(arp.getPattern(out, static_cast<int>(c[0])));
        ASSERT_EQ(out.steps.size(), 3u);
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_EQ(out.steps[static_cast<size_t>(i)].begin, pattern.steps[static_cast<size_t>(i)].begin);
            EXPECT_EQ(out.steps[static_cast<size_t>(i)].end, c[i + 1]) << "gate mode " << c[0] << " step " << i;
        }
    }
}

TEST(Arpeggiator, NamesOfTheBlock)
{
    XjString text;
    // The flag picks the short name, which is also the attribute name in the archive text of the
    // next test.
    Arpeggiator::getParameterName(3, text, true);
    EXPECT_STREQ(text.getText(), "ArpLen");
    Arpeggiator::getParameterName(3, text, false);
    EXPECT_STREQ(text.getText(), "ArpLength");
    Arpeggiator::getParameterName(16, text, true);
    EXPECT_STREQ(text.getText(), "Arp16_");
    // An id without a name must empty the text, which still holds the previous name here.
    Arpeggiator::getParameterName(20, text, false);
    EXPECT_STREQ(text.getText(), "");
    EXPECT_FLOAT_EQ(Arpeggiator::getDefaultValue(Arpeggiator::kSpeedId), 0.5f);
    EXPECT_EQ(paramToInt(Arpeggiator::getDefaultValue(Arpeggiator::kSpanId)), 32);
    EXPECT_FLOAT_EQ(Arpeggiator::getDefaultValue(2709), 0.0f);
}

TEST(Arpeggiator, ElementReadsParametersAndWritesItsChildrenBack)
{
    // ArpMode is written in decimal, but ArpLen as the bits of a float: 3f000000 is 0.5. The
    // ampersand in the groove name is escaped.
    const std::string text =
        "<ARP  ArpMode=\"4\"  ArpLen=\"3f000000\"  ArpGrooveName=\"Feel &#38; Co\" >\n"
        "<ARPSEQ2  n=\"1\" >\n<S  b=\"0\" >\n</S>\n </ARPSEQ2>\n <ARPFEELSEQ >\n</ARPFEELSEQ>\n "
        "</ARP>\n ";
    XjString source(text.c_str());
    ObjectArchive reader(&source);
    ArchiveElement document, element;
    ASSERT_TRUE(reader.openForRead(document));
    // openForRead yields the document, and its first child is the ARP element that the arpeggiator
    // reads.
    ASSERT_TRUE(document.nextChild(element));
    FakeHost host;
    Arpeggiator arp(&host, 0);
    arp.archive(element, false);
    reader.close();
    EXPECT_EQ(paramToInt(host.values[Arpeggiator::kModeId]), 4);
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kLengthId], 0.5f);
    EXPECT_FLOAT_EQ(host.values[Arpeggiator::kSpeedId], 0.5f); // absent: its default
    EXPECT_STREQ(arp.getGrooveName().getText(), "Feel & Co");
    // Both child elements are held as they came, to be written back unchanged below.
    EXPECT_EQ(arp.getKeptChildCount(), 2);

    XjString written;
    ObjectArchive writer(&written);
    ArchiveElement out;
    ASSERT_TRUE(writer.openForWrite(out));
    // archive writes the attributes and children but not the enclosing tag, so the caller has to
    // open and close it.
    out.writeStart("ARP");
    arp.archive(out, true);
    out.writeEnd("ARP");
    writer.close();
    const std::string result = written.getText();
    // ArpClock was absent from the source but is still written, with its value of 0, between the
    // two that were read.
    EXPECT_NE(result.find("ArpMode=\"4\"  ArpClock=\"0\"  ArpLen=\"3f000000\""), std::string::npos) << result;
    EXPECT_NE(
        result.find(
            "ArpGrooveName=\"Feel &#38; Co\" >\n<ARPSEQ2  n=\"1\" >\n<S  b=\"0\" >\n</S>\n </ARPSEQ2>\n "
            "<ARPFEELSEQ >\n</ARPFEELSEQ>\n </ARP>\n "),
        std::string::npos)
        << result;

    arp.resetPattern();
    EXPECT_EQ(arp.getKeptChildCount(), 0);
    EXPECT_STREQ(arp.getGrooveName().getText(), "");
}

TEST(SlicedLoopOsc, StartStopAndClear)
{
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    EXPECT_FALSE(osc.isRunning());
    // Has no host, so getGrooveState and startLoop must work without one.
    Arpeggiator arp(nullptr, 0);
    struct Case
    {
        double phase, length, position;
    };
    // The start phase is wrapped into the loop: 5.5 in a length of 4 gives 1.5, and -1 gives 3. A
    // length of 0 has nothing to wrap into and starts at 0.
    const Case cases[] = {{0.0, 4.0, 0.0}, {5.5, 4.0, 1.5}, {-1.0, 4.0, 3.0}, {3.0, 0.0, 0.0}};
    for (const Case& c : cases)
    {
        // Called again while the loop is still running; each start replaces the position.
        osc.startLoop(48000.0f, &arp, c.phase, c.length, 2.0f, &arp.getGrooveState(), 1);
        EXPECT_TRUE(osc.isRunning());
        EXPECT_DOUBLE_EQ(osc.getPosition(), c.position) << c.phase << " " << c.length;
    }
    EXPECT_EQ(osc.getArpeggiator(), &arp);
    EXPECT_FLOAT_EQ(osc.getSpeed(), 2.0f);
    EXPECT_EQ(osc.getPlayMode(), 1);
    EXPECT_FLOAT_EQ(osc.sampleRate, 48000.0f);

    osc.requestStop();
    EXPECT_TRUE(osc.isStopRequested());
    EXPECT_FALSE(osc.isRunning());
    // A new start cancels the earlier stop request, and it accepts a null groove state.
    osc.startLoop(48000.0f, &arp, 0.0, 4.0, 1.0f, nullptr, 0);
    EXPECT_FALSE(osc.isStopRequested());
    osc.clear();
    EXPECT_FALSE(osc.isRunning());
    EXPECT_EQ(osc.getArpeggiator(), nullptr);
}

namespace
{
// Returns an empty string if the archive can't be opened. The text is taken only after the writer
// is closed.
std::string writeArp(Arpeggiator& arp)
{
    XjString written;
    ObjectArchive writer(&written);
    ArchiveElement out;
    if (!writer.openForWrite(out)) return "";
    out.writeStart("ARP");
    arp.archive(out, true);
    out.writeEnd("ARP");
    writer.close();
    return written.getText();
}

// Returns void because the ASSERT macros need it. A failed one leaves only this helper, so the
// calling test goes on and has to check what was loaded.
void readArp(Arpeggiator& arp, const std::string& text)
{
    XjString source(text.c_str());
    ObjectArchive reader(&source);
    ArchiveElement document, element;
    ASSERT_TRUE(reader.openForRead(document));
    ASSERT_TRUE(document.nextChild(element));
    arp.archive(element, false);
    reader.close();
}
} // namespace

TEST(Arpeggiator, PatternIsSavedWithItsCodesOffsetBySixtyAndReadsBack)
{
    FakeHost host;
    host.values[Arpeggiator::kClockId] = intToParam(4); // sixteenths: 120 ticks at 480 a quarter
    host.values[Arpeggiator::kSpanId] = intToParam(3);
    Arpeggiator arp(&host, 0);
    ArpPattern pattern = ArpPattern::plain(3, 120, 90);
    pattern.steps[0].code = -24;
    pattern.steps[1].code = 7;
    pattern.steps[1].slide = 0.5f;
    pattern.steps[2].code = 112;
    pattern.steps[2].strength = 0.5f;
    arp.setPattern(pattern);

    const std::string text = writeArp(arp);
    // Codes are saved with 60 added: -24 becomes 36, 7 becomes 67 and 112 becomes 172. The last
    // text is an extra entry after the three steps, beginning at 3 * 120 = 360.
    for (const char* expected : {"SLICEINDEX=\"36\"", "SLICEINDEX=\"67\"", "SLICEINDEX=\"172\"",
                                 "BEGIN=\"360\"  END=\"0\"  CH=\"-1\"  SLICEINDEX=\"59\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    FakeHost otherHost;
    otherHost.values = host.values;
    Arpeggiator restored(&otherHost, 0);
    readArp(restored, text);
    ASSERT_TRUE(restored.hasPattern());
    // The saved pattern was turned into steps, so it isn't also held as a raw child element.
    EXPECT_EQ(restored.getKeptChildCount(), 0);
    for (int i = 0; i < 3; ++i)
    {
        ArpPattern::Step a, b;
        ASSERT_TRUE(arp.getStep(i, a));
        ASSERT_TRUE(restored.getStep(i, b));
        EXPECT_EQ(b.begin, a.begin);
        EXPECT_EQ(b.end, a.end);
        EXPECT_EQ(b.code, a.code);
        EXPECT_EQ(b.velocity, a.velocity);
        EXPECT_FLOAT_EQ(b.slide, a.slide);
        EXPECT_FLOAT_EQ(b.strength, a.strength);
    }
    // Writing the restored pattern again must give the same text, which also covers attributes the
    // loop doesn't compare, such as CH.
    EXPECT_EQ(writeArp(restored), text);

    // Steps that a span hid (+3000) or cut (+9876) read with their own velocities.
    std::string marked = text;
    marked.replace(marked.find("VEL=\"90\""), 8, "VEL=\"3090\"");
    // The first replacement no longer matches, so this find reaches the second step. Its mark is
    // 90 + 9876 = 9966.
    marked.replace(marked.find("VEL=\"90\""), 8, "VEL=\"9966\"");
    Arpeggiator again(&otherHost, 0);
    readArp(again, marked);
    ArpPattern::Step step;
    // The step plays although it was marked as hidden, because it lies within the current span of
    // three.
    ASSERT_TRUE(again.getStep(0, step));
    EXPECT_EQ(step.velocity, 90);
    ASSERT_TRUE(again.getStep(1, step));
    EXPECT_EQ(step.velocity, 90);
}

TEST(Arpeggiator, ASpanHidesAndCutsStepsThatComeBackWhenItGrowsEvenThroughAPatch)
{
    FakeHost host;
    host.values[Arpeggiator::kClockId] = intToParam(4); // 120 ticks a step
    host.values[Arpeggiator::kSpanId] = intToParam(16);
    Arpeggiator arp(&host, 0);
    ArpPattern pattern = ArpPattern::plain(16, 120, 90);
    // Gives each step its own velocity, 40 to 55, so a saved entry can be matched to its step.
    for (int i = 0; i < 16; ++i)
        pattern.steps[static_cast<size_t>(i)].velocity = 40 + i;
    pattern.steps[7].end = 8 * 120 + 60; // crosses the end of an 8-step span
    arp.setPattern(pattern);

    // Eight steps: step 7 ends at the span's end and steps 8..15 do not play.
    host.values[Arpeggiator::kSpanId] = intToParam(8);
    ArpPattern::Step step;
    ASSERT_TRUE(arp.getStep(7, step));
    EXPECT_EQ(step.end, 960);
    // Step 8 begins at 8 * 120 = 960, exactly where the span ends, and so is already outside it.
    EXPECT_FALSE(arp.getStep(8, step));

    // Saved at eight steps, the hidden steps carry +3000 and the cut one +9876, with their own extents.
    const std::string text = writeArp(arp);
    // Step 7 has velocity 47, saved as 47 + 9876 = 9923, and keeps its full end of 1020. Steps 8
    // and 15 are saved as 48 + 3000 and 55 + 3000.
    for (const char* expected : {"BEGIN=\"840\"  END=\"1020\"  CH=\"-1\"  SLICEINDEX=\"60\"  VEL=\"9923\"",
                                 "BEGIN=\"960\"  END=\"1080\"  CH=\"-1\"  SLICEINDEX=\"60\"  VEL=\"3048\"",
                                 "BEGIN=\"1800\"  END=\"1920\"  CH=\"-1\"  SLICEINDEX=\"60\"  VEL=\"3055\""})
        EXPECT_NE(text.find(expected), std::string::npos) << expected << "\n" << text;

    // Read back and grown to sixteen steps again, every step plays as before.
    FakeHost otherHost;
    otherHost.values = host.values;
    Arpeggiator restored(&otherHost, 0);
    readArp(restored, text);
    EXPECT_FALSE(restored.getStep(8, step));
    // Only the parameter changes here. The pattern is neither set nor read again, so the hidden
    // steps must already be in the restored arpeggiator.
    otherHost.values[Arpeggiator::kSpanId] = intToParam(16);
    for (int i = 0; i < 16; ++i)
    {
        ASSERT_TRUE(restored.getStep(i, step)) << i;
        EXPECT_EQ(step.begin, pattern.steps[static_cast<size_t>(i)].begin) << i;
        // For step 7 this expects 1020 again, not the 960 it was cut to.
        EXPECT_EQ(step.end, pattern.steps[static_cast<size_t>(i)].end) << i;
        EXPECT_EQ(step.velocity, 40 + i) << i;
    }
}
