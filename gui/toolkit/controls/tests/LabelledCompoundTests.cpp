/*
 * Checks controls built from a main item and a second part: knobs and sliders with a caption, and
 * a text display between bracket lines. The tests first fix the geometry, then send mouse, wheel
 * and key input to the compound and expect its value and the main item's to follow the same law as
 * the bare control, and last look for known colours in off-screen renders. Input points are in the
 * coordinates the compound was placed in, while image positions are relative to the compound's own
 * corner.
 */
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOKnobWithLabel.h"
#include "gui/toolkit/text/GOPolygonWithText.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/controls/GOSliderWithLabel.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextDisplayOnOffWithBracketLines.h"
#include "gui/toolkit/core/ViewAttributes.h"
#include "gui/toolkit/controls/tests/ValueControlTestSupport.h"

#include "foundation/ChoiceValues.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/GuiResources.h"

#include <gtest/gtest.h>

#include <memory>

namespace
{
constexpr int kSide = 40;
constexpr int kFrames = 31;
// Set explicitly on the captions that are searched for in a render, so that the search does not
// depend on a default text colour.
constexpr CColor kCaptionColour { 250, 250, 250 };

/** Pixels of an image inside rect (view coordinates) whose colour is close to colour. */
int pixelsLike (const CDrawContext& image, const CRect& rect, double scale, const CColor& colour, int tolerance = 40)
{
    // Counts matches rather than testing one point, because where the strokes of a letter fall
    // depends on the font and the magnification. The rectangle's edges are scaled and truncated to
    // whole pixels.
    int n = 0;
    for (int y = (int) (rect.top * scale); y < (int) (rect.bottom * scale); ++y)
        for (int x = (int) (rect.left * scale); x < (int) (rect.right * scale); ++x)
            n += closeTo (image.getPixel (x, y), colour, tolerance) ? 1 : 0;
    return n;
}

/** The checks every caption of a labelled compound passes. */
void expectCaption (const GOTextDisplay* caption, const CRect& where, const char* text)
{
    // ASSERT_NE leaves only this helper when it fails, so it guards the lines below, while the
    // calling test goes on.
    ASSERT_NE (caption, nullptr);
    EXPECT_EQ (caption->getViewSize(), where);
    EXPECT_EQ (caption->getTag(), -1);
    EXPECT_TRUE (caption->getTransparency());
    // Keeps the caption from taking a press, which the tests below rely on when they click on it.
    EXPECT_FALSE (caption->getMouseEnabled());
    EXPECT_STREQ (caption->getTextPointer(), text);
}

struct KnobCompoundFixture : ::testing::Test
{
    // The compounds are locals of the tests, so they are gone by the time the strip is released
    // here.
    ~KnobCompoundFixture() override { strip->forget(); }

    // The knob covers (10, 20) to (50, 60) whatever the caption's width; the caption is placed
    // around it, 12 pixels high and gap pixels below.
    std::unique_ptr<GOKnobWithLabel> knob (int captionWidth, int gap = 4)
    {
        auto k = std::make_unique<GOKnobWithLabel> (10, 20, &owner, 5, nullptr, strip, nullptr, 0, 0, captionWidth,
                                                    12, "Cutoff", gap);
        k->getCaption()->setFontColor (kCaptionColour);
        return k;
    }

    CBitmap* strip = makeGreyStrip (kSide, kFrames, kGreyStep);
    RecordingOwner owner;
    // The knob's centre in frame coordinates.
    CPoint centre { 30, 40 };
};
} // namespace

TEST_F (KnobCompoundFixture, CaptionSitsCentredUnderTheKnobAndTheCompoundSpansIt)
{
    const struct
    {
        // Half the caption's width is taken in whole pixels: for 61 it is 30, so the left edge
        // stays at 30 - 30 = 0 and the right edge takes the extra pixel. The gap counts from the
        // knob's bottom at 60, so -70 puts the caption's top at -10.
        int captionWidth, gap;
        // Sideways the compound follows the caption alone, so a narrow caption leaves parts of the
        // knob outside the compound's rectangle.
        CRect compound, caption;
    } cases[] = {
        // x + w/2 - captionWidth/2 = 30 - 30; from the knob's top to the caption's bottom.
        { 60, 4, CRect (0, 20, 60, 76), CRect (0, 64, 60, 76) },
        { 61, 0, CRect (0, 20, 61, 72), CRect (0, 60, 61, 72) },
        // A caption narrower than the knob gives a compound as narrow as the caption.
        { 20, 2, CRect (20, 20, 40, 74), CRect (20, 62, 40, 74) },
        // A negative gap puts the caption above the knob: the compound spans both.
        { 60, -70, CRect (0, -10, 60, 60), CRect (0, -10, 60, 2) },
    };
    for (const auto& c : cases)
    {
        auto compound = knob (c.captionWidth, c.gap);
        EXPECT_EQ (compound->getViewSize(), c.compound) << c.captionWidth;
        EXPECT_EQ (compound->getMouseableArea(), c.compound) << c.captionWidth;
        expectCaption (compound->getCaption(), c.caption, "Cutoff");
        EXPECT_EQ (compound->getKnob()->getViewSize(), CRect (10, 20, 50, 60));
        EXPECT_EQ (compound->getMainItem(), compound->getKnob());
        // The tag handed to the compound's constructor; the caption has -1 instead, as
        // expectCaption checks.
        EXPECT_EQ (compound->getTag(), 5);
    }

    // The compound's font and text colour are its caption's.
    auto compound = knob (60);
    const CFontDesc font ("Verdana", 14);
    // Set on the compound and read from the caption, which shows that the compound passes text
    // settings on.
    compound->setFont (font);
    compound->setFontColor (CColor (10, 200, 30, 255));
    EXPECT_EQ (compound->getCaption()->getFont().getSize(), 14);
    EXPECT_EQ (compound->getCaption()->getFont().getName(), "Verdana");
    EXPECT_EQ (compound->getCaption()->getFontColor(), CColor (10, 200, 30, 255));

    // Without a filmstrip the knob is the default knob's size and the caption follows it.
    GOKnobWithLabel plain (0, 0, &owner, 1, nullptr, nullptr, nullptr, 0, 0, 10, 10, "", 0);
    // Only the width is needed: the knob is square, so the caption, with no gap, starts at y = w.
    const int w = (int) getBitmap (guiResources().knobFilmstrip)->getWidth();
    EXPECT_EQ (plain.getCaption()->getViewSize(), CRect (w / 2 - 5, w, w / 2 + 5, w + 10));
}

TEST_F (KnobCompoundFixture, MouseWheelAndKeysReachTheKnobThroughTheCompound)
{
    auto compound = knob (60);
    // Set on the compound; the Control-click case below shows that it reaches the knob.
    compound->setDefaultValue (0.75f);
    const struct
    {
        const char* name;
        CPoint to;
        CButtonState modifiers;
        // The bare knob's law, 200 pixels for the range and 2000 with Shift: 40 up gives 0.2 + 40
        // / 200 = 0.4. The Alt case moves 100 pixels and still keeps 0.2, since after an Alt-click
        // no drag follows.
        float expected;
    } drags[] = {
        { "100 right", CPoint (130, 40), 0, 0.7f },
        { "40 up", CPoint (30, 0), 0, 0.4f },
        { "100 right, Shift", CPoint (130, 40), kShift, 0.25f },
        { "far left clamps", CPoint (-500, 40), 0, 0.0f },
        { "Control-click resets", centre, kControl, 0.75f },
        { "Alt-click changes nothing", CPoint (130, 40), kAlt, 0.2f },
    };
    for (const auto& c : drags)
    {
        compound->setValue (0.2f);
        owner.values.clear();
        dragBy (*compound, centre, c.to, c.modifiers);
        EXPECT_NEAR (compound->getValue(), c.expected, 1e-5f) << c.name;
        // Compound and knob are read separately because they must never disagree after a gesture.
        EXPECT_NEAR (compound->getKnob()->getValue(), c.expected, 1e-5f) << c.name;
        // An Alt-click changes nothing, so the list may be empty, and back() must not be called on
        // an empty vector.
        if (c.modifiers != kAlt)
        {
            ASSERT_FALSE (owner.values.empty()) << c.name;
            EXPECT_NEAR (owner.values.back(), c.expected, 1e-5f) << c.name;
        }
    }
    EXPECT_TRUE (owner.valuesInsideGestures());

    // A press on the caption is not the knob's.
    compound->setValue (0.2f);
    // Inside the compound's mouseable area and inside the caption, which spans y 64 to 76, so it
    // is the caption that declines the press and not the compound's bounds.
    CPoint onCaption (30, 70);
    EXPECT_EQ (compound->onMouseDown (onCaption, kLButton), kMouseEventNotHandled);
    EXPECT_FLOAT_EQ (compound->getValue(), 0.2f);

    const struct
    {
        float distance;
        CButtonState modifiers;
        // The start value 0.5 plus distance x 0.005, or a tenth of that with Shift: -1 gives
        // 0.495, and 2 with Shift gives 0.501.
        float expected;
    } wheels[] = { { 2.0f, 0, 0.51f }, { -1.0f, 0, 0.495f }, { 2.0f, kShift, 0.501f } };
    for (const auto& w : wheels)
    {
        compound->setValue (0.5f);
        EXPECT_TRUE (compound->onWheel (centre, w.distance, w.modifiers));
        EXPECT_NEAR (compound->getValue(), w.expected, 1e-6f) << w.distance;
    }

    VstKeyCode key {};
    key.virt = VKEY_UP;
    // -1 means that the key was not taken; the compound must give the same answer as its knob.
    EXPECT_EQ (compound->getKnob()->onKeyDown (key), -1);
    EXPECT_EQ (compound->onKeyDown (key), -1);
}

TEST_F (KnobCompoundFixture, DrawsTheKnobsFrameAndTheCaptionAtBothMagnifications)
{
    auto compound = knob (60);
    // Relative to the compound's top-left corner (0, 20): the knob's centre and the caption's area.
    const CRect captionArea (0, 44, 60, 56);
    for (const double scale : { 1.0, 1.2 })
        for (const auto& c : { std::pair { 0.0f, 0 }, std::pair { 0.5f, 15 }, std::pair { 1.0f, 30 } })
        {
            // The same compound is drawn again for each value, so each render must pick up the new
            // frame.
            compound->setValue (c.first);
            auto image = compound->renderToImage (scale);
            EXPECT_NEAR (image->getPixel ((int) (30 * scale), (int) (20 * scale)).red, greyOfFrame (c.second), 1)
                << c.first << " at " << scale;
            // A low bound rather than an exact count, since blended letter edges can miss the
            // colour tolerance.
            EXPECT_GT (pixelsLike (*image, captionArea, scale, kCaptionColour), 10) << "caption text at " << scale;
        }
}

//==============================================================================
TEST (RadioKnobWithLabel, IsAsWideAsTheWiderPartWithTheCaptionCentredUnderTheKnob)
{
    CBitmap* strip = makeGreyStrip (kSide, GORadioKnob::kFrameCount, kGreyStep);
    RecordingOwner owner;
    // The knob is 40 + 2 x 30 + 4 = 104 wide and 40 + 2 x 12 + 4 = 68 high (its labels as high as the caption).
    const struct
    {
        int captionWidth;
        // The wider part starts at the given x and the narrower one is centred on it. With a 60
        // pixel caption the knob stays at 0 and the caption starts at 52 - 30 = 22; with 150 the
        // caption starts at 0 and the knob moves to (150 - 104) / 2 = 23. The caption's top is 68
        // + 6 = 74 in both.
        CRect compound, knob, caption;
    } cases[] = {
        { 60, CRect (0, 0, 104, 86), CRect (0, 0, 104, 68), CRect (22, 74, 82, 86) },
        { 150, CRect (0, 0, 150, 86), CRect (23, 0, 127, 68), CRect (0, 74, 150, 86) },
    };
    for (const auto& c : cases)
    {
        GORadioKnobWithLabel compound (0, 0, 4, strip, &owner, 9, { "a", "b", "c", "d" }, 30, false, 0,
                                       c.captionWidth, 12, "Mode", 6);
        EXPECT_EQ (compound.getViewSize(), c.compound) << c.captionWidth;
        EXPECT_EQ (compound.getKnob()->getViewSize(), c.knob) << c.captionWidth;
        expectCaption (compound.getCaption(), c.caption, "Mode");
        EXPECT_TRUE (compound.hasAttribute (kAttrSwitchLike));
        EXPECT_EQ (compound.getNumDiscreteValues(), 4);

        // 25 pixels right from index 0 select index 2, through the compound.
        const CPoint centre = compound.getKnob()->getViewSize().getCenter();
        compound.setValue (intToParam (0));
        // Cleared after the start value is set, so the last value checked below comes from the
        // drag.
        owner.values.clear();
        dragBy (compound, centre, CPoint (centre.x + 25, centre.y));
        EXPECT_EQ (compound.getKnob()->getSelectedIndex(), 2) << c.captionWidth;
        ASSERT_FALSE (owner.values.empty());
        EXPECT_FLOAT_EQ (owner.values.back(), intToParam (2));
    }

    GORadioKnobWithLabel compound (0, 0, 3, strip, &owner, 9, { "a", "b", "c" }, 30, false, 0, 60, 12, "Mode", 6);
    // Two different sizes, so a mix-up of caption font and label font would show in the check for
    // 9.
    const CFontDesc captionFont ("ArialMT", 9), labelFont ("ArialMT", 11);
    compound.setLabelStyle (2, captionFont, labelFont, CColor (0, 200, 0));
    EXPECT_EQ (compound.getCaption()->getFont().getSize(), 9);
    EXPECT_EQ (compound.getCaption()->getFontColor(), CColor (0, 200, 0));
    strip->forget();
}

//==============================================================================
namespace
{
// Handle, track and fill each have one flat colour of their own, so a single pixel tells which of
// them lies on top there.
constexpr CColor kHandleColour { 200, 200, 0 };
constexpr CColor kTrackColour { 0, 160, 0 };
constexpr CColor kFillColour { 0, 0, 220 };

struct SliderCompoundFixture : ::testing::Test
{
    ~SliderCompoundFixture() override
    {
        // The fixture releases its own reference to each bitmap; one added to the members has to
        // be added to this list too.
        for (CBitmap* b : { handle, track, fill, tallHandle, thinTrack })
            b->forget();
    }

    std::unique_ptr<GOHorizSliderWithLabel> horizontal (int captionWidth)
    {
        // The bitmaps go in as fill, handle, track here, but as handle, track for the vertical
        // slider below, so the argument lists cannot be copied from one to the other.
        auto s = std::make_unique<GOHorizSliderWithLabel> (10, 20, &owner, 3, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 100,
                                                           nullptr, fill, handle, track, false, captionWidth, 12,
                                                           "Pan", 3);
        s->getCaption()->setFontColor (kCaptionColour);
        return s;
    }
    std::unique_ptr<GOVertSliderWithLabel> vertical (int captionWidth)
    {
        // The caption keeps its default colour, because the vertical slider is tested for geometry
        // and input but not drawn.
        return std::make_unique<GOVertSliderWithLabel> (10, 20, &owner, 4, 0, 0, 0, nullptr, -1, -1, 0, 0, 0, 100,
                                                        nullptr, tallHandle, thinTrack, nullptr, false, captionWidth,
                                                        12, "Level", 3);
    }

    // The handle's 20 pixels and the 100 of travel make the slider 120 long, and its 10 pixels
    // make it that high. tallHandle is the same turned upright.
    CBitmap* handle = makeSolid (20, 10, kHandleColour);
    CBitmap* track = makeSolid (100, 4, kTrackColour);
    CBitmap* fill = makeSolid (100, 4, kFillColour);
    CBitmap* tallHandle = makeSolid (10, 20, kHandleColour);
    CBitmap* thinTrack = makeSolid (4, 100, kTrackColour);
    RecordingOwner owner;
};
} // namespace

TEST_F (SliderCompoundFixture, CaptionUnderTheSliderAndTheCompoundCentredOnIt)
{
    // The horizontal slider is 120 x 10, the vertical one 10 x 120, both at (10, 20).
    const struct
    {
        bool vertical;
        int captionWidth;
        // The caption is centred on the slider, which stays where it is, and the compound spans
        // both. The horizontal middle is 70, so a 200 pixel caption starts at 70 - 100 = -30 and
        // pulls the compound's left edge with it; an 8 pixel one on the vertical slider lies
        // within 10 to 20 and changes nothing sideways. The tops are the slider's bottom plus 3:
        // 33 and 143.
        CRect compound, caption;
    } cases[] = {
        { false, 60, CRect (10, 20, 130, 45), CRect (40, 33, 100, 45) },
        { false, 200, CRect (-30, 20, 170, 45), CRect (-30, 33, 170, 45) },
        { true, 8, CRect (10, 20, 20, 155), CRect (11, 143, 19, 155) },
        { true, 50, CRect (-10, 20, 40, 155), CRect (-10, 143, 40, 155) },
    };
    for (const auto& c : cases)
    {
        // Held through the common base so that both orientations go through the same checks.
        std::unique_ptr<GOSliderWithLabel> compound;
        if (c.vertical)
            compound = vertical (c.captionWidth);
        else
            compound = horizontal (c.captionWidth);
        EXPECT_EQ (compound->getViewSize(), c.compound) << c.vertical << " " << c.captionWidth;
        EXPECT_EQ (compound->getMouseableArea(), c.compound);
        expectCaption (compound->getCaption(), c.caption, c.vertical ? "Level" : "Pan");
        // The slider is item 0 and the caption item 1, an order that the wheel test below relies
        // on.
        EXPECT_EQ (compound->getItemCount(), 2);
        EXPECT_EQ (compound->getItem (0), compound->getMainItem());
    }
    auto h = horizontal (60);
    EXPECT_EQ (h->getSlider()->getBitmaps().capA, nullptr) << "no caps";
    EXPECT_EQ (vertical (60)->getSlider()->getBitmaps().capB, nullptr) << "no caps";
}

TEST_F (SliderCompoundFixture, DragAndWheelFollowTheSliderLawThroughTheCompound)
{
    auto h = horizontal (60);
    auto v = vertical (60);
    // The horizontal handle's centre sits at x 20 + 100 p, the vertical one's (top running to 1) at y 30 + 100 (1 - p).
    const struct
    {
        const char* name;
        // Points into h or v, which own the compounds and live to the end of the test.
        CompoundControl* compound;
        // Each press lands on the middle of the handle at 0.2: x = 20 + 20 = 40, and y = 30 + 80 =
        // 110 for the vertical one, where up means more.
        CPoint from, to;
        CButtonState modifiers;
        // The travel of 100 pixels is the whole range: 50 right adds 0.5, or 0.05 with Shift, and
        // 30 up adds 0.3.
        float expected;
    } drags[] = {
        { "horizontal 50 right", h.get(), CPoint (40, 25), CPoint (90, 25), 0, 0.7f },
        { "horizontal 50 right, Shift", h.get(), CPoint (40, 25), CPoint (90, 25), kShift, 0.25f },
        { "vertical 30 up", v.get(), CPoint (15, 110), CPoint (15, 80), 0, 0.5f },
        { "horizontal Alt", h.get(), CPoint (40, 25), CPoint (90, 25), kAlt, 0.2f },
    };
    for (const auto& c : drags)
    {
        c.compound->setValue (0.2f);
        dragBy (*c.compound, c.from, c.to, c.modifiers);
        EXPECT_NEAR (c.compound->getValue(), c.expected, 1e-5f) << c.name;
    }
    EXPECT_TRUE (owner.valuesInsideGestures());

    // The casts give both pointers one type, without which the braced list could not be looped
    // over.
    for (CompoundControl* compound : { (CompoundControl*) h.get(), (CompoundControl*) v.get() })
    {
        compound->setValue (0.5f);
        // At 0.5 the middle of the slider is also the middle of its handle.
        const CPoint on = compound->getMainItem()->getViewSize().getCenter();
        EXPECT_TRUE (compound->onWheel (on, 2.0f, 0));
        EXPECT_NEAR (compound->getValue(), 0.51f, 1e-6f);
        CPoint onCaption = compound->getItem (1)->getViewSize().getCenter();
        EXPECT_EQ (compound->onMouseDown (onCaption, kLButton), kMouseEventNotHandled);
        EXPECT_NEAR (compound->getValue(), 0.51f, 1e-6f);
        VstKeyCode key {};
        key.virt = VKEY_RIGHT;
        // Sent to the slider itself, so the answer is its own and not the compound's.
        EXPECT_EQ (compound->getMainItem()->onKeyDown (key), -1) << "keys are not taken";
        EXPECT_NEAR (compound->getValue(), 0.51f, 1e-6f);
    }
}

TEST_F (SliderCompoundFixture, HorizontalFillStartsHalfAHandleInAndTheCaptionIsDrawn)
{
    auto compound = horizontal (60);
    compound->setValue (0.5f);
    for (const double scale : { 1.0, 1.2 })
    {
        auto image = compound->renderToImage (scale);
        // Takes view coordinates relative to the compound. The samples use y = 5, the middle of
        // the 10 pixel height, and lie well inside each part, so exact colours can be compared
        // even at 1.2.
        const auto at = [&] (double x, double y) { return image->getPixel ((int) (x * scale), (int) (y * scale)); };
        // Relative to the compound: handle 50..70, fill from 10 to the handle's centre, the track beyond it.
        EXPECT_EQ (at (5, 5).alpha, 0) << "no fill before half a handle, at " << scale;
        // The fill runs on to x = 60 under the handle, but the handle covers it from 50.
        EXPECT_EQ (at (30, 5), kFillColour) << scale;
        EXPECT_EQ (at (60, 5), kHandleColour) << scale;
        // The track starts at 10 like the fill and is 100 long, so 90 is past the handle and still
        // on it.
        EXPECT_EQ (at (90, 5), kTrackColour) << scale;
        EXPECT_GT (pixelsLike (*image, CRect (30, 13, 90, 25), scale, kCaptionColour), 5) << scale;
    }
}

//==============================================================================
namespace
{
constexpr CColor kBracketColour { 255, 0, 0 };

/** Pixels of an image inside rect (view coordinates) that show the red of the bracket lines, blended or not. */
int redPixels (const CDrawContext& image, const CRect& rect, double scale)
{
    // Alpha may be as low as 60 because a line that falls between pixels is drawn blended. The
    // limit on green keeps out the grey off text, whose red of 158 would pass by itself.
    int n = 0;
    for (int y = (int) (rect.top * scale); y < (int) (rect.bottom * scale); ++y)
        for (int x = (int) (rect.left * scale); x < (int) (rect.right * scale); ++x)
        {
            const CColor c = image.getPixel (x, y);
            n += c.alpha > 60 && c.red > 150 && c.green < 80 ? 1 : 0;
        }
    return n;
}

std::unique_ptr<GOTextDisplayOnOffWithBracketLines> bracketDisplay (RecordingOwner& owner, int width,
                                                                    const char* text)
{
    // The off text colour is compared again in the toggle test, so the two must be changed
    // together.
    const CColor on (94, 182, 255), off (158, 160, 164), black (0, 0, 0);
    return std::make_unique<GOTextDisplayOnOffWithBracketLines> (
        20, 10, width, 20, &owner, 7, true, false, true, black, off, on, off, on, black, false, 1, kBracketColour,
        CFontDesc ("ArialMT", 12), text);
}
} // namespace

TEST (BracketLines, LinesRiseAtTheEndsAndStopShortOfTheText)
{
    RecordingOwner owner;
    // "On" is estimated at 2 x 12 x 8 / 10 + 6 = 25 pixels wide and 16 high; the span is the width.
    auto compound = bracketDisplay (owner, 100, "On");
    // The view is 16 high as estimated for the text, not the 20 that was passed, so it ends at y =
    // 10 + 16 = 26.
    EXPECT_EQ (compound->getViewSize(), CRect (20, 10, 120, 26));
    EXPECT_EQ (compound->getDisplay()->getViewSize(), compound->getViewSize());
    EXPECT_EQ (compound->getMainItem(), compound->getDisplay());
    EXPECT_TRUE (compound->hasAttribute (kAttrSwitchLike));
    EXPECT_EQ (compound->getDisplay()->getContextualMenuKind(), 0);
    EXPECT_EQ (compound->getDisplay()->getHoriAlign(), kCenterText);

    // Centre c = (20 + 119) / 2 = 69, half the text 12.
    const float expected[2][3][2] = { { { 20, 26 }, { 20, 18 }, { 52, 18 } }, { { 86, 18 }, { 119, 18 }, { 119, 26 } } };
    for (int i = 0; i < 2; ++i)
    {
        GOPolygonWithText* line = compound->getBracketLine (i);
        ASSERT_NE (line, nullptr);
        // The outline stays open; closed, it would gain an edge from the last point back to the
        // first.
        EXPECT_EQ (line->closed, 0);
        // The lines leave the mouse alone, so presses are for the display.
        EXPECT_FALSE (line->getMouseEnabled());
        ASSERT_EQ (line->outline.count, 3);
        for (int p = 0; p < 3; ++p)
        {
            EXPECT_FLOAT_EQ (line->outline.pointAt (p)->x, expected[i][p][0]) << i << "," << p;
            EXPECT_FLOAT_EQ (line->outline.pointAt (p)->y, expected[i][p][1]) << i << "," << p;
        }
    }

    for (const double scale : { 1.0, 1.2 })
    {
        auto image = compound->renderToImage (scale);
        // Relative to the compound: the rising ends and the level runs, none over the text in the middle.
        EXPECT_GT (redPixels (*image, CRect (0, 10, 2, 16), scale), 0) << scale;
        EXPECT_GT (redPixels (*image, CRect (97, 10, 100, 16), scale), 0) << scale;
        EXPECT_GT (redPixels (*image, CRect (10, 7, 30, 10), scale), 5) << scale;
        // The lines end at 32 and start again at 66 relative to the compound. The rectangle keeps
        // 3 pixels from both, which leaves room for their width and blended ends.
        EXPECT_EQ (redPixels (*image, CRect (35, 0, 63, 16), scale), 0) << scale;
    }
}

TEST (BracketLines, TextTooWideForTheLinesGetsNoneAndStaysCentred)
{
    RecordingOwner owner;
    const struct
    {
        const char* text;
        int width;
        // Lines need the text plus 10, 5 for each side, to be less than the width: "On" passes
        // with 35 against 100. Both spans here are centred on 20 + width / 2, which gives 55 and
        // 40.
        CRect span;
    } cases[] = {
        // 6 characters: 57 + 6 = 63 wide, 7 narrower than the width, yet 63 + 10 is not below 70:
        // no lines, the span max(63, 70) + 4.
        { "Stereo", 70, CRect (18, 10, 92, 26) },
        // Narrower than the text (86 + 6 = 92): the span is the text's plus 4, centred on x + width / 2.
        { "Transpose", 40, CRect (-8, 10, 88, 26) },
    };
    for (const auto& c : cases)
    {
        auto compound = bracketDisplay (owner, c.width, c.text);
        EXPECT_EQ (compound->getBracketLine (0), nullptr) << c.text;
        EXPECT_EQ (compound->getBracketLine (1), nullptr) << c.text;
        // Only the display is left, so nothing is added in place of the missing lines.
        EXPECT_EQ (compound->getItemCount(), 1);
        EXPECT_EQ (compound->getViewSize(), c.span) << c.text;
        // Measured at its first draw, the text stays centred where the lines would have been.
        compound->renderToImage (1.2);
        // Read after the render, because the first draw may replace the estimated size by the
        // measured one.
        const CRect shown = compound->getDisplay()->getViewSize();
        // Half a pixel is allowed because an odd width cannot be centred exactly on whole pixels.
        EXPECT_NEAR ((shown.left + shown.right) / 2, 20 + c.width / 2.0, 0.5) << c.text;
    }
}

TEST (BracketLines, APressTogglesTheDisplayAndSetValueGoesToIt)
{
    RecordingOwner owner;
    auto compound = bracketDisplay (owner, 100, "On");
    // In the middle of the display, which covers (20, 10) to (120, 26).
    CPoint p (70, 18);
    EXPECT_EQ (compound->onMouseDown (p, kLButton), kMouseEventHandled);
    compound->onMouseUp (p, 0);
    // The display starts at 0, so one press and release bring it to 1.
    EXPECT_FLOAT_EQ (compound->getDisplay()->getValue(), 1.0f);
    ASSERT_FALSE (owner.values.empty());
    EXPECT_FLOAT_EQ (owner.values.back(), 1.0f);

    // Set on the compound and read from the display: value, state and text colour must all follow.
    compound->setValue (0.0f);
    EXPECT_FALSE (compound->getDisplay()->isOn());
    EXPECT_EQ (compound->getDisplay()->getFontColor(), CColor (158, 160, 164)) << "the off text colour";
}
