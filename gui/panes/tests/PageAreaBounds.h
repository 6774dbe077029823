#pragma once

#include "gui/panes/common/MasterPaneTab.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/CViewContainer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

/**
    The shown views inside page (at any depth) that reach out of the editor's page area, each as "(l, t) to
    (r, b)". A pane inside it may start at the tab area's top (y 40) as the page does; what it holds may not.
*/
inline std::vector<std::string> viewsOutsidePageArea(CViewContainer& page)
{
    using namespace MasterPaneTab;
    std::vector<std::string> outside;
    const auto note = [&outside](const CRect& r)
    {
        outside.push_back("(" + std::to_string(int(r.left)) + ", " + std::to_string(int(r.top)) + ") to (" +
                          std::to_string(int(r.right)) + ", " + std::to_string(int(r.bottom)) + ")");
    };
    const CRect own = page.getViewSize();
    if (own.left < kPageAreaLeft || own.right > kPageAreaRight || own.bottom > kPageAreaBottom) note(own);
    for (CView* view : page.getChildren())
    {
        if (!view->isVisible()) continue;
        if (CViewContainer* inner = view->asViewContainer())
        {
            const std::vector<std::string> more = viewsOutsidePageArea(*inner);
            outside.insert(outside.end(), more.begin(), more.end());
            continue;
        }
        const CRect r = view->getViewSize();
        if (r.left < kPageAreaLeft || r.top < kPageAreaTop || r.right > kPageAreaRight || r.bottom > kPageAreaBottom)
            note(r);
    }
    return outside;
}

/**
    window rendered at its present magnification: the points of the left column, on a 5-pixel grid, that show
    the colour a page has just inside the page area's top left corner (none when nothing paints it there).
*/
inline int pageColourInLeftColumn(CFrame& window)
{
    using namespace MasterPaneTab;
    auto image = window.renderToImage();
    if (image == nullptr) return -1;
    const CPoint inside = window.contentToWindow(CPoint(kPageAreaLeft + 3, kPageAreaTop + 3));
    const CColor page = image->getPixel(int(inside.x), int(inside.y));
    const CPoint columnEnd = window.contentToWindow(CPoint(kPageAreaLeft, kPageAreaBottom));
    int painted = 0;
    for (int y = 0; y < int(columnEnd.y); y += 5)
        for (int x = 0; x < int(columnEnd.x) - 1; x += 5)
            painted += image->getPixel(x, y) == page ? 1 : 0;
    return painted;
}

/**
    At magnification 1.0 and 1.2 of window (1160 x 670 at 1.0): nothing shown in page reaches out of the page
    area, and nothing drawn shows the page's colour in the left column. Leaves the window at 1.0.
*/
inline void expectInsidePageAreaAtBothMagnifications(CFrame& window, CViewContainer& page)
{
    for (double scale : {1.0, 1.2})
    {
        CFrame::setMagnification(scale);
        window.setSize(std::lround(1160 * scale), std::lround(670 * scale));
        EXPECT_EQ(viewsOutsidePageArea(page), std::vector<std::string>{}) << scale;
        EXPECT_EQ(pageColourInLeftColumn(window), 0) << scale << ": drawn, nothing of it in the left column";
    }
    CFrame::setMagnification(1.0);
    window.setSize(1160, 670);
}
