#pragma once

#include "platform/gui/CColor.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CRect.h"

#include <cstdlib>

/** Pixels of area that differ between two rendered images. */
inline int differingPixels(CDrawContext& a, CDrawContext& b, const CRect& area)
{
    int differing = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x)
            differing += a.getPixel(x, y) != b.getPixel(x, y) ? 1 : 0;
    return differing;
}

/** Pixels of area in image whose channels each lie within tolerance of colour's (2: a step of rounding). */
inline int pixelsOf(CDrawContext& image, const CRect& area, const CColor& colour, int tolerance = 2)
{
    int n = 0;
    for (int y = int(area.top); y < int(area.bottom); ++y)
        for (int x = int(area.left); x < int(area.right); ++x)
        {
            const CColor p = image.getPixel(x, y);
            n += std::abs(p.red - colour.red) <= tolerance && std::abs(p.green - colour.green) <= tolerance &&
                         std::abs(p.blue - colour.blue) <= tolerance
                     ? 1
                     : 0;
        }
    return n;
}
