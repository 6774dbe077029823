#include "gui/browser/GOParamHierMenu.h"

#include "engine/part/XjEngine.h"
#include "foundation/XjString.h"

#include <cctype>
#include <climits>
#include <cstdio>

namespace
{
/** Leading decimal digits (after blanks and a sign) as an int, clamped; 0 when there are none. */
int leadingInteger(const char* text)
{
    if (text == nullptr) return 0;
    while (std::isspace(static_cast<unsigned char>(*text)))
        ++text;
    const bool negative = *text == '-';
    if (*text == '-' || *text == '+') ++text;
    long long v = 0;
    for (; std::isdigit(static_cast<unsigned char>(*text)); ++text)
        if (v <= INT_MAX) v = v * 10 + (*text - '0');
    if (v > INT_MAX) v = negative ? -static_cast<long long>(INT_MIN) : INT_MAX;
    return static_cast<int>(negative ? -v : v);
}
} // namespace

GOParamHierMenu::GOParamHierMenu(int x, int y, CControlListener* outer, const char* description, XjEngine* e)
    : GOStructuredHierMenu(x, y, outer), engine(e)
{
    // Filled here, not by the base constructor, so that every leaf passes through this class's addEntryText.
    fillFrom(description);
    renameLeaves();
}

GOParamHierMenu::~GOParamHierMenu()
{
    paramIds.removeAll();
}

void GOParamHierMenu::addEntryText(GOHierMenu* menu, const char* text)
{
    GOStructuredHierMenu::addEntryText(menu, text);
    const int id = leadingInteger(text);
    paramIds.append(&id);
}

void GOParamHierMenu::renameLeaves()
{
    int leaf = 0;
    renameLeavesOf(*this, leaf);
}

void GOParamHierMenu::renameLeavesOf(COptionMenu& menu, int& leaf)
{
    // The count is read again on every pass: entries added meanwhile are walked too.
    for (int i = 0; i < menu.getNbEntries(); ++i)
    {
        CMenuItem* item = menu.getItem(i);
        if (item == nullptr) continue;
        if (COptionMenu* sub = item->getSubmenu())
        {
            renameLeavesOf(*sub, leaf);
            continue;
        }
        XjString title;
        if (leaf >= 0 && leaf < paramIds.count)
        {
            // Without an engine the leaf keeps the id it was written with.
            if (engine == nullptr)
            {
                ++leaf;
                continue;
            }
            engine->getParameterName(paramIds.get(leaf), title);
        }
        else
        {
            char text[32];
            std::snprintf(text, sizeof(text), "invalid %d\n", leaf);
            title = text;
        }
        item->setTitle(title.getText());
        ++leaf;
    }
}

bool GOParamHierMenu::containsParamId(int id) const
{
    return paramIds.contains(id);
}

int GOParamHierMenu::getSelectedParamId() const
{
    const int index = getSelectedIndex();
    return index >= 0 && index < paramIds.count ? paramIds.get(index) : 0;
}

void GOParamHierMenu::selectParamId(int id)
{
    for (int i = 0; i < paramIds.count; ++i)
        if (paramIds.get(i) == id)
        {
            setCurrentIndex(i, 1);
            return;
        }
    // No leaf: the value past every leaf that the menu keeps for "nothing chosen" (an index of -1 would
    // read back as leaf 0 and name its id), with every check mark cleared.
    setValue(kNoLeafValue);
    clearChecks(nullptr);
}
