#pragma once

#include "foundation/Polyline2D.h"
#include "platform/gui/CControl.h"

/**
    A taper curve of a continuous control: (position, value) points ascending in
    position, both from 0 to 1, mapping the control's linear travel to the
    parameter value.
*/
class ControlTaperProcessor : public Polyline2D
{
public:
    ControlTaperProcessor();
    ~ControlTaperProcessor() override;

    /**
        Removes every point, then appends the points of the kind: 1 x^4, 2 a steep
        rise from a gentle start, 3 an S-curve flat around the middle, 4 x^2; any
        other kind is linear.
    */
    void setTaperKind (int kind);

    /**
        The x at which a curve reaches y: linear interpolation in the first segment
        (in point order) whose y range holds y, segments of equal y skipped. When
        none holds y, a rising curve gives its largest x for a y above its range and
        its smallest x otherwise, a falling curve its largest x for a y below its
        range and its smallest x otherwise; with fewer than two points kNoValue.
    */
    static float positionOf (const Polyline2D& curve, float y);
};

/**
    Taper operations of a control; the taper processor is owned by the control
    through its attribute kAttrTaper.
*/
class ControlWithTaper
{
public:
    /** Replaces the control's taper by a new one of the kind. */
    static void setTaper (CControl* control, int kind);
    /** Deletes the control's taper, if any, and stores a null pointer. */
    static void removeTaper (CControl* control);
    /** The control's taper, or null. */
    static ControlTaperProcessor* getTaper (const CControl* control);
    /** The position at which the taper gives value; value itself without a taper. */
    static float valueToPosition (const CControl* control, float value);
    /** The taper's value at position; position itself without a taper. */
    static float positionToValue (const CControl* control, float position);
};

/**
    A continuous control whose stored value is the position on its taper: value,
    old value and default value are given and read as parameter values, so a drag,
    linear in position, reports values along the curve. Its destructor deletes the
    taper.
*/
template <typename ControlBase>
class TaperedControl : public ControlBase, public ControlWithTaper
{
public:
    using ControlBase::ControlBase;
    ~TaperedControl() override { removeTaper (this); }

    void setValue (float v) override { ControlBase::setValue (valueToPosition (this, v)); }
    float getValue() const override { return positionToValue (this, ControlBase::getValue()); }
    void setOldValue (float v) override { ControlBase::setOldValue (valueToPosition (this, v)); }
    float getOldValue() const override { return positionToValue (this, ControlBase::getOldValue()); }
    void setDefaultValue (float v) override { ControlBase::setDefaultValue (valueToPosition (this, v)); }
    float getDefaultValue() const override { return positionToValue (this, ControlBase::getDefaultValue()); }
};
