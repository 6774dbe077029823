#pragma once

#include "platform/gui/CColor.h"

/** The toolkit's highlight and text blue. */
inline constexpr CColor kToolkitBlue{94, 182, 255, 255};
/** The colour of list selections. */
inline constexpr CColor kListSelectionColour{64, 100, 193, 255};

/** colour = palette entry |index| mod 54; returns 1. */
int paletteColour(int index, CColor& colour);

/**
    out = colour with red, green and blue multiplied by factor and truncated
    (kept within 0..255), alpha kept; returns out.
*/
CColor& scaleColour(CColor& out, const CColor& colour, float factor);
