#include "gui/panes/effects/EffectKindMenu.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <cstring>
#include <initializer_list>

namespace
{
/** The kind menu: submenu titles and their kinds in menu order, -1 a separator. */
struct KindGroup
{
    const char* title;
    std::initializer_list<int> kinds;
};
// The order here fixes the leaf numbers, and separators count. Leaf 0 is kind 0, Dynamics takes 1
// to 7 and EQ 8 to 14; in Filter the separator is leaf 19, so kind 13 is leaf 20.
const KindGroup kKindGroups[] = {
    {"Dynamics", {1, 2, 4, 3, 40, 39, 5}},
    {"EQ", {41, 7, 8, 9, 10, 11, 12}},
    {"Filter", {50, 15, 14, 16, -1, 13, 45}},
    {"Distortion", {34, 36, 17, 51, 35}},
    {"Amplifier", {56, 59, 54, 57, 58, 55, 47, 18, 52}},
    {"Modulation", {38, 19, 37, -1, 44, 20, 21, 22, -1, 42, 23, 24, -1, 43, 48}},
    {"Creative", {53, 49}},
    {"Delay", {25, 26, 27, 28, 30, 29}},
    {"Reverb", {32, 33, 31}},
    {"Utility", {6}},
    {"Ostrand", {91, 92, 89, 90, 87, 88, 93, 94, 95, 96}},
};

const char* entryTitle(int kind)
{
    return kind < 0 ? "-" : getEffectTypeMenuName(kind);
}
} // namespace

EffectKindMenu::EffectKindMenu(int x, int y, CControlListener* listener, int32_t tag)
    : GOHierMenu(x, y, listener, tag, false, 0)
{
}

// Must add entries in the order in which leafOfKind counts them, or a value set before the entries
// exist would select a different kind afterwards.
void EffectKindMenu::fillEntries(GOHierMenu& menu)
{
    menu.addEntry(entryTitle(0));
    for (const KindGroup& group : kKindGroups)
    {
        GOHierMenu* sub = menu.addSubMenu(group.title);
        for (int kind : group.kinds) sub->addEntry(entryTitle(kind));
    }
}

// Compares names, not kind numbers, so of two kinds with the same name the first one's leaf is
// returned. A kind without a name or outside the table gives -1.
int EffectKindMenu::leafOfKind(int kind)
{
    const char* name = getEffectTypeMenuName(kind);
    if (name == nullptr) return -1;
    // As the made menu finds a leaf by its text: depth first, the first entry so titled.
    int leaf = 0;
    if (std::strcmp(entryTitle(0), name) == 0) return leaf;
    ++leaf;
    for (const KindGroup& group : kKindGroups)
        for (int k : group.kinds)
        {
            if (std::strcmp(entryTitle(k), name) == 0) return leaf;
            ++leaf;
        }
    return -1;
}

void EffectKindMenu::showKind(int kind)
{
    shownKind = kind;
    const char* name = getEffectTypeMenuName(kind);
    if (made)
    {
        // A listed kind shows its entry, also after an unlisted kind showed its name.
        if (GOHierMenu::selectLeafByText(name))
            setDisplayText(nullptr);
        else
            setDisplayText(getEffectTypeDisplayName(kind));
        return;
    }
    const int leaf = leafOfKind(kind);
    if (leaf >= 0)
    {
        GOHierMenu::setValue(intToParam(leaf));
        // A marked name is shown without its first two characters, which are the mark.
        setDisplayText(isMarkedEntry(name) ? name + 2 : name);
        standIn = true;
    }
    else
    {
        // The value is left alone here, and standIn is false so that makeEntries keeps this name
        // on display.
        setDisplayText(getEffectTypeDisplayName(kind));
        standIn = false;
    }
}

void EffectKindMenu::makeEntries()
{
    if (made) return;
    // Set before filling, so that an overridden method reached from the calls below returns at
    // once instead of filling again.
    made = true;
    fillEntries(*this);
    // The entry the value names becomes the current one, as choosing it would have made it.
    GOHierMenu::setCurrentIndex(getSelectedIndex(), 1);
    if (standIn) setDisplayText(nullptr);
    standIn = false;
}

void EffectKindMenu::makeEntriesNow() const
{
    // Making the entries changes what the menu holds, not what it shows: the readers stay const.
    const_cast<EffectKindMenu*>(this)->makeEntries();
}

CMouseEventResult EffectKindMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    makeEntries();
    return GOHierMenu::onMouseDown(where, buttons);
}

bool EffectKindMenu::onWheel(const CPoint& where, float distance, const CButtonState& buttons)
{
    makeEntries();
    return GOHierMenu::onWheel(where, distance, buttons);
}

void EffectKindMenu::step(bool forward)
{
    makeEntries();
    GOHierMenu::step(forward);
}

int EffectKindMenu::getLearnChoiceCount(char* textOut)
{
    makeEntries();
    return GOHierMenu::getLearnChoiceCount(textOut);
}

// Even a mere query fills the menu, since the base class would otherwise count a list not yet
// filled.
int EffectKindMenu::getEntryCount() const
{
    makeEntriesNow();
    return GOHierMenu::getEntryCount();
}

bool EffectKindMenu::getEntryText(int flatIndex, XjString& out, bool countSeparators) const
{
    makeEntriesNow();
    return GOHierMenu::getEntryText(flatIndex, out, countSeparators);
}

bool EffectKindMenu::getEntryTitle(int flatIndex, char* buffer) const
{
    makeEntriesNow();
    return GOHierMenu::getEntryTitle(flatIndex, buffer);
}

void EffectKindMenu::getCurrentText(XjString& out) const
{
    makeEntriesNow();
    GOHierMenu::getCurrentText(out);
}

// Filling first also matters for appendIfMissing: an entry appended earlier would precede the
// table's entries and shift their numbers.
bool EffectKindMenu::selectEntryByText(const char* text, bool appendIfMissing)
{
    makeEntries();
    return GOHierMenu::selectEntryByText(text, appendIfMissing);
}

bool EffectKindMenu::selectLeafByText(const char* text)
{
    makeEntries();
    return GOHierMenu::selectLeafByText(text);
}

// makeEntries selects the entry of the stored value, so the requested index has to be applied
// after it.
void EffectKindMenu::setCurrentIndex(int flatIndex, int flag)
{
    makeEntries();
    GOHierMenu::setCurrentIndex(flatIndex, flag);
}
