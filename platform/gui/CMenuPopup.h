#pragma once

// The open popup of an option menu: the entries laid out in columns, drawn
// into a context, and a selection moved by pointer and keys until an entry is
// chosen or the popup is cancelled. Coordinates are the popup's own (its
// top-left corner at 0, 0). A presenter shows the popup: by default in an X11
// popup window over the frame's window (nothing is chosen without one); tests
// install their own presenter and drive the popup with the event methods.

#include "platform/gui/CButtonState.h"
#include "platform/gui/CFontDesc.h"
#include "platform/gui/CRect.h"

#include <vector>

class CDrawContext;
class CFrame;
class COptionMenu;

class CMenuPopup
{
public:
    static constexpr CCoord kRowHeight = 18;
    static constexpr CCoord kCheckWidth = 18;
    static constexpr CCoord kTextPadding = 8;
    static constexpr CCoord kArrowWidth = 14;
    static constexpr CCoord kBorder = 1;

    enum class State
    {
        open,
        chosen,
        cancelled
    };

    /** Shows popups; the presenter returns when the popup is no longer open. */
    class Presenter
    {
    public:
        virtual ~Presenter() = default;
        /** Shows popup with its top-left corner at windowPoint (window pixels of frame, which may be null). */
        virtual void present (CMenuPopup& popup, CFrame* frame, const CPoint& windowPoint) = 0;
    };
    /** The process-wide presenter (null restores the default). User-interface thread only. */
    static void setPresenter (Presenter* presenter);
    static Presenter& getPresenter();

    /** A popup of menu's entries drawn with font; the current entry starts highlighted. */
    CMenuPopup (COptionMenu& menu, const CFontDesc& font);

    // Layout --------------------------------------------------------------------
    /** The menu whose entries are shown (a submenu after one was opened). */
    COptionMenu& getShownMenu() const { return *levels.back(); }
    /** Width and height of the popup. */
    CPoint getSize() const;
    /** The rectangle of the shown menu's entry at index. */
    CRect getEntryRect (int32_t index) const;
    /** The entry under the point, -1 for none. */
    int32_t entryAt (const CPoint& where) const;

    // Drawing ---------------------------------------------------------------------
    void draw (CDrawContext& context);
    /** True when something changed since the last draw. */
    bool needsRedraw() const { return dirty; }

    // Selection -------------------------------------------------------------------
    int32_t getHighlight() const { return highlight; }
    void onMouseMoved (const CPoint& where);
    /** A press outside the popup cancels it. */
    void onMouseDown (const CPoint& where);
    /** A release on an entry chooses it (or opens its submenu), once the pointer was pressed or moved in the
        popup. */
    void onMouseUp (const CPoint& where);
    /** Up/Down (and Left/Right by a column) move the selection over the entries that can be chosen; Return,
        Enter and Space choose (Right opens a submenu); Escape cancels (Left and Escape leave a submenu). */
    void onKeyDown (const VstKeyCode& key);
    void cancel();

    State getState() const { return state; }
    /** The menu (this popup's or a submenu) and the entry chosen; null and -1 unless chosen. */
    COptionMenu* getChosenMenu() const { return state == State::chosen ? chosenMenu : nullptr; }
    int32_t getChosenIndex() const { return state == State::chosen ? chosenIndex : -1; }

private:
    void measure();
    void activate (int32_t index);
    void moveHighlight (int32_t step);
    int32_t rowsPerColumn() const;

    std::vector<COptionMenu*> levels;
    CFontDesc font;
    CFontDesc titleFont;
    CCoord columnWidth = 0;
    int32_t highlight = -1;
    bool pointerUsed = false;
    bool dirty = true;
    State state = State::open;
    COptionMenu* chosenMenu = nullptr;
    int32_t chosenIndex = -1;
};
