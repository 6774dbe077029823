#pragma once

// Bitmaps and a recording owner for the tests of knobs, sliders and meters.

#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/tests/GuiTestViews.h"

#include <cairo.h>

#include <string>
#include <vector>

/** Grey steps between the frames of the knobs' test filmstrips (35 frames fit under 255). */
constexpr int kGreyStep = 6;

/** The grey level of frame i of a strip made with kGreyStep. */
inline int greyOfFrame (int i)
{
    return 20 + kGreyStep * i;
}

/** A bitmap of one colour. */
inline CBitmap* makeSolid (int width, int height, const CColor& colour)
{
    cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create (surface);
    cairo_set_source_rgba (cr, colour.red / 255.0, colour.green / 255.0, colour.blue / 255.0, colour.alpha / 255.0);
    cairo_paint (cr);
    cairo_destroy (cr);
    CBitmap* bitmap = CBitmap::createFromSurface (surface);
    cairo_surface_destroy (surface);
    return bitmap;
}

/** An owner that records values, value hints and double clicks in order. */
struct RecordingOwner : GOControlListener
{
    void valueChanged (CDrawContext*, CControl* control) override
    {
        values.push_back (control->getValue());
        log.push_back ("value");
    }
    void controlDoubleClicked (CControl*, CButtonState) override { log.push_back ("double"); }
    void showValueHint (CControl* control, int32_t keep, void*, int32_t, int32_t) override
    {
        log.push_back (control == nullptr ? "hide" : (keep != 0 ? "show kept" : "show"));
    }
    void controlBeginEdit (CControl*) override { log.push_back ("begin"); }
    void controlEndEdit (CControl*) override { log.push_back ("end"); }

    bool saw (const std::string& entry) const
    {
        for (const auto& e : log)
            if (e == entry)
                return true;
        return false;
    }

    /** True when every value reported came inside an edit gesture (between begin and end). */
    bool valuesInsideGestures() const
    {
        bool open = false;
        for (const auto& e : log)
        {
            if (e == "begin")
                open = true;
            else if (e == "end")
                open = false;
            else if (e == "value" && ! open)
                return false;
        }
        return true;
    }

    std::vector<float> values;
    std::vector<std::string> log;
};

/** Presses at from, drags to to (with the modifiers), and lets go there. */
template <typename Control>
void dragBy (Control& control, CPoint from, CPoint to, CButtonState modifiers = 0)
{
    CPoint p = from;
    control.onMouseDown (p, kLButton | modifiers);
    p = to;
    control.onMouseMoved (p, kLButton | modifiers);
    control.onMouseUp (p, modifiers);
}
