/*
 * Defines the editor's own shared fonts and looks up a shared font by its properties. The lookup
 * hands out the address of an existing font and never makes one, so a caller must be ready for
 * null.
 */
#include "gui/toolkit/core/GuiFonts.h"

#include <cstring>
#include <iterator>

// Built during static initialisation, so another file's static initialisers should not count on
// these fonts being ready.
const CFontDesc kBoldFont10("ArialMT", 10, kBoldFace);
const CFontDesc kBoldFont11("ArialMT", 11, kBoldFace);
const CFontDesc kBoldFont12("ArialMT", 12, kBoldFace);
const CFontDesc kBoldFont14("ArialMT", 14, kBoldFace);
const CFontDesc kBoldFont18("ArialMT", 18, kBoldFace);
const CFontDesc kBlackFont8("Arial-Black", 8);
const CFontDesc kBlackFont9("Arial-Black", 9);
const CFontDesc kBlackFont10("Arial-Black", 10);
const CFontDesc kBlackFont11("Arial-Black", 11);
const CFontDesc kBlackFont12("Arial-Black", 12);
const CFontDesc kBlackFont14("Arial-Black", 14);
const CFontDesc kBlackFont18("Arial-Black", 18);

const CFontDesc* findSharedFont(const char* face, CCoord size, int32_t style)
{
    const CFontDesc* const fonts[] = {
        &kSystemFont,        &kNormalFontVeryBig,   &kNormalFontBig,  &kNormalFont,  &kNormalFontSmall,
        &kNormalFontSmaller, &kNormalFontVerySmall, &kNormalFontTiny, &kSymbolFont,  &kBoldFont10,
        &kBoldFont11,        &kBoldFont12,          &kBoldFont14,     &kBoldFont18,  &kBlackFont8,
        &kBlackFont9,        &kBlackFont10,         &kBlackFont11,    &kBlackFont12, &kBlackFont14,
        &kBlackFont18};
    if (face == nullptr) return nullptr;
    // All three properties must match exactly and no nearest size is tried. If two entries were
    // equal, the earlier one in the list would win.
    for (const CFontDesc* font : fonts)
        if (font->getName() == face && font->getSize() == size && font->getStyle() == style) return font;
    return nullptr;
}
