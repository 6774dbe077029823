#pragma once

// The option menu: a text display whose value is the position of its current
// entry, with a list of entries that opens as a popup on a click. Entries may
// be titles, disabled, checked, separators or open a submenu. The popup lays
// the entries out in columns of getNbItemsPerColumn rows (see CMenuPopup).

#include "platform/gui/CParamDisplay.h"

#include <string>
#include <vector>

class COptionMenu;

/** One entry of an option menu. */
class CMenuItem : public CBaseObject
{
public:
    enum Flags : int32_t
    {
        kNoFlags = 0,
        kDisabled = 1 << 0,
        kTitle = 1 << 1,
        kChecked = 1 << 2,
        kSeparator = 1 << 3
    };

    explicit CMenuItem (const char* title, int32_t flags = kNoFlags);
    /** An entry that opens submenu (a reference is held). */
    CMenuItem (const char* title, COptionMenu* submenu);
    ~CMenuItem() override;

    const std::string& getTitle() const { return title; }
    void setTitle (const char* t) { title = t != nullptr ? t : ""; }
    int32_t getFlags() const { return flags; }
    void setFlags (int32_t f) { flags = f; }

    void setEnabled (bool on) { setFlag (kDisabled, ! on); }
    bool isEnabled() const { return (flags & kDisabled) == 0; }
    void setIsTitle (bool on) { setFlag (kTitle, on); }
    bool isTitle() const { return (flags & kTitle) != 0; }
    void setChecked (bool on) { setFlag (kChecked, on); }
    bool isChecked() const { return (flags & kChecked) != 0; }
    void setIsSeparator (bool on) { setFlag (kSeparator, on); }
    bool isSeparator() const { return (flags & kSeparator) != 0; }
    /** True for an enabled entry that is neither a title nor a separator. */
    bool isSelectable() const { return isEnabled() && ! isTitle() && ! isSeparator(); }

    COptionMenu* getSubmenu() const { return submenu; }

private:
    void setFlag (int32_t flag, bool on) { flags = on ? (flags | flag) : (flags & ~flag); }

    std::string title;
    int32_t flags = kNoFlags;
    COptionMenu* submenu = nullptr;
};

class COptionMenu : public CParamDisplay
{
public:
    /** Style bits beside the display's own. */
    enum MenuStyle : int32_t
    {
        kPopupStyle = 0x200,  ///< the popup opens over the control
        kCheckStyle = 0x400,  ///< the current entry shows a check mark
        kNoTextStyle = 0x800  ///< the closed menu shows no text
    };

    COptionMenu (const CRect& size, CControlListener* listener, int32_t tag, CBitmap* background = nullptr,
                 int32_t style = 0);
    ~COptionMenu() override;

    // Entries -------------------------------------------------------------------
    /** Inserts item before index (-1 or past the end appends); the menu takes the caller's reference. */
    virtual CMenuItem* addEntry (CMenuItem* item, int32_t index = -1);
    /** Appends an entry that opens submenu (a reference is held). */
    virtual CMenuItem* addEntry (COptionMenu* submenu, const char* title);
    /** Inserts a new entry; a title of exactly "-" makes a separator. */
    virtual CMenuItem* addEntry (const char* title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags);
    /** Copies the title of the entry at index into buffer (at most bufferSize bytes with the NUL); false
        (buffer emptied) when there is none. */
    virtual bool getEntry (int32_t index, char* buffer, size_t bufferSize = 256) const;
    CMenuItem* getItem (int32_t index) const;
    int32_t getNbEntries() const { return (int32_t) items.size(); }
    const std::vector<CMenuItem*>& getItems() const { return items; }
    /** Removes and releases every entry; the current entry becomes -1. */
    virtual void removeAllEntry();
    /** Removes and releases the entry at index; false when there is none. */
    virtual bool removeEntry (int32_t index);

    // Current entry -------------------------------------------------------------
    /** Makes the entry at index (separators counted) current; false when there is none. */
    virtual bool setCurrent (int32_t index);
    /** The position of the current entry, -1 for none. */
    int32_t getCurrentIndex() const { return currentIndex; }
    CMenuItem* getCurrent() const { return getItem (currentIndex); }

    // Popup ---------------------------------------------------------------------
    void setNbItemsPerColumn (int32_t count) { itemsPerColumn = count > 0 ? count : 1; }
    int32_t getNbItemsPerColumn() const { return itemsPerColumn; }
    /** Opens the popup at a content point of the frame and waits for it to close. On a choice the entry
        becomes current (its submenu's, for an entry of a submenu), the value is set to its position and
        the listener told. Returns the position chosen in this menu, -1 when nothing was chosen here. */
    int32_t popup (const CPoint& where);
    /** The menu whose entry was chosen last (this menu or a submenu), null when none. */
    COptionMenu* getLastMenu() const { return lastMenu; }
    int32_t getLastResult() const { return lastResult; }

    // View ---------------------------------------------------------------------
    /** The background, then the current entry's title (unless kNoTextStyle). */
    void draw (CDrawContext* context) override;
    /** Opens the popup below the control (over it with kPopupStyle). */
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;

protected:
    std::string valueText() const override;
    /** Records a choice made in the popup (entry of menu at index): makes it current there, sets the
        value and tells the listener. */
    virtual void takeChoice (COptionMenu* menu, int32_t index);

private:
    std::vector<CMenuItem*> items;
    int32_t currentIndex = -1;
    int32_t itemsPerColumn = 1000;
    COptionMenu* lastMenu = nullptr;
    int32_t lastResult = -1;
};
