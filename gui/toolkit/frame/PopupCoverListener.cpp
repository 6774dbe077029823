// Telling the views a popup lies in that it covers part of the window.

#include "gui/toolkit/frame/PopupCoverListener.h"

#include "platform/gui/CView.h"

void PopupCoverListener::tellParents(const CView& popup, const CRect& area, bool covers)
{
    for (CView* view = popup.getParentView(); view != nullptr; view = view->getParentView())
        if (auto* listener = dynamic_cast<PopupCoverListener*>(view)) listener->popupCovers(popup, area, covers);
}
