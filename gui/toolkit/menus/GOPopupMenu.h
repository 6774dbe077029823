#pragma once

#include "platform/gui/COptionMenu.h"

class XjString;
class XjStringList;

/** Told just before a menu opens (phase 0) and just after it closed (phase 1). */
class GOMouseClickCallback
{
public:
    virtual ~GOMouseClickCallback() = default;
    /** detail is 0 from a menu; where is the click point. */
    virtual void mouseClicked(CControl* control, int detail, int phase, const CPoint& where) = 0;
};

/**
    The editor's popup menu. On top of the option menu it reads a two-character
    markup at the start of an entry's text ("-T" a title, "-G" a greyed entry,
    exactly "-" a separator; "-M", "-C", "-I" and "-B" are only taken off),
    keeps its value as the chosen entry's index among the entries that are not
    separators, encoded by intToParam, may show a display text of its own
    instead of the current entry, and tells an open listener around opening.
*/
class GOPopupMenu : public COptionMenu
{
public:
    static constexpr int32_t kStyleNoText = 0x800;
    static constexpr int kDisplayTextSize = 260;

    /** At (x, y): width when > 0, else 62 (narrow) or 110; height 12 (small) or 15; the store's default
        bitmap behind; the style with the popup bit. */
    GOPopupMenu(int x, int y, CControlListener* listener, int32_t tag, bool small, bool narrow, int32_t style,
                int width);
    /** At (x, y) with bitmap's size and bitmap as background; popup and check style. */
    GOPopupMenu(int x, int y, CControlListener* listener, int32_t tag, CBitmap* bitmap);

    // The option menu's operations ----------------------------------------------------
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** A value of 0.99999 or more is an entry's position (separators counted), below it an encoded index. */
    void setValue(float value) override;
    float getValue() const override;
    /** The number of entries when learnChoices is 1, else 0. */
    virtual int getLearnChoiceCount(char* textOut);
    void drawText(CDrawContext* context, const char* text, CBitmap* newBack = nullptr) override;
    using COptionMenu::addEntry;
    /** Adds an entry at index (-1 appends) with the markup of title applied. */
    CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags) override;
    /** Re-applies the markup of text to the entry at index (separators counted); true. */
    virtual bool setEntry(int32_t index, const char* text);

    // Operations shared with the list pane ----------------------------------------------
    virtual void setListBounds(int x, int y, int width, int height);
    /** Black text and frame on white, opaque, no bitmap, check style. */
    virtual void applyPlainStyle();
    virtual void setListOption(int value);
    /** The chosen index not counting separators. */
    virtual int getSelectedIndex() const;
    /** Makes the index-th entry that is not a separator current and the value its encoding. */
    virtual void setCurrentIndex(int index, int flag);
    virtual bool appendEntry(const char* text);
    /** With countSeparators setEntry; without, retitles the index-th entry that is not a separator. */
    virtual bool setEntryText(int index, const char* text, bool countSeparators);
    /** The title of the entry (its markup prefix taken off, except "-C"); false when there is none. */
    virtual bool getEntryText(int index, XjString& out, bool countSeparators) const;
    virtual void selectOrAppendEntry(const char* text);
    /** One entry forward or back, kept inside the shown entries. */
    virtual void step(bool forward);
    virtual int getEntryCount() const;
    /** Moves the control by (x, y). */
    virtual void moveTo(int x, int y);
    virtual CControl* getMenuControl();
    /** Selects the first entry whose text matches ignoring case; may append it. */
    virtual bool selectEntryByText(const char* text, bool appendIfMissing);
    virtual int getListOption() const;
    virtual void setListFlag(bool on);
    /** The current entry's title, when one is chosen and not empty. */
    virtual void collectSelectedTexts(XjStringList& list) const;
    /** Copies the entries (submenus too), the display text and the selection of other. */
    virtual void copyFrom(GOPopupMenu& other);
    virtual void getCurrentText(XjString& out) const;
    /** The raw title of the entry at index into buffer (256 bytes). */
    virtual bool getEntryTitle(int index, char* buffer) const;

    // Own operations ------------------------------------------------------------------------
    /** "-G" with on disables the entry at index, without enables it; other markups change nothing. */
    void setEntryMarkup(int index, const char* markup, bool on);
    void clearEntryMarkup(int index, const char* markup) { setEntryMarkup(index, markup, false); }
    /** The number of entries whose text is not exactly "-". */
    int countShownEntries() const;
    /** A text shown instead of the current entry (null clears it; a longer text is cut to whole characters
        within 259 bytes). */
    void setDisplayText(const char* text);
    const char* getDisplayText() const { return hasDisplayText ? displayText : nullptr; }
    void setOpenListener(GOMouseClickCallback* callback) { openListener = callback; }
    GOMouseClickCallback* getOpenListener() const { return openListener; }
    void setMenuBackground(CBitmap* bitmap);
    /** Transparent, centred, the standard menu font in fontColour, check style; with resize 100 wide and
        20 high. Selects the first entry. */
    void applyStandardStyle(const CColor& fontColour, bool resize);
    /** A negative value keeps that dimension; 31 or more high switches to the large menu font. */
    void resize(int width, int height);
    int getLastButtons() const { return lastButtons; }

    /** True for a text starting with a markup prefix ("-T", "-G", "-M", "-C", "-I" or "-B"). */
    static bool isMarkedEntry(const char* text);
    /** Searches menu and its submenus (one level) for an entry titled text; 1 when found. */
    static int findMenuEntry(COptionMenu* menu, const char* text, XjString& parentTitleOut, COptionMenu*& menuOut);

    /** The standard (ArialMT 11) and large (ArialMT 12 bold) menu fonts. */
    static const CFontDesc& standardMenuFont();
    static const CFontDesc& largeMenuFont();

    int wheelEnabled = 1;
    int wheelDirection = 1;
    int learnChoices = 1;
    /** When true, an encoded index past the last entry selects the last entry, as the units that clamp their
        choices play it; when false (the default) such a value leaves the menu as it is. */
    bool clampsPastLastEntry = false;

protected:
    /** The position of the index-th entry that is not a separator, -1 when none. */
    int positionOfIndex(int index) const;
    /** The number of entries before position that are not separators. */
    int indexOfPosition(int position) const;
    /** The raw title of the entry at position index into buffer, cut on a character boundary; false (buffer
        emptied) when there is none. */
    bool copyEntryTitle(int index, char* buffer, size_t bufferSize) const;

private:
    void initialise(int32_t tag);
    static void applyMarkup(CMenuItem& item, const char* text);

    int hasOwnBackground = 0;
    int hasDisplayText = 0;
    char displayText[kDisplayTextSize] = {};
    GOMouseClickCallback* openListener = nullptr;
    int lastButtons = 0;
};

/** A popup menu that opens at the click point instead of below itself. */
class GOPopupMenuRelocatable : public GOPopupMenu
{
public:
    GOPopupMenuRelocatable(int x, int y, CControlListener* listener, int32_t tag);

    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    int getClickX() const { return clickX; }
    int getClickY() const { return clickY; }

private:
    int clickX = 0;
    int clickY = 0;
    CRect savedSize;
};
