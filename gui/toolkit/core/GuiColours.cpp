/*
 * Picks a colour by wrapping an index into the palette, or dims or brightens one by scaling its
 * channels.
 */
#include "gui/toolkit/core/GuiColours.h"

#include "gui/toolkit/core/GuiResourceTables.h"

#include <cstdint>
#include <cstdlib>

int paletteColour(int index, CColor& colour)
{
    // 64-bit so that the smallest int has a magnitude too.
    colour = kGuiPalette[std::llabs(static_cast<int64_t>(index)) % kGuiPaletteSize];
    return 1;
}

namespace
{
uint8_t scaled(uint8_t channel, float factor)
{
    const float value = channel * factor;
    // The negated test also catches a NaN product, which a plain value <= 0 would let through to
    // an undefined cast.
    if (!(value > 0.0f)) return 0;
    return value >= 255.0f ? 255 : static_cast<uint8_t>(value);
}
} // namespace

CColor& scaleColour(CColor& out, const CColor& colour, float factor)
{
    out = CColor(scaled(colour.red, factor), scaled(colour.green, factor), scaled(colour.blue, factor),
                 colour.alpha);
    return out;
}
