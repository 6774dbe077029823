#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

class GOScrollWithArrows;
class GOTextList;
class XjString;
class XjStringList;

/**
    A pane that shows a text list (plain, word-wrapped or in columns) with a
    scroll bar and keeps the two in step. It is also a popup menu: it answers the
    menu's entry operations by acting on its list, so that a browser can put a
    list or a menu in the same place and drive either through a GOPopupMenu*.
    The menu part itself is never shown; it lies at (-1000, -1000).
*/
class GOListControl : public GOPane, public GOPopupMenu
{
public:
    /** kind 1: a plain list; below 0: one word-wrapped text; 2 or more: that many columns. */
    enum Kind
    {
        kParagraph = -1,
        kPlain = 1
    };
    /** Rows a wheel notch moves a list by (with Shift or Control held: a page). */
    static constexpr int kWheelRows = 3;

    /**
        At (x, y), width x height plus 14 pixels for the bar. lineHeight, leftInset and
        topInset place and step the list; the bar's parts are shown only with
        showScrollBar. A kind of 0 has no meaning and makes a plain list.
    */
    GOListControl(int x, int y, GOControlListener* parent, int tagBase, CBitmap* bitmap, int width,
                  int height, int lineHeight, int leftInset, int topInset, int kind, bool multiSelect,
                  bool showScrollBar);
    /** Deletes the scroll bar and the list. */
    ~GOListControl() override;

    //==============================================================================
    /** The selected line's row in view, or -1. */
    virtual int getSelectedRowOnScreen();
    /** The list's showSelection (row), then the bar follows. */
    virtual void showSelection(int row);
    /** Word-wraps text into the list, then the bar follows. */
    virtual void setParagraphText(const char* text, CDrawContext* context, bool clearFirst);

    /** Sets the bar's range from the list's scroll metrics. */
    void updateScrollBar();
    /** Scrolls the list to the bar's position; true when the list moved. */
    bool syncListFromBar();
    /** Moves the selection one line on, wrapping around at either end; nothing for an empty list. */
    void stepSelection(bool forward);
    void scrollListToLine(int line);

    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Moves the list and the bar by (x, y) whatever the flags; the pane's own rectangle stays. */
    void moveTo(int x, int y, bool absolute, bool moveSelf) override;
    /** Shows or hides (and enables or disables) the list and the bar; the pane itself is unchanged. */
    void setVisible(bool visible) override;

    //==============================================================================
    // The popup menu's entry operations, answered by the list. The others keep the
    // hidden menu's behaviour.
    /** The list's value. */
    float getValue() const override;
    /** Adds a line; no menu item is made, so the answer is always null. */
    CMenuItem* addEntry(const char* title, int32_t index = -1, int32_t flags = CMenuItem::kNoFlags) override;
    /** Submenus and ready-made items have no place in a list: nothing, null. */
    CMenuItem* addEntry(COptionMenu* submenu, const char* title) override;
    CMenuItem* addEntry(CMenuItem* item, int32_t index = -1) override;
    /** The list's selected index. */
    int getCurrentIndex() const;
    /** The text of line index into buffer; true. */
    bool getEntry(int32_t index, char* buffer, size_t bufferSize = 256) const override;
    /** The text of line index into buffer (256 bytes); true. */
    bool getEntryTitle(int index, char* buffer) const override;
    int getEntryCount() const override;
    /** Clears the lines. */
    void removeAllEntry() override;
    /** Places the pane, the list and the bar. */
    void setListBounds(int x, int y, int width, int height) override;
    /** The list's indent. */
    void setListOption(int value) override;
    int getSelectedIndex() const override;
    void setCurrentIndex(int index, int flag) override;
    /** The text of line index (through a 4096-byte buffer); true. */
    bool getEntryText(int index, XjString& out, bool countSeparators) const override;
    /** Moves the list and the bar by (x, y). */
    void moveTo(int x, int y) override;
    /** The list. */
    CControl* getMenuControl() override;
    /** Selects the first line equal to text (ignoring case); then shows the selection. */
    bool selectEntryByText(const char* text, bool appendIfMissing) override;
    /** The list's alternate look. */
    void setListFlag(bool on) override;
    void collectSelectedTexts(XjStringList& list) const override;
    /** The lines and selection of another list control; a plain menu is not copied. */
    void copyFrom(GOPopupMenu& other) override;

    /** The pane's side of the two views (both bases are views; the pane is the one on screen). */
    GOPane& asPane() { return *this; }
    const GOPane& asPane() const { return *this; }

    GOTextList* getList() const { return list; }
    GOScrollWithArrows* getScrollBar() const { return scrollBar; }

private:
    /** Grows the frame to hold the whole list. */
    void encloseList(bool redraw);

protected:
    GOTextList* list = nullptr;
    GOScrollWithArrows* scrollBar = nullptr;
    uint8_t showScrollBar;
    int listKind = kPlain;
};
