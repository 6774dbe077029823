/*
 * Turns a right click into a contextual menu and offers keys to the focused view before the
 * others. onMouseDown rounds the point, looks up the view under it, picks a menu by that view's
 * kind and hands it to openMenu, which runs the menu as a temporary child of the frame. A right
 * click that finds no menu, like a click of another button, goes on to CFrame.
 */
#include "gui/toolkit/frame/ContextualMenuCFrame.h"

#include "gui/toolkit/frame/FrameCursors.h"

#include <cmath>

namespace
{
// Searches depth first in child order and returns the first hit. A container is searched without a
// hit test of its own and is never returned itself, and the same point is passed down unchanged at
// every level.
CView* findIn(CViewContainer& container, const CPoint& where, const CButtonState& buttons)
{
    for (CView* view : container.getChildren())
    {
        if (CViewContainer* inner = view->asViewContainer())
        {
            if (CView* found = findIn(*inner, where, buttons)) return found;
            continue;
        }
        if (view->getMouseEnabled() && view->hitTest(where, buttons)) return view;
    }
    return nullptr;
}

ContextualMenu* menuOf(CView* view)
{
    return view != nullptr ? dynamic_cast<ContextualMenu*>(view->getContextualMenu()) : nullptr;
}
} // namespace

ContextualMenuCFrame::ContextualMenuCFrame(const CRect& sizeIn, VSTGUIEditorInterface* editorIn)
    : CFrame(sizeIn, editorIn)
{
    // The process's wait and cross cursors show over every editor window.
    FrameCursors::add(*this);
}

ContextualMenuCFrame::~ContextualMenuCFrame()
{
    FrameCursors::remove(*this);
}

CView* ContextualMenuCFrame::findContextualMenuView(const CPoint& contentPoint, const CButtonState& buttons)
{
    return findIn(*this, contentPoint, buttons);
}

CMouseEventResult ContextualMenuCFrame::onMouseDown(CPoint& windowPoint, const CButtonState& buttons)
{
    const CPoint exact = windowToContent(windowPoint);
    // Adding 0.5 before floor rounds halves upward on both sides of zero: 10.5 gives 11 and -2.5
    // gives -2.
    const CPoint where{std::floor(exact.x + 0.5), std::floor(exact.y + 0.5)};
    if ((buttons & kRButton) != 0)
    {
        CView* view = findContextualMenuView(where, buttons);
        ContextualMenu* own = menuOf(view);
        ContextualMenu* menu = nullptr;
        bool appended = false;
        if (view != nullptr)
        {
            switch (view->getContextualMenuKind())
            {
            case 0:
            case 1:
                if (own == nullptr)
                    menu = defaultMenu;
                else
                {
                    own->preprocess(0, where);
                    if (defaultMenu != nullptr)
                    {
                        if (defaultMenu->hasOpenListener())
                        {
                            defaultMenu->setContextView(view, where);
                            // The listener hears both phases before the entries are appended, so
                            // changes it makes to the default menu by then are included.
                            defaultMenu->tellOpenListener(0);
                            defaultMenu->tellOpenListener(1);
                        }
                        own->appendEntriesOf(*defaultMenu);
                        appended = true;
                    }
                    menu = own;
                }
                break;
            case 2:
                if (own != nullptr) own->preprocess(0, where);
                menu = own;
                break;
            case 3:
            case 4:
                break;
            case 5:
            case 6:
                menu = own != nullptr ? own : defaultMenu;
                break;
            default:
                menu = own;
                break;
            }
        }
        if (menu != nullptr)
        {
            openMenu(*menu, view, where, buttons, appended);
            return kMouseEventHandled;
        }
        // Kinds 3 and 4 both leave menu null, but only kind 4 also keeps the callback from being
        // asked.
        if (menuCallback != nullptr && (view == nullptr || view->getContextualMenuKind() != 4))
        {
            const CRect& frameSize = getViewSize();
            if (ContextualMenu* fromEditor = menuCallback->contextMenuAt(
                    static_cast<int>(where.x - frameSize.left), static_cast<int>(where.y - frameSize.top)))
            {
                openMenu(*fromEditor, nullptr, where, buttons, false);
                return kMouseEventHandled;
            }
        }
    }
    // The rounded point is passed on in a local copy, so CFrame can change it without touching the
    // caller's windowPoint.
    CPoint back = contentToWindow(where);
    return CFrame::onMouseDown(back, buttons);
}

void ContextualMenuCFrame::openMenu(ContextualMenu& menu, CView* view, const CPoint& where,
                                    const CButtonState& buttons, bool removeAppended)
{
    CView* menuView = menu.getMenuView();
    menu.setContextView(view, where);
    const CRect at(where.x, where.y + 2, where.x, where.y + 2);
    menuView->setViewSize(at, false);
    menuView->setMouseableArea(at);
    // The frame holds the menu only while it is open; the caller keeps its own reference.
    menuView->remember();
    addView(menuView);
    CPoint point = where;
    menuView->onMouseDown(point, buttons);
    menuView->looseFocus();
    // The press takes the point by reference and may have changed it, so the release starts again
    // from the click.
    point = where;
    menuView->onMouseUp(point, buttons);
    removeView(menuView, false);
    menuView->forget();
    CRect away = at;
    // A click at (100, 50) opens the menu at (100, 52); this moves the closed menu's rectangle to
    // (2100, 2052), away from that spot.
    away.offset(2000, 2000);
    menuView->setViewSize(away, false);
    menuView->setMouseableArea(away);
    setDirty();
    menu.setContextView(nullptr, where);
    // Left in place, the default menu's entries would be appended a second time at the next right
    // click.
    if (removeAppended) menu.removeAppendedEntries();
}

int32_t ContextualMenuCFrame::onKeyDown(VstKeyCode& key)
{
    // An open text field is a view of ours, hidden behind by its edit: the focused view takes the keys
    // first, then they go to the views as in any container.
    if (CView* focus = getFocusView())
        if (const int32_t result = focus->onKeyDown(key); result != -1) return result;
    // A result of -1 means the focused view did not use the key. CViewContainer is then called
    // directly, bypassing any key handling of CFrame.
    return CViewContainer::onKeyDown(key);
}

int32_t ContextualMenuCFrame::onKeyUp(VstKeyCode& key)
{
    if (CView* focus = getFocusView())
        if (const int32_t result = focus->onKeyUp(key); result != -1) return result;
    return CViewContainer::onKeyUp(key);
}
