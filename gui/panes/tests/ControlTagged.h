#pragma once

#include "gui/toolkit/core/GOPane.h"
#include "platform/gui/CControl.h"

/** The first control of pane (its child panes searched too) bound to tag; null when none is. */
inline CControl* controlTagged(GOPane* pane, int tag)
{
    if (pane == nullptr) return nullptr;
    for (int i = 0; i < pane->getNumControls(); ++i)
        if (pane->control(i) != nullptr && pane->control(i)->getTag() == tag) return pane->control(i);
    for (int i = 0; GOPane* child = pane->childPane(i); ++i)
        if (CControl* found = controlTagged(child, tag)) return found;
    return nullptr;
}
