#pragma once

#include "platform/gui/CRect.h"

#include <memory>
#include <vector>

class CBitmap;
class CControl;
class CView;
class ContextualMenu;
class ContextualMenuCB;
class GOPane;
class ContextualMenuCFrame;
class VSTGUIEditorInterface;

/**
    The editor's handle on its window: it owns the frame window
    (ContextualMenuCFrame) while the editor is open and keeps the stack of
    modal views. Every operation that needs the window does nothing (false or
    0) without one. User-interface thread only.
*/
class GOFrame
{
public:
    /** A frame over rect for the editor; background may be null (a reference is held). */
    GOFrame(const CRect& rect, VSTGUIEditorInterface* editor, CBitmap* background = nullptr);
    /** Takes the views out of the window without releasing them, then deletes the window. */
    virtual ~GOFrame();
    GOFrame(const GOFrame&) = delete;
    GOFrame& operator=(const GOFrame&) = delete;

    /**
        Creates the frame window over the frame rectangle and, with a parent
        window (an X11 window id, not 0), opens it there; the parent is kept as
        the process's parent window. Without a parent the window exists only
        offscreen. Null when the parent cannot be opened. With holdDrawing the
        window draws nothing until its drawing is released (CFrame::setDrawingHeld).
    */
    virtual ContextualMenuCFrame* openWindow(unsigned long parentWindow, bool holdDrawing = false);
    /** Takes every view out of the frame window without releasing it and deletes the window; the panes lose
     * their frame. */
    virtual void closeWindow();
    /** Marks the control dirty and adds it to the frame window (which takes its reference). */
    virtual bool addBackgroundControl(CControl* control);
    /**
        The pane gets this frame's window as its frame, joins the pane list
        (once), is marked and is added to the frame window. The pane stays its
        creator's: the window never releases it.
    */
    virtual void addPane(GOPane* pane);
    /** Takes the view out of the frame window without releasing it. */
    virtual bool removeView(CView* view);
    /** Unmarks the pane, takes it out of the window without release and out of the pane list. */
    virtual void removePane(GOPane* pane);
    /** addPane when add is set, else removePane. */
    virtual void addOrRemovePane(GOPane* pane, bool add);
    virtual void setFrameRect(const CRect& rect) { frameRect = rect; }
    virtual CRect getFrameRect() const { return frameRect; }
    /** With all set marks every view of the window dirty; then clears the window's own flag. */
    virtual void redraw(bool all);
    virtual ContextualMenuCFrame* getFrameWindow() const { return window.get(); }
    /**
        With a view: adds it to the window and makes it the modal view on top of
        the stack. With null: takes the top view out of the window (without
        release) and makes the one below it (or none) modal. 0 without a window,
        else 1.
    */
    virtual int pushModalView(CView* view);

    /** The editor's menu for right clicks that no view takes; kept for later windows too. */
    void setContextualMenuCallback(ContextualMenuCB* callback);
    /** The menu of right clicks on ordinary controls (not owned; null for none); kept for later windows too. */
    void setDefaultContextualMenu(ContextualMenu* menu);
    ContextualMenu* getDefaultContextualMenu() const { return defaultMenu; }
    /** The frame background control (set by the editor, not owned). */
    void setBackgroundControl(CControl* control) { backgroundControl = control; }
    CControl* getBackgroundControl() const { return backgroundControl; }
    /** While on, a process-wide invisible 1 x 1 view is the window's modal view, so that no view gets the
     * mouse. */
    void setModal(bool on);
    int getModalDepth() const { return static_cast<int>(modalStack.size()); }
    /** The panes added to the frame, in the order of adding. */
    const std::vector<GOPane*>& getPanes() const { return panes; }

    /** The parent window of the last openWindow with one (0 before). */
    static unsigned long getParentWindow();

private:
    CRect frameRect;
    VSTGUIEditorInterface* editor;
    CBitmap* background;
    std::unique_ptr<ContextualMenuCFrame> window;
    ContextualMenuCB* menuCallback = nullptr;
    ContextualMenu* defaultMenu = nullptr;
    CControl* backgroundControl = nullptr;
    std::vector<CView*> modalStack;
    std::vector<GOPane*> panes;
};
