#pragma once

#include "gui/toolkit/menus/GOPopupMenu.h"

#include <cstdint>
#include <functional>

class CBitmap;
class GOOnOffButton;

/**
    The load locks of a patch browser: a menu of switches that keep parts of the
    current patch (arpeggiator, tuning, effects ...) when another patch is loaded.
    The switches are bits of the part's 32-bit load mask (owned by the part's
    browser): a set bit loads that part of a patch, a clear bit keeps the part's
    own settings. The menu's last entry, "Search Text", is the browser's search
    lock, which the browser itself keeps.

    Editor thread only.
*/
class BrowserLoadLocks : public GOMouseClickCallback
{
public:
    /** The mask every part starts with, and returns to when its patch or the multi is cleared. */
    static constexpr uint32_t kResetMask = 0xDFFFFFFFu;
    /** The bits the indicators look at (0x10000000 and 0x20000000 are no locks). */
    static constexpr uint32_t kIndicatorBits = 0xCFFFFFFFu;
    static constexpr uint32_t kSampleThinningBit = 0x4000;
    static constexpr int kLockCount = 14;
    /** Menu positions, separators not counted. */
    static constexpr int kLockAllEntry = 0;
    static constexpr int kClearAllEntry = 1;
    static constexpr int kFirstLockEntry = 2;
    static constexpr int kSearchTextEntry = 16;

    /** What the locks send up the pane's listener chain (the sample-thinning mirror). */
    using SendUp = std::function<void(int tag, float value)>;

    /** The button at (x, y) with buttonBitmap and the menu over it; the pane adds both (getButton, getMenu). */
    BrowserLoadLocks(CControlListener* pane, int x, int y, CBitmap* buttonBitmap, SendUp sendUp);

    GOOnOffButton* getButton() const { return button; }
    GOPopupMenu* getMenu() const { return menu; }

    /** The mask the locks edit (null: none; the operations then only compute). */
    void setMask(uint32_t* maskIn) { mask = maskIn; }
    uint32_t* getMask() const { return mask; }
    /** The tag of master parameter that mirrors the sample-thinning lock; -1 for none. */
    void setThinningTag(int tag) { thinningTag = tag; }

    /** Inverts bit (toggle) or sets (set) or clears it; the sample-thinning bit is mirrored up the chain. */
    void setLockBit(uint32_t bit, bool toggle, bool set);
    /** Locks (clears) or loads (sets) all fourteen lock bits. */
    void setAllLocks(bool lock);
    /**
        A menu choice at position (separators not counted): 0 lock all, 1 clear all, 2..15 toggles a lock.
        Answers whether the search lock must change: -1 no, 0 switch it off, 1 toggle it.
    */
    int choose(int position);
    /** Ticks "Search Text" as searchLocked, and lights the indicators when anything is locked. */
    void updateIndicators(bool searchLocked, std::initializer_list<CControl*> others);
    /** Whether the indicators are lit: no mask, any indicated bit clear, or the search text locked. */
    bool isAnyLocked(bool searchLocked) const;

    /** The bit of lock entry k (1..14). */
    static uint32_t bitOfEntry(int k) { return 1u << k; }
    /** Before the menu opens the lock entries' ticks follow the mask. */
    void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) override;

private:
    GOOnOffButton* button = nullptr;
    GOPopupMenu* menu = nullptr;
    uint32_t* mask = nullptr;
    int thinningTag = -1;
    SendUp sendUp;
};
