// Pointer, wheel and key dispatch through the frame and nested containers, at
// magnification 1 and scaled.

#include "GuiTestViews.h"

#include "platform/gui/CFrame.h"
#include "platform/gui/VSTGUIEditorInterface.h"

#include <gtest/gtest.h>

#include <cmath>

// Injects presses, moves, releases, wheel steps and keys into a CFrame and checks which of its
// views recorded them. The ColourViews log every event they are offered, so a test reads the
// dispatch order from their lists. A press picks the view that later moves and the release go to,
// which makes the order of the injected calls part of each test. Further tests cover the
// conversion between window and content positions, the edit calls of a control and the life of a
// view's cursor.
class MouseDispatch : public ::testing::Test
{
protected:
    void SetUp() override { CFrame::setMagnification (1.0); }
    // The magnification is static, so a scaled test would otherwise leave its scale to whichever
    // test runs next in the same process.
    void TearDown() override { CFrame::setMagnification (1.0); }
};

TEST_F (MouseDispatch, TopmostViewFirstAndPressesFallThroughToTheViewBehind)
{
    CFrame frame (CRect (0, 0, 200, 200), nullptr);
    auto* container = new CViewContainer (CRect (0, 0, 200, 200));
    auto* back = new ColourView (CRect (10, 10, 100, 100), kBlackCColor);
    // Overlaps back between 50 and 100 on both axes, and answers that it did not handle the press.
    auto* front = new ColourView (CRect (50, 50, 150, 150), kBlackCColor, kMouseEventNotHandled);
    auto* disabled = new ColourView (CRect (0, 0, 200, 200), kBlackCColor);
    // This view covers the whole container and is added last, so it would be asked first about
    // every press if its mouse were left on.
    disabled->setMouseEnabled (false);
    container->addView (back);
    container->addView (front);
    container->addView (disabled);
    frame.addView (container);

    // front does not take the press, so back (behind it) does and then gets the moves and the release.
    EXPECT_EQ (frame.injectMouseDown (CPoint (60, 60), kLButton), kMouseEventHandled);
    // front was asked and logged the press although it declined it; being offered an event and
    // taking it are separate things.
    ASSERT_EQ (front->events.size(), 1u);
    ASSERT_EQ (back->events.size(), 1u);
    // The point is outside back, which ends at 100, so only the capture made by the press can
    // bring the move there.
    frame.injectMouseMoved (CPoint (180, 180), kLButton);
    frame.injectMouseUp (CPoint (180, 180), kLButton);
    ASSERT_EQ (back->events.size(), 3u);
    EXPECT_EQ (back->events[1].kind, "moved");
    EXPECT_EQ (back->events[1].where, CPoint (180, 180)) << "the captured view follows outside itself";
    EXPECT_EQ (back->events[2].kind, "up");
    EXPECT_EQ (front->events.size(), 1u);
    EXPECT_TRUE (disabled->events.empty());

    // A press on nothing is not handled; a release without a press goes nowhere.
    EXPECT_EQ (frame.injectMouseDown (CPoint (5, 190), kLButton), kMouseEventNotHandled);
    // The press above found no taker and the earlier capture ended with its release, so no view
    // holds the mouse here.
    EXPECT_EQ (frame.injectMouseUp (CPoint (5, 190), kLButton), kMouseEventNotHandled);
}

TEST_F (MouseDispatch, ViewRemovedWhileHoldingTheMouseGetsNoMoreEvents)
{
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    auto* view = new ColourView (CRect (0, 0, 50, 50), kBlackCColor);
    frame.addView (view);
    // With the focus set and a press held, the frame refers to the view in three ways: as a child,
    // as the focus view and as the holder of the mouse. The delete has to undo all of them.
    frame.setFocusView (view);
    frame.injectMouseDown (CPoint (10, 10), kLButton);
    delete view; // leaves the frame by itself
    EXPECT_EQ (frame.getNbViews(), 0);
    EXPECT_EQ (frame.getFocusView(), nullptr);
    // The point is where the view used to be. A capture left over from the press would send this
    // move to a deleted object.
    EXPECT_EQ (frame.injectMouseMoved (CPoint (20, 20), kLButton), kMouseEventNotHandled);
    EXPECT_EQ (frame.injectMouseUp (CPoint (20, 20), kLButton), kMouseEventNotHandled);
}

TEST_F (MouseDispatch, ModalViewTakesTheMouseAlone)
{
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    auto* view = new ColourView (CRect (0, 0, 100, 100), kBlackCColor);
    // Only one pixel in the corner, so the presses at (50, 50) miss the modal view but would hit
    // the view below it.
    auto* modal = new ColourView (CRect (0, 0, 1, 1), kBlackCColor);
    frame.addView (view);
    frame.addView (modal);
    frame.setModalView (modal);
    // Missing the modal view does not let the press through to the others; the frame reports it as
    // not handled.
    EXPECT_EQ (frame.injectMouseDown (CPoint (50, 50), kLButton), kMouseEventNotHandled);
    EXPECT_FALSE (frame.injectWheel (CPoint (50, 50), 1));
    EXPECT_TRUE (view->events.empty());
    // Passing null ends the modal state, and the same press then reaches the ordinary view.
    frame.setModalView (nullptr);
    EXPECT_EQ (frame.injectMouseDown (CPoint (50, 50), kLButton), kMouseEventHandled);
    EXPECT_EQ (view->events.size(), 1u);
}

TEST_F (MouseDispatch, WheelAndKeysReachTheRightViews)
{
    CFrame frame (CRect (0, 0, 100, 100), nullptr);
    auto* left = new ColourView (CRect (0, 0, 50, 100), kBlackCColor);
    auto* right = new ColourView (CRect (50, 0, 100, 100), kBlackCColor);
    frame.addView (left);
    frame.addView (right);

    // The wheel goes to the view under the pointer, here left, which spans x from 0 to 50. The
    // modifier arrives in the buttons of the recorded event.
    EXPECT_TRUE (frame.injectWheel (CPoint (20, 20), -1, kShift));
    ASSERT_EQ (left->events.size(), 1u);
    EXPECT_EQ (left->wheelDistance, -1);
    EXPECT_EQ (left->events[0].buttons, kShift);
    EXPECT_TRUE (right->events.empty());

    // Keys: the focus view first, then the views topmost first until one takes it.
    VstKeyCode key;
    key.character = 'a';
    frame.setFocusView (left);
    // With no taker the answer is -1. left is both the focus view and one of the frame's views,
    // yet it sees the key once, so the walk over the views must not offer it again.
    EXPECT_EQ (frame.injectKeyDown (key), -1);
    EXPECT_EQ (left->keys.size(), 1u);
    EXPECT_EQ (right->keys.size(), 1u);
    // right was added last and is topmost, so letting both views take keys shows that the focus
    // comes before the stacking order.
    right->takesKeys = true;
    left->takesKeys = true;
    EXPECT_EQ (frame.injectKeyDown (key), 1);
    EXPECT_EQ (left->keys.size(), 2u);
    EXPECT_EQ (right->keys.size(), 1u) << "the focus view took it";
}

// Magnification: views are drawn scaled and pointer positions divided.
TEST_F (MouseDispatch, ScaledFrameDrawsAndHitsWhereTheScaleSays)
{
    CFrame::setMagnification (1.2);
    CFrame frame (CRect (0, 0, 120, 120), nullptr);
    // At 1.2 the edges fall on whole pixels: 10, 20, 50 and 40 become 12, 24, 60 and 48. No edge
    // is blended, so the colours can be compared exactly. The right and bottom edges are
    // exclusive, which makes 59 and 47 the last covered pixels.
    auto* view = new ColourView (CRect (10, 20, 50, 40), CColor (255, 0, 0));
    frame.addView (view);

    auto image = frame.renderToImage();
    ASSERT_NE (image, nullptr);
    // Content (10, 20) to (50, 40) lands on window pixels 12..59 by 24..47.
    EXPECT_EQ (image->getPixel (12, 24), CColor (255, 0, 0));
    EXPECT_EQ (image->getPixel (59, 47), CColor (255, 0, 0));
    // One pixel beyond each side in turn: left, right, top and bottom.
    EXPECT_EQ (image->getPixel (11, 30), kBlackCColor);
    EXPECT_EQ (image->getPixel (60, 30), kBlackCColor);
    EXPECT_EQ (image->getPixel (30, 23), kBlackCColor);
    EXPECT_EQ (image->getPixel (30, 48), kBlackCColor);

    // A click at window (13, 25) is content (10.83, 20.83): inside. Window (11, 25) is content 9.17: outside.
    EXPECT_EQ (frame.injectMouseDown (CPoint (11, 25), kLButton), kMouseEventNotHandled);
    EXPECT_EQ (frame.injectMouseDown (CPoint (13, 25), kLButton), kMouseEventHandled);
    ASSERT_EQ (view->events.size(), 1u);
    // The view receives content coordinates, not window ones. The quotient is not exact in binary,
    // hence the tolerance.
    EXPECT_NEAR (view->events[0].where.x, 13 / 1.2, 1e-9);
    EXPECT_NEAR (view->events[0].where.y, 25 / 1.2, 1e-9);
}

TEST_F (MouseDispatch, WindowAndContentCoordinatesFollowScaleAndOffset)
{
    // Each row keeps to content = window / scale - offset, with the offset in content units. For
    // scale 1.5 and offset -270, window x 150 gives 150 / 1.5 + 270 = 370 and y 60 gives 40.
    struct Case
    {
        double scale;
        CPoint offset, window, content;
    };
    const Case cases[] = {
        { 1.0, { 0, 0 }, { 150, 60 }, { 150, 60 } },
        { 1.2, { 0, 0 }, { 120, 60 }, { 100, 50 } },
        { 1.5, { -270, 0 }, { 150, 60 }, { 370, 40 } }, // compact width hides the left 270
        { 2.0, { -270, 0 }, { 0, 0 }, { 270, 0 } },
    };
    for (const auto& c : cases)
    {
        CFrame::setMagnification (c.scale);
        CFrame frame (CRect (0, 0, 100, 100), nullptr);
        frame.setContentOffset (c.offset);
        const CPoint content = frame.windowToContent (c.window);
        EXPECT_NEAR (content.x, c.content.x, 1e-9) << c.scale;
        EXPECT_NEAR (content.y, c.content.y, 1e-9) << c.scale;
        // Converting the result back must return the starting point, so the two functions have to
        // stay exact inverses: (370 - 270) * 1.5 = 150.
        const CPoint back = frame.contentToWindow (content);
        EXPECT_NEAR (back.x, c.window.x, 1e-9);
        EXPECT_NEAR (back.y, c.window.y, 1e-9);
    }

    // The hidden left part is not drawn and is not hit.
    CFrame::setMagnification (1.0);
    CFrame frame (CRect (0, 0, 100, 50), nullptr);
    // A frame 100 wide with this offset shows content x from 270 to 370, which is exactly the area
    // of shownView.
    frame.setContentOffset (CPoint (-270, 0));
    auto* hiddenView = new ColourView (CRect (0, 0, 270, 50), CColor (0, 0, 255));
    auto* shownView = new ColourView (CRect (270, 0, 370, 50), CColor (0, 255, 0));
    frame.addView (hiddenView);
    frame.addView (shownView);
    auto image = frame.renderToImage();
    // Window column 0 is content column 270, the first one of shownView.
    EXPECT_EQ (image->getPixel (0, 10), CColor (0, 255, 0));
    EXPECT_EQ (frame.injectMouseDown (CPoint (5, 10), kLButton), kMouseEventHandled);
    EXPECT_TRUE (hiddenView->events.empty());
    ASSERT_EQ (shownView->events.size(), 1u);
    // Window x 5 plus the 270 hidden units is 275; the view is told the content position.
    EXPECT_EQ (shownView->events[0].where, CPoint (275, 10));
}

TEST_F (MouseDispatch, MagnificationIgnoresValuesThatCannotScale)
{
    // A start value other than the default 1 shows that the refused calls keep the last good scale
    // and do not reset it.
    CFrame::setMagnification (1.5);
    CFrame::setMagnification (0);
    CFrame::setMagnification (-2);
    // NaN compares false with every number, so a test for values at or below zero alone would let
    // it through.
    CFrame::setMagnification (std::nan (""));
    EXPECT_EQ (CFrame::getMagnification(), 1.5);
}

namespace
{
// Takes the calls of both interfaces into one list, so that the order between the listener and the
// editor can be checked as well.
struct EditRecorder : VSTGUIEditorInterface, CControlListener
{
    std::vector<std::string> calls;
    void beginEdit (int32_t index) override { calls.push_back ("editor begin " + std::to_string (index)); }
    void endEdit (int32_t index) override { calls.push_back ("editor end " + std::to_string (index)); }
    // std::to_string writes six decimals, and 0.25 is exact in binary, so the entry reads "changed
    // 0.250000".
    void valueChanged (CDrawContext*, CControl* c) override { calls.push_back ("changed " + std::to_string (c->getValue())); }
    void controlBeginEdit (CControl*) override { calls.push_back ("listener begin"); }
    void controlEndEdit (CControl*) override { calls.push_back ("listener end"); }
};
} // namespace

TEST_F (MouseDispatch, ControlsReportEditsToListenerAndEditor)
{
    EditRecorder recorder;
    CFrame frame (CRect (0, 0, 100, 100), &recorder);
    auto* control = new ColourView (CRect (0, 0, 10, 10), kBlackCColor);
    control->setListener (&recorder);
    // The tag is the index the editor is given, which is why its entries end in 42.
    control->setTag (42);
    frame.addView (control);

    control->beginEdit();
    control->setValue (0.25f);
    // The list holds a single "changed" entry, so a value set from code is reported by this call
    // and not by setValue as well.
    control->notifyValueChanged();
    control->endEdit();
    // The listener comes before the editor at both ends of the gesture, and the change lies
    // between the two begins and the two ends.
    const std::vector<std::string> expected { "listener begin", "editor begin 42", "changed 0.250000", "listener end",
                                              "editor end 42" };
    EXPECT_EQ (recorder.calls, expected);

    control->setMin (0.2f);
    control->setMax (0.8f);
    control->setValue (1.5f);
    // bounceValue brings a value outside the range to the nearer bound: 1.5 becomes 0.8, and -1
    // below becomes 0.2.
    control->bounceValue();
    EXPECT_EQ (control->getValue(), 0.8f);
    control->setValue (-1);
    control->bounceValue();
    EXPECT_EQ (control->getValue(), 0.2f);

    // The double-click flag of the press in progress.
    frame.injectMouseDown (CPoint (5, 5), kLButton);
    EXPECT_FALSE (control->doubleClickSeen);
    // The flag travels in the same mask as the button, so it is combined with kLButton and does
    // not replace it.
    frame.injectMouseDown (CPoint (5, 5), kLButton | kDoubleClick);
    EXPECT_TRUE (control->doubleClickSeen);
}

TEST_F (MouseDispatch, AViewsCursorLastsWhileThePointerStaysOverIt)
{
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    auto* left = new ColourView (CRect (0, 0, 100, 100), kBlackCColor);
    auto* right = new ColourView (CRect (100, 0, 200, 100), kBlackCColor);
    frame.addView (left);
    frame.addView (right);
    EXPECT_EQ (frame.getCursor(), kCursorDefault);

    // Kept without a window; moves over the view that asked keep it, a move on to another view ends it.
    left->setCursor (kCursorCrosshair);
    EXPECT_EQ (frame.getCursor(), kCursorCrosshair);
    frame.injectMouseMoved (CPoint (50, 50), 0);
    EXPECT_EQ (frame.getCursor(), kCursorCrosshair);
    // x 150 lies in right, and no button is down, so left loses its hold on the cursor.
    frame.injectMouseMoved (CPoint (150, 50), 0);
    EXPECT_EQ (frame.getCursor(), kCursorDefault);

    // While a press holds the mouse the view keeps its cursor outside itself.
    left->setCursor (kCursorCrosshair);
    // The press makes left the holder of the mouse. The move to (150, 50) that ended the cursor
    // before now leaves it in place.
    frame.injectMouseDown (CPoint (50, 50), kLButton);
    frame.injectMouseMoved (CPoint (150, 50), kLButton);
    EXPECT_EQ (frame.getCursor(), kCursorCrosshair);
    frame.injectMouseUp (CPoint (150, 50), kLButton);

    // A view leaving the frame takes its cursor with it; an unknown kind is the arrow.
    delete left;
    EXPECT_EQ (frame.getCursor(), kCursorDefault);
    frame.setCursor (CCursorType (7));
    EXPECT_EQ (frame.getCursor(), kCursorDefault);
}

TEST_F (MouseDispatch, AMoveWithoutAPressPassesOverContainersHoldingNothingThere)
{
    CFrame frame (CRect (0, 0, 200, 100), nullptr);
    auto* back = new ColourView (CRect (0, 0, 200, 100), kBlackCColor);
    auto* pane = new CViewContainer (CRect (0, 0, 200, 100));
    auto* onPane = new ColourView (CRect (150, 0, 200, 100), kBlackCColor);
    pane->addView (new CViewContainer (CRect (0, 0, 200, 100))); // empty, over everything
    pane->addView (onPane);
    frame.addView (back);
    frame.addView (pane);
    // Frontmost in the frame and also empty. At (50, 50) this container, pane and the container
    // inside pane all lie over back, and none of them may stop the move.
    frame.addView (new CViewContainer (CRect (0, 0, 200, 100)));

    frame.injectMouseMoved (CPoint (50, 50), 0);
    ASSERT_EQ (back->events.size(), 1u) << "the view behind the empty containers";
    EXPECT_EQ (back->events[0].kind, "moved");
    // x 170 is inside onPane, which is reached through the empty container in front of its pane.
    frame.injectMouseMoved (CPoint (170, 50), 0);
    EXPECT_EQ (onPane->events.size(), 1u);
    EXPECT_EQ (back->events.size(), 1u) << "a view in front takes the move";
}
