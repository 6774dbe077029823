#pragma once

#include "platform/gui/CDrawContext.h"
#include "platform/gui/CRect.h"

/** Pixels of area that differ between two rendered images. */
inline int differingPixels(CDrawContext& a, CDrawContext& b, const CRect& area)
{
    int differing = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x)
            differing += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
    return differing;
}
