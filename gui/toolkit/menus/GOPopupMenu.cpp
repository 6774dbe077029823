/*
 * Draws a popup menu, reads the markup in entry texts and translates between two ways of counting
 * entries. A position counts separators and addresses the option menu's items; an index leaves
 * them out and is what the control's value encodes. Values arrive in setValue, pass through
 * setCurrentIndex and positionOfIndex to the current item, and go back out through
 * getSelectedIndex. The wheel selects through step and then tells the listener. A display text,
 * while set, covers the current entry in draw without touching the value.
 */
#include "gui/toolkit/menus/GOPopupMenu.h"

#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "foundation/XjStringList.h"
#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/core/Utf8Text.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"

#include <strings.h>

#include <algorithm>
#include <cstring>

namespace
{
constexpr int32_t kMenuPopupBit = COptionMenu::kPopupStyle;
constexpr int32_t kMenuCheckBit = COptionMenu::kCheckStyle;

bool beginsWithMarkup(const char* text, const char* prefix)
{
    return text != nullptr && std::strncmp(text, prefix, std::strlen(prefix)) == 0;
}

// Goes by the title, whereas positionOfIndex goes by the separator flag. addEntry and applyMarkup
// set the flag for exactly this title, which keeps the two ways of counting in agreement.
bool isSeparatorTitle(const CMenuItem& item)
{
    return item.getTitle() == "-";
}
} // namespace

const CFontDesc& GOPopupMenu::standardMenuFont()
{
    static const CFontDesc font("ArialMT", 11);
    return font;
}

const CFontDesc& GOPopupMenu::largeMenuFont()
{
    static const CFontDesc font("ArialMT", 12, kBoldFace);
    return font;
}

GOPopupMenu::GOPopupMenu(int x, int y, CControlListener* listenerIn, int32_t tagIn, bool small, bool narrow,
                         int32_t styleIn, int width)
    : COptionMenu(CRect(x, y, x + (width > 0 ? width : narrow ? 62 : 110), y + (small ? 12 : 15)), listenerIn, tagIn,
                  getBitmap(-1), styleIn | kMenuPopupBit)
{
    initialise(tagIn);
}

GOPopupMenu::GOPopupMenu(int x, int y, CControlListener* listenerIn, int32_t tagIn, CBitmap* bitmap)
    : COptionMenu(CRect(x, y, x + (bitmap != nullptr ? bitmap->getWidth() : 0),
                        y + (bitmap != nullptr ? bitmap->getHeight() : 0)),
                  listenerIn, tagIn, bitmap, 0)
{
    setStyle(kMenuPopupBit | kMenuCheckBit);
    initialise(tagIn);
}

void GOPopupMenu::initialise(int32_t tagIn)
{
    setFont(standardMenuFont());
    setNbItemsPerColumn(30);
    setContextualMenuKind(tagIn >= 0 ? 5 : 4);
}

//==============================================================================
bool GOPopupMenu::isMarkedEntry(const char* text)
{
    // A lone "-" matches none of these, so a separator keeps its title. Ordinary text that happens
    // to begin this way counts as marked too: "-Mix" becomes "ix" in addEntry.
    for (const char* prefix : {"-T", "-G", "-M", "-C", "-I", "-B"})
        if (beginsWithMarkup(text, prefix)) return true;
    return false;
}

// Sets each state both ways, so changing a greyed "-GPaste" to "Paste" enables it again. addEntry
// leaves the states given by its flags alone unless the markup asks for a change.
void GOPopupMenu::applyMarkup(CMenuItem& item, const char* text)
{
    const bool marked = isMarkedEntry(text);
    item.setTitle(marked ? text + 2 : text);
    item.setIsTitle(beginsWithMarkup(text, "-T"));
    item.setEnabled(!beginsWithMarkup(text, "-G"));
    item.setIsSeparator(text != nullptr && std::strcmp(text, "-") == 0);
}

CMenuItem* GOPopupMenu::addEntry(const char* title, int32_t index, int32_t flags)
{
    const char* text = title != nullptr ? title : "";
    auto* item = new CMenuItem(isMarkedEntry(text) ? text + 2 : text, flags);
    if (beginsWithMarkup(text, "-T")) item->setIsTitle(true);
    if (beginsWithMarkup(text, "-G")) item->setEnabled(false);
    if (std::strcmp(text, "-") == 0) item->setIsSeparator(true);
    return COptionMenu::addEntry(item, index);
}

bool GOPopupMenu::setEntry(int32_t index, const char* text)
{
    if (CMenuItem* item = getItem(index)) applyMarkup(*item, text != nullptr ? text : "");
    setDirty();
    return true;
}

//==============================================================================
int GOPopupMenu::positionOfIndex(int index) const
{
    if (index < 0) return -1;
    // With entries A, separator, B, index 1 skips the separator and gives position 2; index 2 runs
    // off the end and gives -1.
    int seen = 0;
    for (int i = 0; i < getNbEntries(); ++i)
    {
        if (getItem(i)->isSeparator()) continue;
        if (seen++ == index) return i;
    }
    return -1;
}

int GOPopupMenu::indexOfPosition(int position) const
{
    // The reverse of positionOfIndex: for A, separator, B, position 2 gives 1. A negative position
    // gives 0.
    int index = 0;
    for (int i = 0; i < position && i < getNbEntries(); ++i)
        if (!getItem(i)->isSeparator()) ++index;
    return index;
}

void GOPopupMenu::setValue(float newValue)
{
    if (newValue >= 0.99999f)
    {
        // The small addition keeps a whole number that arrives slightly low from being cut to the
        // one before. With A, separator, B, a value of 2.0 selects B, and the stored value becomes
        // the encoding of index 1.
        setCurrent(static_cast<int32_t>(newValue + 0.000001f));
        value = intToParam(indexOfPosition(getCurrentIndex()));
        setDirty();
    }
    else
    {
        int index = paramToInt(newValue);
        // With three shown entries an index of 7 becomes 2. An empty menu skips the clamp and
        // passes the index on unchanged.
        const int shown = clampsPastLastEntry ? countShownEntries() : 0;
        if (shown > 0) index = std::min(index, shown - 1);
        setCurrentIndex(index, 1);
    }
}

float GOPopupMenu::getValue() const
{
    // Goes through the virtual getSelectedIndex, so a menu that redefines the choice, such as
    // GOMappedPopupMenu with its keys, has that encoded here.
    return intToParam(getSelectedIndex());
}

int GOPopupMenu::getSelectedIndex() const
{
    return paramToInt(value);
}

// Stores the value even when no entry has the index, so a choice set while the menu is still empty
// is not lost. The selected index can therefore lie past the entries present.
void GOPopupMenu::setCurrentIndex(int index, int)
{
    setCurrent(positionOfIndex(index));
    value = intToParam(index);
    setDirty();
}

int GOPopupMenu::getLearnChoiceCount(char*)
{
    return learnChoices == 1 ? getNbEntries() : 0;
}

//==============================================================================
void GOPopupMenu::draw(CDrawContext* context)
{
    if (CBitmap* bitmap = getBackground())
    {
        // A bitmap given through setMenuBackground is drawn from its own top left corner.
        // Otherwise the bitmap is taken as the backdrop of the surrounding view: a control at (40,
        // 100) shows the part that starts at (40, 100), so the two line up.
        const CPoint offset = hasOwnBackground == 1 ? CPoint() : CPoint(size.left, size.top);
        bitmap->draw(context, size, offset);
    }
    else if (!getTransparency())
    {
        context->setFillColor(getBackColor());
        context->drawRect(size, kDrawFilled);
    }
    if ((getStyle() & kNoTextStyle) == 0)
    {
        std::string text;
        if (hasDisplayText != 0)
            text = displayText;
        else if (getSelectedIndex() >= 0 && getNbEntries() > 0)
        {
            XjString current;
            getCurrentText(current);
            const char* raw = current.getText() != nullptr ? current.getText() : "";
            // addEntry has already taken the markup off, but setEntryText can store a title with
            // its prefix still on.
            text = isMarkedEntry(raw) ? raw + 2 : raw;
        }
        drawText(context, text.c_str());
    }
    setDirty(false);
}

void GOPopupMenu::drawText(CDrawContext* context, const char* text, CBitmap*)
{
    // The background is already drawn; a text wider than the control is abbreviated (whole characters).
    if (text == nullptr || text[0] == 0) return;
    context->setFont(getFont());
    context->setFontColor(getFontColor());
    if (auto shortened = abbreviateToWidth(context, text, size.getWidth()))
        context->drawString(shortened->c_str(), size, getHoriAlign());
    else
        context->drawString(text, size, getHoriAlign());
}

CMouseEventResult GOPopupMenu::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    // Stored first, so that the open listener and code reacting to the choice can ask
    // getLastButtons about this click.
    lastButtons = static_cast<int>(buttons);
    if (openListener != nullptr) openListener->mouseClicked(this, 0, 0, where);
    const CMouseEventResult result = COptionMenu::onMouseDown(where, buttons);
    if (openListener != nullptr) openListener->mouseClicked(this, 0, 1, where);
    return result;
}

bool GOPopupMenu::onWheel(const CPoint&, float distance, const CButtonState&)
{
    if (wheelEnabled == 0) return true;
    // With wheelDirection 1 a distance of -1 steps forward and +1 steps back; a wheelDirection
    // below 1 swaps the two.
    step((distance <= 0) != (wheelDirection < 1));
    if (listener != nullptr)
    {
        // The listener is told even when step was stopped at either end and the index stayed the
        // same.
        beginEdit();
        listener->valueChanged(nullptr, this);
        endEdit();
    }
    return true;
}

//==============================================================================
void GOPopupMenu::setListBounds(int, int, int, int) {}

void GOPopupMenu::applyPlainStyle()
{
    setFontColor(CColor{0, 0, 0, 255});
    setFrameColor(CColor{0, 0, 0, 255});
    setBackColor(CColor{255, 255, 255, 255});
    // draw fills with the back colour when there is neither a bitmap nor transparency, so both are
    // cleared for the white to show.
    setTransparency(false);
    setMenuBackground(nullptr);
    setStyle((getStyle() | kMenuCheckBit) & ~kNoTextStyle);
}

void GOPopupMenu::setListOption(int) {}

bool GOPopupMenu::appendEntry(const char* text)
{
    addEntry(text, -1, 0);
    return true;
}

bool GOPopupMenu::setEntryText(int index, const char* text, bool countSeparators)
{
    if (countSeparators) return setEntry(index, text);
    // This way stores the text as it stands, without reading its markup; the other way goes
    // through setEntry, which does read it.
    CMenuItem* item = getItem(positionOfIndex(index));
    if (item == nullptr) return false;
    item->setTitle(text);
    setDirty();
    return true;
}

bool GOPopupMenu::getEntryText(int index, XjString& out, bool countSeparators) const
{
    const CMenuItem* item = nullptr;
    if (countSeparators)
        item = getItem(index);
    else
    {
        int seen = 0;
        for (int i = 0; i < getNbEntries() && item == nullptr; ++i)
            if (!isSeparatorTitle(*getItem(i)) && seen++ == index) item = getItem(i);
    }
    if (item == nullptr)
    {
        // countShownEntries and selectEntryByText loop until they get this false, so it has to
        // come for the first index past the end.
        out = "";
        return false;
    }
    const std::string& title = item->getTitle();
    // More than two characters are required, so a bare "-T" keeps its text. "-MVolume" reads
    // "Volume", while "-CVolume" stays whole.
    const bool stripped = title.size() > 2 && isMarkedEntry(title.c_str()) && !beginsWithMarkup(title.c_str(), "-C");
    out = stripped ? title.c_str() + 2 : title.c_str();
    return true;
}

void GOPopupMenu::selectOrAppendEntry(const char* text)
{
    if (!selectEntryByText(text, false)) appendEntry(text);
}

void GOPopupMenu::step(bool forward)
{
    const int last = countShownEntries() - 1;
    // The max matters for an empty menu: last is -1 there, and clamp needs an upper bound that is
    // not below the lower one. The index then becomes 0.
    const int index = std::clamp(getSelectedIndex() + (forward ? 1 : -1), 0, std::max(0, last));
    setCurrentIndex(index, 1);
}

int GOPopupMenu::getEntryCount() const
{
    return getNbEntries();
}

void GOPopupMenu::moveTo(int x, int y)
{
    GOPane::moveView(this, x, y, true);
    setDirty();
}

CControl* GOPopupMenu::getMenuControl()
{
    return this;
}

bool GOPopupMenu::selectEntryByText(const char* text, bool appendIfMissing)
{
    if (text == nullptr) return false;
    XjString entry;
    // i leaves separators out just as setCurrentIndex does, so it can be passed on directly. When
    // texts repeat, the first one wins.
    for (int i = 0; getEntryText(i, entry, false); ++i)
        if (entry.getText() != nullptr && strcasecmp(entry.getText(), text) == 0)
        {
            setCurrentIndex(i, 1);
            return true;
        }
    if (!appendIfMissing) return false;
    addEntry(text, -1, 0);
    // Searches again with appending off, which limits the recursion to one level.
    return selectEntryByText(text, false);
}

int GOPopupMenu::getListOption() const
{
    return -1;
}

void GOPopupMenu::setListFlag(bool) {}

void GOPopupMenu::collectSelectedTexts(XjStringList& list) const
{
    list.removeAll();
    char title[512] = {};
    const CMenuItem* current = getCurrent();
    if (current == nullptr) return;
    copyEntryTitle(getCurrentIndex(), title, sizeof(title));
    if (title[0] != 0) list.add(title);
}

void GOPopupMenu::copyFrom(GOPopupMenu& other)
{
    // other must be a different menu, since its entries are read after this menu's are gone.
    removeAllEntry();
    // Entries of a submenu go into a new menu with this menu's listener and tag, recursively.
    struct Copier
    {
        static void copyEntries(const COptionMenu& from, COptionMenu& to, CControlListener* l, int32_t t)
        {
            for (const CMenuItem* item : from.getItems())
            {
                if (const COptionMenu* sub = item->getSubmenu())
                {
                    auto* copy = new COptionMenu(CRect(), l, t, nullptr, 0);
                    copyEntries(*sub, *copy, l, t);
                    to.addEntry(copy, item->getTitle().c_str());
                    copy->forget();
                }
                else
                    to.addEntry(item->getTitle().c_str(), -1, 0);
            }
        }
    };
    Copier::copyEntries(other, *this, listener, tag);
    setDisplayText(other.getDisplayText());
    XjStringList selected;
    // The selection is carried over by text and not by number, so it is found again even if the
    // indices differ.
    other.collectSelectedTexts(selected);
    for (int i = 0; i < selected.count; ++i)
        if (const XjString* text = selected.at(i)) selectEntryByText(text->getText(), false);
    setDirty();
}

void GOPopupMenu::getCurrentText(XjString& out) const
{
    char title[4096] = {};
    copyEntryTitle(getCurrentIndex(), title, sizeof(title));
    out = title;
}

bool GOPopupMenu::getEntryTitle(int index, char* buffer) const
{
    return copyEntryTitle(index, buffer, 256);
}

bool GOPopupMenu::copyEntryTitle(int index, char* buffer, size_t bufferSize) const
{
    const CMenuItem* item = getItem(index);
    copyUtf8Within(buffer, bufferSize, item != nullptr ? item->getTitle().c_str() : "");
    return item != nullptr;
}

//==============================================================================
void GOPopupMenu::setEntryMarkup(int index, const char* markup, bool on)
{
    CMenuItem* item = getItem(index);
    if (item == nullptr) return;
    if (markup != nullptr && std::strcmp(markup, "-G") == 0) item->setEnabled(!on);
    setDirty();
}

int GOPopupMenu::countShownEntries() const
{
    int shown = 0;
    XjString text;
    for (int i = 0; getEntryText(i, text, true); ++i)
        if (text.getText() == nullptr || std::strcmp(text.getText(), "-") != 0) ++shown;
    return shown;
}

void GOPopupMenu::setDisplayText(const char* text)
{
    if (text == nullptr)
    {
        hasDisplayText = 0;
        displayText[0] = 0;
    }
    else
    {
        // A longer text is cut before the first character that does not fit; the buffer ends with a NUL.
        copyUtf8Within(displayText, kDisplayTextSize, text);
        hasDisplayText = 1;
    }
    setDirty();
}

void GOPopupMenu::setMenuBackground(CBitmap* bitmap)
{
    hasOwnBackground = bitmap != nullptr ? 1 : 0;
    setBackground(bitmap);
}

void GOPopupMenu::applyStandardStyle(const CColor& fontColour, bool resizeIt)
{
    setTransparency(true);
    setFontColor(fontColour);
    setBackColor(CColor{255, 255, 255, 0});
    setFrameColor(CColor{255, 255, 255, 0});
    setFont(standardMenuFont());
    setBackground(nullptr);
    setHoriAlign(kCenterText);
    setStyle((getStyle() | kMenuCheckBit) & ~kNoTextStyle);
    if (resizeIt)
    {
        resize(100, -1);
        CRect r = getViewSize();
        r.bottom = r.top + 20;
        setViewSize(r, true);
        setMouseableArea(r);
    }
    // Drops the earlier choice, so a stored value has to be set after this call.
    setCurrentIndex(0, 1);
}

void GOPopupMenu::resize(int width, int height)
{
    CRect r = getViewSize();
    if (width >= 0) r.right = r.left + width;
    if (height >= 0) r.bottom = r.top + height;
    setViewSize(r, true);
    setMouseableArea(r);
    // Works one way: a later resize to a lower height leaves the large font in place.
    if (height >= 31) setFont(largeMenuFont());
}

int GOPopupMenu::findMenuEntry(COptionMenu* menu, const char* text, XjString& parentTitleOut, COptionMenu*& menuOut)
{
    menuOut = nullptr;
    if (menu == nullptr || text == nullptr) return 0;
    // The top level is searched in full before the submenus, so an entry there wins over one with
    // the same title deeper down. parentTitleOut is written on success and otherwise keeps its
    // content.
    for (const CMenuItem* item : menu->getItems())
        if (item->getTitle() == text)
        {
            menuOut = menu;
            parentTitleOut = "";
            return 1;
        }
    for (const CMenuItem* item : menu->getItems())
        if (COptionMenu* sub = item->getSubmenu())
            for (const CMenuItem* inner : sub->getItems())
                if (inner->getTitle() == text)
                {
                    menuOut = sub;
                    parentTitleOut = item->getTitle().c_str();
                    return 1;
                }
    return 0;
}

//==============================================================================
GOPopupMenuRelocatable::GOPopupMenuRelocatable(int x, int y, CControlListener* listenerIn, int32_t tagIn)
    : GOPopupMenu(x, y, listenerIn, tagIn, false, false, kMenuCheckBit, 0)
{
}

CMouseEventResult GOPopupMenuRelocatable::onMouseDown(CPoint& where, const CButtonState& buttons)
{
    clickX = static_cast<int>(where.x);
    clickY = static_cast<int>(where.y);
    savedSize = getViewSize();
    // The popup opens at the view's rectangle, so the view is shrunk to an empty one just below
    // the click while the menu is open: a click at (50, 80) puts it at (50, 82).
    const CRect at(where.x, where.y + 2, where.x, where.y + 2);
    setViewSize(at, false);
    setMouseableArea(at);
    GOPopupMenu::onMouseDown(where, buttons);
    // Restores the rectangle from before the click, so a size set by a listener while the menu was
    // open is overwritten.
    setViewSize(savedSize, false);
    setMouseableArea(savedSize);
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}
