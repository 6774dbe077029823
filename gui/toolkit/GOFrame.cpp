/*
 * Keeps what an editor window needs across closing and reopening (rectangle, background, menu
 * callback) and makes the actual window on demand. With no window the operations on it do nothing
 * or answer false or 0. Modal views form a stack whose last entry is the window's modal view,
 * while setModal blocks the mouse through one hidden view shared by the whole process.
 */
#include "gui/toolkit/GOFrame.h"

#include "gui/toolkit/ContextualMenuCFrame.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CControl.h"

namespace
{
// Holds the last non-zero parent given to openWindow by any frame; closing a window leaves it as
// it is.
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
    // The blocker is shared and outlives this frame, so it is detached before the window that
    // refers to it is destroyed.
    if (window != nullptr && window->getModalView() == modalBlocker()) window->setModalView(nullptr);
    window.reset();
    if (background != nullptr) background->forget();
}

unsigned long GOFrame::getParentWindow()
{
    return parentWindowOfProcess;
}

ContextualMenuCFrame* GOFrame::openWindow(unsigned long parentWindow)
{
    closeWindow();
    // The new window stays local until it has opened. A failed open therefore destroys it and
    // leaves window null, as closeWindow set it. With a parent of 0 it is kept without being
    // opened.
    auto frame = std::make_unique<ContextualMenuCFrame>(frameRect, editor);
    if (background != nullptr) frame->setBackground(background);
    frame->setContextualMenuCallback(menuCallback);
    if (parentWindow != 0)
    {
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
    window.reset();
    // The stack holds plain pointers, so entries must not outlast the window they were shown in.
    modalStack.clear();
}

bool GOFrame::addBackgroundControl(CControl* control)
{
    if (window == nullptr || control == nullptr) return false;
    control->setDirty();
    return window->addView(control);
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

int GOFrame::pushModalView(CView* view)
{
    // A view is pushed, null pops the last one. Push A, push B, then null: B is removed and A is
    // modal again; a second null removes A and leaves no modal view. Popping an empty stack still
    // answers 1, as 0 stands for no window.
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
    // Stored even without a window, because openWindow hands it to the next one it makes.
    menuCallback = callback;
    if (window != nullptr) window->setContextualMenuCallback(callback);
}

void GOFrame::setModal(bool on)
{
    if (window == nullptr) return;
    window->setModalView(on ? modalBlocker() : nullptr);
}
