/*
 * Builds a right-click menu and sends each choice to the pane it belongs to. Own entries come
 * first and entries borrowed from another menu follow, so ownCount is the border by which
 * valueChanged picks the receiver. The frame sets the view and click point, may append another
 * menu's entries, and removes them again before the next append.
 */
#include "gui/toolkit/menus/GOContextualMenu.h"

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/core/Utf8Text.h"

#include <cstring>

GOContextualMenu::GOContextualMenu(GOPane* owner, const XjStringList& texts, const std::vector<COptionMenu*>& subMenus)
    : GOPopupMenu(2000, 2000, nullptr, -1, false, false, 0, 0), ownerPane(owner)
{
    setListener(static_cast<GOControlListener*>(this));
    setFontColor(CColor{94, 182, 255, 255});
    setFont(CFontDesc("ArialMT", 10));
    setBackColor(CColor{0, 0, 0, 255});
    setMenuBackground(nullptr);
    resize(180, -1);
    size_t nextSubMenu = 0;
    for (int i = 0; i < texts.count; ++i)
    {
        const XjString* entry = texts.at(i);
        const char* text = entry != nullptr && entry->getText() != nullptr ? entry->getText() : "";
        // Only a "-M" text that gets a menu moves nextSubMenu on. "-MColours" shows the title
        // "Colours".
        if (std::strncmp(text, "-M", 2) == 0 && nextSubMenu < subMenus.size() && subMenus[nextSubMenu] != nullptr)
            COptionMenu::addEntry(subMenus[nextSubMenu++], text + 2);
        else
            addEntry(text, -1, 0);
        if (std::strcmp(text, "-") != 0) ++ownCount;
    }
}

void GOContextualMenu::selectOrAppendEntry(const char* text)
{
    // Call this before any entries are appended: a new own entry goes at the end, and own entries
    // must stay in front.
    if (selectEntryByText(text, false)) return;
    appendEntry(text);
    ++ownCount;
}

void GOContextualMenu::appendEntriesOf(ContextualMenu& other)
{
    appendEntriesOf(dynamic_cast<GOContextualMenu*>(&other));
}

void GOContextualMenu::appendEntriesOf(GOContextualMenu* other)
{
    // Appending a menu to itself would change the list while it is being walked.
    if (other == nullptr || other == this || other->getNbEntries() == 0) return;
    appendedPane = other->ownerPane;
    appendedCount = other->getNbEntries();
    // Must be read before the separator is added, which would itself count as an entry.
    appendedSeparator = getNbEntries() > 0;
    if (appendedSeparator) addEntry("-", -1, 0);
    char title[kAppendedTitleBytes + 1];
    for (const CMenuItem* item : other->getItems())
    {
        copyUtf8Within(title, sizeof(title), item->getTitle().c_str());
        if (CMenuItem* added = addEntry(title, -1, 0)) added->setEnabled(item->isEnabled());
    }
}

void GOContextualMenu::removeAppendedEntries()
{
    if (appendedCount > 0)
    {
        const int extra = appendedCount + (appendedSeparator ? 1 : 0);
        // Removes from the end, where the appended entries are: three entries and a separator take
        // four rounds.
        for (int i = 0; i < extra && getNbEntries() > 0; ++i) removeEntry(getNbEntries() - 1);
    }
    appendedPane = nullptr;
    appendedCount = 0;
    appendedSeparator = false;
}

void GOContextualMenu::valueChanged(CDrawContext* context, CControl* control)
{
    if (control == this)
    {
        const int choice = getSelectedIndex();
        auto* chosen = dynamic_cast<CControl*>(target);
        // With ownCount 2, choice 1 goes to the owner as 1, and choice 3 to the appended pane as
        // 1.
        if (choice < ownCount)
        {
            if (ownerPane != nullptr) ownerPane->controlMenuChosen(context, chosen, choice);
        }
        else if (appendedPane != nullptr)
            appendedPane->controlMenuChosen(context, chosen, choice - ownCount);
        return;
    }
    // Passes on a sub menu's choice. Skipping this menu as listener prevents endless recursion.
    if (control != nullptr && control->getListener() != nullptr &&
        control->getListener() != static_cast<GOControlListener*>(this))
        control->getListener()->valueChanged(context, control);
}

void GOContextualMenu::setContextView(CView* view, const CPoint& where)
{
    target = view;
    clickPoint = where;
}

void GOContextualMenu::preprocess(int phase, const CPoint& where)
{
    if (preprocessor != nullptr) preprocessor->preprocessContextualMenu(this, phase, where);
}

void GOContextualMenu::tellOpenListener(int phase)
{
    if (GOMouseClickCallback* callback = getOpenListener()) callback->mouseClicked(this, 0, phase, clickPoint);
}

void attachContextualMenu(GOPopupMenu* menu, CView* view)
{
    if (view != nullptr) view->setContextualMenu(menu);
}
