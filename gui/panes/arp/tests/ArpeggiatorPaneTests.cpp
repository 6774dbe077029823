// The arpeggiator page: its steps alone (the pattern they make and read back, hostile patterns and
// documents, clicks, modifier entries, note lengths and the pattern commands), and the page over a bare
// part engine in an offscreen frame: clicks on its buttons and grid reach the arpeggiator's pattern, the
// span bar and the rate go up the chain, and the page is drawn at magnification 1.0 and 1.2.

#include "gui/panes/arp/ArpeggiatorPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/tests/MidiFileBytes.h"
#include "gui/panes/tests/PaneDataFolderTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjString.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <fstream>
#include <limits>
#include <map>
#include <memory>
#include <string>

namespace
{
using Kind = ArpStepRecord::Kind;
constexpr int64_t kTicks = 120;

/** Steps of the given kinds ("n" note start, "t" tie, "." empty), the rest empty. */
ArpeggiatorSteps stepsOf(const std::string& kinds)
{
    ArpeggiatorSteps steps;
    for (size_t i = 0; i < kinds.size() && i < size_t(ArpeggiatorSteps::kSteps); ++i)
        steps.at(int(i)).kind = kinds[i] == 'n' ? ArpStepRecord::kNoteStart
                                : kinds[i] == 't' ? ArpStepRecord::kTie
                                                  : ArpStepRecord::kEmpty;
    return steps;
}

std::string kindsOf(const ArpeggiatorSteps& steps, int count)
{
    std::string out;
    for (int i = 0; i < count; ++i)
        out += ".nt"[std::clamp(steps.at(i).kind, 0, 2)];
    return out;
}

/** The end of a chain of panes that takes nothing. */
struct NoChain : GOControlListener
{
    void valueChanged(CDrawContext*, CControl*) override {}
};

/** Every record within what a grid holds. */
void expectSane(const ArpeggiatorSteps& steps, const std::string& what)
{
    for (int i = 0; i < ArpeggiatorSteps::kSteps; ++i)
    {
        const ArpStepRecord& r = steps.at(i);
        EXPECT_TRUE(r.kind >= 0 && r.kind <= 2) << what << " step " << i;
        EXPECT_TRUE(r.velocity >= 1 && r.velocity <= 127) << what << " step " << i;
        EXPECT_TRUE(r.startFraction >= -0.5f && r.startFraction <= 0.5f) << what << " step " << i;
        EXPECT_TRUE(r.endFraction >= -1.0f && r.endFraction <= 0.0f) << what << " step " << i;
        EXPECT_TRUE(std::isfinite(r.slide) && std::isfinite(r.strum)) << what << " step " << i;
    }
}
} // namespace

TEST(ArpSteps, TheGridMakesThePatternByTheStepFormulaAndReadsItBack)
{
    ArpeggiatorSteps steps = stepsOf("ntt.n.nt");
    steps.at(4).startFraction = 0.25f;
    steps.at(4).endFraction = -0.5f;
    steps.at(4).velocity = 64;
    steps.at(6).modifier = 7;
    steps.at(6).slide = 0.5f;
    const ArpPattern pattern = steps.buildPattern(kTicks, 480);
    ASSERT_EQ(pattern.steps.size(), size_t(ArpeggiatorSteps::kSteps));
    EXPECT_EQ(pattern.ticksPerQuarter, 480);
    // A note carries its whole length in its first step: d steps, less its start, plus its end fraction.
    const struct
    {
        int step;
        int64_t begin, end;
    } expected[] = {{0, 0, 360},  {1, 120, 120}, {2, 240, 240}, {3, 360, 360},
                    {4, 480 + 30, 480 + 30 + 120 - 30 - 60}, {5, 600, 600}, {6, 720, 960}, {7, 840, 840}};
    for (const auto& e : expected)
    {
        EXPECT_EQ(pattern.steps[size_t(e.step)].begin, e.begin) << e.step;
        EXPECT_EQ(pattern.steps[size_t(e.step)].end, e.end) << e.step;
    }
    EXPECT_EQ(pattern.steps[4].velocity, 64);
    EXPECT_EQ(pattern.steps[6].code, 7);
    EXPECT_FLOAT_EQ(pattern.steps[6].slide, 0.5f);

    ArpeggiatorSteps read;
    read.loadPattern(pattern, kTicks);
    for (int i = 0; i < 8; ++i)
    {
        EXPECT_EQ(read.at(i).kind, steps.at(i).kind) << i;
        EXPECT_EQ(read.at(i).velocity, steps.at(i).velocity) << i;
        EXPECT_EQ(read.at(i).modifier, steps.at(i).modifier) << i;
        EXPECT_NEAR(read.at(i).startFraction, steps.at(i).startFraction, 0.01f) << i;
        EXPECT_NEAR(read.at(i).endFraction, steps.at(i).endFraction, 0.01f) << i;
    }
}

TEST(ArpSteps, ANoteReachingTheSpanEndIsCutThereAndItsTiesStayTies)
{
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    part.setParameter(Arpeggiator::kSpanId, intToParam(4));
    const int64_t t = part.getArpeggiator().getTicksPerStep();
    const ArpeggiatorSteps steps = stepsOf("..ntt");
    part.setArpPattern(steps.buildPattern(t, 480));
    ArpPattern::Step played;
    ASSERT_TRUE(part.getArpeggiator().getPatternStep(2, played));
    EXPECT_EQ(played.begin, 2 * t);
    EXPECT_EQ(played.end, 4 * t) << "the arpeggiator plays it cut at the span's end";
    ArpPattern kept;
    ASSERT_TRUE(part.getArpeggiator().getPattern(kept, 0));
    ArpeggiatorSteps read;
    read.loadPattern(kept, t);
    EXPECT_EQ(kindsOf(read, 5), "..ntt") << "read back, the tie past the span is still a tie";
}

TEST(ArpSteps, HostilePatternsAreBoundsCheckedWhenRead)
{
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const int64_t huge = int64_t(1) << 60;
    struct Case
    {
        const char* what;
        ArpPattern pattern;
        int64_t ticks;
    };
    auto many = [](int count, int64_t begin, int64_t length)
    {
        ArpPattern p;
        for (int i = 0; i < count; ++i)
        {
            ArpPattern::Step s;
            s.begin = begin + i * length;
            s.end = s.begin + length;
            p.steps.push_back(s);
        }
        return p;
    };
    std::vector<Case> cases = {
        {"more steps than the grid", many(100, 0, kTicks), kTicks},
        {"starts far past the grid", many(3, huge, kTicks), kTicks},
        {"a note longer than the grid", many(1, 0, huge), kTicks},
        {"a note ending on the last step's end", many(1, 31 * kTicks, kTicks), kTicks},
        {"no ticks per step", many(4, 0, kTicks), 0},
        {"negative ticks per step", many(4, 0, kTicks), -5},
    };
    ArpPattern odd = many(4, 0, kTicks);
    odd.steps[0].begin = -7 * kTicks;
    odd.steps[1].velocity = 50000;
    odd.steps[1].slide = float(nan);
    odd.steps[1].strength = float(nan);
    odd.steps[2].end = odd.steps[2].begin - 1000;
    odd.steps[3].code = -100000;
    cases.push_back({"negative begin, marked velocity, not-a-number slide, end before begin", odd, kTicks});
    for (const Case& c : cases)
    {
        ArpeggiatorSteps steps;
        steps.loadPattern(c.pattern, c.ticks);
        expectSane(steps, c.what);
        // What was read makes a pattern again, inside the span.
        const ArpPattern rebuilt = steps.buildPattern(kTicks, 480);
        for (const ArpPattern::Step& s : rebuilt.steps)
            EXPECT_TRUE(s.begin >= 0 && s.end >= s.begin && s.end <= 32 * kTicks) << c.what;
    }
    ArpeggiatorSteps longNote;
    longNote.loadPattern(many(1, 0, huge), kTicks);
    EXPECT_EQ(kindsOf(longNote, 32), "n" + std::string(31, 't')) << "the ties end at the grid's end";
}

TEST(ArpSteps, AHostileDocumentReachesThePageBoundsChecked)
{
    // A patch's arpeggiator element with 40 steps, some far outside the grid, read by the part engine.
    std::string text = "<ARP  ArpSpan=\"3f800000\" >\n<ARPSEQ2  TICKSPERQUARTER=\"480\" >\n";
    for (int i = 0; i < 40; ++i)
    {
        const long long begin = i % 3 == 0 ? 2000000000LL : i * 120LL;
        const long long end = i % 5 == 0 ? 2100000000LL : begin + 120;
        text += "<SLICESEQSTEP  BEGIN=\"" + std::to_string(begin) + "\"  END=\"" + std::to_string(end) +
                "\"  SLICEINDEX=\"" + std::to_string(i * 997) + "\"  VEL=\"" + std::to_string(i * 4001) +
                "\"  SP=\"1e30\" >\n</SLICESEQSTEP>\n";
    }
    text += "</ARPSEQ2>\n</ARP>\n";
    SynthEngine part(nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4);
    XjString source(text.c_str());
    ObjectArchive reader(&source);
    ArchiveElement document, element;
    ASSERT_TRUE(reader.openForRead(document));
    ASSERT_TRUE(document.nextChild(element));
    part.getArpeggiator().archive(element, false);
    reader.close();
    ArpPattern read;
    ASSERT_TRUE(part.getArpeggiator().getPattern(read, 0)) << "the engine took the document's pattern";
    ASSERT_GT(read.steps.size(), size_t(ArpeggiatorSteps::kSteps));

    NoChain top;
    ArpeggiatorPane page(0, &part, &top);
    expectSane(page.getSteps(), "document");
    page.commitPattern();
    ArpPattern committed;
    ASSERT_TRUE(part.getArpeggiator().getPattern(committed, 0));
    EXPECT_EQ(committed.steps.size(), size_t(ArpeggiatorSteps::kSteps));
}

TEST(ArpSteps, ClicksMakeNotesTiesAndRests)
{
    struct Case
    {
        const char* before;
        int step;
        bool doubleClick;
        const char* after;
    };
    const Case cases[] = {
        {"n...", 1, false, "nn.."}, // an empty step becomes a note start
        {"nn..", 1, true, "nt.."},  // a double click after a note makes a tie
        {"nt..", 0, false, ".n.."}, // emptying a note start makes its tie a note start
        {"ntt.", 1, false, "n.n."}, // emptying a tie: the tie after it starts a note
        {"....", 0, true, "n..."},  // a double click with nothing before it is a click
        {"n.t.", 1, false, "nnt."}, // a tie whose previous step was empty stays a tie
    };
    for (const Case& c : cases)
    {
        ArpeggiatorSteps steps = stepsOf(c.before);
        steps.clickStep(c.step, c.doubleClick);
        EXPECT_EQ(kindsOf(steps, 4), c.after) << c.before << " step " << c.step;
    }
    ArpeggiatorSteps steps;
    steps.clickStep(2, false);
    EXPECT_EQ(steps.at(2).velocity, 127) << "a step never edited starts at 127";
    steps.pressGrid(5, 40);
    EXPECT_EQ(steps.at(5).kind, Kind::kNoteStart);
    EXPECT_EQ(steps.at(5).velocity, 40) << "the grid gives the velocity of the click";
    steps.clickStep(6, true);
    steps.pressGrid(6, 90);
    EXPECT_EQ(steps.at(5).velocity, 90) << "a press on a tie sets its note's velocity";
    steps.clickStep(-1, false);
    steps.clickStep(32, true);
    steps.pressGrid(99, 10);
    EXPECT_EQ(kindsOf(steps, 8), "..n..nt.") << "indexes outside the grid change nothing";

    // A slide keeps its modifier when it becomes a tie; a transpose does not.
    ArpeggiatorSteps slides = stepsOf("nnn");
    slides.chooseModifier(1, 60); // a slide
    slides.chooseModifier(2, 5);  // a transpose
    slides.clickStep(1, true);
    slides.clickStep(2, true);
    EXPECT_EQ(slides.at(1).modifier, 14);
    EXPECT_EQ(slides.at(2).modifier, 0);
    EXPECT_FLOAT_EQ(slides.at(2).slide, -1.0f);
}

TEST(ArpSteps, ModifierEntriesGiveTheStepCodesAndShowThemAgain)
{
    const struct
    {
        int entry, modifier;
        bool slide;
    } table[] = {{0, 0, false},    {1, 24, false},   {25, 0, false},  {49, -24, false}, {50, 24, true},
                 {74, 0, true},    {98, -24, true},  {99, 57, false}, {107, 65, false}, {108, 78, false},
                 {109, 79, false}, {110, 89, false}, {118, 97, false}, {119, 110, false}, {128, 119, false}};
    for (const auto& t : table)
    {
        ArpeggiatorSteps steps;
        steps.chooseModifier(3, t.entry);
        EXPECT_EQ(steps.at(3).modifier, t.modifier) << t.entry;
        EXPECT_EQ(steps.at(3).slide >= 0.0f, t.slide) << t.entry;
        if (t.slide)
        {
            EXPECT_FLOAT_EQ(steps.at(3).slide, 0.6f) << t.entry;
        }
        EXPECT_EQ(steps.modifierEntryOf(3), t.entry == 25 ? 0 : t.entry) << t.entry;
    }
    ArpeggiatorSteps steps;
    steps.chooseModifier(3, ArpeggiatorSteps::kModifierEntries);
    EXPECT_EQ(steps.at(3), ArpStepRecord{}) << "an entry out of range changes nothing";
}

TEST(ArpSteps, DraggingANotesEndLaysItsTiesAgain)
{
    ArpeggiatorSteps steps = stepsOf("n...n");
    // To the middle of step 2 at full gate: two ties, ending half a step early.
    steps.applyNoteEnd(0, 2.5 * kTicks, kTicks, 1.0f, true, -1);
    EXPECT_EQ(kindsOf(steps, 5), "ntt.n");
    EXPECT_NEAR(steps.at(0).endFraction, -0.5f, 0.01f);
    // Past the next note: it ends before it.
    steps.applyNoteEnd(0, 7.0 * kTicks, kTicks, 1.0f, true, 50);
    EXPECT_EQ(kindsOf(steps, 5), "ntttn");
    EXPECT_FLOAT_EQ(steps.at(0).endFraction, 0.0f);
    EXPECT_EQ(steps.at(3).velocity, 50);
    // At half gate the same drag asks for twice the length; back to a short note.
    steps.applyNoteEnd(0, 1.0 * kTicks, kTicks, 0.5f, true, -1);
    EXPECT_EQ(kindsOf(steps, 5), "nt..n");
    // Past the grid's end: the last step.
    ArpeggiatorSteps last = stepsOf("n");
    last.applyNoteEnd(0, 1000.0 * kTicks, kTicks, 1.0f, true, -1);
    EXPECT_EQ(kindsOf(last, 32), "n" + std::string(31, 't'));
    EXPECT_FLOAT_EQ(last.at(0).endFraction, 0.0f);
}

TEST(ArpSteps, PatternCommandsOverTheSpan)
{
    // A span of 1: Duplicate Range copies step 0; Duplicate Mirror only doubles the span; the rest do nothing.
    {
        ArpeggiatorSteps steps = stepsOf("n.");
        steps.at(0).velocity = 33;
        int span = 1;
        steps.duplicateRange(span);
        EXPECT_EQ(span, 2);
        EXPECT_EQ(steps.at(1), steps.at(0));
        ArpeggiatorSteps mirror = stepsOf("n.");
        span = 1;
        mirror.duplicateMirror(span);
        EXPECT_EQ(span, 2);
        EXPECT_EQ(mirror.at(1).kind, Kind::kEmpty);
        const ArpeggiatorSteps before = mirror;
        mirror.rotate(1, true);
        mirror.reverseOrder(1);
        EXPECT_TRUE(mirror.shuffleOrder(1));
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(mirror.at(i), before.at(i));
    }
    // A span of 20: steps 0..11 go to 20..31, the span becomes 32.
    {
        ArpeggiatorSteps steps;
        for (int i = 0; i < 20; ++i)
            steps.at(i).velocity = i + 1;
        int span = 20;
        steps.duplicateRange(span);
        EXPECT_EQ(span, 32);
        for (int i = 0; i < 12; ++i)
            EXPECT_EQ(steps.at(20 + i).velocity, i + 1);
    }
    // Rotating left a pattern whose step 1 is a tie leaves a tie at step 0; right moves the last to 0.
    {
        ArpeggiatorSteps steps = stepsOf("ntn.");
        steps.rotate(4, true);
        EXPECT_EQ(kindsOf(steps, 4), "tn.n");
        steps.rotate(4, false);
        EXPECT_EQ(kindsOf(steps, 4), "ntn.");
    }
    // Reversing keeps a note with its ties in forward order; Duplicate Mirror appends that order.
    {
        ArpeggiatorSteps steps = stepsOf("ntt.n");
        EXPECT_EQ(steps.collectReversed(5), (std::vector<int>{4, 3, 0, 1, 2}));
        int span = 5;
        ArpeggiatorSteps mirror = steps;
        mirror.duplicateMirror(span);
        EXPECT_EQ(span, 10);
        EXPECT_EQ(kindsOf(mirror, 10), "ntt.nn.ntt");
        steps.at(20).kind = ArpStepRecord::kNoteStart;
        steps.reverseOrder(5);
        EXPECT_EQ(kindsOf(steps, 5), "n.ntt");
        EXPECT_EQ(steps.at(20).kind, Kind::kEmpty) << "steps past the span start again from defaults";
    }
    // Shuffling keeps every step and every note with its ties together.
    {
        std::srand(7);
        for (int round = 0; round < 20; ++round)
        {
            ArpeggiatorSteps steps = stepsOf("nttn.n.ntn");
            for (int i = 0; i < 10; ++i)
                steps.at(i).velocity = 10 + i;
            ASSERT_TRUE(steps.shuffleOrder(10));
            std::string kinds = kindsOf(steps, 10);
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 'n'), 5) << kinds;
            EXPECT_EQ(std::count(kinds.begin(), kinds.end(), 't'), 3) << kinds;
            for (int i = 0; i < 10; ++i)
                if (steps.at(i).kind == Kind::kTie)
                {
                    EXPECT_EQ(steps.at(i).velocity, steps.at(i - 1).velocity + 1) << kinds;
                }
        }
    }
}

//==============================================================================
namespace
{
/** The part editor's place in the chain: sets the part engine's parameter, as the editor would. */
class ArpChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    explicit ArpChainEnd(SynthEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        const int local = control->getTag() - PartEditorIds::partBase(0);
        tags[control->getTag()] = control->getValue();
        if (local >= 0) part.setParameter(local, control->getValue());
    }
    SynthEngine& part;
    std::map<int, float> tags;
};

class ArpPage : public PaneDataFolderTest
{
protected:
    void SetUp() override
    {
        PaneDataFolderTest::SetUp();
        part.setParameter(Arpeggiator::kSpanId, intToParam(8));
        page = std::make_unique<ArpeggiatorPane>(0, &part, &top);
        frame = std::make_unique<GOFrame>(CRect(0, 0, 1160, 670), &top);
        ASSERT_NE(frame->openWindow(0), nullptr);
        frame->addPane(page.get());
    }
    void TearDown() override
    {
        frame->closeWindow();
        page.reset();
        frame.reset();
        CFrame::setMagnification(1.0);
        PaneDataFolderTest::TearDown();
    }
    CFrame& window() { return *frame->getFrameWindow(); }
    void click(const CPoint& at, CButtonState extra = 0)
    {
        window().injectMouseDown(at, kLButton | extra);
        window().injectMouseUp(at, kLButton | extra);
    }
    CPoint centreOf(CControl* control) { return control->getViewSize().getCenter(); }
    /** The engine's pattern. */
    ArpPattern pattern()
    {
        ArpPattern p;
        EXPECT_TRUE(part.getArpeggiator().getPattern(p, 0));
        return p;
    }

    SynthEngine part{nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4};
    ArpChainEnd top{part};
    std::unique_ptr<ArpeggiatorPane> page;
    std::unique_ptr<GOFrame> frame;
};
} // namespace

TEST_F(ArpPage, ClicksOnStepButtonsAndTheGridBecomeTheArpeggiatorsPattern)
{
    EXPECT_EQ(kindsOf(page->getSteps(), 8), "nnnnnnnn") << "before a pattern every step plays";
    EXPECT_FALSE(part.getArpeggiator().hasPattern());
    ASSERT_TRUE(page->getStepButton(1)->isVisible());
    EXPECT_FALSE(page->getStepButton(8)->isVisible()) << "past the span";

    click(centreOf(page->getStepButton(1)));
    click(centreOf(page->getStepButton(3)));
    ArpPattern p = pattern();
    const int64_t t = part.getArpeggiator().getTicksPerStep();
    ASSERT_GT(t, 0);
    EXPECT_EQ(p.steps[1].begin, p.steps[1].end) << "step 2 clicked off: a rest";
    EXPECT_EQ(p.steps[3].begin, p.steps[3].end);
    EXPECT_EQ(p.steps[0].end - p.steps[0].begin, t);
    EXPECT_FLOAT_EQ(page->getStepButton(1)->getValue(), 0.0f);

    // A press high on the grid over step 2 makes a loud note there; low over step 0 a soft one.
    ArpStepGridView* grid = page->getGrid();
    const CRect g = grid->getViewSize();
    click(CPoint(g.left + 1.5 * ArpStepGridView::kColumnWidth, g.top + ArpStepGridView::kSpanBarHeight + 4));
    click(CPoint(g.left + 0.5 * ArpStepGridView::kColumnWidth, g.bottom - 20));
    p = pattern();
    EXPECT_GT(p.steps[1].end, p.steps[1].begin);
    EXPECT_GT(p.steps[1].velocity, 120);
    EXPECT_LT(p.steps[0].velocity, 20);

    // Control held: the end of the note at step 2 follows the pointer; the note at step 4 stops it.
    EXPECT_EQ(kindsOf(page->getSteps(), 5), "nnn.n");
    const double y = g.bottom - 40;
    window().injectMouseDown(CPoint(g.left + 2.5 * ArpStepGridView::kColumnWidth, y), kLButton | kControl);
    window().injectMouseMoved(CPoint(g.left + 3.9 * ArpStepGridView::kColumnWidth, y), kLButton | kControl);
    window().injectMouseUp(CPoint(g.left + 3.9 * ArpStepGridView::kColumnWidth, y), kLButton | kControl);
    EXPECT_EQ(kindsOf(page->getSteps(), 5), "nnntn");
    p = pattern();
    EXPECT_NEAR(double(p.steps[2].end), 3.9 * double(t), 4.0) << "the note ends where the pointer let go";

    // The span bar: a press over step 6 sends a span of 6 up the chain.
    click(CPoint(g.left + 5.5 * ArpStepGridView::kColumnWidth, g.top + 4));
    EXPECT_EQ(paramToInt(top.tags[PartEditorIds::partBase(0) + Arpeggiator::kSpanId]), 6);
    EXPECT_EQ(part.getArpeggiator().getStepCount(), 6);
    EXPECT_FALSE(page->getStepButton(6)->isVisible());
}

TEST_F(ArpPage, ModifierMenusAndCommandsReachThePatternAndANewPatternIsReadBack)
{
    GOPopupMenu* menu = page->getModifierMenu(2);
    menu->setCurrentIndex(5, 0); // transpose +20
    page->valueChanged(nullptr, menu);
    EXPECT_EQ(pattern().steps[2].code, 20);

    page->getCommandMenu()->setCurrentIndex(ArpeggiatorPane::kDuplicateRange, 0);
    page->valueChanged(nullptr, page->getCommandMenu());
    EXPECT_EQ(part.getArpeggiator().getStepCount(), 16);
    EXPECT_EQ(pattern().steps[10].code, 20);

    // The rate goes up the chain; the pattern is laid again on the new step length.
    page->getClockMenu()->setCurrentIndex(5, 0); // 1/32
    page->valueChanged(nullptr, page->getClockMenu());
    const int64_t after = part.getArpeggiator().getTicksPerStep();
    EXPECT_EQ(after * 8, 480) << "a thirty-second at 480 ticks a quarter";
    EXPECT_EQ(pattern().steps[3].begin, 3 * after);

    // A pattern the engine gets from elsewhere (a patch) is read into the grid when ArpTrigger comes down.
    ArpeggiatorSteps other = stepsOf("n..ntt");
    part.setArpPattern(other.buildPattern(after, 480));
    page->setParameterValue(PartEditorIds::partBase(0) + Arpeggiator::kTriggerId, 1.0f);
    EXPECT_EQ(kindsOf(page->getSteps(), 8), "n..ntt..");
    EXPECT_FLOAT_EQ(page->getStepButton(1)->getValue(), 0.0f);
    EXPECT_FALSE(page->getModifierMenu(1)->isVisible()) << "an empty step shows no modifier menu";

    // On a tie the menu offers only None and the slides.
    GOPopupMenu* tieMenu = page->getModifierMenu(4);
    ASSERT_TRUE(tieMenu->isVisible());
    EXPECT_FALSE(tieMenu->getItem(2)->isEnabled()) << "a transpose";
    EXPECT_TRUE(tieMenu->getItem(0)->isEnabled());
    EXPECT_TRUE(tieMenu->getItem(52)->isEnabled()) << "a slide";
    EXPECT_TRUE(page->getModifierMenu(3)->getItem(2)->isEnabled()) << "on a note start every entry";
}

TEST_F(ArpPage, DrawsItsGridAtBothMagnifications)
{
    ArpeggiatorSteps shown = stepsOf("nt.n.ntt");
    shown.at(3).velocity = 60;
    part.setArpPattern(shown.buildPattern(part.getArpeggiator().getTicksPerStep(), 480));
    page->readPattern();
    const CRect g = page->getGrid()->getViewSize();
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        window().setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = window().renderToImage();
        ASSERT_NE(image, nullptr);
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/arpeggiator-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        ASSERT_TRUE(image->savePng(path));
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(read), int(std::lround(1160 * scale)));
        cairo_surface_destroy(read);
        // The loud note of step 0 reaches higher than the soft one of step 3; step 2 (a rest) has no bar.
        auto barTop = [&](int step)
        {
            const CPoint at = window().contentToWindow(CPoint(g.left + (step + 0.5) * ArpStepGridView::kColumnWidth, 0));
            for (int y = int(window().contentToWindow(CPoint(0, g.top + ArpStepGridView::kSpanBarHeight + 1)).y);
                 y < int(window().contentToWindow(CPoint(0, g.bottom)).y); ++y)
            {
                const CColor c = image->getPixel(int(at.x), y);
                if (c.green > 150 && c.blue > 150) return y;
            }
            return -1;
        };
        EXPECT_GT(barTop(0), 0) << scale;
        EXPECT_GT(barTop(3), barTop(0)) << scale;
        EXPECT_EQ(barTop(2), -1) << scale;
    }
}

namespace
{
/** Records the message boxes shown. */
class NoticeRecorder : public DialogService
{
public:
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        shown.push_back(std::string(title) + ": " + text);
        return true;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest&) override { return {}; }
    std::vector<std::string> shown;
};

/** A MIDI file of count quarter notes. */
std::string quarterNotes(int count)
{
    std::vector<MidiTestNote> notes;
    for (int i = 0; i < count; ++i)
        notes.push_back({480 * i, 480});
    return midiFileOfNotes(notes);
}
} // namespace

TEST_F(ArpPage, AMidiFileDroppedOnTheGrooveZoneBecomesTheFeelGrooveAndABadOneIsRefused)
{
    NoticeRecorder dialogs;
    DialogService::setCurrent(&dialogs);
    const std::string good = folder + "/Feel.mid", bad = folder + "/Broken.mid";
    std::ofstream(good, std::ios::binary) << quarterNotes(8);
    std::ofstream(bad, std::ios::binary) << quarterNotes(8).substr(0, 30);
    const CPoint zone = centreOf(page->getGrooveZone());
    EXPECT_STREQ(page->getGrooveZone()->getTextPointer(), "Drop MIDI File Here");

    CDragContainer drop;
    drop.addFile(good);
    EXPECT_TRUE(window().onDrop(&drop, zone));
    Arpeggiator& arp = part.getArpeggiator();
    EXPECT_TRUE(arp.hasFeelGroove());
    EXPECT_GT(part.getParameter(Arpeggiator::kFeelGrooveId), 0.5f);
    EXPECT_LT(part.getParameter(Arpeggiator::kSnapToGridId), 0.5f);
    EXPECT_EQ(std::string(page->getGrooveZone()->getTextPointer()), good);
    EXPECT_TRUE(dialogs.shown.empty());

    // A truncated file: the notice, and the groove stays.
    CDragContainer broken;
    broken.addFile(bad);
    window().onDrop(&broken, zone);
    EXPECT_EQ(dialogs.shown, (std::vector<std::string>{"Notice: Cannot read this MIDI file"}));
    EXPECT_TRUE(arp.hasFeelGroove());
    EXPECT_EQ(std::string(arp.getGrooveName().getText()), good);

    // The clear button takes it away and the steps snap to the grid again.
    click(centreOf(page->getClearGrooveButton()));
    EXPECT_FALSE(arp.hasFeelGroove());
    EXPECT_GT(part.getParameter(Arpeggiator::kSnapToGridId), 0.5f);
    EXPECT_STREQ(page->getGrooveZone()->getTextPointer(), "Drop MIDI File Here");
    DialogService::setCurrent(nullptr);
}
