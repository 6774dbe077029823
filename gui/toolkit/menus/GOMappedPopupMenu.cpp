/*
 * A popup menu whose value stands for a key chosen by the owner instead of an entry position. The
 * keys lie in a list parallel to the entries, and the overrides that add and remove entries keep
 * both in step. Selection and title lookups take keys and go through positionOfKey; a large number
 * given to setValue is the exception and is read as a position.
 */
#include "gui/toolkit/menus/GOMappedPopupMenu.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/Utf8Text.h"

GOMappedPopupMenu::GOMappedPopupMenu(int x, int y, CControlListener* listenerIn, int32_t tagIn, bool small,
                                     bool narrow, int32_t styleIn)
    : GOPopupMenu(x, y, listenerIn, tagIn, small, narrow, styleIn, 0)
{
    keys.reserve(1);
    setLabel("");
}

int GOMappedPopupMenu::keyAt(int position) const
{
    return position >= 0 && position < int(keys.size()) ? keys[size_t(position)] : kNoKey;
}

void GOMappedPopupMenu::storeKey(int position, int key)
{
    // Positions skipped on the way are filled with kNoKey, so a key always sits at the index of
    // its entry.
    if (position < 0) return;
    if (int(keys.size()) <= position) keys.resize(size_t(position) + 1, kNoKey);
    keys[size_t(position)] = key;
}

int GOMappedPopupMenu::positionOfKey(int key) const
{
    // With duplicate keys the first entry wins.
    for (int i = 0; i < getNbEntries(); ++i)
        if (keyAt(i) == key) return i;
    return -1;
}

CMenuItem* GOMappedPopupMenu::addEntry(const char* title, int32_t, int32_t)
{
    // Read before adding, when the entry count equals the new entry's position. The passed tag and
    // flags are not used.
    const int position = getNbEntries();
    CMenuItem* item = GOPopupMenu::addEntry(title, -1, 0);
    storeKey(position, position);
    return item;
}

void GOMappedPopupMenu::removeAllEntry()
{
    GOPopupMenu::removeAllEntry();
    keys.clear();
}

bool GOMappedPopupMenu::removeEntry(int32_t index)
{
    if (!GOPopupMenu::removeEntry(index)) return false;
    // Later keys move down with their entries: removing index 1 from keys 10, 20, 30 leaves 10,
    // 30.
    if (index < int(keys.size())) keys.erase(keys.begin() + index);
    return true;
}

bool GOMappedPopupMenu::addEntryWithKey(const char* title, int key)
{
    const int position = getNbEntries();
    if (GOPopupMenu::addEntry(title, -1, 0) == nullptr) return false;
    storeKey(position, key);
    return true;
}

bool GOMappedPopupMenu::checkEntryAlone(int key)
{
    const int position = positionOfKey(key);
    if (position < 0) return false;
    for (int i = 0; i < getNbEntries(); ++i) getItem(i)->setChecked(i == position);
    setDirty();
    return true;
}

int GOMappedPopupMenu::getSelectedIndex() const
{
    // Returns a key, not a position. A decoded 0 is answered with the first entry's key, so keys
    // 5, 7 give 5.
    const int key = paramToInt(value);
    if (key != 0) return key;
    return getNbEntries() > 0 ? (keyAt(0) != kNoKey ? keyAt(0) : 0) : 0;
}

void GOMappedPopupMenu::setCurrentIndex(int key, int)
{
    // The value takes the key even when no entry has it; the platform's current entry then stays
    // as it was.
    const int position = positionOfKey(key);
    if (position >= 0) setCurrent(position);
    value = intToParam(key);
    setDirty();
}

void GOMappedPopupMenu::setValue(float x)
{
    // From about 1 up, x is a position: with keys 10, 20, 30, a value of 2 selects the third entry
    // and stores key 30. Smaller values are encoded keys.
    if (x >= 0.99999f)
    {
        setCurrent(static_cast<int32_t>(x + 0.000001f));
        const int position = getCurrentIndex() >= 0 && getCurrentIndex() < getNbEntries() ? getCurrentIndex() : 0;
        const int key = keyAt(position);
        value = intToParam(key != kNoKey ? key : 0);
        setDirty();
    }
    else
        setCurrentIndex(paramToInt(x), 1);
}

void GOMappedPopupMenu::getCurrentText(XjString& out) const
{
    char title[256] = {};
    getEntryTitle(getSelectedIndex(), title);
    out = title;
}

bool GOMappedPopupMenu::getEntryTitle(int key, char* buffer) const
{
    // Reports true even for an unknown key, because the label is then written as the title.
    getEntryTitleByKey(key, buffer);
    return true;
}

void GOMappedPopupMenu::getEntryTitleByKey(int key, char* buffer) const
{
    // The buffer must hold at least 256 bytes.
    if (buffer == nullptr) return;
    const int position = positionOfKey(key);
    if (position >= 0)
        copyEntryTitle(position, buffer, 256);
    else
        copyUtf8Within(buffer, 256, label);
}

void GOMappedPopupMenu::setLabel(const char* text)
{
    copyUtf8Within(label, kLabelSize, text != nullptr ? text : "");
    setDirty();
}
