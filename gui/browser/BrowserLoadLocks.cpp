/*
 * Edits the load mask of a part through a popup menu laid over a button. A choice goes through
 * choose, which changes bits with setLockBit and tells the caller what to do with the search lock,
 * kept elsewhere. Locked means a clear bit throughout, so ticks and lit indicators follow cleared
 * bits. The lock ticks are refreshed from the mask when the menu opens, the indicators only when
 * updateIndicators is called.
 */
#include "gui/browser/BrowserLoadLocks.h"

#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

namespace
{
constexpr int kLockMenuBackground = 25006;
// Lock k sits at k + 2 with separators counted and at k + 1 without: "Sample Thinning", lock 14,
// is entry 16 here, position 15 in choose and bit 1 << 14 = 0x4000.
const char* const kLockMenuEntries[] = {"Lock All",         "Clear All",       "-",       "Arpeggiator",
                                        "Tuning Scale",     "Polyphony",       "Velocity Curve",
                                        "Clock Speed",      "Pitch Bend Range", "Octave Setting",
                                        "Solo",             "Modulation Matrix", "Effects", "Filters",
                                        "Envelopes",        "LFOs",            "Sample Thinning", "-",
                                        "Search Text"};
} // namespace

BrowserLoadLocks::BrowserLoadLocks(CControlListener* pane, int x, int y, CBitmap* buttonBitmap, SendUp sendUpIn)
    : sendUp(std::move(sendUpIn))
{
    button = new GOOnOffButton(x, y, pane, -1, buttonBitmap, false);
    button->setMouseEnabled(false); // the menu over it takes the clicks
    menu = new GOPopupMenu(x, y, pane, -1, getBitmap(kLockMenuBackground));
    // The ticks are the locks' own: the chosen entry ("Lock All" ...) is not ticked as the current one.
    menu->setStyle((menu->getStyle() | GOPopupMenu::kStyleNoText) & ~COptionMenu::kCheckStyle);
    const int width = buttonBitmap != nullptr && buttonBitmap->getWidth() > 0
                          ? static_cast<int>(buttonBitmap->getWidth())
                          : 20;
    menu->resize(width, 20);
    for (const char* entry : kLockMenuEntries)
        menu->appendEntry(entry);
    menu->setOpenListener(this);
}

void BrowserLoadLocks::setLockBit(uint32_t bit, bool toggle, bool set)
{
    if (mask != nullptr)
    {
        if (toggle)
            *mask ^= bit;
        else if (set)
            *mask |= bit;
        else
            *mask &= ~bit;
    }
    // The mirrored parameter runs opposite to the bit: 1 while locked or without a mask, 0 while
    // the bit is set.
    if (bit == kSampleThinningBit && thinningTag >= 0 && sendUp)
        sendUp(thinningTag, mask == nullptr || (*mask & bit) == 0 ? 1.0f : 0.0f);
}

void BrowserLoadLocks::setAllLocks(bool lock)
{
    for (int k = 1; k <= kLockCount; ++k)
        setLockBit(bitOfEntry(k), false, !lock);
}

// Lock All leaves the search lock alone, while Clear All also asks the caller to switch it off.
int BrowserLoadLocks::choose(int position)
{
    if (position == kSearchTextEntry) return 1;
    if (position == kLockAllEntry)
    {
        setAllLocks(true);
        return -1;
    }
    if (position == kClearAllEntry)
    {
        setAllLocks(false);
        return 0;
    }
    if (position >= kFirstLockEntry && position < kFirstLockEntry + kLockCount)
        setLockBit(bitOfEntry(position - 1), true, false);
    return -1;
}

bool BrowserLoadLocks::isAnyLocked(bool searchLocked) const
{
    // The reset mask 0xDFFFFFFF inverts to 0x20000000, which kIndicatorBits removes, so nothing is
    // lit; with 0x4000 cleared as well, that bit remains and the indicators light up.
    return mask == nullptr || (~*mask & kIndicatorBits) != 0 || searchLocked;
}

void BrowserLoadLocks::updateIndicators(bool searchLocked, std::initializer_list<CControl*> others)
{
    if (CMenuItem* last = menu->getItem(menu->getNbEntries() - 1)) last->setChecked(searchLocked);
    const float lit = isAnyLocked(searchLocked) ? 1.0f : 0.0f;
    // Only controls whose value changes are marked for redrawing.
    if (button->getValue() != lit)
    {
        button->setValue(lit);
        button->setDirty();
    }
    for (CControl* other : others)
        if (other != nullptr && other->getValue() != lit)
        {
            other->setValue(lit);
            other->setDirty();
        }
}

void BrowserLoadLocks::mouseClicked(CControl* control, int, int phase, const CPoint&)
{
    if (control != menu || phase != 0) return;
    // Entries 3 to 16 (separators counted) are the fourteen locks; a tick means locked (bit clear).
    for (int k = 1; k <= kLockCount; ++k)
        if (CMenuItem* item = menu->getItem(k + 2))
            item->setChecked(mask != nullptr && (*mask & bitOfEntry(k)) == 0);
}
