#pragma once

#include "platform/gui/CControl.h"

#include <vector>

/** Takes mouse events before a control handles them; each answers 1 when it took the event. */
class OnMouseEventAPICallbackHandler
{
public:
    virtual ~OnMouseEventAPICallbackHandler() = default;
    virtual int onMouseDownCallback(CPoint& where, const CButtonState& buttons, CControl* control) = 0;
    virtual int onMouseMovedCallback(CPoint& where, const CButtonState& buttons, CControl* control) = 0;
    virtual int onMouseUpCallback(CPoint& where, const CButtonState& buttons, CControl* control) = 0;
};

/** An optional mouse-event handler (not owned) that a control offers its events to first. */
class OnMouseEventAPI
{
public:
    void setMouseEventHandler(OnMouseEventAPICallbackHandler* handler) { mouseEventHandler = handler; }
    OnMouseEventAPICallbackHandler* getMouseEventHandler() const { return mouseEventHandler; }

protected:
    OnMouseEventAPICallbackHandler* mouseEventHandler = nullptr;
};

/**
    One control made of several child controls (a knob with its label, a
    slider with its meter, a menu with its arrows and label). The compound owns
    its children and forgets them when it is destroyed. The child that takes a
    mouse-down receives the moves and the mouse-up of that press. With a main
    child, the compound's value is the main child's.
*/
class CompoundControl : public CControl, public OnMouseEventAPI
{
public:
    CompoundControl(const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0);
    ~CompoundControl() override;

    //--- Children
    /** Appends a child (owned from now on). */
    void addItem(CControl* control);
    /** Child i; null outside 0 to count - 1. */
    CControl* getItem(int i) const;
    /**
        Puts a child at index i, appending empty places until the list is long
        enough. A child replaced there is not deleted: it is the caller's again.
    */
    void setItem(int i, CControl* control);
    int getItemCount() const { return static_cast<int>(items.size()); }
    /** The child whose value stands for the compound's (one of the children, or null). */
    void setMainItem(CControl* control) { mainItem = control; }
    CControl* getMainItem() const { return mainItem; }
    /** The child that took the last mouse-down, until its press ends. */
    CControl* getCapturedItem() const { return capturedItem; }

    //--- CView
    /** Draws the children; each is clean afterwards. */
    void draw(CDrawContext* context) override;
    /** Dirty when the compound or a shown child is (a meter inside a slider moves on its own). */
    bool isDirty() const override;
    /** The compound's rectangle and its shown children's (a meter may reach beyond the slider). */
    CRect getDirtyArea() const override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** Moves every child by the integer difference of the top-left corners, then sets the compound's size. */
    void setViewSize(const CRect& rect, bool invalidate = true) override;
    void moveBy(CCoord dx, CCoord dy) override;
    void setParentFrame(CFrame* frame) override;

    //--- CControl
    void setValue(float v) override;
    float getValue() const override;
    float getDefaultValue() const override;
    void setDefaultValue(float v) override;

private:
    std::vector<CControl*> items;
    CControl* capturedItem = nullptr;
    CControl* mainItem = nullptr;
};
