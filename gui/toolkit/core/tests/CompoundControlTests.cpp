/*
 * Exercises how CompoundControl deals with its children: mouse capture, modifier clicks, wheel
 * turns, resizing, main-child values and ownership. Recording doubles for the child, the listener
 * and the mouse handler append to one shared log, so a test checks both which calls were made and
 * in what order. Fixture joins a listener and two overlapping children to a compound, and its
 * take() empties the log between steps. The last test builds its own compound because it reads the
 * log after the compound is gone.
 */
#include "gui/toolkit/core/CompoundControl.h"
#include "gui/toolkit/core/WheelState.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
/** A child that records the events it gets and answers as told. */
class RecordingControl : public CControl
{
public:
    RecordingControl(const CRect& rect, std::vector<std::string>& logIn, std::string nameIn,
                     CControlListener* listenerIn = nullptr)
        : CControl(rect, listenerIn), log(logIn), name(std::move(nameIn))
    {
    }
    // Makes deletion visible in the log, which is held by reference and so must outlive the
    // control.
    ~RecordingControl() override { log.push_back(name + " deleted"); }

    CMouseEventResult onMouseDown(CPoint&, const CButtonState&) override
    {
        log.push_back(name + " down");
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseMoved(CPoint&, const CButtonState&) override
    {
        log.push_back(name + " moved");
        return moveAnswer;
    }
    CMouseEventResult onMouseUp(CPoint&, const CButtonState&) override
    {
        log.push_back(name + " up");
        return kMouseEventHandled;
    }
    bool onWheel(const CPoint&, float, const CButtonState&) override
    {
        log.push_back(name + " wheel");
        return true;
    }

    CMouseEventResult moveAnswer = kMouseEventHandled;

private:
    std::vector<std::string>& log;
    std::string name;
};

class RecordingListener : public CControlListener
{
public:
    explicit RecordingListener(std::vector<std::string>& logIn) : log(logIn) {}
    void valueChanged(CDrawContext* context, CControl* control) override
    {
        // The wheel is recognised by comparing the pointer with the shared wheel control, the way
        // a real listener can tell it from an ordinary value change.
        log.push_back(std::string("valueChanged") + (context == nullptr ? "" : " with context") +
                      (control == sharedWheelControl() ? " wheel" : ""));
    }
    int32_t controlModifierClicked(CControl*, CButtonState buttons) override
    {
        log.push_back("modifier " + std::to_string(buttons));
        return modifierAnswer;
    }
    int32_t modifierAnswer = 0;

private:
    std::vector<std::string>& log;
};

class Handler : public OnMouseEventAPICallbackHandler
{
public:
    explicit Handler(std::vector<std::string>& logIn) : log(logIn) {}
    int onMouseDownCallback(CPoint&, const CButtonState&, CControl*) override
    {
        return answer("handler down");
    }
    int onMouseMovedCallback(CPoint&, const CButtonState&, CControl*) override
    {
        return answer("handler moved");
    }
    int onMouseUpCallback(CPoint&, const CButtonState&, CControl*) override { return answer("handler up"); }
    int downAnswer = 0;

private:
    int answer(const char* what)
    {
        log.push_back(what);
        // The down answer alone can be set; moves and ups are always answered with 0, meaning not
        // taken.
        return std::string(what) == "handler down" ? downAnswer : 0;
    }
    std::vector<std::string>& log;
};

/** A compound at (100, 100) with a knob child and a label child overlapping its lower half. */
struct Fixture
{
    // Declared before the compound so that it is destroyed after it: the children still write to
    // the log when the compound deletes them.
    std::vector<std::string> log;
    RecordingListener listener{log};
    CompoundControl compound{CRect(100, 100, 160, 180), &listener, 7};
    RecordingControl* knob = new RecordingControl(CRect(100, 100, 160, 160), log, "knob", &listener);
    RecordingControl* label = new RecordingControl(CRect(100, 140, 160, 180), log, "label", &listener);

    Fixture()
    {
        // The later item lies on top, so the label wins wherever the two overlap, from y = 140 to
        // 160.
        compound.addItem(knob);
        compound.addItem(label);
    }
    std::vector<std::string> take()
    {
        std::vector<std::string> out;
        out.swap(log);
        return out;
    }
};

using Log = std::vector<std::string>;
} // namespace

TEST(CompoundControl, TopmostChildTakesThePressUntilItsMouseUp)
{
    Fixture f;
    // Inside both children: the knob covers y 100 to 160 and the label 140 to 180.
    CPoint overlap{130, 150};
    EXPECT_EQ(kMouseEventHandled, f.compound.onMouseDown(overlap, kLButton));
    EXPECT_EQ(f.label, f.compound.getCapturedItem());
    EXPECT_EQ(kMouseEventHandled, f.compound.onMouseMoved(overlap, kLButton));
    EXPECT_EQ(kMouseEventHandled, f.compound.onMouseUp(overlap, kLButton));
    EXPECT_EQ(nullptr, f.compound.getCapturedItem());
    EXPECT_EQ((Log{"label down", "label moved", "label up"}), f.take());

    // A miss is not handled and captures nothing; moves and ups then go nowhere.
    CPoint outside{10, 10};
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseDown(outside, kLButton));
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseMoved(outside, kLButton));
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseUp(outside, kLButton));
    EXPECT_TRUE(f.take().empty());
}

TEST(CompoundControl, MoveNotHandledByTheChildEndsTheCapture)
{
    Fixture f;
    CPoint onKnob{110, 110};
    f.compound.onMouseDown(onKnob, kLButton);
    f.knob->moveAnswer = kMouseEventNotHandled;
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseMoved(onKnob, kLButton));
    EXPECT_EQ(nullptr, f.compound.getCapturedItem());
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseUp(onKnob, kLButton));
    // There is no "knob up": the refused move ended the capture, so the release had no child to go
    // to.
    EXPECT_EQ((Log{"knob down", "knob moved"}), f.take());
}

TEST(CompoundControl, HandlerThatTakesTheDownKeepsTheChildrenOut)
{
    Fixture f;
    Handler handler(f.log);
    handler.downAnswer = 1;
    f.compound.setMouseEventHandler(&handler);
    CPoint onKnob{110, 110};
    EXPECT_EQ(kMouseEventHandled, f.compound.onMouseDown(onKnob, kLButton));
    EXPECT_EQ(nullptr, f.compound.getCapturedItem());
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseMoved(onKnob, kLButton));
    EXPECT_EQ(kMouseEventNotHandled, f.compound.onMouseUp(onKnob, kLButton));
    // The handler is still offered the move and the up after taking the down. It answers 0 to
    // both, and with no captured child they come back as not handled.
    EXPECT_EQ((Log{"handler down", "handler moved", "handler up"}), f.take());
}

TEST(CompoundControl, ModifierClickAsksTheChildsListenerFirst)
{
    Fixture f;
    CPoint onKnob{110, 110};
    // A zero answer lets the child take the click.
    EXPECT_EQ(kMouseEventHandled, f.compound.onMouseDown(onKnob, kLButton | kShift));
    // 18 is kLButton | kShift as a number, which shows that the listener gets the whole button
    // state and not just the modifier.
    EXPECT_EQ((Log{"modifier 18", "knob down"}), f.take());
    // Releases the knob captured by the first press, so that the null check below tests the second
    // press alone.
    f.compound.onMouseUp(onKnob, kLButton);
    f.take();
    // A non-zero answer ends the click: the child never sees it and nothing is captured.
    f.listener.modifierAnswer = 1;
    EXPECT_EQ(kMouseEventHandled, f.compound.onMouseDown(onKnob, kLButton | kControl));
    EXPECT_EQ(nullptr, f.compound.getCapturedItem());
    EXPECT_EQ((Log{"modifier 34"}), f.take());
    // Buttons alone are no modifier.
    f.compound.onMouseDown(onKnob, kRButton);
    EXPECT_EQ((Log{"knob down"}), f.take());
}

TEST(CompoundControl, WheelTellsTheListenerThenTheChildUnderThePoint)
{
    Fixture f;
    // The point lies in both children, yet only the topmost one, the label, gets the wheel.
    EXPECT_TRUE(f.compound.onWheel(CPoint{130, 150}, 1.0f, kShift));
    EXPECT_EQ((Log{"valueChanged wheel", "label wheel"}), f.take());
    EXPECT_EQ(1, getWheelDirection());
    EXPECT_EQ(kShift, getWheelButtons());
    EXPECT_TRUE(f.compound.onWheel(CPoint{130, 110}, -1.0f, 0));
    EXPECT_EQ(0, getWheelDirection());
    // Hidden children are not offered the wheel.
    f.knob->setVisible(false);
    // Still true with the knob hidden and no other child at this point, as the compound's listener
    // was told of the turn.
    EXPECT_TRUE(f.compound.onWheel(CPoint{130, 110}, 0.0f, 0));
    // Covers the last two turns, since the log was not taken between them: the first reached the
    // knob, the second stopped at the listener.
    EXPECT_EQ((Log{"valueChanged wheel", "knob wheel", "valueChanged wheel"}), f.take());
    EXPECT_EQ(0, getWheelDirection());

    // With neither a listener nor children, nobody takes the turn and the answer is false.
    CompoundControl alone(CRect(0, 0, 10, 10));
    EXPECT_FALSE(alone.onWheel(CPoint{5, 5}, 1.0f, 0));
}

TEST(CompoundControl, ResizingMovesChildrenByWholePixels)
{
    // The difference of the corners, (10.7, -4.8), moves the children by (10, -4).
    Fixture f;
    f.knob->setMouseableArea(CRect(105, 105, 155, 155));
    // The shift is 110.7 - 100 = 10.7 and 95.2 - 100 = -4.8. Both are cut towards zero; rounding
    // down would give -5 for the second.
    f.compound.setViewSize(CRect(110.7, 95.2, 170.7, 175.2));
    EXPECT_EQ(CRect(110, 96, 170, 156), f.knob->getViewSize());
    // The mouseable area moves by the same whole pixels as the view: 105 + 10 = 115 and 105 - 4 =
    // 101.
    EXPECT_EQ(CRect(115, 101, 165, 151), f.knob->getMouseableArea());
    EXPECT_EQ(CRect(110, 136, 170, 176), f.label->getViewSize());
    // The compound itself keeps the fractional rectangle; whole pixels apply to its children.
    EXPECT_EQ(CRect(110.7, 95.2, 170.7, 175.2), f.compound.getViewSize());
}

TEST(CompoundControl, ValueFollowsTheMainChild)
{
    Fixture f;
    f.compound.setValue(0.25f);
    f.compound.setDefaultValue(0.75f);
    // Without a main child the compound holds both values itself.
    EXPECT_FLOAT_EQ(0.25f, f.compound.getValue());
    EXPECT_FLOAT_EQ(0.75f, f.compound.getDefaultValue());

    // From here reads and writes go through to the knob, so the 0.25 stored earlier no longer
    // shows.
    f.compound.setMainItem(f.knob);
    f.knob->setValue(0.5f);
    EXPECT_FLOAT_EQ(0.5f, f.compound.getValue());
    f.compound.setValue(0.9f);
    EXPECT_FLOAT_EQ(0.9f, f.knob->getValue());
    f.compound.setDefaultValue(0.1f);
    EXPECT_FLOAT_EQ(0.1f, f.knob->getDefaultValue());
    EXPECT_FLOAT_EQ(0.1f, f.compound.getDefaultValue());
}

TEST(CompoundControl, ItemsByIndexAndOwnership)
{
    std::vector<std::string> log;
    {
        // The inner scope destroys the compound before the log is compared, so the deletions it
        // causes are included.
        CompoundControl compound(CRect(0, 0, 100, 100));
        EXPECT_EQ(nullptr, compound.getItem(0));
        EXPECT_EQ(nullptr, compound.getItem(-1));
        auto* a = new RecordingControl(CRect(0, 0, 10, 10), log, "a");
        // Setting past the end grows the list: index 2 gives a count of 3, with places 0 and 1
        // left null.
        compound.setItem(2, a);
        EXPECT_EQ(3, compound.getItemCount());
        EXPECT_EQ(nullptr, compound.getItem(0));
        EXPECT_EQ(a, compound.getItem(2));
        EXPECT_EQ(nullptr, compound.getItem(3));
        // Empty places are skipped by every pass over the children.
        CPoint p{5, 5};
        EXPECT_EQ(kMouseEventHandled, compound.onMouseDown(p, kLButton));
        compound.setViewSize(CRect(1, 1, 101, 101));
        // A replaced child is handed back, not deleted.
        auto* b = new RecordingControl(CRect(0, 0, 10, 10), log, "b");
        compound.setItem(2, b);
        // The press above had captured a. Replacing it must drop the capture too, or later moves
        // would go to a child that the compound no longer holds.
        EXPECT_EQ(nullptr, compound.getCapturedItem());
        // The test now holds the replaced child's reference and has to release it, which logs "a
        // deleted".
        a->forget();
    }
    // The order shows who deleted what: a went at the explicit forget, b with the compound at the
    // end of the scope.
    EXPECT_EQ((Log{"a down", "a deleted", "b deleted"}), log);
}
