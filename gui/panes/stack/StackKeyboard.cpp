/*
 * Draws a fixed 128-key keyboard with markers for learned notes. setLearnedNotes turns notes into
 * rectangles once, and draw only paints them, so the markers belong to the view size that was
 * current at that call.
 */
#include "gui/panes/stack/StackKeyboard.h"

#include "platform/gui/CDrawContext.h"

StackKeyboard::StackKeyboard (const CRect& area) : CControl (area, nullptr, -1)
{
    setMouseEnabled (false);
}

bool StackKeyboard::isBlackKey (int key)
{
    // The second modulo brings negative keys into 0..11: -2 gives 10, a black key.
    const int n = ((key % 12) + 12) % 12;
    return n == 1 || n == 3 || n == 6 || n == 8 || n == 10;
}

void StackKeyboard::setLearnedNotes (const std::vector<int>& notes)
{
    markers.clear();
    const CRect& area = getViewSize();
    for (int note : notes)
    {
        // Notes out of range are skipped before the count is tested, so they use up no marker;
        // repeated notes do.
        if (note < 1 || note > 119)
            continue;
        if (int (markers.size()) == kMaxMarkers)
            break;
        // Centred on the key, over the white keys' lower part.
        const double centre = area.left + kKeyWidth * note + kKeyWidth / 2.0;
        // With area.left 0, note 60 has its centre at 363 and its marker from 359 to 367, one
        // pixel over the key on both sides.
        markers.emplace_back (centre - kMarkerWidth / 2.0, area.bottom - 10, centre + kMarkerWidth / 2.0, area.bottom - 4);
    }
    setDirty();
}

void StackKeyboard::draw (CDrawContext* context)
{
    const CRect& area = getViewSize();
    context->setFillColor (CColor (232, 232, 236, 255));
    context->fillRect (area);
    context->setFrameColor (CColor (120, 122, 130, 255));
    context->setLineWidth (1);
    // White keys end where a C or an F begins; black keys lie over the upper part.
    for (int key = 0; key < 128; ++key)
    {
        const double left = area.left + kKeyWidth * key;
        const int n = key % 12;
        if (n == 0 || n == 5)
            context->drawLine (CPoint (left, area.top), CPoint (left, area.bottom));
        if (isBlackKey (key))
        {
            context->setFillColor (CColor (30, 31, 36, 255));
            context->fillRect (CRect (left, area.top, left + kKeyWidth, area.top + kBlackKeyHeight));
        }
    }
    context->setFillColor (CColor (240, 140, 40, 255));
    for (const CRect& marker : markers)
        context->fillRect (marker);
    setDirty (false);
}
