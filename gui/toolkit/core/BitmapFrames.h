#pragma once

#include "platform/gui/CBitmap.h"

#include <algorithm>

/** The rectangle at (x, y) of one frame of a strip of frames stacked vertically: the strip's width and
    1/frames of its height (whole pixels); empty without a bitmap. */
inline CRect bitmapFrameRect(int x, int y, const CBitmap* strip, int frames)
{
    const CCoord w = strip != nullptr ? strip->getWidth() : 0;
    const CCoord h = strip != nullptr ? strip->getHeight() : 0;
    return CRect(x, y, x + w, y + static_cast<int>(h / std::max(1, frames)));
}
