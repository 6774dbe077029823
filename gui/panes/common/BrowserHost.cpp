/*
 * Climbs from a listener through the parent listeners of its panes until one is a BrowserHost, and
 * asks that host for its browser owner.
 */
#include "gui/panes/common/BrowserHost.h"

#include "gui/toolkit/core/GOPane.h"

BrowserHost* findBrowserHost(GOControlListener* listener)
{
    // The bound of 32 steps ends the climb even if the parent links form a loop.
    for (int depth = 0; listener != nullptr && depth < 32; ++depth)
    {
        if (auto* host = dynamic_cast<BrowserHost*>(listener)) return host;
        auto* pane = dynamic_cast<GOPane*>(listener);
        if (pane == nullptr) return nullptr;
        listener = pane->getParentListener();
    }
    return nullptr;
}

SiblingSimpleBrowserListener* findBrowserOwner(GOControlListener* listener)
{
    BrowserHost* host = findBrowserHost(listener);
    return host != nullptr ? host->getBrowserListener() : nullptr;
}
