/*
 * Keeps a list of reference-counted entries and lets a popup choose among them. A click leads to
 * popup, which presents a CMenuPopup, reads back the chosen menu and index, and passes them to
 * takeChoice to update that menu and notify. Drawing and choosing share the current index, so
 * inserting and removing entries shift it to keep it on the same entry.
 */
#include "platform/gui/COptionMenu.h"

#include "platform/gui/CBitmap.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CMenuPopup.h"

#include <algorithm>
#include <cstring>

CMenuItem::CMenuItem (const char* t, int32_t f) : title (t != nullptr ? t : ""), flags (f)
{
}

CMenuItem::CMenuItem (const char* t, COptionMenu* menu) : title (t != nullptr ? t : ""), submenu (menu)
{
    if (submenu != nullptr)
        submenu->remember();
}

CMenuItem::~CMenuItem()
{
    if (submenu != nullptr)
        submenu->forget();
}

//==============================================================================
COptionMenu::COptionMenu (const CRect& r, CControlListener* l, int32_t t, CBitmap* bitmap, int32_t s)
    : CParamDisplay (r, bitmap, s)
{
    setListener (l);
    setTag (t);
}

COptionMenu::~COptionMenu()
{
    // In a destructor the virtual call resolves to this class's version; a subclass override does
    // not run.
    removeAllEntry();
}

CMenuItem* COptionMenu::addEntry (CMenuItem* item, int32_t index)
{
    if (item == nullptr)
        return nullptr;
    if (index < 0 || index >= getNbEntries())
        items.push_back (item);
    else
    {
        items.insert (items.begin() + index, item);
        // Inserting at 1 while 2 is current makes it 3. With no current entry, -1 is below any
        // index that gets here and stays -1.
        if (currentIndex >= index)
            ++currentIndex;
    }
    setDirty();
    return item;
}

CMenuItem* COptionMenu::addEntry (COptionMenu* submenu, const char* title)
{
    return addEntry (new CMenuItem (title, submenu), -1);
}

CMenuItem* COptionMenu::addEntry (const char* title, int32_t index, int32_t flags)
{
    auto* item = new CMenuItem (title, flags);
    // The null check protects strcmp, which needs a real string; the item itself has already
    // turned null into an empty title.
    if (title != nullptr && std::strcmp (title, "-") == 0)
        item->setIsSeparator (true);
    return addEntry (item, index);
}

CMenuItem* COptionMenu::getItem (int32_t index) const
{
    return index >= 0 && index < getNbEntries() ? items[(size_t) index] : nullptr;
}

bool COptionMenu::getEntry (int32_t index, char* buffer, size_t bufferSize) const
{
    if (buffer == nullptr || bufferSize == 0)
        return false;
    buffer[0] = 0;
    const CMenuItem* item = getItem (index);
    if (item == nullptr)
        return false;
    const std::string& title = item->getTitle();
    // One byte is kept for the NUL: a title of 10 bytes in a buffer of 8 is cut to 7.
    const size_t length = std::min (title.size(), bufferSize - 1);
    std::memcpy (buffer, title.data(), length);
    buffer[length] = 0;
    return true;
}

void COptionMenu::removeAllEntry()
{
    // The list is emptied before the entries are released, so code reached from a release finds no
    // entry that is on its way out.
    std::vector<CMenuItem*> gone;
    gone.swap (items);
    for (CMenuItem* item : gone)
        item->forget();
    currentIndex = -1;
    // This pointer holds no reference, and the submenu it names may have gone with its entry.
    lastMenu = nullptr;
    lastResult = -1;
    setDirty();
}

bool COptionMenu::removeEntry (int32_t index)
{
    CMenuItem* item = getItem (index);
    if (item == nullptr)
        return false;
    items.erase (items.begin() + index);
    if (currentIndex == index)
        currentIndex = -1;
    else if (currentIndex > index)
        --currentIndex;
    item->forget();
    setDirty();
    return true;
}

bool COptionMenu::setCurrent (int32_t index)
{
    if (getItem (index) == nullptr)
        return false;
    currentIndex = index;
    setDirty();
    return true;
}

std::string COptionMenu::valueText() const
{
    const CMenuItem* item = getCurrent();
    return item != nullptr ? item->getTitle() : std::string();
}

void COptionMenu::draw (CDrawContext* context)
{
    drawText (context, (style & kNoTextStyle) != 0 ? "" : valueText().c_str());
    setDirty (false);
}

int32_t COptionMenu::popup (const CPoint& where)
{
    // Cleared first, so a popup closed without a choice does not leave an earlier result behind.
    lastMenu = nullptr;
    lastResult = -1;
    // Held while the popup runs: a listener may drop the menu from its pane.
    remember();
    CMenuPopup popupMenu (*this, font);
    CFrame* frame = getFrame();
    const CPoint windowPoint = frame != nullptr ? frame->contentToWindow (where) : where;
    CMenuPopup::getPresenter().present (popupMenu, frame, windowPoint);
    int32_t result = -1;
    if (COptionMenu* menu = popupMenu.getChosenMenu())
    {
        takeChoice (menu, popupMenu.getChosenIndex());
        // A choice made in a submenu still returns -1 here; takeChoice has recorded which menu it
        // came from.
        if (menu == this)
            result = popupMenu.getChosenIndex();
    }
    forget();
    return result;
}

void COptionMenu::takeChoice (COptionMenu* menu, int32_t index)
{
    lastMenu = menu;
    lastResult = index;
    // Held while its listener runs: the listener may rebuild the entries and release this submenu.
    menu->remember();
    // The current entry moves before the notification, so a listener that asks this menu for it
    // gets the new choice.
    menu->setCurrent (index);
    menu->beginEdit();
    menu->setValue ((float) index);
    menu->notifyValueChanged();
    menu->endEdit();
    menu->setDirty();
    menu->forget();
}

CMouseEventResult COptionMenu::onMouseDown (CPoint&, const CButtonState& buttons)
{
    if ((buttons & (kLButton | kRButton)) == 0)
        return kMouseEventNotHandled;
    const CPoint at = (style & kPopupStyle) != 0 ? size.getTopLeft() : CPoint (size.left, size.bottom);
    popup (at);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
