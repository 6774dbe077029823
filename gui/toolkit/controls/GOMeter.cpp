/*
 * Draws horizontal level meters by painting the left part of a bar bitmap, as wide as the shown
 * level. Callers store a new level, which marks the view dirty; draw then moves the shown level
 * towards it through nextMeterLevel and paints the result. The shown level changes only in draw,
 * so a fall advances one step per redraw. The setters therefore have to go on marking the view
 * dirty while the shown level still differs from the stored one.
 */
#include "gui/toolkit/controls/GOMeter.h"

#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr float kMeterTolerance = 0.001f;

// Both must be close: if only the stored value were compared, a repeated level would count as
// unchanged while the bar is still falling, and the fall would stop half way.
bool nearBoth (float v, float a, float b)
{
    return std::fabs (v - a) < kMeterTolerance && std::fabs (v - b) < kMeterTolerance;
}
} // namespace

float nextMeterLevel (float displayed, float value)
{
    if (value >= displayed)
        return value;
    // A fall ends on the value once what is left of it is below a thousandth of the width (under a pixel
    // of any meter), so that a meter showing silence stops being redrawn.
    const float next = 0.8f * displayed + 0.2f * value;
    // With value 0 a shown level of 0.5 goes to 0.4, then 0.32, and so on; 0.00124 would give
    // 0.000992, which is under the limit, so 0 is returned.
    return next - value < 0.001f ? value : next;
}

//==============================================================================
int GOHorizMeter::bitmapIdOfKind (int kind)
{
    switch (kind)
    {
        case 1: return 6073;
        case 2: return 6173;
        case 3: return 70076;
        case 4: return 70075;
        case 5: return 70074;
        default: return 2053;
    }
}

GOHorizMeter::GOHorizMeter (int x, int y, int32_t tagIn, int kind)
    : GOTextDisplay (x, y, 0, 0, nullptr, tagIn, 1, 0)
{
    setBackground (getBitmap (bitmapIdOfKind (kind)));
    // The base was built with an empty rectangle; without a bitmap it stays empty.
    if (const CBitmap* b = getBackground())
        setViewSize (CRect (x, y, x + b->getWidth(), y + b->getHeight()), false);
    setMouseEnabled (false);
}

void GOHorizMeter::setValueIfChanged (float v)
{
    // The second test lets the bar land exactly on 0: with value and shown level both at 0.0005, a
    // new 0 is near both but is still taken.
    if (nearBoth (v, value, displayed) && ! (v == 0.0f && displayed != 0.0f))
        return;
    setValue (v);
    setDirty (true);
}

void GOHorizMeter::draw (CDrawContext* context)
{
    displayed = nextMeterLevel (displayed, value);
    // At left 10, width 200 and level 0.5 the bar ends at 110; a level above 1 is cut at the
    // view's right edge.
    const CCoord right = std::min<CCoord> (size.left + size.width() * displayed, (int) size.right);
    if (right > size.left && getBackground() != nullptr)
        getBackground()->draw (context, CRect (size.left, size.top, right, size.bottom), CPoint (0, 0));
    setDirty (false);
}

//==============================================================================
GOHorizMeterStereo::GOHorizMeterStereo (int x, int y, int32_t tagIn, int kind, CBitmap* barBitmap,
                                        CBitmap* background, int leftInsetIn, int topInsetIn, int gapIn)
    : GOTextDisplay (x, y, 0, 0, nullptr, tagIn, 1, 0),
      bar (barBitmap != nullptr ? barBitmap : getBitmap (GOHorizMeter::bitmapIdOfKind (kind))), leftInset (leftInsetIn),
      topInset (topInsetIn), gap (gapIn)
{
    // The meter holds its own reference to the bar until the destructor gives it back.
    bar->remember();
    setBackground (background);
    if (background != nullptr)
        setViewSize (CRect (x, y, x + background->getWidth(), y + background->getHeight()), false);
    else
        setViewSize (CRect (x, y, x + leftInset + bar->getWidth(), y + topInset + gap + 2 * bar->getHeight()), false);
}

GOHorizMeterStereo::~GOHorizMeterStereo()
{
    bar->forget();
}

void GOHorizMeterStereo::setLevels (float left, float right)
{
    const float levels[2] = { left, right };
    // Each bar is tested by itself, and one that is still falling is enough to have both redrawn.
    for (int i = 0; i < 2; ++i)
    {
        if (nearBoth (levels[i], latest[i], displayed[i]))
            continue;
        latest[i] = levels[i];
        setDirty (true);
    }
    // The control's own value follows the left level only; draw works from latest.
    setValue (left);
}

void GOHorizMeterStereo::draw (CDrawContext* context)
{
    // The view's own drawing: its background bitmap, when it has one.
    CView::draw (context);
    const CCoord barWidth = bar->getWidth(), barHeight = bar->getHeight();
    const CCoord left = size.left + leftInset;
    for (int i = 0; i < 2; ++i)
    {
        displayed[i] = nextMeterLevel (displayed[i], latest[i]);
        const CCoord top = size.top + topInset + i * (barHeight + gap);
        // The clamp keeps a level below 0 or above 1 within the bar's own width.
        const CCoord right = std::clamp<CCoord> (left + displayed[i] * barWidth, left, (int) (left + barWidth));
        if (right > left)
            bar->draw (context, CRect (left, top, right, top + barHeight), CPoint (0, 0));
    }
    setDirty (false);
}

CMouseEventResult GOHorizMeterStereo::onMouseDown (CPoint& where, const CButtonState& buttons)
{
    // The answer is "handled" with or without a handler, so a handler cannot decline the event.
    if (mouseEventHandler != nullptr)
        mouseEventHandler->onMouseDownCallback (where, buttons, this);
    return kMouseEventHandled;
}

CMouseEventResult GOHorizMeterStereo::onMouseMoved (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr)
        mouseEventHandler->onMouseMovedCallback (where, buttons, this);
    return kMouseEventHandled;
}

CMouseEventResult GOHorizMeterStereo::onMouseUp (CPoint& where, const CButtonState& buttons)
{
    if (mouseEventHandler != nullptr)
        mouseEventHandler->onMouseUpCallback (where, buttons, this);
    return kMouseEventHandled;
}
