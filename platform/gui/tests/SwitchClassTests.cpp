// The momentary button, the switches of N positions and the movie bitmap.

#include "platform/gui/CBitmap.h"
#include "platform/gui/CKickButton.h"
#include "platform/gui/CMovieBitmap.h"
#include "platform/gui/CSwitch.h"

#include <cairo.h>

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace
{
// Logs the reported values and, as letters, the edit gestures: "be" is one gesture begun and
// ended, and a missing or doubled call shows up in the string.
struct SwitchListener : CControlListener
{
    void valueChanged (CDrawContext*, CControl* control) override { values.push_back (control->getValue()); }
    void controlBeginEdit (CControl*) override { gestures += 'b'; }
    void controlEndEdit (CControl*) override { gestures += 'e'; }
    std::vector<float> values;
    std::string gestures;
};
} // namespace

TEST (CKickButtonTest, PressedWhileThePointerIsInside)
{
    SwitchListener listener;
    CKickButton button (CRect (0, 0, 20, 10), &listener, 1, nullptr);
    CPoint inside (5, 5), outside (50, 5);
    EXPECT_EQ (button.onMouseDown (inside, kRButton), kMouseEventNotHandled);
    button.onMouseDown (inside, kLButton);
    button.onMouseMoved (outside, kLButton);
    button.onMouseMoved (inside, kLButton);
    button.onMouseUp (inside, 0);
    // Press, leaving, coming back and release report 1, 0, 1, 0, all within one gesture.
    EXPECT_EQ (listener.values, (std::vector<float> { 1, 0, 1, 0 }));
    EXPECT_EQ (listener.gestures, "be");
    button.onMouseUp (inside, 0);
    EXPECT_EQ (listener.gestures, "be") << "a release without a press ends no gesture";
}

TEST (CSwitchTest, PositionsFollowThePointerAndControlResets)
{
    SwitchListener listener;
    // Four positions over 100 pixels are 25 wide each: x 60 is (60 - 10) / 25 = 2, the third
    // position, with value 2 / 3. The vertical switch has 30 pixels for each of its three, so y 31
    // gives 0.5. Points beyond the ends count as the nearest position.
    CHorizontalSwitch horizontal (CRect (10, 0, 110, 10), &listener, 2, 4, nullptr);
    CVerticalSwitch vertical (CRect (0, 0, 10, 90), &listener, 3, 3, nullptr);
    EXPECT_EQ (horizontal.getNumDiscreteValues(), 4);
    struct Case
    {
        CSwitchBase* control;
        CPoint where;
        float value;
    };
    const Case cases[] = { { &horizontal, { 10, 5 }, 0.0f }, { &horizontal, { 60, 5 }, 2.0f / 3 },
                           { &horizontal, { 500, 5 }, 1.0f }, { &horizontal, { -50, 5 }, 0.0f },
                           { &vertical, { 5, 31 }, 0.5f }, { &vertical, { 5, 89 }, 1.0f } };
    for (const Case& c : cases)
    {
        CPoint p = c.where;
        c.control->onMouseDown (p, kLButton);
        c.control->onMouseUp (p, 0);
        EXPECT_FLOAT_EQ (c.control->getValue(), c.value) << c.where.x << "," << c.where.y;
    }
    horizontal.setDefaultValue (1.0f / 3);
    CPoint p (60, 5);
    // Without kControl this point would give 2 / 3. No release follows, yet the string below holds
    // seven pairs for six clicks and this press, so the reset ends its own gesture.
    horizontal.onMouseDown (p, kLButton | kControl);
    EXPECT_FLOAT_EQ (horizontal.getValue(), 1.0f / 3);
    EXPECT_EQ (listener.gestures, "bebebebebebebe");
}

TEST (CMovieBitmapTest, FrameOfTheValue)
{
    // Five frames have indices 0 to 4, and the value times 4 is rounded: 0.37 gives 1.48 and frame
    // 1, 0.38 gives 1.52 and frame 2. Values outside 0 to 1 stop at the first or last frame.
    CMovieBitmap movie (CRect (0, 0, 10, 10), nullptr, -1, 5, nullptr);
    EXPECT_EQ (movie.frameOf (0), 0);
    EXPECT_EQ (movie.frameOf (0.37f), 1);
    EXPECT_EQ (movie.frameOf (0.38f), 2);
    EXPECT_EQ (movie.frameOf (7), 4);
    EXPECT_EQ (movie.frameOf (-1), 0);
}
