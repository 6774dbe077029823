#pragma once

#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/core/GOControlListener.h"
#include "platform/gui/CColor.h"
#include "platform/gui/CFontDesc.h"

#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

class GOTextEdit;
class XjIntArray;
class XjString;
class XjStringList;

/** Supplies the colours (packed CColor values) of a line, given its text. */
class GOTextListHighlightingAPI
{
public:
    virtual ~GOTextListHighlightingAPI() = default;
    virtual void appendLineColours(const char* lineText, XjIntArray& colours) = 0;
};

/**
    A scrolling list of text lines, one line per row. It selects one line (or,
    in multi-select mode, a set of lines by their text), highlights lines by
    text, marks lines with icons or frames of a strip, shows a secondary text
    per line and lets lines be reordered by dragging. An editable list opens its
    inline editor over the selected line on a Shift-click or a double click and
    passes the edited text on to its listener (the editor is the control, tag
    -4). Lines may be added from another thread while the editor draws: the line
    list has its own lock.
*/
class GOTextList : public GOCanvas, public GOControlListener
{
public:
    GOTextList(int x, int y, CControlListener* listener, int32_t tag, CBitmap* background, int width,
               int height, int fontSize, int backOffsetX, int backOffsetY, bool multiSelect, int textAlign,
               const CFontDesc& font, int lineHeight, bool ellipsisOnOverflow, int indent);
    ~GOTextList() override;

    //==============================================================================
    // Lines
    void addLine(const char* text);
    void addLineWithMark(const char* text, int mark);
    void clearLines();
    /** Word-wraps text into lines that fit the view (measured by estimate without a context). */
    virtual void setText(const char* text, CDrawContext* context, bool clearFirst);
    /** Copies line index into buffer (at most bufferSize bytes with the terminator); empty when out of range.
     */
    void getLineText(int index, char* buffer, int bufferSize) const;
    virtual int getLineCount() const;
    /** All lines joined (lines keep their own line breaks). */
    virtual void getAllText(XjString& out) const;
    /** The first line equal to text ignoring case, or with byPrefix the first that starts with it; -1 when
     * none. */
    int findLine(const char* text, bool byPrefix) const;
    /** The first line exactly equal to text, or -1. */
    int indexOfText(const char* text) const;
    /** Lines, selection, highlights, marks and icons of another list. */
    void copyFrom(const GOTextList& other);
    /** Only the lines and marks of another list. */
    void copyLinesFrom(const GOTextList& other);

    //==============================================================================
    // Selection
    void select(int index, bool replace);
    /** Selects the first line equal to text (ignoring case); false when there is none. */
    virtual bool selectByText(const char* text, bool replace);
    /** Selects line paramToInt (v). */
    void setValue(float v) override;
    /** intToParam (selected index). */
    float getValue() const override;
    int getSelectedIndex() const { return selectedIndex; }
    /** The selected line's row in view, or -1. */
    int getSelectedRowOnScreen() const;
    const std::vector<std::string>& getSelectedTexts() const { return selectedTexts; }

    //==============================================================================
    // Highlights, marks, icons and secondary texts
    /** Replaces the marked texts; false (and nothing changes) when they are the same. */
    bool setMarkedTexts(const XjStringList& texts);
    const std::vector<std::string>& getMarkedTexts() const { return markedTexts; }
    void setHighlightedTexts(const XjStringList& texts);
    const std::vector<std::string>& getHighlightedTexts() const { return highlightedTexts; }
    void setLineMark(int index, int frame);
    int getLineMark(int index) const;
    void setLineMarks(CBitmap* strip, int frameCount);
    void setSecondaryTexts(const XjStringList* keys, const XjStringList* values, CBitmap* icon,
                           const char* defaultText);
    void setSelectedRightIcon(CBitmap* bitmap);
    void setSelectedLeftIcon(CBitmap* bitmap);
    void setHighlightIcon(CBitmap* bitmap);
    void setMarkedIcon(CBitmap* bitmap);
    void setScrollBackground(CBitmap* bitmap);
    void setHighlighting(GOTextListHighlightingAPI* callback) { highlighting = callback; }
    void setTwoLineMode(bool on, int rowHeight);
    virtual void setAlternateLook(bool on);
    virtual void setIndent(int indentIn);

    //==============================================================================
    // Scrolling and geometry
    virtual void pageUp();
    virtual void pageDown();
    virtual void lineUp();
    virtual void lineDown();
    void scrollToLine(int n);
    /** Row -1: brings the selected line into view; row 0 or more: puts it at that row. */
    virtual void showSelection(int row);
    virtual void getScrollMetrics(float& total, float& visible, float& position) const;
    /** Scrolls to a pixel position of the scroll metrics; true when the first line changed. */
    virtual bool scrollToPixel(float position);
    virtual void setBounds(int x, int y, int width, int height);
    virtual int lineAt(const CPoint& where) const;
    virtual int getSelectedLineX() const;
    virtual int getSelectedLineY() const;
    int getFirstVisible() const { return firstVisible; }
    void setFirstVisible(int line)
    {
        firstVisible = line;
        setDirty();
    }
    int getVisibleRows() const { return visibleRows; }
    int getLineHeight() const { return lineHeight; }

    //==============================================================================
    // Reordering
    virtual void setReorderable(bool on) { reorderable = on; }
    /** After a drag that moved a line: true once, with the first and last index of the dragged line. */
    virtual bool takeMove(int& from, int& to);

    /** Called after the list scrolled by itself, so that a scroll bar can follow. */
    void setScrollBarUpdater(std::function<void()> updater) { scrollBarUpdater = std::move(updater); }
    /** The inline editor (tag -4) whose text a report of it carries. */
    GOTextEdit* getInlineEditor() const { return inlineEditor; }
    /** The tag of the inline editor's reports. */
    static constexpr int32_t kInlineEditorTag = -4;

    /** The control sent with wheel notifications. */
    CControl* getWheelSignal() const { return wheelSignal; }
    /** The line of the last click on a mark (-1 when the last click was not on a mark), and its text. */
    int getMarkClickOffset() const { return markClickOffset; }
    int getMarkClickLine() const { return markClickLine; }
    const std::string& getMarkClickText() const { return markClickText; }

    //==============================================================================
    void draw(CDrawContext* context) override;
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseMoved(CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp(CPoint& where, const CButtonState& buttons) override;
    bool onWheel(const CPoint& where, float distance, const CButtonState& buttons) override;
    /** Reports of the inline editor: the editor leaves the frame and the report goes on to the listener. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    // Settings that the panes set directly.
    int selectionStyle = 0;
    /** Shift-click or double click on the selected line opens the inline editor. */
    bool editable = false;
    /** Without a background bitmap and without transparency the list is drawn on white. */
    bool transparent = true;
    bool clickToHighlight = false;
    bool centreVertically = false;
    CColor textColour{94, 182, 255, 255};
    CColor selectionColour{64, 100, 193, 255};
    CColor highlightColour{127, 127, 127, 255};

protected:
    /** Milliseconds of a steady clock (drag timing). */
    virtual int64_t nowMilliseconds() const;
    /** Draws line index into the row whose top is rowTop, across left to right. */
    void drawLine(CDrawContext* context, int index, CCoord rowTop, CCoord left, CCoord right);
    void lineText(int index, std::string& out) const;
    bool isSelectedText(const std::string& text) const;
    void clampFirstVisible();
    void notifyScrollBar();
    /** Adds the inline editor to the frame and opens it at (x, y), width wide, with text. */
    void openInlineEditor(CCoord x, CCoord y, CCoord width, const char* text, int32_t lines);
    /** Takes the inline editor out of the frame (it stays ours). */
    void closeInlineEditor();

    mutable std::recursive_mutex listLock;
    std::vector<std::string> lines;
    std::vector<int> lineMarks;
    int lineHeight;
    int baseLineHeight;
    int fontSize;
    CFontDesc font;
    int textAlign;
    int indent;
    bool ellipsisOnOverflow;
    bool multiSelect;
    int selectedIndex = -1;
    int firstVisible = 0;
    int visibleRows = 0;
    std::vector<std::string> selectedTexts;
    std::vector<std::string> highlightedTexts;
    std::vector<std::string> markedTexts;
    CBitmap* markStrip = nullptr;
    int markFrameCount = 0;
    bool marksShown = false;
    CCoord markX = 0;
    CBitmap* selectedRightIcon = nullptr;
    CBitmap* selectedLeftIcon = nullptr;
    CBitmap* markedIcon = nullptr;
    CBitmap* highlightIcon = nullptr;
    CBitmap* scrollBackground = nullptr;
    CPoint backOffset;
    std::vector<std::string> secondaryKeys;
    std::vector<std::string> secondaryValues;
    CBitmap* secondaryIcon = nullptr;
    std::string secondaryDefault;
    bool twoLineMode = false;
    bool allLineLook = false;
    bool reorderable = false;
    CControl* wheelSignal;
    GOTextEdit* inlineEditor;
    bool destroying = false;
    GOTextListHighlightingAPI* highlighting = nullptr;
    std::function<void()> scrollBarUpdater;

    int64_t pressTime = 0;
    int dragStart = -1;
    int dragCurrent = -1;
    int dragTarget = -1;
    CButtonState pressedButtons = 0;
    int pressedRow = -1;
    bool movePending = false;
    int moveFrom = 0;
    int moveTo = 0;
    int markClickOffset = -1;
    int markClickLine = -1;
    std::string markClickText;
    bool measuredWithoutContext = false;
};

/** A list that flows its lines through several columns and scrolls by whole columns. */
class GOTextListMultiColumn : public GOTextList
{
public:
    GOTextListMultiColumn(int x, int y, CControlListener* listener, int32_t tag, CBitmap* background,
                          int width, int height, int fontSize, int columns, int backOffsetX, int backOffsetY,
                          bool multiSelect, int lineHeight, int indent);

    void draw(CDrawContext* context) override;
    void showSelection(int row) override;
    void pageUp() override;
    void pageDown() override;
    void lineUp() override;
    void lineDown() override;
    void getScrollMetrics(float& total, float& visible, float& position) const override;
    bool scrollToPixel(float position) override;
    int lineAt(const CPoint& where) const override;
    int getSelectedLineX() const override;
    int getSelectedLineY() const override;
    int getColumns() const { return columns; }

private:
    int rowsPerColumn() const;
    int columnWidth() const;
    /** The first line of the last full set of columns. */
    int lastFirstLine() const;

    int columns;
};

/** A list that shows one word-wrapped text and wraps it again, measured, when first drawn. */
class GOTextListParagraph : public GOTextList
{
public:
    using GOTextList::GOTextList;

    void draw(CDrawContext* context) override;
    /** Clears the selection and tells the listener. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
};
