/*
 * Shows a value as one frame of a strip, by moving the source point down the bitmap.
 */
#include "platform/gui/CMovieBitmap.h"

#include "platform/gui/CBitmap.h"

#include <algorithm>

CMovieBitmap::CMovieBitmap (const CRect& r, CControlListener* l, int32_t t, int32_t n, CBitmap* strip)
    : CControl (r, l, t, strip), frames (std::max (1, n))
{
}

int32_t CMovieBitmap::frameOf (float v) const
{
    const float clamped = std::clamp (v, 0.0f, 1.0f);
    // Adding 0.5 rounds to nearest: with 5 frames, 0.4 gives 2.1, so frame 2.
    return std::clamp ((int32_t) (clamped * (float) (frames - 1) + 0.5f), 0, frames - 1);
}

void CMovieBitmap::draw (CDrawContext* context)
{
    if (CBitmap* strip = getBackground())
        strip->draw (context, size, CPoint (0, frameOf (getValue()) * size.height()));
    setDirty (false);
}
