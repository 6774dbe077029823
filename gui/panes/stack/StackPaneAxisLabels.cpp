/*
 * Names the Cs along the key axis; setPosition only stores the choice and marks the bar dirty, and
 * draw works out each name afresh through labelOf.
 */
#include "gui/panes/stack/StackPaneAxisLabels.h"

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFontDesc.h"

StackPaneAxisLabels::StackPaneAxisLabels (const CRect& area, int keyWidthIn) : CControl (area, nullptr, -1), keyWidth (keyWidthIn)
{
    setMouseEnabled (false);
}

void StackPaneAxisLabels::setPosition (int p)
{
    if (p < 0 || p >= kPositions || p == position)
        return;
    position = p;
    setDirty();
}

std::string StackPaneAxisLabels::labelOf (int key) const
{
    if (key < 0 || key > 127 || key % 12 != 0)
        return {};
    // "C3 is 60": key 0 is C-2; "C4 is 60": key 0 is C-1.
    const int octave = key / 12 - (position == 3 ? 1 : 2);
    // Key 60 is 60 / 12 = 5, so "C4" at position 3 and "C3" at the others.
    return "C" + std::to_string (octave);
}

void StackPaneAxisLabels::draw (CDrawContext* context)
{
    const CRect& area = getViewSize();
    context->setFont (CFontDesc ("ArialMT", 9));
    context->setFontColor (CColor (200, 200, 206, 255));
    // Stops at key 120, the last C below 128.
    for (int key = 0; key < 128; key += 12)
    {
        const double left = area.left + keyWidth * key;
        context->drawString (labelOf (key), CRect (left, area.top, left + 36, area.bottom), kLeftText);
    }
    setDirty (false);
}
