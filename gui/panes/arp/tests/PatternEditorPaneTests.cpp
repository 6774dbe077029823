// The pattern page over a bare part engine in an offscreen frame: clicks in its grid become the
// arpeggiator's user pattern, the row labels audition their pitch, scrolling stays within the pitch range,
// the length marker sets the span, the pattern is read again when the gate, the clock or an outside pattern
// changes (the grid's own hand-over keeps its undo history), and the page draws at magnification 1.0 and 1.2.

#include "gui/panes/arp/PatternEditorGrid.h"
#include "gui/panes/arp/PatternEditorPane.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/panes/tests/PageInFrameTest.h"

#include "content/groove/Arpeggiator.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GOScroll.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "platform/gui/CButtonState.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <cairo.h>

#include <cmath>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace
{
constexpr int kX = 300, kY = 190, kWidth = 602, kHeight = 310;
const int kBase = PartEditorIds::partBase(0);

/** The part editor's place in the chain: sets the part engine's parameter, as the editor would. */
class PatternChainEnd : public GOControlListener, public VSTGUIEditorInterface
{
public:
    explicit PatternChainEnd(SynthEngine& p) : part(p) {}
    void valueChanged(CDrawContext*, CControl* control) override
    {
        tags[control->getTag()] = control->getValue();
        const int local = control->getTag() - kBase;
        if (local >= 0) part.setParameter(local, control->getValue());
    }
    SynthEngine& part;
    std::map<int, float> tags;
};

/** The part editor's side, keeping the auditioned pitches. */
class AuditionRecorder : public PartPatternCallback
{
public:
    using PartPatternCallback::PartPatternCallback;
    void auditionNote(int pitch) override
    {
        pitches.push_back(pitch);
        PartPatternCallback::auditionNote(pitch);
    }
    std::vector<int> pitches;
};

class PatternPage : public PageInFrameTest<PatternEditorPane>
{
protected:
    void SetUp() override
    {
        PageInFrameTest::SetUp();
        part.setParameter(Arpeggiator::kSpanId, intToParam(8));
        show(std::make_unique<PatternEditorPane>(kX, kY, &top, kBase, kWidth, kHeight, &part, &callback), &top);
    }
    void click(const CPoint& at, CButtonState extra = 0) { clickAt(at, extra); }
    PatternEditorGridControl& grid() { return *page->getGrid(); }
    /** The window point of step position s on the row of pitch. */
    CPoint cell(double s, int pitch)
    {
        return CPoint(grid().xOfStep(s), kY + (grid().getTopPitch() - pitch) * PatternEditorGridControl::kRowHeight + 5);
    }
    float scrollPosition()
    {
        float total = 0, visible = 0, position = 0;
        page->getScrollBar()->getScrollMetrics(total, visible, position);
        return position;
    }
    ArpPattern pattern()
    {
        ArpPattern p;
        EXPECT_TRUE(part.getArpeggiator().getPattern(p, 0));
        return p;
    }

    SynthEngine part{nullptr, 128, kPartParameterCount, true, kModEnvelope2Base, true, 4};
    PatternChainEnd top{part};
    AuditionRecorder callback{&part};
};
} // namespace

TEST_F(PatternPage, ClicksInTheGridBecomeTheArpeggiatorsPattern)
{
    const int64_t t = part.getArpeggiator().getTicksPerStep();
    ASSERT_GT(t, 0);
    click(cell(2.5, 62));
    click(cell(0.5, 60));
    const ArpPattern p = pattern();
    ASSERT_EQ(p.steps.size(), 2u) << "the end marker is not a step";
    EXPECT_EQ(p.steps[0].begin, 0);
    EXPECT_EQ(p.steps[0].end, t) << "one step";
    EXPECT_EQ(p.steps[0].code, 60);
    EXPECT_EQ(p.steps[1].begin, 2 * t);
    EXPECT_EQ(p.steps[1].code, 62);
    EXPECT_LT(p.steps[1].slide, 0.0f);
    EXPECT_EQ(p.ticksPerQuarter, part.getArpeggiator().getTicksPerQuarter());
    // A tag of 0 or more from the grid would set an engine parameter: nothing but the grid reported.
    for (const auto& [tag, value] : top.tags) EXPECT_LT(tag, 0) << tag;
}

TEST_F(PatternPage, RowLabelsAuditionTheirPitchAndShowTheSelectedRow)
{
    GOTextDisplay* label = page->getRowLabel(5);
    ASSERT_NE(label, nullptr);
    click(CPoint(kX + 20, label->getViewSize().getCenter().y));
    ASSERT_EQ(callback.pitches, std::vector<int>{70 - 5});
    EXPECT_EQ(page->getSelectedRow(), 5);
    EXPECT_EQ(label->getFrameColor(), CColor(255, 0, 0, 255));
    EXPECT_EQ(page->getRowLabel(0)->getFrameColor(), CColor(127, 127, 127, 255));
}

TEST_F(PatternPage, ScrollingStaysWithinThePitchRange)
{
    EXPECT_FLOAT_EQ(scrollPosition(), 627.0f) << "(127 - 70) x 11";
    const CPoint over = grid().getViewSize().getCenter();
    window().injectWheel(over, 1.0f);
    EXPECT_EQ(grid().getTopPitch(), 71);
    window().injectWheel(over, -1.0f);
    window().injectWheel(over, -1.0f);
    EXPECT_EQ(grid().getTopPitch(), 69);
    EXPECT_FLOAT_EQ(scrollPosition(), (127 - 69) * 11.0f);

    page->scrollTo(127);
    window().injectWheel(over, 1.0f);
    EXPECT_EQ(grid().getTopPitch(), 127);
    page->scrollTo(23);
    window().injectWheel(over, -1.0f);
    EXPECT_EQ(grid().getTopPitch(), 23);
    page->scrollTo(-40);
    EXPECT_EQ(grid().getTopPitch(), 23);

    // Paging up from 110 stops at 127.
    page->scrollTo(110);
    const CRect thumb = page->getScrollBar()->getThumbRect();
    const CRect bar = page->getScrollBar()->getViewSize();
    ASSERT_GT(thumb.top, bar.top + 2) << "room above the thumb";
    click(CPoint(bar.getCenter().x, bar.top + 1));
    EXPECT_EQ(grid().getTopPitch(), 127);
}

TEST_F(PatternPage, TheLengthMarkerSetsTheSpanWithinOneTo32Steps)
{
    GODraggableControl* marker = page->getLengthMarker();
    EXPECT_DOUBLE_EQ(marker->getViewSize().left, grid().xOfStep(8)) << "at the span";
    struct Case
    {
        double toX;
        int span;
    };
    for (const Case c : {Case{double(kX), 1}, Case{grid().xOfStep(5.2), 5}, Case{double(kX + kWidth + 49), 32}})
    {
        const CPoint from = marker->getViewSize().getCenter();
        window().injectMouseDown(from, kLButton);
        for (int i = 1; i <= 10; ++i)
            window().injectMouseMoved(CPoint(from.x + (c.toX - from.x) * i / 10, from.y), kLButton);
        window().injectMouseUp(CPoint(c.toX, from.y), kLButton);
        EXPECT_EQ(paramToInt(top.tags[kBase + Arpeggiator::kSpanId]), c.span) << c.toX;
        EXPECT_EQ(part.getArpeggiator().getStepCount(), c.span);
        EXPECT_DOUBLE_EQ(marker->getViewSize().left, grid().xOfStep(c.span));
    }
}

TEST_F(PatternPage, OutsideChangesReloadThePatternButTheGridsOwnHandOverDoesNot)
{
    click(cell(1.5, 64));
    click(cell(3.5, 64));
    ASSERT_GT(grid().getHistorySize(), 0);
    // The arpeggiator announces the grid's own pattern: nothing is read, the history stays.
    page->setParameterValue(kBase + Arpeggiator::kTriggerId, 1.0f);
    EXPECT_GT(grid().getHistorySize(), 0);
    EXPECT_EQ(grid().getPattern().getStepCount(), 3);

    // A pattern from elsewhere is read, with an end marker at the span's end.
    const int64_t t = part.getArpeggiator().getTicksPerStep();
    part.setArpPattern(ArpPattern::plain(4, t, 90));
    page->setParameterValue(kBase + Arpeggiator::kTriggerId, 1.0f);
    ASSERT_EQ(grid().getPattern().getStepCount(), 5);
    EXPECT_EQ(grid().getPattern().steps[3].begin, 3 * t);
    EXPECT_EQ(grid().getPattern().steps.back().begin, 8 * t);
    EXPECT_EQ(grid().getHistorySize(), 0);

    for (int id : {Arpeggiator::kLengthId, Arpeggiator::kClockId})
    {
        click(cell(6.5, 60));
        ASSERT_GT(grid().getHistorySize(), 0);
        page->setParameterValue(kBase + id, part.getParameter(id));
        EXPECT_EQ(grid().getHistorySize(), 0) << id;
    }
}

TEST_F(PatternPage, DrawsItsEventsAtBothMagnifications)
{
    // One event in view, one above the top row and one 24 rows below it.
    click(cell(1.5, 60));
    click(cell(4.5, 48));
    SliceSequence s = grid().getPattern();
    s.steps.insert(s.steps.end() - 1, SliceSequenceStep(0, 120, 71, 127, -1));
    s.steps.insert(s.steps.end() - 1, SliceSequenceStep(0, 120, 70 - 24, 127, -1));
    grid().setPattern(s);
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        window().setSize(std::lround(1160 * scale), std::lround(670 * scale));
        auto image = window().renderToImage();
        ASSERT_NE(image, nullptr);
        const std::string path = std::string(NIMBRA_BUILD_DIR) + "/pattern-page-" + (scale == 1.0 ? "1.0" : "1.2") + ".png";
        ASSERT_TRUE(image->savePng(path));
        cairo_surface_t* read = cairo_image_surface_create_from_png(path.c_str());
        ASSERT_EQ(cairo_surface_status(read), CAIRO_STATUS_SUCCESS);
        EXPECT_EQ(cairo_image_surface_get_width(read), int(std::lround(1160 * scale)));
        cairo_surface_destroy(read);
        auto lit = [&](double step, double pitchRowY)
        {
            const CPoint at = window().contentToWindow(CPoint(grid().xOfStep(step), pitchRowY));
            const CColor c = image->getPixel(int(at.x), int(at.y));
            return c.blue > 200 && c.red < 150;
        };
        const auto rowY = [&](int pitch) { return kY + (70 - pitch) * 11.0 + 4; };
        // The event at 60 is drawn full blue (velocity 127); its neighbour cells stay empty.
        EXPECT_TRUE(lit(1.5, rowY(60))) << scale;
        EXPECT_FALSE(lit(4.5, rowY(60))) << scale;
        // Pitch 71 (above the top) and 46 (24 rows down) are not drawn: the row labels' grey shows there.
        const CPoint below = window().contentToWindow(CPoint(grid().xOfStep(0.5), kY + 24 * 11.0 + 4));
        EXPECT_FALSE(image->getPixel(int(below.x), int(below.y)).blue > 200 &&
                     image->getPixel(int(below.x), int(below.y)).red < 150)
            << scale;
    }
}
