#pragma once

#include "gui/toolkit/controls/GOAnimatedControl.h"
#include "platform/gui/CSwitch.h"

#include <functional>
#include <vector>

class XjIntArray;

/**
    A bar of N radio buttons drawn from a strip of N frames, each showing the
    whole bar with one button selected. Positions lie side by side, optionally
    in segments of given widths or in several rows. The value is index / (N - 1),
    or intToParam (index) with integer encoding.
*/
class GORadioButtonBar : public CHorizontalSwitch
{
public:
    /** Called with (index, point, buttons, phase): phase 0 press, 1 move (index -1), 2 release. */
    using ClickCallback = std::function<void(int, const CPoint&, CButtonState, int)>;

    GORadioButtonBar(int x, int y, int positions, CBitmap* bitmap, CControlListener* listener, int32_t tag,
                     const XjIntArray* segmentWidths, int rows, bool integerEncoding, bool showValue);

    int getSelectedIndex() const;
    void setSelectedIndex(int index);
    /** The index of the button at a point (content coordinates). */
    int indexAt(const CPoint& where) const;
    void setClickCallback(ClickCallback callback) { clickCallback = std::move(callback); }

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;

private:
    std::vector<int> segmentWidths;
    int rows;
    bool integerEncoding;
    bool showValue;
    ClickCallback clickCallback;
};

/** A column of N radio buttons drawn from a strip of N frames, each showing the whole column. */
class GORadioButtonColumn : public CVerticalSwitch
{
public:
    GORadioButtonColumn(int x, int y, int positions, CBitmap* bitmap, CControlListener* listener, int32_t tag,
                        bool integerEncoding);

    virtual int getSelectedIndex() const;
    virtual void setSelectedIndex(int index);

    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;

protected:
    bool integerEncoding;
};

/**
    An on/off button whose on state is an animation: frame 0 is off, frames 1 to
    N - 1 cycle while it is on.
*/
class GOAnimatedOnOffButton : public GORadioButtonColumn, public GOAnimatedControl
{
public:
    GOAnimatedOnOffButton(int x, int y, int frames, CBitmap* bitmap, CControlListener* listener, int32_t tag);

    /** 0 while off (stored value at most 0.001), else 1. */
    float getValue() const override;
    /** Switches between off and on and reports. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    /** While on, moves to the next frame of 1 to N - 1. */
    void animate() override;
};
