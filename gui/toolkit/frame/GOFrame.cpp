/*
 * Manages one frame window at a time and the views placed in it. The background, menus and
 * rectangle are kept here rather than in the window, so openWindow can apply them to each new one.
 * Views are taken out without release because their creators own them; closeWindow does this
 * before the window is deleted, and both openWindow and the destructor go through it. Modal views
 * form a stack whose top is the one the window treats as modal.
 */
#include "gui/toolkit/frame/GOFrame.h"

#include "platform/gui/X11DragAndDrop.h"

#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"

#include <algorithm>

namespace
{
unsigned long parentWindowOfProcess = 0;

/** The view that blocks the mouse while the frame is modal; made on first use, kept for the process. */
CView* modalBlocker()
{
    static CView* blocker = []
    {
        auto* view = new CView(CRect(0, 0, 1, 1));
        view->setVisible(false);
        return view;
    }();
    return blocker;
}

// Marks the views at every depth below container, but not container itself.
void markDirty(CViewContainer& container)
{
    for (CView* view : container.getChildren())
    {
        view->setDirty(true);
        if (CViewContainer* inner = view->asViewContainer()) markDirty(*inner);
    }
}
} // namespace

GOFrame::GOFrame(const CRect& rect, VSTGUIEditorInterface* editorIn, CBitmap* backgroundIn)
    : frameRect(rect), editor(editorIn), background(backgroundIn)
{
    if (background != nullptr) background->remember();
}

GOFrame::~GOFrame()
{
    // The views in the window belong to their creators: they leave it unreleased before it goes.
    closeWindow();
    if (background != nullptr) background->forget();
}

unsigned long GOFrame::getParentWindow()
{
    return parentWindowOfProcess;
}

ContextualMenuCFrame* GOFrame::openWindow(unsigned long parentWindow, bool holdDrawing)
{
    closeWindow();
    auto frame = std::make_unique<ContextualMenuCFrame>(frameRect, editor);
    frame->setDrawingHeld(holdDrawing);
    if (background != nullptr) frame->setBackground(background);
    frame->setContextualMenuCallback(menuCallback);
    frame->setDefaultContextualMenu(defaultMenu);
    // Files dropped from other programs reach the views under the pointer.
    X11DragAndDrop::of(*frame);
    if (parentWindow != 0)
    {
        // Recorded before the attempt, so the id is kept even when open fails. In that case the
        // local pointer destroys the new window and this object stays without one.
        parentWindowOfProcess = parentWindow;
        if (!frame->open(parentWindow)) return nullptr;
    }
    window = std::move(frame);
    return window.get();
}

void GOFrame::closeWindow()
{
    if (window == nullptr) return;
    window->setModalView(nullptr);
    window->removeAll(false);
    // The panes outlive the window; they must not keep pointing at it.
    for (GOPane* pane : panes)
        if (pane->getPaneFrame() == window.get()) pane->setFrame(nullptr);
    // Must follow the loop above, which finds the panes to detach by comparing their frame with
    // this pointer.
    window.reset();
    modalStack.clear();
}

bool GOFrame::addBackgroundControl(CControl* control)
{
    if (window == nullptr || control == nullptr) return false;
    control->setDirty();
    return window->addView(control);
}

// Repeating the call neither lists the pane twice nor adds it to the window twice. The list
// survives closeWindow, but openWindow puts no panes back, so a new window needs addPane again for
// each.
void GOFrame::addPane(GOPane* pane)
{
    if (pane == nullptr) return;
    pane->setFrame(window.get());
    if (std::find(panes.begin(), panes.end(), pane) == panes.end()) panes.push_back(pane);
    pane->setMarked(1);
    if (window != nullptr && !window->isChild(pane)) window->addView(pane);
}

// A pane must be removed here before it is destroyed, since closeWindow calls into the panes still
// listed.
void GOFrame::removePane(GOPane* pane)
{
    if (pane == nullptr) return;
    pane->setMarked(0);
    if (window != nullptr) window->removeView(pane, false);
    panes.erase(std::remove(panes.begin(), panes.end(), pane), panes.end());
}

void GOFrame::addOrRemovePane(GOPane* pane, bool add)
{
    if (add)
        addPane(pane);
    else
        removePane(pane);
}

bool GOFrame::removeView(CView* view)
{
    if (window == nullptr) return false;
    return window->removeView(view, false);
}

void GOFrame::redraw(bool all)
{
    if (window == nullptr) return;
    if (all) markDirty(*window);
    // The window itself is not redrawn whole; its idle repaints the dirty views.
    window->CView::setDirty(false);
}

// After pushing A and then B, B is modal; a null call takes B out and makes A modal again, and a
// second one leaves no modal view. The popped view is not deleted, so the caller still has to
// dispose of it. A null call on an empty stack changes nothing and returns 1.
int GOFrame::pushModalView(CView* view)
{
    if (window == nullptr) return 0;
    if (view != nullptr)
    {
        window->addView(view);
        window->setModalView(view);
        modalStack.push_back(view);
        return 1;
    }
    if (modalStack.empty()) return 1;
    window->removeView(modalStack.back(), false);
    modalStack.pop_back();
    window->setModalView(modalStack.empty() ? nullptr : modalStack.back());
    return 1;
}

void GOFrame::setContextualMenuCallback(ContextualMenuCB* callback)
{
    menuCallback = callback;
    if (window != nullptr) window->setContextualMenuCallback(callback);
}

void GOFrame::setDefaultContextualMenu(ContextualMenu* menu)
{
    defaultMenu = menu;
    if (window != nullptr) window->setDefaultContextualMenu(menu);
}

void GOFrame::setModal(bool on)
{
    if (window == nullptr) return;
    // Sets the window's modal view directly and leaves modalStack alone, so getModalDepth does not
    // change.
    window->setModalView(on ? modalBlocker() : nullptr);
}
