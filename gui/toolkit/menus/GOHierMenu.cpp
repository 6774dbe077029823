/*
 * Translates between an entry's position in one menu, a leaf's index within that menu and its
 * index in the whole tree. leavesOf is the base of the numbering: localToFlat and positionOfLeaf
 * sum it afresh on each call, so entries can be added or removed without renumbering. A choice
 * climbs through valueChanged to the top-level menu, where takeLeaf stores the encoded index, and
 * updateChecks then walks back down to mark the path. Copying and description filling at the end
 * build their trees through addSubMenu, so its submenu limit applies to both.
 */
#include "gui/toolkit/menus/GOHierMenu.h"

#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjString.h"
#include "gui/toolkit/core/Utf8Text.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Null for a plain entry and also for a submenu of another menu class, so callers treat both as
// something they cannot descend into.
GOHierMenu* hierSubmenuOf(const CMenuItem* item)
{
    return item != nullptr ? dynamic_cast<GOHierMenu*>(item->getSubmenu()) : nullptr;
}
} // namespace

GOHierMenu::GOHierMenu(int x, int y, CControlListener* outer, int32_t tagIn, bool small, int checkModeIn)
    : GOPopupMenu(x, y, nullptr, tagIn, small, false, kCheckStyle, 110), outerListener(outer), checkMode(checkModeIn)
{
    // The base gets a null listener above because the object can name itself as listener once its
    // base exists; choices then arrive in valueChanged.
    setListener(static_cast<GOControlListener*>(this));
    CRect r = getViewSize();
    // Taken before the view grows by 50, so that the extra width is drawn but does not react to
    // the mouse.
    const CRect mouseArea = r;
    r.right += 50;
    setViewSize(r, false);
    setMouseableArea(mouseArea);
    setContextualMenuKind(4);
}

//==============================================================================
int GOHierMenu::leavesOf(int position) const
{
    // A missing item counts 0 leaves. A hierarchical submenu is counted recursively, any other
    // submenu by its direct entries, and an empty submenu adds nothing to the numbering.
    // Separators are plain entries here and take an index like the rest.
    const CMenuItem* item = getItem(position);
    if (item == nullptr) return 0;
    if (const COptionMenu* sub = item->getSubmenu())
    {
        if (const auto* hier = dynamic_cast<const GOHierMenu*>(sub)) return hier->getEntryCount();
        return sub->getNbEntries();
    }
    return 1;
}

int GOHierMenu::getEntryCount() const
{
    int leaves = 0;
    for (int i = 0; i < getNbEntries(); ++i) leaves += leavesOf(i);
    return leaves;
}

int GOHierMenu::localToFlat(int localIndex) const
{
    // With entries A, a submenu of three leaves and B, position 2 gives 1 + 3 = 4. A position past
    // the end gives the total leaf count, and a negative one gives 0.
    int flat = 0;
    const int end = std::min(localIndex, getNbEntries());
    for (int i = 0; i < end; ++i) flat += leavesOf(i);
    return flat;
}

int GOHierMenu::positionOfLeaf(int flatIndex, int* rangeStart) const
{
    // The inverse of localToFlat. With entries A, a submenu of three leaves and B, index 3 gives
    // position 1 with range start 1, so the leaf is number 2 inside the submenu. An empty submenu
    // has an empty range and is passed over. rangeStart is left untouched when the result is -1.
    if (flatIndex < 0) return -1;
    int start = 0;
    for (int i = 0; i < getNbEntries(); ++i)
    {
        const int leaves = leavesOf(i);
        if (flatIndex < start + leaves)
        {
            if (rangeStart != nullptr) *rangeStart = start;
            return i;
        }
        start += leaves;
    }
    return -1;
}

int GOHierMenu::flatStartInTree() const
{
    // Climbs to the top, adding at each level the leaves that stand before this submenu in its
    // parent.
    if (parentMenu == nullptr) return 0;
    const auto& items = parentMenu->getItems();
    for (int i = 0; i < int(items.size()); ++i)
        if (items[size_t(i)]->getSubmenu() == this) return parentMenu->flatStartInTree() + parentMenu->localToFlat(i);
    return parentMenu->flatStartInTree();
}

//==============================================================================
GOHierMenu* GOHierMenu::addSubMenu(const char* title)
{
    // At the limit the caller gets this menu back, so entries meant for the new submenu land here
    // and the title is dropped. Callers must not assume that the result is a new object.
    if (subMenuCount >= kMaxSubMenus) return this;
    // Counted before the new entry is added, so it is the index the submenu's first leaf will
    // have. The stored start is not updated when entries change later; flatStartInTree computes
    // the current one.
    const int start = getEntryCount();
    auto* sub = new GOHierMenu(0, 0, nullptr, start + (subMenu != 0 ? tag : 0), false, 1);
    sub->setStyle(getStyle());
    sub->subMenu = 1;
    sub->parentMenu = this;
    sub->setFont(getFont());
    COptionMenu::addEntry(sub, title);
    // Gives up the creating reference; the menu entry now keeps the submenu alive, and the table
    // below holds a plain pointer without ownership.
    sub->forget();
    subMenuFlatStart[size_t(subMenuCount)] = start;
    subMenus[size_t(subMenuCount)] = sub;
    ++subMenuCount;
    return sub;
}

void GOHierMenu::removeSubMenu(GOHierMenu* sub)
{
    if (sub == nullptr) return;
    // The table is closed up first, while sub is still alive, because removing the entry further
    // down destroys it. Pointers and flat starts move together so that both arrays keep the same
    // indexing.
    for (int i = 0; i < subMenuCount; ++i)
        if (subMenus[size_t(i)] == sub)
        {
            for (int j = i; j + 1 < subMenuCount; ++j)
            {
                subMenus[size_t(j)] = subMenus[size_t(j + 1)];
                subMenuFlatStart[size_t(j)] = subMenuFlatStart[size_t(j + 1)];
            }
            --subMenuCount;
            subMenus[size_t(subMenuCount)] = nullptr;
            break;
        }
    for (int i = 0; i < getNbEntries(); ++i)
        if (getItem(i)->getSubmenu() == sub)
        {
            removeEntry(i);
            break;
        }
}

void GOHierMenu::removeAllEntry()
{
    // The entries own the submenus, so the table pointers must be dropped along with them. Old
    // flat starts may remain, since getSubMenuFlatStart checks against the count.
    COptionMenu::removeAllEntry();
    subMenuCount = 0;
    subMenus.fill(nullptr);
}

//==============================================================================
void GOHierMenu::setValue(float x)
{
    // From 1 up, x is a plain leaf index, and the small addition keeps a value just under a whole
    // number from being cut to the one below. Leaf 0 cannot be given this way and has to come
    // encoded. The outer listener is not told.
    const int index = x >= 1.0f ? static_cast<int>(x + 0.00001f) : paramToInt(x);
    value = intToParam(index);
    if (checkMode != 0) updateChecks(-1);
    setDirty();
}

float GOHierMenu::getValue() const
{
    return getStoredValue();
}

int GOHierMenu::getSelectedIndex() const
{
    return paramToInt(getValue());
}

void GOHierMenu::setCurrentIndex(int flatIndex, int)
{
    const float v = intToParam(flatIndex);
    // setValue moves the current entry through updateChecks, which it skips when checkMode is 0,
    // so setCurrentFromValue is called as well.
    setValue(v);
    setCurrentFromValue(v);
}

void GOHierMenu::setCurrentFromValue(float v)
{
    if (v < 1.0f)
    {
        const int position = positionOfLeaf(paramToInt(v), nullptr);
        if (position >= 0) setCurrent(position);
    }
    setDirty();
}

int GOHierMenu::getLearnChoiceCount(char* textOut)
{
    if (textOut != nullptr)
    {
        XjString text;
        getCurrentText(text);
        copyUtf8Within(textOut, kLearnTextSize, text.getText() != nullptr ? text.getText() : "");
    }
    return kLearnedByText;
}

bool GOHierMenu::getEntryTitle(int flatIndex, char* buffer) const
{
    // The buffer must hold at least 256 bytes. It is emptied first, so a failed lookup leaves an
    // empty string. Each submenu level is asked with the index relative to its own first leaf.
    if (buffer == nullptr) return false;
    buffer[0] = 0;
    int start = 0;
    const int position = positionOfLeaf(flatIndex, &start);
    const CMenuItem* item = getItem(position);
    if (item == nullptr) return false;
    if (const COptionMenu* sub = item->getSubmenu())
    {
        if (const auto* hier = dynamic_cast<const GOHierMenu*>(sub)) return hier->getEntryTitle(flatIndex - start, buffer);
        return sub->getEntry(flatIndex - start, buffer, 256);
    }
    return copyEntryTitle(position, buffer, 256);
}

bool GOHierMenu::getEntryText(int flatIndex, XjString& out, bool) const
{
    char title[2048] = {};
    const bool found = getEntryTitle(flatIndex, title);
    out = title;
    return found;
}

void GOHierMenu::getCurrentText(XjString& out) const
{
    getEntryText(getSelectedIndex(), out, false);
}

void GOHierMenu::step(bool forward)
{
    // Moves on while the title is exactly "-": from A in A, "-", B a forward step passes index 1
    // and lands on 2. Leaving the range also ends the loop, and the clamp brings the index back to
    // the first or last leaf.
    const int leaves = getEntryCount();
    if (leaves == 0)
    {
        setCurrentIndex(0, 1);
        return;
    }
    int index = getSelectedIndex();
    char title[256];
    do
    {
        index += forward ? 1 : -1;
    } while (index >= 0 && index < leaves && getEntryTitle(index, title) && std::strcmp(title, "-") == 0);
    setCurrentIndex(std::clamp(index, 0, leaves - 1), 1);
}

bool GOHierMenu::onWheel(const CPoint&, float distance, const CButtonState&)
{
    // A disabled wheel still reports the event as handled. With wheelDirection 1 or more, a
    // distance of 0 or less steps forward; with a smaller wheelDirection, a positive distance
    // does.
    if (wheelEnabled == 0) return true;
    step((distance <= 0) != (wheelDirection < 1));
    updateChecks(-1);
    if (outerListener != nullptr) outerListener->valueChanged(nullptr, this);
    return true;
}

bool GOHierMenu::selectEntryByText(const char* text, bool)
{
    return selectLeafByText(text);
}

//==============================================================================
void GOHierMenu::valueChanged(CDrawContext* context, CControl* control)
{
    // A submenu passes the report up: only the top-level menu knows the whole tree.
    if (parentMenu != nullptr)
    {
        parentMenu->valueChanged(context, control);
        return;
    }
    // The reporting menu's stored value is read as an entry position within that menu. Position 2
    // in a submenu of plain entries whose first leaf is 1 gives 1 + 2 = 3. Reports from controls
    // of another class are ignored.
    auto* from = dynamic_cast<GOHierMenu*>(control);
    if (from == nullptr) return;
    const int base = from == this ? 0 : from->flatStartInTree();
    takeLeaf(base + from->localToFlat(paramToInt(from->getStoredValue())));
}

void GOHierMenu::takeLeaf(int flatIndex)
{
    // The value must be stored before updateChecks, because a top-level menu ignores the argument
    // there and reads its own value.
    value = intToParam(flatIndex);
    setCurrentFromValue(value);
    updateChecks(-1);
    if (outerListener != nullptr) outerListener->valueChanged(nullptr, this);
}

//==============================================================================
void GOHierMenu::checkAlone(int position)
{
    for (int i = 0; i < getNbEntries(); ++i) getItem(i)->setChecked(i == position);
}

void GOHierMenu::clearChecks(const char* text)
{
    // Also removes the check style from this menu and the hierarchical submenus below;
    // updateChecks sets it again along the selected path. Submenus get null as text, since the
    // display belongs to the top-level menu.
    for (int i = 0; i < getNbEntries(); ++i)
    {
        CMenuItem* item = getItem(i);
        item->setChecked(false);
        if (GOHierMenu* sub = hierSubmenuOf(item)) sub->clearChecks(nullptr);
    }
    setStyle(getStyle() & ~kCheckStyle);
    if (parentMenu == nullptr && text != nullptr) setDisplayText(text);
}

void GOHierMenu::showChoosePrompt()
{
    // Must come before clearChecks: with a check mode set, setValue runs updateChecks, which could
    // mark an entry again.
    setValue(0.9999f);
    clearChecks("Choose preset");
}

void GOHierMenu::updateChecks(int flatIndex)
{
    // A top-level menu starts from a clean tree and takes the leaf from its value, so callers pass
    // -1. A submenu uses the argument, counted from its own first leaf. If no entry holds the
    // leaf, the marks stay cleared.
    if (parentMenu == nullptr)
    {
        clearChecks(nullptr);
        flatIndex = paramToInt(getValue());
    }
    int start = 0;
    const int position = positionOfLeaf(flatIndex, &start);
    if (position < 0) return;
    if (checkMode != 0) setStyle(getStyle() | kCheckStyle);
    setCurrent(position);
    CMenuItem* item = getItem(position);
    if (GOHierMenu* sub = hierSubmenuOf(item))
    {
        if ((sub->getStyle() & kCheckStyle) != 0)
            item->setChecked(true);
        else
            checkAlone(position);
        setDirty();
        // The range start is subtracted at each level: leaf 3 in a submenu starting at 1 becomes
        // leaf 2 there.
        sub->updateChecks(flatIndex - start);
    }
    else
    {
        checkAlone(position);
        setDirty();
    }
}

int GOHierMenu::countSeparators() const
{
    int count = 0;
    for (const CMenuItem* item : getItems())
    {
        if (item->isSeparator()) ++count;
        if (const COptionMenu* sub = item->getSubmenu())
            for (const CMenuItem* inner : sub->getItems())
                if (inner->isSeparator()) ++count;
    }
    return count;
}

void GOHierMenu::selectLeafInTree(int index, GOHierMenu** subMenuOut, int localIndex)
{
    // The leaf is selected in the menu that directly holds it, with an index local to that menu,
    // so the top-level value does not change when the leaf lies in a submenu. subMenuOut is
    // overwritten at each level on the way down and stays untouched for a plain entry of the
    // starting menu.
    const int wanted = parentMenu == nullptr ? index : localIndex;
    int start = 0;
    const int position = positionOfLeaf(wanted, &start);
    if (position < 0) return;
    GOHierMenu* sub = hierSubmenuOf(getItem(position));
    if (sub == nullptr)
    {
        setCurrentIndex(wanted, 1);
        return;
    }
    if (subMenuOut != nullptr) *subMenuOut = sub;
    sub->selectLeafInTree(index, subMenuOut, wanted - start);
}

int GOHierMenu::selectNext()
{
    // Unlike step, this can stop on a separator. The outer listener is not told, so a caller that
    // needs the report must send it.
    const int next = getSelectedIndex() + 1;
    if (next >= getEntryCount()) return 0;
    value = intToParam(next);
    setCurrentFromValue(value);
    updateChecks(-1);
    return 1;
}

int GOHierMenu::selectPrevious()
{
    const int previous = getSelectedIndex() - 1;
    if (previous < 0) return 0;
    value = intToParam(previous);
    setCurrentFromValue(value);
    updateChecks(-1);
    return 1;
}

bool GOHierMenu::selectLeafByText(const char* text)
{
    // The counter grows by one for each plain entry that does not match, separators included, so
    // at the first match it equals that leaf's flat index. A submenu's own title is not compared.
    // The outer listener is not told.
    if (text == nullptr) return false;
    // Depth first; every plain entry passed is one leaf.
    struct Walk
    {
        static bool find(const COptionMenu& menu, const char* wanted, int& counter)
        {
            for (const CMenuItem* item : menu.getItems())
            {
                if (const COptionMenu* sub = item->getSubmenu())
                {
                    if (find(*sub, wanted, counter)) return true;
                }
                else if (item->getTitle() == wanted)
                    return true;
                else
                    ++counter;
            }
            return false;
        }
    };
    int counter = 0;
    if (!Walk::find(*this, text, counter)) return false;
    setCurrentIndex(counter, 1);
    return true;
}

void GOHierMenu::copyEntriesFrom(GOHierMenu* target, const COptionMenu* source)
{
    // Carries over titles and nesting, not check marks or tags. Source and target must be
    // different menus, since target grows while source is being walked.
    if (target == nullptr || source == nullptr) return;
    for (const CMenuItem* item : source->getItems())
    {
        if (const COptionMenu* sub = item->getSubmenu())
        {
            GOHierMenu* copy = target->addSubMenu(item->getTitle().c_str());
            // Past the submenu limit the entries land in the target itself, as a folder walk does.
            copyEntriesFrom(copy, sub);
        }
        else
            target->addEntry(item->getTitle().c_str(), -1, 0);
    }
}

void GOHierMenu::copyFrom(GOPopupMenu& other)
{
    // This menu is emptied first, so other must not be this menu. The value is stored directly,
    // without the check update that setValue would make.
    removeAllEntry();
    copyEntriesFrom(this, &other);
    value = other.getValue();
    if (other.getCurrentIndex() >= 0) setCurrent(other.getCurrentIndex());
    setDisplayText(nullptr);
    setDirty();
}

//==============================================================================
GOStructuredHierMenu::GOStructuredHierMenu(int x, int y, CControlListener* outer)
    : GOHierMenu(x, y, outer, -1, false, 1)
{
    setContextualMenuKind(4);
}

GOStructuredHierMenu::GOStructuredHierMenu(int x, int y, CControlListener* outer, const char* description)
    : GOStructuredHierMenu(x, y, outer)
{
    // During construction the virtual addEntryText resolves to this class's version; an override
    // in a derived class takes effect for later fillFrom calls.
    fillFrom(description);
}

void GOStructuredHierMenu::addEntryText(GOHierMenu* menu, const char* text)
{
    if (menu != nullptr) menu->addEntry(text, -1, 0);
}

void GOStructuredHierMenu::fillFrom(const char* description)
{
    // Adds to whatever the menu already holds; a caller that wants a fresh menu must call
    // removeAllEntry first.
    if (description == nullptr) return;
    XjString text(description);
    ObjectArchive archive(&text);
    ArchiveElement document;
    ArchiveElement root;
    if (!archive.openForRead(document) || !document.nextChild(root))
    {
        std::fputs("Err\n", stdout);
        return;
    }
    struct Filler
    {
        GOStructuredHierMenu& owner;
        void fill(GOHierMenu* menu, const ArchiveElement& element)
        {
            XjString entry;
            // Attributes are read by rising number until one is missing, so with a0, a1 and a3 the
            // entry a3 is not reached.
            for (int i = 0;; ++i)
            {
                const std::string name = "a" + std::to_string(i);
                if (!element.getAttribute(name.c_str(), entry)) break;
                owner.addEntryText(menu, entry.getText());
            }
            ArchiveElement child;
            while (element.nextChild(child))
            {
                XjString title;
                child.getAttribute("name", title, "");
                // When the submenu limit is reached, addSubMenu returns menu itself and the
                // child's entries are added at this level.
                fill(menu->addSubMenu(title.getText()), child);
            }
        }
    };
    // A parameter menu description's "dummy" root is itself the top menu; other descriptions wrap theirs.
    ArchiveElement top;
    if (root.name.compare("dummy") == 0)
        Filler{*this}.fill(this, root);
    else if (root.nextChild(top))
        Filler{*this}.fill(this, top);
    archive.close();
}
