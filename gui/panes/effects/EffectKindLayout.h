#pragma once

#include <vector>

/**
    Where the parameters of an effect kind stand on a rack slot's row: up to 17 columns, of which
    column 0 holds the header slider (parameter 0 of kinds that have one) on both pages, and a kind
    with more parameters than fit flips to a second page from column 8 on (the flip buttons take
    column 8's place). A parameter whose control cannot be made takes no column; it is tried again in
    the next one, so parameters behind it may end without a place.
*/
/** The control kinds that an effect type's layout records name. */
namespace EffectControlKind
{
enum : int
{
    kKnob = 0, kMenu = 1, kSwitch = 2, kPlaceholder = 3, kStructuredMenu = 4, kStrip = 5, kLamps = 6,
    kMomentary = 7, kContinuation = 8, kButtonColumn = 9, kButtonBar = 10
};
} // namespace EffectControlKind

struct EffectKindLayout
{
    /** One placed parameter: its index, its column on its page (0..8), its page (0 or 1, -1 both) and
        its control kind; width is how many columns it spans (menus followed by continuation parameters). */
    struct Cell
    {
        int parameter;
        int column;
        int page;
        int controlKind;
        int width;
    };

    std::vector<Cell> cells;
    /** Whether the kind needs the second page (and the flip buttons). */
    bool flips = false;

    /** The cell of parameter n, null when it has no place. */
    const Cell* find(int n) const;

    /** The layout of kind k from the effect type registry. */
    static EffectKindLayout of(int kind);
};
