/*
 * Assigns an effect kind's parameters to columns and pages by walking the columns once, with a
 * separate index for the next parameter. That index moves on when a cell is stored, so the cells
 * are in parameter order.
 */
#include "gui/panes/effects/EffectKindLayout.h"

#include "effects/rack/EffectTypeRegistry.h"

namespace
{
constexpr int kColumns = 17, kFlipColumn = 8, kPageShift = 7;
using namespace EffectControlKind;

/** Whether a control of the kind can be made for the type's layout record. */
bool controlIsMade(int controlKind, const int* layout)
{
    switch (controlKind)
    {
        case kKnob:
        case kMenu:
        case kSwitch:
        case kPlaceholder:
        case kStructuredMenu:
        case kLamps:
        case kMomentary:
        case kContinuation:
        case kButtonColumn: return true;
        case kStrip: return layout[5] > 0;
        case kButtonBar: return layout[11] >= 0;
        default: return false;
    }
}
} // namespace

// The pointer refers into cells and is valid until that vector changes or its layout is destroyed.
const EffectKindLayout::Cell* EffectKindLayout::find(int n) const
{
    for (const Cell& cell : cells)
        if (cell.parameter == n) return &cell;
    return nullptr;
}

EffectKindLayout EffectKindLayout::of(int kind)
{
    EffectKindLayout result;
    // A kind outside the registry's range, or kind 0, counts as having no parameters and yields an
    // empty layout.
    const int count = kind > 0 && kind < kEffectTypeCount ? getEffectParamCount(kind) : 0;
    int layout[kEffectLayoutEntries] = {-1, -1, -1, 0, -1, -1, 0, 0, -1, -1, 0, -1, 0, 0, 0};
    getEffectLayout(kind, layout);
    // Nine places with a header slider, eight without. A kind with 9 parameters and no slider
    // flips: parameters 0 to 6 stay in columns 1 to 7, while 7 and 8 go to columns 1 and 2 of page
    // 1.
    int capacity = 9;
    int n = 0;
    for (int c = 0; c < kColumns && n < count; ++c)
    {
        if (c == 0)
        {
            if (effectTypeHasHeaderSlider(kind) != 0)
                result.cells.push_back({n++, 0, -1, kKnob, 1});
            else
                capacity = 8;
            continue;
        }
        const int controlKind = getEffectParamKind(kind, n);
        if (!controlIsMade(controlKind, layout)) continue;
        int width = 1;
        if (controlKind == kMenu || controlKind == kStructuredMenu)
        {
            const auto continues = [&](int i)
            {
                return i < count && (controlKind == kStructuredMenu || i < 15) &&
                       getEffectParamKind(kind, i) == kContinuation;
            };
            // Continuation parameters still get cells of their own; the width just lets the menu
            // reach over them. A plain menu at 13 followed by continuations 14 and 15 spans 2
            // columns because of the limit of 15, a structured one 3.
            if (continues(n + 1)) width = continues(n + 2) ? 3 : 2;
        }
        if (c >= kFlipColumn && count > capacity)
        {
            result.flips = true;
            result.cells.push_back({n++, c - kPageShift, 1, controlKind, width});
        }
        else
            result.cells.push_back({n++, c, 0, controlKind, width});
        if (c == kColumns - 1) break;
    }
    return result;
}
