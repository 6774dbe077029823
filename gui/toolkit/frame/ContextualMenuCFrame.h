#pragma once

#include "platform/gui/CFrame.h"

/**
    What the frame needs of a right-click menu. The toolkit's popup menus
    implement it; the frame opens them as views.
*/
class ContextualMenu
{
public:
    virtual ~ContextualMenu() = default;

    /** The menu as a view: added to the frame while it is open. */
    virtual CView* getMenuView() = 0;
    /** Records the view that the menu was opened for (null for none) and the point. */
    virtual void setContextView(CView* view, const CPoint& where) = 0;
    /** Tells the menu's preprocessor, when it has one, the phase at the point. */
    virtual void preprocess(int phase, const CPoint& where) = 0;
    /** True when the menu has an open listener. */
    virtual bool hasOpenListener() const = 0;
    /** Tells the menu's open listener the phase. */
    virtual void tellOpenListener(int phase) = 0;
    /** Appends a separator "-" and the entries of other. */
    virtual void appendEntriesOf(ContextualMenu& other) = 0;
    /** Removes what appendEntriesOf appended. */
    virtual void removeAppendedEntries() = 0;
};

/** The editor's menu for a right click that no view's menu took (frame coordinates, whole pixels). */
class ContextualMenuCB
{
public:
    virtual ~ContextualMenuCB() = default;
    virtual ContextualMenu* contextMenuAt(int x, int y) = 0;
};

/**
    The editor's frame window: it opens the contextual menus on a right click
    and passes keys to the view with the keyboard focus (an open text field),
    then to its views as a container does.

    A right click is matched against the views in content coordinates (the
    window point divided by the magnification, less the content offset, rounded
    half up). The found view's contextual-menu kind chooses the menu:
    0 and 1 its own menu followed by the frame's default menu (or the default
    menu alone), 2 its own menu, 3 and 4 none, 5 and 6 its own menu or the
    default one, any other kind its own menu. Without such a menu the editor's
    callback is asked, unless the view's kind is 4. A click that opens no menu
    reaches the views as usual.
*/
class ContextualMenuCFrame : public CFrame
{
public:
    /** Joins the windows that show the process's wait and cross cursors (FrameCursors) until it goes. */
    ContextualMenuCFrame(const CRect& size, VSTGUIEditorInterface* editor);
    ~ContextualMenuCFrame() override;

    void setContextualMenuCallback(ContextualMenuCB* callback) { menuCallback = callback; }
    ContextualMenuCB* getContextualMenuCallback() const { return menuCallback; }
    /** The menu offered with every view's own menu (not owned). */
    void setDefaultContextualMenu(ContextualMenu* menu) { defaultMenu = menu; }
    ContextualMenu* getDefaultContextualMenu() const { return defaultMenu; }

    /** The view that a right click at the content point is matched with; null for none. */
    CView* findContextualMenuView(const CPoint& contentPoint, const CButtonState& buttons);

    CMouseEventResult onMouseDown(CPoint& windowPoint, const CButtonState& buttons) override;
    int32_t onKeyDown(VstKeyCode& key) override;
    int32_t onKeyUp(VstKeyCode& key) override;

private:
    void openMenu(ContextualMenu& menu, CView* view, const CPoint& where, const CButtonState& buttons,
                  bool removeAppended);

    ContextualMenuCB* menuCallback = nullptr;
    ContextualMenu* defaultMenu = nullptr;
};
