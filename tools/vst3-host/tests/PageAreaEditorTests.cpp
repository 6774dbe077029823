// The page area of the real editor of an in-process instance on a private X display: on several pages of
// part 1's editor, every point of the area that no control covers shows the window background's one plain
// panel (no section titles, no rules, no second panel), at magnification 1.0 and 1.2.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "platform/gui/CBitmap.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CViewContainer.h"

#include <string>
#include <vector>

namespace
{
/** Content rectangles of what draws in view: shown controls, and containers that paint a background. */
void collectDrawnAreas(CView* view, const CRect& window, std::vector<CRect>& out)
{
    if (view == nullptr || !view->isVisible()) return;
    const CRect size = view->getViewSize();
    // The window background itself is what the check compares against.
    if (size.left <= window.left && size.top <= window.top && size.right >= window.right &&
        size.bottom >= window.bottom && view->asViewContainer() == nullptr)
        return;
    if (CViewContainer* container = view->asViewContainer())
    {
        if (container->getBackgroundColor().alpha != 0 || container->getBackground() != nullptr)
            out.push_back(size);
        for (CView* child : container->getChildren())
            collectDrawnAreas(child, window, out);
        return;
    }
    out.push_back(size);
}

/** Points of the page area, on a 12-pixel grid, that lie at least 3 pixels from everything drawn. */
std::vector<CPoint> uncoveredPoints(CFrame& frame)
{
    using namespace MasterPaneTab;
    std::vector<CRect> drawn;
    const CRect window(0, 0, KestrinMasterPane::kFullWidth, KestrinMasterPane::kContentHeight);
    for (CView* child : frame.getChildren())
        collectDrawnAreas(child, window, drawn);
    std::vector<CPoint> points;
    for (int y = kPageAreaTop + 10; y < kPageAreaBottom - 10; y += 12)
        for (int x = kPageAreaLeft + 10; x < kPageAreaRight - 10; x += 12)
        {
            bool covered = false;
            for (const CRect& r : drawn)
                covered =
                    covered || (x >= r.left - 3 && x < r.right + 3 && y >= r.top - 3 && y < r.bottom + 3);
            if (!covered) points.emplace_back(x, y);
        }
    return points;
}
} // namespace

class PageAreaEditorTest : public InProcessEditorTest
{
};

TEST_F(PageAreaEditorTest, BetweenTheControlsOfEveryPageThePageAreaIsOnePlainPanel)
{
    for (const char* scale : {"1.00", "1.20"})
    {
        SCOPED_TRACE(std::string("magnification ") + scale);
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        // The panel's colour, where the background draws it and nothing lies over it at any page.
        auto bare =
            CDrawContext::createOffscreen(KestrinMasterPane::kFullWidth, KestrinMasterPane::kContentHeight);
        getBitmap(KestrinVST3_Editor::kBackgroundImage)
            ->draw(bare.get(), CRect(0, 0, KestrinMasterPane::kFullWidth, KestrinMasterPane::kContentHeight));
        const CColor panel =
            bare->getPixel(MasterPaneTab::kPageAreaLeft + 12, MasterPaneTab::kPageAreaBottom - 12);

        KestrinMasterPane* top = editor->getMasterPane();
        top->selectTab(0);
        auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
        ASSERT_NE(part, nullptr);
        for (int page : {int(SynthEnginePane::kOrbPage), int(SynthEnginePane::kMainPage),
                         int(SynthEnginePane::kLayerAPage), int(SynthEnginePane::kEffectsPage),
                         int(SynthEnginePane::kArpPage), int(SynthEnginePane::kVelPage)})
        {
            SCOPED_TRACE("page " + std::to_string(page));
            ASSERT_NE(part->getBuiltPage(page), nullptr);
            part->selectTab(page, false);
            editor->refreshPaneControls(part);
            editor->getFrame()->idle();
            const std::vector<CPoint> points = uncoveredPoints(*editor->getFrame());
            // The layer page paints its controls' names into a picture of its own: fewer bare points remain.
            ASSERT_GT(points.size(), 100u) << "the page leaves room between its controls";
            auto image = editor->getFrame()->renderToImage();
            int other = 0;
            std::string where;
            for (const CPoint& p : points)
            {
                const CPoint at = inWindow(*editor, CRect(p.x, p.y, p.x + 1, p.y + 1)).getCenter();
                if (image->getPixel(int(at.x), int(at.y)) == panel) continue;
                if (++other <= 5)
                    where += " (" + std::to_string(int(p.x)) + ", " + std::to_string(int(p.y)) + ")";
            }
            EXPECT_EQ(other, 0) << "of " << points.size() << " points, first at" << where;
        }
        window.close();
    }
}
