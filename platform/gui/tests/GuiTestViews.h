#pragma once

// Small views for the view layer's tests: a view filled with one colour that
// records the pointer, wheel and key events it receives.

#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"
#include "platform/gui/CDragContainer.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CTextEdit.h"

#include <cairo.h>

#include <string>
#include <vector>

struct RecordedEvent
{
    std::string kind;
    CPoint where;
    CButtonState buttons = 0;
};

class ColourView : public CControl
{
public:
    ColourView (const CRect& r, CColor c, CMouseEventResult downAnswer = kMouseEventHandled)
        : CControl (r), colour (c), answer (downAnswer) {}

    void draw (CDrawContext* context) override
    {
        ++drawCount;
        context->setFillColor (colour);
        context->drawRect (getViewSize(), kDrawFilled);
    }
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override
    {
        events.push_back ({ "down", where, buttons });
        doubleClickSeen = isDoubleClick();
        return answer;
    }
    CMouseEventResult onMouseMoved (CPoint& where, const CButtonState& buttons) override
    {
        events.push_back ({ "moved", where, buttons });
        return kMouseEventHandled;
    }
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override
    {
        events.push_back ({ "up", where, buttons });
        return kMouseEventHandled;
    }
    bool onWheel (const CPoint& where, float distance, const CButtonState& buttons) override
    {
        events.push_back ({ "wheel", where, buttons });
        wheelDistance = distance;
        return true;
    }
    int32_t onKeyDown (VstKeyCode& key) override
    {
        keys.push_back (key);
        return takesKeys ? 1 : -1;
    }

    CColor colour;
    CMouseEventResult answer;
    int drawCount = 0;
    bool takesKeys = false;
    bool doubleClickSeen = false;
    float wheelDistance = 0;
    std::vector<RecordedEvent> events;
    std::vector<VstKeyCode> keys;
};

/** A coloured view that takes drops and records the files and the point of the last one. */
class DropView : public ColourView
{
public:
    using ColourView::ColourView;
    bool onDrop (CDragContainer* drag, const CPoint& where) override
    {
        files = drag->getFiles();
        at = where;
        return true;
    }
    std::vector<std::string> files;
    CPoint at;
};

/** Records the text of every text edit that reports to it. */
class TextReportListener : public CControlListener
{
public:
    void valueChanged (CDrawContext*, CControl* control) override
    {
        reports.push_back (static_cast<CTextEdit*> (control)->getText());
    }
    std::vector<std::string> reports;
};

/** True when two colours differ by at most tolerance in each channel. */
inline bool closeTo (const CColor& a, const CColor& b, int tolerance = 2)
{
    auto near = [tolerance] (int x, int y) { return x - y <= tolerance && y - x <= tolerance; };
    return near (a.red, b.red) && near (a.green, b.green) && near (a.blue, b.blue) && near (a.alpha, b.alpha);
}

inline std::string describe (const CColor& c)
{
    return "(" + std::to_string (c.red) + ", " + std::to_string (c.green) + ", " + std::to_string (c.blue) + ", "
           + std::to_string (c.alpha) + ")";
}

/** A strip of frames side x side stacked vertically, frame i filled with grey level 20 + step x i
    (the caller owns one reference). */
inline CBitmap* makeGreyStrip (int side, int frames, int step)
{
    cairo_surface_t* surface = cairo_image_surface_create (CAIRO_FORMAT_ARGB32, side, side * frames);
    cairo_t* cr = cairo_create (surface);
    for (int i = 0; i < frames; ++i)
    {
        const double level = (20 + step * i) / 255.0;
        cairo_set_source_rgb (cr, level, level, level);
        cairo_rectangle (cr, 0, side * i, side, side);
        cairo_fill (cr);
    }
    cairo_destroy (cr);
    CBitmap* bitmap = CBitmap::createFromSurface (surface);
    cairo_surface_destroy (surface);
    return bitmap;
}
