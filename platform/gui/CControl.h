#pragma once

// Controls: views with a tag, a value from min to max (0 to 1 by default), a
// default value and a listener told of every change.

#include "platform/gui/CView.h"

class CControl;
class CDrawContext;

/** Receives the changes of controls. */
class CControlListener
{
public:
    virtual ~CControlListener() = default;
    /** The control's value changed; context is null unless a caller passes one. */
    virtual void valueChanged (CDrawContext* context, CControl* control) = 0;
    /** A click with a modifier held; a non-zero answer takes the click. */
    virtual int32_t controlModifierClicked (CControl*, CButtonState) { return 0; }
    /** An edit gesture begins or ends. */
    virtual void controlBeginEdit (CControl*) {}
    virtual void controlEndEdit (CControl*) {}
};

class CControl : public CView
{
public:
    CControl (const CRect& size, CControlListener* listener = nullptr, int32_t tag = 0,
              CBitmap* background = nullptr);

    // Value ---------------------------------------------------------------------
    virtual void setValue (float v) { value = v; }
    virtual float getValue() const { return value; }
    virtual void setOldValue (float v) { oldValue = v; }
    virtual float getOldValue() const { return oldValue; }
    virtual void setDefaultValue (float v) { defaultValue = v; }
    virtual float getDefaultValue() const { return defaultValue; }
    virtual void setMin (float v) { vmin = v; }
    virtual float getMin() const { return vmin; }
    virtual void setMax (float v) { vmax = v; }
    virtual float getMax() const { return vmax; }
    /** Clamps the stored value into min to max. */
    virtual void bounceValue();
    /** Number of positions of a switch-like control; 0 for continuous controls. */
    virtual int32_t getNumDiscreteValues() const { return 0; }

    // Identity and listener -------------------------------------------------------
    virtual void setTag (int32_t t) { tag = t; }
    int32_t getTag() const { return tag; }
    virtual void setListener (CControlListener* l) { listener = l; }
    CControlListener* getListener() const { return listener; }
    /** Tells the listener that the value changed (no effect without one). */
    void notifyValueChanged (CDrawContext* context = nullptr);

    /** An edit gesture: tells the listener, then the frame's editor (with the tag). */
    virtual void beginEdit();
    virtual void endEdit();

    /** True when the mouse event in progress is the second press of a double click. */
    bool isDoubleClick() const;

    /** Step of a wheel turn (fraction of the range). */
    void setWheelInc (float inc) { wheelInc = inc; }
    float getWheelInc() const { return wheelInc; }

protected:
    CControlListener* listener = nullptr;
    int32_t tag = 0;
    float value = 0;
    float oldValue = 1;
    float defaultValue = 0.5f;
    float vmin = 0;
    float vmax = 1;
    float wheelInc = 0.1f;
};
