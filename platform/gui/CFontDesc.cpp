/*
 * Defines the shared standard fonts and maps font names to the faces Cairo is asked for.
 */
#include "platform/gui/CFontDesc.h"

const CFontDesc kSystemFont { "ArialMT", 12 };
const CFontDesc kNormalFontVeryBig { "ArialMT", 28 };
const CFontDesc kNormalFontBig { "ArialMT", 18 };
const CFontDesc kNormalFont { "ArialMT", 14 };
const CFontDesc kNormalFontSmall { "ArialMT", 12 };
const CFontDesc kNormalFontSmaller { "ArialMT", 11 };
const CFontDesc kNormalFontVerySmall { "ArialMT", 10 };
const CFontDesc kNormalFontTiny { "ArialMT", 9 };
const CFontDesc kSymbolFont { "Symbol", 13 };

std::string CFontDesc::getSystemFace() const
{
    // An empty name gets the same face.
    if (name == "ArialMT" || name == "Arial" || name == "Arial-Black" || name.empty())
        return "DejaVu Sans";
    return name;
}

bool CFontDesc::isHeavyFace() const
{
    // getSystemFace gives this name the plain face, so the drawing code asks for bold to keep it
    // heavy.
    return name == "Arial-Black";
}
