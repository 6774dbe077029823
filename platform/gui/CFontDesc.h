#pragma once

// Font descriptions: a face name, a size in points (drawn as pixels of the
// content) and style flags.

#include "platform/gui/CRect.h"

#include <cstdint>
#include <string>
#include <utility>

enum CTxtFace : int32_t
{
    kNormalFace = 0,
    kBoldFace = 1,
    kItalicFace = 2
};

/** A font: face name, size and style (a set of CTxtFace flags). */
class CFontDesc
{
public:
    CFontDesc() = default;
    CFontDesc (std::string nameIn, CCoord sizeIn, int32_t styleIn = kNormalFace)
        : name (std::move (nameIn)), size (sizeIn), style (styleIn) {}

    const std::string& getName() const { return name; }
    CCoord getSize() const { return size; }
    int32_t getStyle() const { return style; }
    void setName (const std::string& n) { name = n; }
    void setSize (CCoord s) { size = s; }
    void setStyle (int32_t s) { style = s; }

    /** The installed face that draws this font's name ("ArialMT" and "Arial-Black" map to a sans face). */
    std::string getSystemFace() const;

    /** True for faces drawn heavier than their style says ("Arial-Black"). */
    bool isHeavyFace() const;

    bool operator== (const CFontDesc& o) const { return name == o.name && size == o.size && style == o.style; }

private:
    std::string name { "ArialMT" };
    CCoord size = 12;
    int32_t style = kNormalFace;
};

// The view layer's standard fonts, all plain: the system font and the
// "ArialMT" sizes 28, 18, 14, 12, 11, 10 and 9, and "Symbol" 13.
extern const CFontDesc kSystemFont;
extern const CFontDesc kNormalFontVeryBig;
extern const CFontDesc kNormalFontBig;
extern const CFontDesc kNormalFont;
extern const CFontDesc kNormalFontSmall;
extern const CFontDesc kNormalFontSmaller;
extern const CFontDesc kNormalFontVerySmall;
extern const CFontDesc kNormalFontTiny;
extern const CFontDesc kSymbolFont;
