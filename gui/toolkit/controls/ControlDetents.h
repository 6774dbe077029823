#pragma once

#include "platform/gui/CControl.h"

class Polyline2D;
class XjFloatArray;

/**
    Snaps or holds a control's value at chosen points (detents) while it is
    dragged. Between beginDetentTracking and endDetentTracking it stands in as the
    control's listener: it reports the snapped value to the control's own
    listener, while the control keeps following the pointer. Owned by the control
    through its attribute kAttrDetents.
*/
class DetentProcessor : public CControlListener
{
public:
    /** Modes. */
    enum Mode
    {
        kSticky = 0,  ///< a detent captures the value within the capture width, until it moves away
        kNearest = 1  ///< the value goes to the nearest detent
    };

    /** Sticky states. */
    enum State
    {
        kFree = 0,
        kCaptured = 1,
        kBypassed = 2
    };

    DetentProcessor() = default;
    /** Deletes the detent list. */
    ~DetentProcessor() override;

    DetentProcessor (const DetentProcessor&) = delete;
    DetentProcessor& operator= (const DetentProcessor&) = delete;

    /** Appends a detent (parameter domain); the list is created on first use. */
    void addValue (float value);

    /**
        Stands in as the control's listener and starts free; does nothing when no
        detent was ever added or when it already is the listener.
    */
    void attach (CControl* control);
    /** Gives the control its listener back and leaves it on the last output. */
    void detach (CControl* control);

    /** Reports the snapped value of the control's change to the control's own listener. */
    void valueChanged (CDrawContext* context, CControl* control) override;

    /** Detent values in the order they were added; null until the first. */
    XjFloatArray* detents = nullptr;
    /** The control's own listener while a drag is tracked. */
    CControlListener* realListener = nullptr;
    /** The value last handed to the real listener. */
    float output = 0.0f;
    /** Sticky mode only. */
    int32_t state = kFree;
    int32_t mode = kSticky;
    /** Sticky mode: the distance within which a detent captures. */
    float captureWidth = 0.01f;

private:
    float nearestDetent (float value) const;
    void updateSticky (float value, bool bypass);
};

/**
    Detent operations of a control; the processor lives in the control's
    attribute kAttrDetents.
*/
class ControlWithDetents
{
public:
    /** The control's processor, or null. */
    static DetentProcessor* getDetents (const CControl* control);
    /** A new processor (sticky, capture width 0.01, no detents) stored in the control. */
    static DetentProcessor* createDetents (CControl* control);
    /** Adds a detent, creating the processor when missing. */
    static void addDetent (CControl* control, float value);
    /** Sets the mode, creating the processor when missing. */
    static void setDetentMode (CControl* control, int mode);
    /** Deletes the processor and stores a null pointer. */
    static void removeDetents (CControl* control);
    /**
        Nearest mode with the 25 ratio detents 0, 0.25, 0.5, 0.75, 1, 1.5, 2, 3 ... 20
        (see addRatioDetent).
    */
    static void addRatioDetents (CControl* control, const Polyline2D* curve);
    /**
        A detent at sqrt(ratio x 0.05), so that ratio 20 sits at 1; with a curve, at
        the position where the curve reaches that value.
    */
    static void addRatioDetent (CControl* control, float ratio, const Polyline2D* curve);
    /** Mouse-down of a drag: the processor, if any, stands in as listener. */
    static void beginDetentTracking (CControl* control);
    /** Mouse-up: the control gets its listener back. */
    static void endDetentTracking (CControl* control);
};
