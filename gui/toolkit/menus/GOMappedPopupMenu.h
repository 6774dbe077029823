#pragma once

#include "gui/toolkit/menus/GOPopupMenu.h"

#include <vector>

/**
    A flat popup menu whose entries carry integer keys: its value encodes the
    key of the chosen entry instead of its position, for choices whose codes
    are not contiguous. A key with no entry shows the menu's label.
*/
class GOMappedPopupMenu : public GOPopupMenu
{
public:
    static constexpr int kLabelSize = 32;

    /** A popup menu 62 (narrow) or 110 wide with an empty label. */
    GOMappedPopupMenu(int x, int y, CControlListener* listener, int32_t tag, bool small, bool narrow, int32_t style);

    /** Appends the entry with its position as key (index and flags are not used). */
    CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags) override;
    using GOPopupMenu::addEntry;
    /** The keys go with their entries. */
    void removeAllEntry() override;
    bool removeEntry(int32_t index) override;
    /** Check-marks alone the first entry with key; false when there is none. */
    bool checkEntryAlone(int key);
    /** The chosen key; an encoded 0 reads as the first entry's key. */
    int getSelectedIndex() const override;
    /** Selects the first entry with key; the value becomes the key's encoding even when none has it. */
    void setCurrentIndex(int key, int flag) override;
    /** 0.99999 or more: an entry's position (separators counted); below, an encoded key. */
    void setValue(float value) override;
    void getCurrentText(XjString& out) const override;
    /** The title of the first entry with key, else the label. */
    bool getEntryTitle(int key, char* buffer) const override;

    /** Keeps the first 31 bytes of text (whole characters). */
    void setLabel(const char* text);
    const char* getLabel() const { return label; }
    /** Appends an entry with key; true when it was added. */
    bool addEntryWithKey(const char* title, int key);
    /** The title of the first entry with key, else the label, into buffer (256 bytes). */
    void getEntryTitleByKey(int key, char* buffer) const;
    /** The key of the entry at position, kNoKey for an entry without one. */
    int keyAt(int position) const;

    static constexpr int kNoKey = -2147483647 - 1;

private:
    int positionOfKey(int key) const;
    void storeKey(int position, int key);

    std::vector<int> keys;
    char label[kLabelSize] = {};
};
