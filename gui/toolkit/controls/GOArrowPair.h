#pragma once

#include "platform/gui/CSwitch.h"

class CBitmap;
class CControl;
class CControlListener;
class GOKickButton;
class GOKickButtonInvisible;
class GOPane;

/**
    A pair of small up/down arrows beside a menu. Two spare press areas (off
    screen, mouse disabled) stand for wheel steps: the first for a turn
    towards the user (a distance of 0 or less), the second for the other way.
    A pair is released with release(), never deleted directly.
*/
class GOArrowPair
{
public:
    GOArrowPair();
    virtual ~GOArrowPair();
    GOArrowPair(const GOArrowPair&) = delete;
    GOArrowPair& operator=(const GOArrowPair&) = delete;

    /** Adds the pair's controls to the pane. */
    virtual void addToPane(GOPane* pane) = 0;
    /** Takes the pair's controls out of the pane and releases the pair. */
    virtual void removeFromPane(GOPane* pane) = 0;
    virtual CControl* getUpControl() = 0;
    virtual CControl* getDownControl() = 0;
    virtual void setVisible(bool on) = 0;
    /** Moves the arrows by (dx, dy). */
    virtual void moveBy(CCoord dx, CCoord dy) = 0;
    /** The rectangle the arrows cover. */
    virtual CRect getArea() = 0;
    /** Ends the pair's life. */
    virtual void release() { delete this; }

    /** Spare area 0 (towards the user) or 1. */
    CControl* getSpareArea(int i) const;
    /** True for the up or down control or a spare area. */
    bool isArrowControl(CControl* control);

protected:
    GOKickButtonInvisible* spareAreas[2];
};

/** Two kick buttons, one bitmap each (up above down). */
class GOArrowPair2Bitmaps2StatesEach : public GOArrowPair
{
public:
    /** bitmapChoice 0, or -1 with both bitmaps null, takes the store's 5012 (up) and 5011 (down). */
    GOArrowPair2Bitmaps2StatesEach(int x, int y, CControlListener* listener, int bitmapChoice, CBitmap* upBitmap,
                                   CBitmap* downBitmap, bool reportOnPressOnly);
    ~GOArrowPair2Bitmaps2StatesEach() override;

    void addToPane(GOPane* pane) override;
    void removeFromPane(GOPane* pane) override;
    CControl* getUpControl() override;
    CControl* getDownControl() override;
    void setVisible(bool on) override;
    void moveBy(CCoord dx, CCoord dy) override;
    CRect getArea() override;

private:
    GOKickButton* downButton = nullptr;
    GOKickButton* upButton = nullptr;
};

/**
    One three-state switch cut in an upper and a lower half: 0 idle, 0.5 the
    upper half pressed, 1.0 the lower half pressed. The listener hears of the
    press at its release, through the up or down area.
*/
class GOArrowPair1Bitmaps3States : public GOArrowPair, public CHorizontalSwitch
{
public:
    /** The switch is the bitmap's width and a third of its height. */
    GOArrowPair1Bitmaps3States(int x, int y, CControlListener* listener, CBitmap* bitmap);
    ~GOArrowPair1Bitmaps3States() override;

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;

    void addToPane(GOPane* pane) override;
    void removeFromPane(GOPane* pane) override;
    CControl* getUpControl() override;
    CControl* getDownControl() override;
    void setVisible(bool on) override;
    void moveBy(CCoord dx, CCoord dy) override;
    CRect getArea() override { return getViewSize(); }
    void release() override { forget(); }

private:
    GOKickButtonInvisible* upArea;
    GOKickButtonInvisible* downArea;
    int lastWasUp = 0;
};
