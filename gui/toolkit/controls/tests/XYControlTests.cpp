// The point editors: the XYControl's geometry, grabbing, dragging, keys and value mapping, the polyline
// editor's Remove and Add and its grid, and the curve editor's curve, shape and what it sends.

#include "gui/toolkit/controls/PolylineEditor.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "gui/toolkit/controls/XYControl.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"

#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/menus/GOContextualMenu.h"
#include "gui/toolkit/core/GuiColours.h"

#include <gtest/gtest.h>

#include <cmath>
#include <utility>
#include <vector>

namespace
{
using namespace widgettest;

/** Keeps each change as (tag, value). */
class TagRecorder : public GOControlListener
{
public:
    // Tag and value are read during the call, because an XYControl reports a point's x and y in
    // two calls under different tags. Reading them later would see just the last pair.
    void valueChanged(CDrawContext*, CControl* control) override
    {
        changes.emplace_back(control->getTag(), control->getValue());
    }
    std::vector<std::pair<int, float>> changes;
};

// Counts the callbacks, so a test can tell a modifier press from an edit and see that the overlay
// was drawn once.
class Overlay : public XYcontrolCallbacks
{
public:
    void drawOverlay(CDrawContext*, XYControl*) override { ++draws; }
    void modifierClick() override { ++clicks; }
    int draws = 0, clicks = 0;
};

// The tag of point 0's x. Point k sends its x as kFirst + 2k and its y as kFirst + 2k + 1, so
// point 2 uses 104 and 105.
constexpr int kFirst = 100;

/** A 110-pixel control at (20, 30) with 10-pixel points: x 0..1 from 25 over 100, y 1..0 from 35 over 100. */
struct Points
{
    explicit Points(int count) : control(20, 30, &owner, kFirst, count, 110, nullptr, &overlay) {}
    CMouseEventResult down(double x, double y, CButtonState buttons = kLButton)
    {
        CPoint p(x, y);
        return control.onMouseDown(p, buttons);
    }
    void move(double x, double y)
    {
        CPoint p(x, y);
        control.onMouseMoved(p, kLButton);
    }
    // The owner and the overlay come before the control, so they are built first and destroyed
    // last. The control is given their addresses.
    TagRecorder owner;
    Overlay overlay;
    XYControl control;
};
} // namespace

TEST(XYControl, PointsStartOnTheDiagonalAndSitWhereTheirValuesSay)
{
    for (int asked : {0, 2, 5})
    {
        Points p(asked);
        // A line needs its two ends, so asking for 0 points still gives 2. Five points lie at 0,
        // 0.25, 0.5, 0.75 and 1.
        const int n = std::max(asked, 2);
        ASSERT_EQ(p.control.count, n);
        for (int i = 0; i < n; ++i)
        {
            EXPECT_FLOAT_EQ(p.control.getPoint(i)->x, float(i) / float(n - 1));
            EXPECT_FLOAT_EQ(p.control.getPoint(i)->y, float(i) / float(n - 1));
        }
        EXPECT_TRUE(p.control.hasAttribute(XYControl::kNoTypedValueAttribute));
    }
    Points p(2);
    // Value (0, 0) has its centre at x = 25 + 0 * 100 = 25 and y = 35 + (1 - 0) * 100 = 135. The
    // square reaches 5 pixels to each side, hence 20..30 by 130..140.
    EXPECT_EQ(p.control.pointRect(0), CRect(20, 130, 30, 140));
    EXPECT_EQ(p.control.pointRect(1), CRect(120, 30, 130, 40));
    // Engine values: even k sets x, odd k sets y, both limited to 0..1; a missing point is appended.
    p.control.setParameterValue(1, 0.25f);
    p.control.setParameterValue(2, 1.7f);
    // k = 5 is the y of point 5 / 2 = 2, one past the two points there are, so the count grows to
    // 3.
    p.control.setParameterValue(5, 0.5f);
    EXPECT_FLOAT_EQ(p.control.getPoint(0)->y, 0.25f);
    EXPECT_FLOAT_EQ(p.control.getPoint(1)->x, 1.0f);
    ASSERT_EQ(p.control.count, 3);
    EXPECT_FLOAT_EQ(p.control.getPoint(2)->y, 0.5f);
}

TEST(XYControl, APointIsGrabbedOnItsImageOrNearItsCornerOnAnOrderedLine)
{
    Points p(3); // corners (20, 130), (70, 80), (120, 30)
    struct Case
    {
        double x, y;
        bool ordered;
        int hit;
    };
    // Without ordering the press must be on the image: (30, 140) is still on point 0's edge and
    // (31, 140) is one pixel off. On an ordered line a press near a corner is enough: 70 pixels
    // below point 0's corner hits and 101 misses. (45, 105) is 25 pixels each way from the corners
    // of points 0 and 1, and the tie goes to the lower index.
    const Case cases[] = {{20, 130, false, 0},  {30, 140, false, 0},  {31, 140, false, -1}, {75, 85, false, 1},
                          {90, 80, false, -1},  {90, 80, true, 1},    {130, 40, false, 2},  {20, 200, true, 0},
                          {20, 231, true, -1},  {45, 105, true, 0}};
    for (const Case& c : cases)
    {
        p.control.monotonicX = c.ordered ? 1 : 0;
        EXPECT_EQ(p.control.pointUnder(CPoint(c.x, c.y)), c.hit) << c.x << "," << c.y << (c.ordered ? " ordered" : "");
    }
}

TEST(XYControl, DraggingAPointSendsItsXAndYWhereTheLineLetsItBe)
{
    Points p(3);
    EXPECT_EQ(p.down(75, 85), kMouseEventHandled);
    EXPECT_EQ(p.control.getGrabbed(), 1);
    // The press alone already sends both coordinates, x first. (75, 85) is the centre of point 1,
    // so they come out as the 0.5 and 0.5 it had.
    ASSERT_EQ(p.owner.changes, (std::vector<std::pair<int, float>>{{kFirst + 2, 0.5f}, {kFirst + 3, 0.5f}}));
    // (45, 95): x = (45 - 25) / 100, y = 1 - (95 - 35) / 100.
    p.owner.changes.clear();
    p.move(45, 95);
    EXPECT_FLOAT_EQ(p.control.getPoint(1)->x, 0.2f);
    EXPECT_FLOAT_EQ(p.control.getPoint(1)->y, 0.4f);
    ASSERT_EQ(p.owner.changes.size(), 2u);
    EXPECT_EQ(p.owner.changes[0].first, kFirst + 2);
    EXPECT_FLOAT_EQ(p.owner.changes[1].second, 0.4f);
    // Far outside: limited to the area.
    p.move(500, -300);
    // Unlimited, the position would give x = (500 - 25) / 100 = 4.75 and y = 1 - (-300 - 35) / 100
    // = 4.35.
    EXPECT_FLOAT_EQ(p.control.getPoint(1)->x, 1.0f);
    EXPECT_FLOAT_EQ(p.control.getPoint(1)->y, 1.0f);
    // With pinned ends the last point keeps x = 1 whatever the drag; the value sent is where it stays.
    Points pinned(3);
    pinned.control.pinEnds = 1;
    pinned.down(120, 30);
    // The press has sent its own pair of changes, so they are cleared to leave just those of the
    // move.
    pinned.owner.changes.clear();
    pinned.move(45, 95);
    ASSERT_EQ(pinned.owner.changes.size(), 2u);
    // The drag asks for x = 0.2 and y = 0.4. The x is still reported, but as the pinned 1.0, so
    // the owner never holds a value the line doesn't show.
    EXPECT_EQ(pinned.owner.changes[0], std::make_pair(kFirst + 4, 1.0f));
    EXPECT_EQ(pinned.owner.changes[1], std::make_pair(kFirst + 5, 0.4f));
    // A press beside every point grabs nothing and sends nothing.
    p.owner.changes.clear();
    // (60, 130) is 30 pixels to the right of point 0's square, and points 1 and 2 both sit at the
    // top right by now.
    EXPECT_EQ(p.down(60, 130), kMouseEventNotHandled);
    EXPECT_TRUE(p.owner.changes.empty());
}

TEST(XYControl, AModifierPressOnlyTellsTheOwnerAndKeysStepThroughThePoints)
{
    Points p(3);
    for (CButtonState modifier : {kControl, kAlt, kApple})
        p.down(75, 85, kLButton | modifier);
    // (75, 85) is the centre of point 1, where a plain press would grab it. With a modifier the
    // press becomes a callback and nothing is grabbed or sent.
    EXPECT_EQ(p.overlay.clicks, 3);
    EXPECT_TRUE(p.owner.changes.empty());
    EXPECT_EQ(p.control.getGrabbed(), -1);

    VstKeyCode up{0, VKEY_UP, 0}, down{0, VKEY_DOWN, 0}, other{'a', 0, 0}, altUp{0, VKEY_UP, MODIFIER_ALTERNATE};
    // With nothing grabbed the index is -1, so the first step up lands on point 0. Stepping also
    // sends the newly grabbed point, and its y is the last change.
    EXPECT_EQ(p.control.onKeyDown(up), 1);
    EXPECT_EQ(p.control.getGrabbed(), 0);
    EXPECT_EQ(p.owner.changes.back(), std::make_pair(kFirst + 1, 0.0f));
    p.control.onKeyDown(up);
    p.control.onKeyDown(up);
    EXPECT_EQ(p.control.getGrabbed(), 2);
    p.control.onKeyDown(up);
    EXPECT_EQ(p.control.getGrabbed(), 0) << "wraps";
    // Down from point 0 wraps to the last point, the mirror of the wrap above.
    p.control.onKeyDown(down);
    EXPECT_EQ(p.control.getGrabbed(), 2);
    // -1 means the key was not used. An arrow with a modifier counts as such a key and leaves the
    // grabbed point alone.
    EXPECT_EQ(p.control.onKeyDown(other), -1);
    EXPECT_EQ(p.control.onKeyDown(altUp), -1);
    EXPECT_EQ(p.control.getGrabbed(), 2);
}

TEST(XYControl, DrawsThePointsToDrawThenTheOverlay)
{
    TagRecorder owner;
    Overlay overlay;
    // The last argument is the number of points to draw. The control has two points, but just the
    // first of them is painted.
    XYControl one(0, 0, &owner, 0, 2, 110, nullptr, &overlay, 1);
    // The points trade their default places: point 0 goes to the top right, in the square (100, 0,
    // 110, 10), and point 1 to the bottom left, in (0, 100, 10, 110). The pixel counts below look
    // in exactly those squares.
    one.setPoint(1, 0.0f, 0.0f);
    one.setPoint(0, 1.0f, 1.0f);
    auto image = renderInPlace(one);
    EXPECT_EQ(overlay.draws, 1);
    const CColor teal{70, 189, 199, 255};
    EXPECT_GT(countPixels(*image, CRect(100, 0, 110, 10), teal, 1.0, 10), 0) << "point 0";
    EXPECT_EQ(countPixels(*image, CRect(0, 100, 10, 110), teal, 1.0, 10), 0) << "point 1 is not drawn";
}

//==============================================================================
TEST(PolylineEditor, RemoveAndAddChangeTheLineButNeverItsEnds)
{
    TagRecorder owner;
    PolylineEditor line(0, 0, 10, &owner, nullptr); // 110 square; x 0..1 from 5 over 100
    ASSERT_EQ(line.count, 3);
    EXPECT_EQ(line.pointRect(1), CRect(50, 50, 60, 60));
    EXPECT_EQ(line.getContextualMenuKind(), 2);
    EXPECT_EQ(line.getContextualMenu(), static_cast<CView*>(line.getMenu()));

    for (CPoint end : {line.pointRect(0).getCenter(), line.pointRect(2).getCenter()})
        line.menuChosen(PolylineEditor::kRemove, end);
    EXPECT_EQ(line.count, 3) << "the ends stay";
    EXPECT_TRUE(owner.changes.empty());

    // Add beside point 1: right of it goes after, left of it before.
    line.menuChosen(PolylineEditor::kAdd, CPoint(58, 52)); // inside point 1's square, (0.53, 0.53)
    // x = (58 - 5) / 100 and y = 1 - (52 - 5) / 100 are both 0.53. 58 is right of point 1's centre
    // at 55, so the new point takes index 2.
    ASSERT_EQ(line.count, 4);
    EXPECT_FLOAT_EQ(line.getPoint(2)->x, 0.53f);
    EXPECT_FLOAT_EQ(line.getPoint(2)->y, 0.53f);
    EXPECT_EQ(owner.changes.back(), std::make_pair(2, 0.53f));
    // The click is inside point 1's square but outside that of the point just added, which covers
    // 53..63 by 47..57. The former point 1 moves up to index 2.
    line.menuChosen(PolylineEditor::kAdd, CPoint(51, 58)); // x = 0.46, left of point 1
    ASSERT_EQ(line.count, 5);
    EXPECT_FLOAT_EQ(line.getPoint(1)->x, 0.46f);
    EXPECT_FLOAT_EQ(line.getPoint(2)->x, 0.5f);
    // Remove the middle point: the line closes up and a 0 goes with its x tag.
    line.menuChosen(PolylineEditor::kRemove, line.pointRect(2).getTopLeft());
    // The click was at (50, 50), which lies in the middle point's square alone. Its centre (55,
    // 55) is also covered by both neighbours' squares, so a click there would be ambiguous.
    ASSERT_EQ(line.count, 4);
    EXPECT_FLOAT_EQ(line.getPoint(2)->x, 0.53f);
    EXPECT_EQ(owner.changes.back(), std::make_pair(4, 0.0f));
    // Nowhere near a point: nothing.
    line.menuChosen(PolylineEditor::kAdd, CPoint(100, 100));
    EXPECT_EQ(line.count, 4);
}

TEST(PolylineEditor, DrawsTheGridTheLineAndThePoints)
{
    TagRecorder owner;
    PolylineEditor line(0, 0, 10, &owner, nullptr);
    CPoint at = line.pointRect(1).getCenter();
    // The press grabs point 1, and a grabbed point is drawn white instead of blue.
    line.onMouseDown(at, kLButton);
    auto image = renderInPlace(line);
    savePicture(*image, "polyline-editor");
    EXPECT_TRUE(near(pixelAt(*image, 2, 2), CColor(0, 0, 0, 255)));
    EXPECT_TRUE(near(pixelAt(*image, 15, 2), CColor(0x56, 0x49, 0x46, 255), 10)) << "grid line 1 at 15";
    EXPECT_TRUE(near(pixelAt(*image, 55, 55), CColor(255, 255, 255, 255), 10)) << "the grabbed point is white";
    // Value (1, 1) has its centre at x = 5 + 100 = 105 and y = 5.
    EXPECT_TRUE(near(pixelAt(*image, 105, 5), kToolkitBlue, 10)) << "the last point";
}

//==============================================================================
namespace
{
/** A curve editor at (40, 40), 250 square, sending to a pane that keeps the changes. */
struct Curve
{
    class Owner : public GOPane
    {
    public:
        Owner() : GOPane(nullptr, -1) {}
        void valueChanged(CDrawContext*, CControl* control) override
        {
            changes.emplace_back(control->getTag(), control->getValue());
        }
        std::vector<std::pair<int, float>> changes;
    };
    // Without a reset callback the editor itself sends the default values on a reset. With one, it
    // calls that instead.
    explicit Curve(std::function<void()> reset = nullptr)
        : editor(40, 40, 250, 250, &owner, kFirst, std::move(reset), true, 0, CColor(200, 60, 60, 255), nullptr)
    {
    }
    // The owner must outlive the editor, which is given its address, so it is declared first.
    Owner owner;
    SimpleCurveEditor editor;
};
} // namespace

namespace
{
/**
    The velocity a part plays for v: the quadratic Bezier curve of (0, 0), (x, y), (1, 1) at 40 even
    parameter steps (the last one at 0.9999, the ends pinned), its y scaled by bias + 0.5 and moved by
    2 gain - 1, read linearly at v / 127 and rounded into 0..127.
*/
int playedVelocity(int v, float x, float y, float gain, float bias)
{
    std::vector<double> px, py;
    for (int i = 0; i < 40; ++i)
    {
        const double t = std::min(i / 39.0, 0.9999);
        // The first control point is (0, 0), so its term drops out. What is left is 2t(1 - t)
        // times the bend point plus t * t times (1, 1).
        px.push_back(2 * t * (1 - t) * x + t * t);
        py.push_back(2 * t * (1 - t) * y + t * t);
    }
    // t stops at 0.9999, so the last sample falls just short of (1, 1). Setting it exactly makes v
    // = 127 read the true end.
    px.back() = py.back() = 1.0;
    const double at = v / 127.0;
    // Finds the first segment whose right end reaches the wanted x. The search stops at the last
    // sample, so the index stays inside the arrays.
    size_t i = 1;
    while (i + 1 < px.size() && px[i] < at) ++i;
    // Two samples with the same x would divide by zero, so the left one's y is used for them.
    const double f = px[i] > px[i - 1] ? (at - px[i - 1]) / (px[i] - px[i - 1]) : 0.0;
    const double curve = py[i - 1] + f * (py[i] - py[i - 1]);
    // Gain and bias of 0.5 scale by 1 and move by 0. With gain 0.4 and bias 0.9 the scale is 1.4
    // and the shift -25.4: v = 127 gives 152.4 and is limited to 127, and v = 0 goes negative and
    // is limited to 0.
    return std::clamp(int((bias + 0.5) * curve * 127.0 + (2.0 * gain - 1.0) * 127.0 + 0.5), 0, 127);
}
} // namespace

TEST(SimpleCurveEditor, TheDrawnCurveIsTheOnePlayed)
{
    Curve c;
    struct Values
    {
        float x, y, gain, bias;
    };
    const Values cases[] = {{0.5f, 0.5f, 0.5f, 0.5f}, {0.2f, 0.8f, 0.5f, 0.5f}, {0.7f, 0.3f, 0.6f, 0.3f},
                            {0.5f, 0.5f, 0.4f, 0.9f}};
    for (const Values& v : cases)
    {
        c.editor.setCurve(v.x, v.y, v.gain, v.bias);
        Polyline2D curve;
        c.editor.copyCurve(curve);
        ASSERT_EQ(curve.count, SimpleCurveEditor::kCurvePoints);
        for (int vel = 0; vel < 128; vel += 7)
        {
            const int drawn = std::clamp(int(curve.valueAt(vel / 127.0f) * 127.0f + 0.5f), 0, 127);
            // The drawn curve is read in float and the reference is computed in double, so a value
            // close to a half may round to the neighbouring integer. One step of difference is
            // therefore accepted.
            EXPECT_NEAR(drawn, playedVelocity(vel, v.x, v.y, v.gain, v.bias), 1)
                << v.x << "," << v.y << "," << v.gain << "," << v.bias << " at " << vel;
        }
    }
    // The defaults and a bend point on the diagonal: the identity.
    c.editor.setCurve(0.5f, 0.5f, 0.5f, 0.5f);
    // With the bend at (0.5, 0.5) both coordinates reduce to t(1 - t) + t * t = t, so y equals x
    // at each sample.
    Polyline2D identity;
    c.editor.copyCurve(identity);
    for (int i = 0; i < identity.count; ++i)
        EXPECT_NEAR(identity.pointAt(i)->y, identity.pointAt(i)->x, 1e-5);
}

TEST(SimpleCurveEditor, TheShapeIndicatorNamesTheCurve)
{
    struct Case
    {
        float x, y, gain;
        int shape;
    };
    // Gain is looked at first: 0.1 and 0.19 give 3 whatever the bend, while 0.2 no longer does.
    // Then x and y that are almost equal give 0 (0.3 and 0.3005 count as equal), y above x gives 1
    // and y below x gives 2.
    const Case cases[] = {{0.5f, 0.5f, 0.1f, 3}, {0.3f, 0.3005f, 0.5f, 0}, {0.2f, 0.8f, 0.5f, 1},
                          {0.8f, 0.2f, 0.2f, 2}, {0.2f, 0.8f, 0.19f, 3}};
    for (const Case& k : cases) EXPECT_EQ(SimpleCurveEditor::shapeIndex(k.x, k.y, k.gain), k.shape);
    Curve c;
    GOPopupMenu indicator(0, 0, nullptr, -1, false, false, 0, 80);
    // The entries stand in the order of the shape indices, because the editor selects an entry by
    // that index.
    for (const char* e : {"Linear", "Soft", "Hard", "Flat"}) indicator.addEntry(e);
    c.editor.setCurveValue(0.1f, SimpleCurveEditor::kGain, &indicator);
    EXPECT_EQ(indicator.getSelectedIndex(), 3);
    EXPECT_FLOAT_EQ(c.editor.getGainSlider()->getValue(), 0.1f);
    // Gain goes back up before y changes. At 0.1 the indicator would stay on entry 3 whatever the
    // bend.
    c.editor.setCurveValue(0.5f, SimpleCurveEditor::kGain, &indicator);
    c.editor.setCurveValue(0.9f, SimpleCurveEditor::kY, &indicator);
    EXPECT_EQ(indicator.getSelectedIndex(), 1);
    EXPECT_TRUE(c.owner.changes.empty()) << "engine values are shown, not sent";
}

TEST(SimpleCurveEditor, EditsSendAllFourValuesToTheOwner)
{
    Curve c;
    XYControl* xy = c.editor.getXYControl();
    EXPECT_EQ(xy->getViewSize(), CRect(40, 40, 290, 290));
    // Point 0 is the bend point. Point 1 carries gain as its x and bias as its y, and is kept out
    // of the drawing by the draw count of 1.
    EXPECT_EQ(xy->count, 2);
    EXPECT_EQ(xy->getDrawCount(), 1);
    // Drag the bend point from the middle to (x 0.25, y 0.75).
    const CRect bend = xy->pointRect(0);
    CPoint at = bend.getTopLeft();
    xy->onMouseDown(at, kLButton);
    c.owner.changes.clear();
    const double w = xy->getPointImage()->getWidth();
    // The point's centre travels 250 - w pixels, starting w / 2 inside the edge. A quarter of the
    // way across is x 0.25, and a quarter of the way down is y 0.75, since y grows upwards.
    CPoint to(40 + w / 2 + 0.25 * (250 - w), 40 + w / 2 + 0.25 * (250 - w));
    xy->onMouseMoved(to, kLButton);
    EXPECT_NEAR(c.editor.getValue(SimpleCurveEditor::kX), 0.25f, 0.005f);
    EXPECT_NEAR(c.editor.getValue(SimpleCurveEditor::kY), 0.75f, 0.005f);
    ASSERT_GE(c.owner.changes.size(), 4u);
    // A move may send more than one round of changes, so just the last four are compared. They
    // come in tag order: x, y, gain, bias.
    const std::vector<std::pair<int, float>> last(c.owner.changes.end() - 4, c.owner.changes.end());
    EXPECT_EQ(last[0].first, kFirst);
    EXPECT_FLOAT_EQ(last[0].second, c.editor.getValue(SimpleCurveEditor::kX));
    EXPECT_EQ(last[1].first, kFirst + 1);
    EXPECT_EQ(last[2], std::make_pair(kFirst + 2, 0.5f));
    EXPECT_EQ(last[3], std::make_pair(kFirst + 3, 0.5f));

    // A slider goes to the owner with its own tag, and moves point 1.
    c.owner.changes.clear();
    c.editor.getBiasSlider()->setValue(0.8f);
    // The slider's notification is made by hand. Exactly one change is expected, so setting the
    // value must not send anything itself.
    c.editor.valueChanged(nullptr, c.editor.getBiasSlider());
    EXPECT_EQ(c.owner.changes, (std::vector<std::pair<int, float>>{{kFirst + 3, 0.8f}}));
    EXPECT_FLOAT_EQ(xy->getPoint(1)->y, 0.8f);

    // A modifier press resets and sends the defaults.
    c.owner.changes.clear();
    xy->onMouseDown(at, kLButton | kControl);
    EXPECT_EQ(c.owner.changes, (std::vector<std::pair<int, float>>{
                                   {kFirst, 0.5f}, {kFirst + 1, 0.5f}, {kFirst + 2, 0.5f}, {kFirst + 3, 0.5f}}));
    // With a reset callback the callback is called instead.
    int resets = 0;
    Curve withReset([&resets] { ++resets; });
    withReset.editor.setCurve(0.1f, 0.9f, 0.3f, 0.3f);
    withReset.editor.modifierClick();
    EXPECT_EQ(resets, 1);
    EXPECT_TRUE(withReset.owner.changes.empty());
    // The values go back to their defaults even when there is a callback; just the sending is left
    // out.
    EXPECT_FLOAT_EQ(withReset.editor.getValue(SimpleCurveEditor::kGain), 0.5f);
}

TEST(SimpleCurveEditor, DrawsItsCurveInItsColour)
{
    Curve c;
    c.editor.setCurve(0.1f, 0.9f, 0.5f, 0.5f);
    XYControl* xy = c.editor.getXYControl();
    auto image = renderInPlace(*xy);
    savePicture(*image, "curve-editor");
    const CColor red{200, 60, 60, 255};
    // The bent curve rises steeply: at x = 0.1 it is well above the diagonal.
    Polyline2D curve;
    c.editor.copyCurve(curve);
    // For the bend (0.1, 0.9), t = 0.25 gives x = 0.2 * 0.25 * 0.75 + 0.0625 = 0.1 and y = 1.8 *
    // 0.25 * 0.75 + 0.0625 = 0.4.
    const float y = curve.valueAt(0.1f);
    EXPECT_GT(y, 0.3f);
    // The curve is drawn over the full 250 pixels, upwards from the bottom edge at 290. That puts
    // the sample at x = 65 and y of about 190, while the diagonal would pass at 265.
    const double px = 40 + std::trunc(250 * 0.1), py = 290 - std::trunc(250 * y);
    EXPECT_GT(countPixels(*image, CRect(px - 3, py - 3, px + 4, py + 4), red, 1.0, 60), 0);
    EXPECT_EQ(countPixels(*image, CRect(px - 3, 290 - 28, px + 4, 290 - 22), red, 1.0, 60), 0) << "not the diagonal";
}
