#pragma once

#include "gui/toolkit/GOPane.h"

class GOScrollWithArrows;
class GOTextList;
class XjString;
class XjStringList;

/**
    A pane that shows a text list (plain, word-wrapped or in columns) with a
    scroll bar and keeps the two in step. It answers the popup menu's entry
    operations by acting on its list, so that a browser can drive a list and a
    menu in the same place through one set of calls.
*/
class GOListControl : public GOPane
{
public:
    /** kind 1: a plain list; below 0: one word-wrapped text; 2 or more: that many columns. */
    enum Kind
    {
        kParagraph = -1,
        kPlain = 1
    };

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
    // The popup menu's entry operations, answered by the list.
    /** The list's value. */
    float getValue() const;
    /** Adds a line (no menu item is made). */
    void addEntry(const char* title, int index = -1, int flags = 0);
    int getCurrentIndex() const;
    /** The text of line index into buffer (256 bytes); true. */
    bool getEntryTitle(int index, char* buffer) const;
    int getEntryCount() const;
    /** Clears the lines; true. */
    bool removeAllEntry();
    /** Places the pane, the list and the bar. */
    void setListBounds(int x, int y, int width, int height);
    /** The list's indent. */
    void setListOption(int value);
    int getSelectedIndex() const;
    void setCurrentIndex(int index, int flag);
    /** The text of line index; true. */
    bool getEntryText(int index, XjString& out, bool countSeparators) const;
    /** Moves the list and the bar by (x, y). */
    void moveTo(int x, int y);
    /** The list. */
    CControl* getMenuControl();
    /** Selects the first line equal to text (ignoring case); then shows the selection. */
    bool selectEntryByText(const char* text, bool appendIfMissing);
    /** The list's alternate look. */
    void setListFlag(bool on);
    void collectSelectedTexts(XjStringList& list) const;
    /** The lines and selection of another list control. */
    void copyFrom(GOListControl& other);

    GOTextList* getList() const { return list; }
    GOScrollWithArrows* getScrollBar() const { return scrollBar; }

protected:
    GOTextList* list = nullptr;
    GOScrollWithArrows* scrollBar = nullptr;
    uint8_t showScrollBar;
};
