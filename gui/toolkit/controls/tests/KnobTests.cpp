/*
 * Drives a continuous knob, a progress display and a stepped radio knob by calling their handlers
 * directly, then reads back the value, the calls recorded by the owner and the pixels of an
 * off-screen render. The strips are built with a grey that tells the frames apart, so the red
 * channel of one pixel shows which frame was drawn. Where a test clears the owner's lists, it does
 * so after setting the start value, so that what they hold afterwards comes from the gesture under
 * test. Drawing is checked at magnifications 1.0 and 1.2.
 */
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "gui/toolkit/controls/tests/ValueControlTestSupport.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"

#include <gtest/gtest.h>

#include <cmath>

namespace
{
constexpr int kSide = 40;
// Frames 0 to 30 make thirty steps, so position 0.5 falls exactly on frame 15.
constexpr int kFrames = 31;

struct KnobFixture : ::testing::Test
{
    KnobFixture() { knob.setValue (0.2f); }
    // A destructor body runs before the members are destroyed, so the fixture gives up its
    // reference to the strip while knob still exists.
    ~KnobFixture() override { strip->forget(); }

    // Must stay above knob: members are initialised in order of declaration, and knob's
    // constructor takes both the strip and the owner.
    CBitmap* strip = makeGreyStrip (kSide, kFrames, kGreyStep);
    RecordingOwner owner;
    GOKnob knob { 10, 20, &owner, 5, nullptr, strip, nullptr, 0, 0 };
    // The middle of the 40 pixel square whose corner is at (10, 20), in the coordinates the mouse
    // handlers take.
    CPoint centre { 30, 40 };
};

// Takes x and y relative to the view's own corner, unlike the mouse points, and scales them to
// image pixels: (20, 20) at 1.2 reads pixel (24, 24). Red alone is enough because the strip is
// grey.
int greyAt (CView& view, double scale, int x, int y)
{
    auto image = view.renderToImage (scale);
    return image->getPixel ((int) (x * scale), (int) (y * scale)).red;
}
} // namespace

TEST_F (KnobFixture, IsSquareAsItsFilmstripWithTheSettingsOfTheEditorsKnobs)
{
    EXPECT_EQ (knob.getViewSize(), CRect (10, 20, 50, 60));
    EXPECT_FLOAT_EQ (knob.getZoomFactor(), 10.0f);
    EXPECT_FLOAT_EQ (knob.getWheelInc(), 0.005f);
    EXPECT_EQ (knob.getListener(), &owner);
    VstKeyCode key;
    key.virt = VKEY_UP;
    EXPECT_EQ (knob.onKeyDown (key), -1);

    // With no filmstrip given, the knob falls back to the shared one from the resources and takes
    // its width from it.
    GOKnob plain (0, 0, &owner, 1, nullptr, nullptr, nullptr, 0, 0);
    const CBitmap* standard = getBitmap (guiResources().knobFilmstrip);
    EXPECT_EQ (plain.getFilmstrip(), standard);
    EXPECT_EQ (plain.getWidth(), standard->getWidth());
}

TEST_F (KnobFixture, DragAndWheelFollowTheLinearLawAndTheTaper)
{
    struct Case
    {
        const char* name;
        // 0 means no taper, so value and position are the same; 4 selects the x squared curve.
        int taper;
        CPoint to;
        CButtonState modifiers;
        // Start value plus distance over range, clamped to 0..1: 0.2 + 100 / 200 = 0.7, with Shift
        // 0.2 + 100 / 2000 = 0.25, and 60 left gives 0.2 - 0.3, which ends at 0.
        float expected;
    };
    // 200 pixels right or up cover the range; 2000 with Shift.
    const Case cases[] = {
        { "100 right", 0, CPoint (130, 40), 0, 0.7f },
        { "50 up", 0, CPoint (30, -10), 0, 0.45f },
        { "100 right, Shift", 0, CPoint (130, 40), kShift, 0.25f },
        { "60 left", 0, CPoint (-30, 40), 0, 0.0f },
        { "far right clamps", 0, CPoint (1000, 40), 0, 1.0f },
        // Taper x^2 (through points 0.1 apart): 0.25 sits at position 0.5; 60 pixels add 0.3 to the
        // position, where the taper gives 0.64.
        { "taper x^2", 4, CPoint (90, 40), 0, 0.64f },
    };
    for (const Case& c : cases)
    {
        ControlWithTaper::setTaper (&knob, c.taper);
        // The tapered case starts at 0.25 and ends at 0.64, the squares of 0.5 and 0.8. Both
        // positions are points of the curve, so the tight tolerance holds without interpolation
        // between points.
        knob.setValue (c.taper == 0 ? 0.2f : 0.25f);
        owner.values.clear();
        dragBy (knob, centre, c.to, c.modifiers);
        EXPECT_NEAR (knob.getValue(), c.expected, 1e-5f) << c.name;
        ASSERT_FALSE (owner.values.empty()) << c.name;
        EXPECT_NEAR (owner.values.back(), c.expected, 1e-5f) << c.name;
        // Still 1 after each of several drags, so the field marks a finished gesture and does not
        // count them.
        EXPECT_EQ (knob.gestureFinished, 1) << c.name;
    }
    EXPECT_TRUE (owner.valuesInsideGestures());
    // The wheel checks below expect equal steps in value, which holds only without the taper.
    ControlWithTaper::removeTaper (&knob);

    knob.setValue (0.5f);
    // The value moves by distance times the wheel increment: 2 x 0.005 = 0.01. Shift divides that
    // by ten, so the next turn takes off 0.001.
    EXPECT_TRUE (knob.onWheel (centre, 2.0f, 0));
    EXPECT_NEAR (knob.getValue(), 0.51f, 1e-6f);
    knob.onWheel (centre, -2.0f, kShift);
    EXPECT_NEAR (knob.getValue(), 0.509f, 1e-6f);
    // A wheel turn has no mouse-up to close it, so it must end its own gesture.
    EXPECT_EQ (owner.log.back(), "end");
}

TEST_F (KnobFixture, ControlClickResetsAltClickShowsAndADoubleClickGoesToTheOwner)
{
    knob.setDefaultValue (0.75f);
    CPoint p = centre;
    // The reset is a whole gesture within the press: the result asks for no move or up events, and
    // the gesture is already finished when the call returns.
    EXPECT_EQ (knob.onMouseDown (p, kLButton | kControl), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.75f);
    EXPECT_EQ (knob.gestureFinished, 1);
    EXPECT_EQ (owner.values.back(), 0.75f);
    EXPECT_EQ (owner.log.back(), "show");

    knob.setValue (0.3f);
    // Cleared so that the exact comparison below also proves that an Alt-click reports no value
    // and opens no gesture.
    owner.log.clear();
    EXPECT_EQ (knob.onMouseDown (p, kLButton | kAlt), kMouseDownEventHandledButDontNeedMovedOrUpEvents);
    EXPECT_FLOAT_EQ (knob.getValue(), 0.3f);
    EXPECT_EQ (owner.log, (std::vector<std::string> { "show" }));

    owner.log.clear();
    // The owner hears of the double-click first, then the press carries on as an ordinary drag, so
    // an onMouseUp has to follow.
    EXPECT_EQ (knob.onMouseDown (p, kLButton | kDoubleClick), kMouseEventHandled);
    EXPECT_EQ (owner.log.front(), "double");
    EXPECT_EQ (owner.log.back(), "show kept") << "the value shows while dragging";
    knob.onMouseUp (p, 0);
    EXPECT_EQ (owner.log.back(), "end");
    // "end" is the last entry, so the value display was hidden before the gesture closed.
    EXPECT_TRUE (owner.saw ("hide"));
}

TEST_F (KnobFixture, OnlyTheInscribedCircleTakesTheMouse)
{
    const struct
    {
        CPoint where;
        // The circle has radius 20 about (30, 40). (11, 40) is 19 away and inside, the corner
        // point (11, 21) is about 26.9 away and outside. (10, 40) is exactly 20 away: it lies in
        // the view's rectangle, but the edge of the circle does not count.
        bool inside;
    } cases[] = { { CPoint (30, 40), true }, { CPoint (11, 40), true }, { CPoint (30, 21), true },
                  { CPoint (11, 21), false }, { CPoint (49, 59), false }, { CPoint (10, 40), false } };
    for (const auto& c : cases)
        EXPECT_EQ (knob.hitTest (c.where), c.inside) << c.where.x << "," << c.where.y;
}

TEST_F (KnobFixture, NearestDetentsSnapWhatTheOwnerSeesWhileDragging)
{
    ControlWithDetents::setDetentMode (&knob, DetentProcessor::kNearest);
    for (const float d : { 0.0f, 0.5f, 1.0f })
        ControlWithDetents::addDetent (&knob, d);
    knob.setValue (0.2f);
    owner.values.clear();
    CPoint p = centre;
    knob.onMouseDown (p, kLButton);
    p = CPoint (40, 40);  // 0.25: on the midpoint, goes up
    knob.onMouseMoved (p, kLButton);
    EXPECT_FLOAT_EQ (owner.values.back(), 0.5f);
    // The drag keeps working from the unsnapped value: 0.2 + 6 / 200 = 0.23, nearest to 0.
    // Continuing from the snapped 0.5 would give 0.48 and snap to 0.5 again.
    p = CPoint (36, 40);  // 0.23
    knob.onMouseMoved (p, kLButton);
    EXPECT_FLOAT_EQ (owner.values.back(), 0.0f);
    knob.onMouseUp (p, 0);
    EXPECT_EQ (knob.getListener(), &owner) << "the processor stands in only during the drag";
}

TEST_F (KnobFixture, DrawsTheFrameOfItsPositionAndTheHighlightAtBothMagnifications)
{
    // As large as the whole strip, so whichever frame is cut out of it shows red 200.
    CBitmap* highlight = makeSolid (kSide, kSide * kFrames, CColor (200, 0, 0));
    for (const double scale : { 1.0, 1.2 })
    {
        const struct
        {
            float value;
            // The position times 30: 0.51 gives 15.3, which still shows frame 15.
            int frame;
        } cases[] = { { 0.0f, 0 }, { 0.5f, 15 }, { 1.0f, 30 }, { 0.51f, 15 } };
        for (const auto& c : cases)
        {
            knob.setValue (c.value);
            EXPECT_NEAR (greyAt (knob, scale, 20, 20), greyOfFrame (c.frame), 1) << c.value << " at " << scale;
        }
        // With a taper the frame follows the position, not the value.
        ControlWithTaper::setTaper (&knob, 4);
        // Value 0.25 sits at position 0.5 on the squared curve, hence frame 15; taken directly it
        // would give 0.25 x 30 = 7.5.
        knob.setValue (0.25f);
        EXPECT_NEAR (greyAt (knob, scale, 20, 20), greyOfFrame (15), 1) << scale;
        ControlWithTaper::removeTaper (&knob);

        knob.setBitmaps (strip, highlight);
        knob.setHighlightState (1);
        EXPECT_EQ (greyAt (knob, scale, 20, 20), 200) << scale;
        // Also prepares the second pass, where the highlight bitmap is still installed but the
        // plain strip has to be drawn.
        knob.setHighlightState (0);
        // Frame 15 is expected although the taper is gone, so removing it keeps the position at
        // 0.5 rather than the value at 0.25.
        EXPECT_NEAR (greyAt (knob, scale, 20, 20), greyOfFrame (15), 1) << scale;
    }
    highlight->forget();
}

TEST (ProgressKnob, FollowsTheWatchedValueAndTakesNoMouse)
{
    CBitmap* strip = makeGreyStrip (kSide, kFrames, kGreyStep);
    // The display is given this variable's address and reads it again in update(), so it is
    // declared first and outlives the display.
    float progress = 0.0f;
    GOProgressBarControlWithUpdateCircular display (0, 0, &progress, strip, nullptr);
    EXPECT_EQ (display.getTag(), -1);
    progress = 0.5f;
    display.update();
    EXPECT_FLOAT_EQ (display.getValue(), 0.5f);
    EXPECT_TRUE (display.isDirty());
    CPoint p (20, 20);
    EXPECT_EQ (display.onMouseDown (p, kLButton), kMouseEventNotHandled);
    EXPECT_EQ (display.onMouseMoved (p, kLButton), kMouseEventNotHandled);
    EXPECT_EQ (display.onMouseUp (p, kLButton), kMouseEventNotHandled);
    strip->forget();
}

//==============================================================================
namespace
{
constexpr int kLabelWidth = 30;
constexpr int kLabelHeight = 14;

struct RadioFixture : ::testing::Test
{
    ~RadioFixture() override { strip->forget(); }

    // Builds a fresh knob for each case, since the number of positions and the permission to reset
    // are fixed at construction.
    std::unique_ptr<GORadioKnob> make (int positions, bool allowReset = false,
                                       std::vector<std::string> labels = {})
    {
        return std::make_unique<GORadioKnob> (0, 0, positions, strip, &owner, 9, labels, kLabelWidth, kLabelHeight,
                                              allowReset, 0, true);
    }

    CBitmap* strip = makeGreyStrip (kSide, GORadioKnob::kFrameCount, kGreyStep);
    RecordingOwner owner;
    // The knob's frame sits inside the label margins.
    CPoint centre { kLabelWidth + 2 + kSide / 2, kLabelHeight + 2 + kSide / 2 };
};

/** Pixels brighter than 128 in rect of an image. */
int brightPixels (const CDrawContext& image, const CRect& rect, double scale)
{
    // The rectangle's edges are scaled and truncated, right and bottom excluded. Alpha is tested
    // as well as red so that a transparent pixel never counts.
    int n = 0;
    for (int y = (int) (rect.top * scale); y < (int) (rect.bottom * scale); ++y)
        for (int x = (int) (rect.left * scale); x < (int) (rect.right * scale); ++x)
            n += image.getPixel (x, y).alpha > 128 && image.getPixel (x, y).red > 128 ? 1 : 0;
    return n;
}
} // namespace

TEST_F (RadioFixture, IsASwitchLikeControlSizedForItsLabels)
{
    auto knob = make (4);
    // Each side adds a label's size and a 2 pixel gap: 40 + 60 + 4 = 104 wide, 40 + 28 + 4 = 72
    // high.
    EXPECT_EQ (knob->getViewSize(), CRect (0, 0, kSide + 2 * kLabelWidth + 4, kSide + 2 * kLabelHeight + 4));
    EXPECT_TRUE (knob->hasAttribute (kAttrSwitchLike));
    EXPECT_EQ (knob->getContextualMenuKind(), 5);
    EXPECT_EQ (knob->getNumDiscreteValues(), 4);
    knob->setSelectedIndex (3);
    // intToParam is given only the index, so the stored value does not depend on how many
    // positions the knob has.
    EXPECT_FLOAT_EQ (knob->getValue(), intToParam (3));
    EXPECT_EQ (knob->getSelectedIndex(), 3);
}

TEST_F (RadioFixture, DrawsTheFrameOfItsBlockForEachCountOfPositions)
{
    const struct
    {
        // One strip holds a block of frames for each count, starting with two positions, so a
        // block begins after the sum of the smaller counts. Five positions start at 2 + 3 + 4 = 9,
        // and index 2 shows frame 11. An index out of range is clamped first: 7 of three positions
        // becomes 2, giving 2 + 2 = 4.
        int positions, index, frame;
    } cases[] = { { 2, 0, 0 }, { 2, 1, 1 }, { 5, 2, 11 }, { 3, 7, 4 }, { 8, 7, 34 }, { 8, 0, 27 }, { 4, -3, 5 } };
    for (const double scale : { 1.0, 1.2 })
        for (const auto& c : cases)
        {
            auto knob = make (c.positions);
            knob->setSelectedIndex (c.index);
            EXPECT_EQ (knob->frameIndex(), c.frame) << c.positions << " positions, index " << c.index;
            auto image = knob->renderToImage (scale);
            EXPECT_NEAR (image->getPixel ((int) (centre.x * scale), (int) (centre.y * scale)).red,
                         greyOfFrame (c.frame), 1)
                << c.positions << " positions, index " << c.index << " at " << scale;
        }
}

TEST_F (RadioFixture, OneStepPerTenPixelsRightOrUpClampedToThePositions)
{
    const struct
    {
        int start;
        CPoint by;
        // Fractions of a step round down, not toward zero: 25 right is 2 steps and 9 right none,
        // but 15 left takes 3 to 1.5 and so to 1. The result is then clamped to 0..3.
        int expected;
    } cases[] = { { 0, CPoint (25, 0), 2 }, { 0, CPoint (100, 0), 3 }, { 1, CPoint (0, -10), 2 },
                  { 3, CPoint (-15, 0), 1 }, { 2, CPoint (0, 50), 0 }, { 0, CPoint (9, 0), 0 } };
    for (const auto& c : cases)
    {
        auto knob = make (4);
        knob->setSelectedIndex (c.start);
        owner.values.clear();
        dragBy (*knob, centre, CPoint (centre.x + c.by.x, centre.y + c.by.y));
        EXPECT_EQ (knob->getSelectedIndex(), c.expected) << c.start << " by " << c.by.x << "," << c.by.y;
        EXPECT_EQ (owner.values.empty(), c.expected == c.start) << "reports only a change";
    }
}

TEST_F (RadioFixture, ControlClickResetsOnlyWhenAllowed)
{
    for (const bool allowed : { true, false })
    {
        auto knob = make (4, allowed);
        // The default is given as an encoded value, not as an index.
        knob->setDefaultValue (intToParam (1));
        knob->setSelectedIndex (3);
        CPoint p = centre;
        const CMouseEventResult result = knob->onMouseDown (p, kLButton | kControl);
        if (allowed)
        {
            EXPECT_EQ (knob->getSelectedIndex(), 1);
            EXPECT_EQ (result, kMouseDownEventHandledButDontNeedMovedOrUpEvents);
        }
        else
        {
            EXPECT_EQ (knob->getSelectedIndex(), 3);
            EXPECT_EQ (result, kMouseEventHandled) << "a normal drag starts";
            EXPECT_EQ (owner.log.back(), "show") << "the value shows";
        }
    }
}

TEST_F (RadioFixture, LabelsSitAtTheirAnglesAroundTheKnob)
{
    // Angles are measured from straight up, negative to the left, and lie evenly about 0. Two
    // positions sit half of 45 degrees either side and five reach 2 x 45 = 90. Eight are set
    // closer, 3.5 steps of 40 making 140, and nine positions get 0.
    EXPECT_FLOAT_EQ (GORadioKnob::labelAngle (2, 0), -22.5f);
    EXPECT_FLOAT_EQ (GORadioKnob::labelAngle (5, 4), 90.0f);
    EXPECT_FLOAT_EQ (GORadioKnob::labelAngle (8, 0), -140.0f);
    EXPECT_FLOAT_EQ (GORadioKnob::labelAngle (9, 0), 0.0f);

    // Three positions: left label at -45 degrees (upper left), middle straight up, right at 45.
    auto knob = make (3, false, { "LLL", "MMM", "RRR" });
    // The same knob without labels is the control: it proves that the bright pixels come from the
    // text and not from the knob.
    auto bare = make (3);
    const CRect view = knob->getViewSize();
    // The three rectangles stay clear of the knob's square, which covers x 32 to 72 and y 16 to
    // 56.
    const CRect upperLeft (0, 0, centre.x - kSide / 2, centre.y - 4);
    const CRect upperRight (centre.x + kSide / 2, 0, view.right, centre.y - 4);
    const CRect top (centre.x - 8, 0, centre.x + 8, kLabelHeight + 2);
    for (const double scale : { 1.0, 1.2 })
    {
        auto image = knob->renderToImage (scale);
        auto none = bare->renderToImage (scale);
        for (const CRect& r : { upperLeft, upperRight, top })
        {
            EXPECT_GT (brightPixels (*image, r, scale), 5) << scale;
            EXPECT_EQ (brightPixels (*none, r, scale), 0) << scale;
        }
        // Nothing below the knob: every label of three positions is above its centre.
        EXPECT_EQ (brightPixels (*image, CRect (0, centre.y + kSide / 2 + 2, view.right, view.bottom), scale), 0);
    }
}
