/*
 * Converts between a control's position and its value along a curve of straight segments, with the
 * position as x and the value as y. setTaper builds the curve and stores it in the control's
 * attribute; positionToValue reads it forwards, valueToPosition searches it backwards through
 * positionOf. A control without a taper gets its input back unchanged.
 */
#include "gui/toolkit/controls/ControlTaper.h"

#include "gui/toolkit/core/ViewAttributes.h"

#include <algorithm>

namespace
{
const Point2D kindTwoPoints[] = { { 0.0f, 0.0f }, { 0.1f, 0.05f }, { 0.2f, 0.1f }, { 0.3f, 0.15812f },
                                  { 0.4f, 0.23f }, { 0.5f, 0.31623f }, { 0.6f, 0.4f }, { 0.7f, 0.49f },
                                  { 0.8f, 0.64f }, { 0.9f, 0.81f }, { 1.0f, 1.0f } };

// Point-symmetric about (0.5, 0.5) and flattest there: moving from 0.375 to 0.625 changes the
// value by only about 0.04.
const Point2D kindThreePoints[] = { { 0.0f, 0.0f },          { 0.15f, 0.3f }, { 0.375f, 0.47916666f },
                                    { 0.5f, 0.5f },          { 0.625f, 0.5208333f }, { 0.85f, 0.7f },
                                    { 1.0f, 1.0f } };
} // namespace

ControlTaperProcessor::ControlTaperProcessor() = default;

ControlTaperProcessor::~ControlTaperProcessor() = default;

// Clears the old points first, so repeated calls replace the curve. Each kind adds at least two
// points, the minimum positionOf needs.
void ControlTaperProcessor::setTaperKind (int kind)
{
    removeAll();
    switch (kind)
    {
        case 1:
            for (int i = 0; i <= 10; ++i)
            {
                const float x = 0.1f * float (i);
                // The fourth power of the position: i = 5 gives 0.25 * 0.25 = 0.0625.
                addPoint (x, (x * x) * (0.01f * float (i * i)));
            }
            break;
        case 2:
            for (const auto& p : kindTwoPoints)
                addPoint (p.x, p.y);
            break;
        case 3:
            for (const auto& p : kindThreePoints)
                addPoint (p.x, p.y);
            break;
        case 4:
            // The square of the position: i = 3 gives the point (0.3, 0.09).
            for (int i = 0; i <= 10; ++i)
                addPoint (0.1f * float (i), 0.01f * float (i * i));
            break;
        default:
            addPoint (0.0f, 0.0f);
            addPoint (1.0f, 1.0f);
            break;
    }
}

float ControlTaperProcessor::positionOf (const Polyline2D& curve, float y)
{
    if (curve.count < 2)
        return kNoValue;

    for (int i = 1; i < curve.count; ++i)
    {
        const Point2D& a = *curve.pointAt (i - 1);
        const Point2D& b = *curve.pointAt (i);
        // Flat segments are skipped because the interpolation would divide by zero. If several
        // segments span y, the first one decides.
        if (a.y == b.y || y < std::min (a.y, b.y) || y > std::max (a.y, b.y))
            continue;
        // For kind 4 and y = 0.1 the segment from (0.3, 0.09) to (0.4, 0.16) gives 0.3 + 0.1 *
        // 0.01 / 0.07, about 0.314.
        return a.x + (b.x - a.x) * (y - a.y) / (b.y - a.y);
    }

    float minX, minY, maxX, maxY;
    curve.getBounds (minX, minY, maxX, maxY);
    // Reached when no sloping segment spans y. Direction 1 with y above the curve, or direction 2
    // with y below it, gives the right end; the rest gives the left end.
    const int direction = curve.getDirection();
    if (direction == 1 && y > maxY)
        return maxX;
    if (direction == 2 && y < minY)
        return maxX;
    return minX;
}

//==============================================================================
ControlTaperProcessor* ControlWithTaper::getTaper (const CControl* control)
{
    ControlTaperProcessor* taper = nullptr;
    if (control == nullptr || ! control->getAttributeValue (kAttrTaper, taper))
        return nullptr;
    return taper;
}

void ControlWithTaper::removeTaper (CControl* control)
{
    if (control == nullptr)
        return;
    delete getTaper (control);
    control->setAttributeValue<ControlTaperProcessor*> (kAttrTaper, nullptr);
}

void ControlWithTaper::setTaper (CControl* control, int kind)
{
    if (control == nullptr)
        return;
    // The attribute holds a plain pointer, so the old taper has to be deleted before a new one
    // takes its place.
    removeTaper (control);
    auto* taper = new ControlTaperProcessor();
    taper->setTaperKind (0);
    taper->setTaperKind (kind);
    control->setAttributeValue (kAttrTaper, taper);
}

float ControlWithTaper::valueToPosition (const CControl* control, float value)
{
    const ControlTaperProcessor* taper = getTaper (control);
    return taper != nullptr ? ControlTaperProcessor::positionOf (*taper, value) : value;
}

float ControlWithTaper::positionToValue (const CControl* control, float position)
{
    const ControlTaperProcessor* taper = getTaper (control);
    return taper != nullptr ? taper->valueAt (position) : position;
}
