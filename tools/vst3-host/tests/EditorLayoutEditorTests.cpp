// The layout of every page and pane a user reaches in the real editor of an in-process instance, read from
// the views' rectangles at magnification 1.0 and 1.2: no two controls or labels overlap unless one lies
// wholly on the other as its background, no view reaches outside the container that clips it or outside
// the window, and no text is wider than the frame it is drawn in (measured with its own font).

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/EditorPageViews.h"

#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/master/HardwareProfileMenu.h"
#include "gui/panes/live/InputMapperBehaviorPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/live/LivePages.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MultiPages.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOHierMenu.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CDrawContext.h"
#include "platform/gui/CViewContainer.h"

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** A page of the editor and how a user reaches it. */
struct LayoutPage
{
    const char* name;
    std::function<bool(KestrinVST3_Editor&)> show;
};

/** The Live page with its settings toggle on or off. */
bool livePage(KestrinVST3_Editor& editor, bool settings)
{
    if (showMultiPage(editor, MultiPages::kLivePage) == nullptr) return false;
    InputMapperPane* mapper = editor.getMasterPane()->getInputMapperPane();
    LiveSingleVsDualTabbedPane* live = mapper != nullptr ? mapper->getLivePages() : nullptr;
    if (live == nullptr) return false;
    live->getSettingsToggle()->setValue(settings ? 1.0f : 0.0f);
    live->valueChanged(nullptr, live->getSettingsToggle());
    return true;
}

/** Part 1's layer (0 for A) showing its page page, and on the envelope page its envelope envelope. */
bool layerPage(KestrinVST3_Editor& editor, int layer, int page, int envelope = -1)
{
    if (!partOnePageShown(editor, SynthEnginePane::kLayerAPage + layer)) return false;
    auto* part = dynamic_cast<KestrinEnginePane*>(editor.getMasterPane()->getPartPane(0));
    auto* voice = dynamic_cast<SynthVoicePane*>(part->getPage(SynthEnginePane::kLayerAPage + layer));
    if (voice == nullptr) return false;
    voice->selectTab(page, false);
    if (envelope >= 0) voice->getEnvelopePage()->selectTab(envelope, false);
    return voice->getCurrentIndex() == page;
}

/** A shown view and the containers above it, outermost first. */
struct ShownView
{
    CView* view;
    std::vector<CView*> containers;
};

/** The shown views under view, containers and leaves, in drawing order; an empty container draws nothing. */
void collectShown(CView* view, std::vector<CView*>& above, std::vector<ShownView>& out)
{
    if (view == nullptr || !view->isVisible()) return;
    if (view->isViewContainer() && view->getViewSize().isEmpty()) return;
    out.push_back({view, above});
    if (CViewContainer* container = view->asViewContainer())
    {
        above.push_back(view);
        for (CView* child : container->getChildren())
            collectShown(child, above, out);
        above.pop_back();
    }
}

/** The shown views of the whole window, in drawing order. */
std::vector<ShownView> shownInWindow(KestrinVST3_Editor& editor)
{
    std::vector<CView*> above;
    std::vector<ShownView> shown;
    for (CView* child : editor.getFrame()->getChildren())
        collectShown(child, above, shown);
    return shown;
}

std::string describe(const CView* view)
{
    std::ostringstream out;
    const CRect& r = view->getViewSize();
    const char* type = typeid(*view).name();
    while (*type >= '0' && *type <= '9') ++type;
    out << type << " (" << r.left << ", " << r.top << ")-(" << r.right << ", " << r.bottom << ")";
    if (const auto* display = dynamic_cast<const GOTextDisplay*>(view); display != nullptr && *display->getTextPointer() != 0)
        out << " \"" << display->getTextPointer() << "\"";
    return out.str();
}

/** The text a view draws in its own frame, with its font; false for views that draw none. */
bool drawnText(CView* view, std::string& text, CFontDesc& font)
{
    if (auto* display = dynamic_cast<GOTextDisplay*>(view))
    {
        text = display->getTextPointer();
        font = display->getFont();
        return !text.empty();
    }
    if (auto* menu = dynamic_cast<GOPopupMenu*>(view))
    {
        if ((menu->getStyle() & COptionMenu::kNoTextStyle) != 0) return false;
        if (menu->getDisplayText() != nullptr)
            text = menu->getDisplayText();
        else if (menu->getSelectedIndex() >= 0 && menu->getNbEntries() > 0)
        {
            XjString current;
            menu->getCurrentText(current);
            const char* raw = current.getText() != nullptr ? current.getText() : "";
            text = GOPopupMenu::isMarkedEntry(raw) ? raw + 2 : raw;
        }
        font = menu->getFont();
        return !text.empty();
    }
    return false;
}

/** Whether a view is only a click area or a picture behind the controls, never a control a user reads. */
bool isBackdrop(CView* view)
{
    if (dynamic_cast<GOKickButtonInvisible*>(view) != nullptr) return true;
    if (dynamic_cast<CControl*>(view) == nullptr) return true;
    const CRect& r = view->getViewSize();
    return r.getWidth() * r.getHeight() >= 100000;
}

bool overlapsBy(const CRect& a, const CRect& b, double margin)
{
    return a.left + margin < b.right && b.left + margin < a.right && a.top + margin < b.bottom &&
           b.top + margin < a.bottom;
}

bool contains(const CRect& outer, const CRect& inner, double margin)
{
    return inner.left >= outer.left - margin && inner.top >= outer.top - margin &&
           inner.right <= outer.right + margin && inner.bottom <= outer.bottom + margin;
}

/**
    Whether two shown controls clash: they overlap without one lying wholly on the other (its background),
    or they lie exactly on each other and both take the mouse (one hides the other).
*/
bool clash(CView* a, CView* b)
{
    const CRect& ra = a->getViewSize();
    const CRect& rb = b->getViewSize();
    if (!overlapsBy(ra, rb, 1.0)) return false;
    // A mark that takes no mouse and shows no text may reach a pixel past the control it decorates (an outline).
    std::string text;
    CFontDesc font;
    auto mark = [&](CView* v) { return !v->getMouseEnabled() && !drawnText(v, text, font); };
    const bool aOnB = contains(rb, ra, mark(a) ? 1.5 : 0.5), bOnA = contains(ra, rb, mark(b) ? 1.5 : 0.5);
    if (aOnB && bOnA) return a->getMouseEnabled() && b->getMouseEnabled();
    // A control lying on a text is no background for it: the text is covered. A mark that takes no mouse
    // (an arrow drawn in a menu) decorates it.
    if (aOnB) return a->getMouseEnabled() && drawnText(b, text, font);
    if (bOnA) return b->getMouseEnabled() && drawnText(a, text, font);
    return true;
}

/** Every fault of the shown layout, one a line. */
std::string layoutFaults(KestrinVST3_Editor& editor)
{
    std::vector<CView*> above;
    std::vector<ShownView> shown;
    CFrame* frame = editor.getFrame();
    for (CView* child : frame->getChildren())
        collectShown(child, above, shown);
    std::ostringstream faults;

    // A container that paints its background hides what was drawn under it before.
    auto paints = [](CView* view)
    {
        CViewContainer* container = view->asViewContainer();
        return container != nullptr && (container->getBackgroundColor().alpha == 255 || container->getBackground() != nullptr);
    };
    auto covered = [&](size_t index)
    {
        const CRect& r = shown[index].view->getViewSize();
        const std::vector<CView*>& chain = shown[index].containers;
        for (size_t later = index + 1; later < shown.size(); ++later)
        {
            CView* over = shown[later].view;
            if (paints(over) && std::find(chain.begin(), chain.end(), over) == chain.end() &&
                contains(over->getViewSize(), r, 0.5))
                return true;
        }
        return false;
    };

    std::vector<CView*> controls;
    for (size_t index = 0; index < shown.size(); ++index)
    {
        const ShownView& s = shown[index];
        const CRect& r = s.view->getViewSize();
        // Containers count where they paint a background; a view under a later painted pane is not seen.
        if ((s.view->isViewContainer() && !paints(s.view)) || r.getWidth() <= 0 || r.getHeight() <= 0) continue;
        // A view parked wholly outside the window is out of the way, not cut.
        if (!overlapsBy(frame->getViewSize(), r, 0) || covered(index)) continue;
        // Each container clips what it holds, and the window clips them all.
        const CView* cutter = nullptr;
        if (!contains(frame->getViewSize(), r, 0.5)) cutter = frame;
        for (auto it = s.containers.rbegin(); cutter == nullptr && it != s.containers.rend(); ++it)
            if (!contains((*it)->getViewSize(), r, 0.5)) cutter = *it;
        if (cutter == frame)
            faults << describe(s.view) << " reaches outside the window\n";
        else if (cutter != nullptr)
            faults << describe(s.view) << " reaches outside its container " << describe(cutter) << "\n";

        std::string text;
        CFontDesc font;
        if (drawnText(s.view, text, font))
        {
            auto context = s.view->renderToImage();
            context->setFont(font);
            const CCoord width = context->getStringWidth(text.c_str());
            if (width > r.getWidth() + 0.5)
                faults << describe(s.view) << " cuts its text \"" << text << "\" (" << width << " wide)\n";
        }
        if (!s.view->isViewContainer() && !isBackdrop(s.view)) controls.push_back(s.view);
    }

    for (size_t i = 0; i < controls.size(); ++i)
        for (size_t j = i + 1; j < controls.size(); ++j)
            if (clash(controls[i], controls[j]))
                faults << describe(controls[i]) << " and " << describe(controls[j]) << " overlap\n";
    return faults.str();
}

/**
    The views under pane that cross the gap between the window background's left column and its page area
    (one a line): a list or title across it is cut by the panels' edges.
*/
std::string panelGapCrossings(CView& pane)
{
    constexpr CCoord kGapLeft = MasterPaneTab::kPageAreaLeft - 6, kGapRight = MasterPaneTab::kPageAreaLeft;
    std::vector<CView*> above;
    std::vector<ShownView> shown;
    collectShown(&pane, above, shown);
    std::ostringstream faults;
    for (const ShownView& s : shown)
    {
        const CRect& r = s.view->getViewSize();
        // The pages' own containers span the whole window; only what is drawn in the panels counts.
        const bool panelled = r.top >= MasterPaneTab::kPageAreaTop && r.bottom <= MasterPaneTab::kPageAreaBottom;
        if (panelled && r.left < kGapLeft && r.right > kGapRight)
            faults << describe(s.view) << " crosses the gap between the window's panels\n";
    }
    return faults.str();
}

/**
    The views drawn over a border line of the window background's page area (one a line): a panel or control
    that reaches onto the line hides the page's frame there. A page as wide as the whole area is its own ground.
*/
std::string pageBorderCrossings(KestrinVST3_Editor& editor)
{
    using namespace MasterPaneTab;
    // The lines' pixels: the panel's edge is drawn on its outermost pixels.
    constexpr CCoord kLeftLine = kPageAreaLeft, kRightLine = kPageAreaRight - 1, kBottomLine = kPageAreaBottom - 1;
    std::ostringstream faults;
    for (const ShownView& s : shownInWindow(editor))
    {
        CViewContainer* container = s.view->asViewContainer();
        const bool draws = container != nullptr
                               ? container->getBackgroundColor().alpha == 255 || container->getBackground() != nullptr
                               : dynamic_cast<CControl*>(s.view) != nullptr &&
                                     dynamic_cast<GOKickButtonInvisible*>(s.view) == nullptr;
        const CRect& r = s.view->getViewSize();
        if (!draws || r.top >= kPageAreaBottom || r.bottom <= kPageAreaTop || r.right <= kPageAreaLeft ||
            r.left >= kPageAreaRight || (r.left <= kPageAreaLeft && r.right >= kPageAreaRight))
            continue;
        const auto onLine = [](CCoord line, CCoord from, CCoord to) { return from <= line && to > line; };
        if (onLine(kRightLine, r.left, r.right) || onLine(kLeftLine, r.left, r.right))
            faults << describe(s.view) << " lies over the page area's side border\n";
        else if (onLine(kBottomLine, r.top, r.bottom))
            faults << describe(s.view) << " lies over the page area's bottom border\n";
    }
    return faults.str();
}

/**
    The controls drawn over the edges of the window background's left column (one a line): a text past its
    right edge, where the gap to the page area begins, or any control over its top border line, which it
    shares with the page area.
*/
std::string leftColumnCrossings(KestrinVST3_Editor& editor)
{
    using namespace MasterPaneTab;
    constexpr CCoord kColumnRight = kPageAreaLeft - 6, kTopLine = kPageAreaTop;
    std::ostringstream faults;
    for (const ShownView& s : shownInWindow(editor))
    {
        const CRect& r = s.view->getViewSize();
        if (s.view->isViewContainer() || isBackdrop(s.view) || r.left >= kColumnRight || r.top >= kPageAreaBottom)
            continue;
        // A text reaching into the gap is cut there by the panel's edge; a picture keeps the place its art has.
        std::string text;
        CFontDesc font;
        const bool writes = drawnText(s.view, text, font);
        if (writes && r.bottom > kPageAreaTop && r.right > kColumnRight)
            faults << describe(s.view) << " reaches past the left column's right edge\n";
        else if (r.top <= kTopLine && r.bottom > kTopLine)
            faults << describe(s.view) << " lies over the left column's top border\n";
    }
    return faults.str();
}

} // namespace

class EditorLayoutEditorTest : public CustomPageEditorTest
{
protected:
    /** The patch index a test hands the part editors goes after the instance, whose browsers use it. */
    void TearDown() override
    {
        CustomPageEditorTest::TearDown();
        if (patchIndex != nullptr) releasePatchIndexes();
        patchIndex.reset();
    }
    /** Every page the check covers and how a user reaches it. */
    static const std::vector<LayoutPage>& layoutPages();
    std::unique_ptr<SimpleProjectObjectIndex> patchIndex;
};

const std::vector<LayoutPage>& EditorLayoutEditorTest::layoutPages()
{
    using E = KestrinVST3_Editor;
    static const std::vector<LayoutPage> pages = {
        {"part-orb", [](E& e) { return partOnePageShown(e, SynthEnginePane::kOrbPage); }},
        {"part-effects", [](E& e) { return partOnePageShown(e, SynthEnginePane::kEffectsPage); }},
        {"part-arp", [](E& e) { return partOnePageShown(e, SynthEnginePane::kArpPage); }},
        {"part-velocity", [](E& e) { return partOnePageShown(e, SynthEnginePane::kVelPage); }},
        {"part-key", [](E& e) { return partOnePageShown(e, SynthEnginePane::kNoKeyPage); }},
        {"part-browser", [](E& e) { return partOnePageShown(e, SynthEnginePane::kBrowserPage); }},
        {"part-custom",
         [](E& e)
         {
             // Two new controls, made one after the other.
             CustomPane* page = showCustomPage(e);
             if (page == nullptr) return false;
             page->createControl();
             page->createControl();
             e.getFrame()->idle();
             return true;
         }},
        {"layer-modmatrix", [](E& e) { return layerAPageShown(e, SynthVoicePane::kModMatrixPage); }},
        {"zoom-main", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 0); }},
        {"zoom-main-sampled", [](E& e) { return EditorPageViews::mainZoomPageSampledTab(e) != nullptr; }},
        {"zoom-fm", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 1); }},
        {"zoom-ring", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 2); }},
        {"zoom-waveshaper", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 3); }},
        {"zoom-unison", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 4); }},
        {"zoom-harmonia", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 5); }},
        {"zoom-granular", [](E& e) { return layerAPageShown(e, SynthVoicePane::kZoomPage, 6); }},
        {"layer-browser", [](E& e) { return layerPage(e, 0, SynthVoicePane::kBrowserPage); }},
        {"layer-b-browser", [](E& e) { return layerPage(e, 1, SynthVoicePane::kBrowserPage); }},
        {"layer-edit", [](E& e) { return layerPage(e, 0, SynthVoicePane::kEditPage); }},
        {"layer-b-edit", [](E& e) { return layerPage(e, 1, SynthVoicePane::kEditPage); }},
        {"layer-envelope-amp", [](E& e) { return layerPage(e, 0, SynthVoicePane::kEnvelopePage, 0); }},
        {"layer-envelope-filter", [](E& e) { return layerPage(e, 0, SynthVoicePane::kEnvelopePage, 1); }},
        {"layer-envelope-mod1", [](E& e) { return layerPage(e, 0, SynthVoicePane::kEnvelopePage, 2); }},
        {"layer-envelope-mod4", [](E& e) { return layerPage(e, 0, SynthVoicePane::kEnvelopePage, 5); }},
        {"layer-b-envelope", [](E& e) { return layerPage(e, 1, SynthVoicePane::kEnvelopePage, 0); }},
        {"layer-filter", [](E& e) { return layerPage(e, 0, SynthVoicePane::kFilterPage); }},
        {"layer-b-filter", [](E& e) { return layerPage(e, 1, SynthVoicePane::kFilterPage); }},
        {"multi-mixer", [](E& e) { return showMultiPage(e, MultiPages::kMixerPage) != nullptr; }},
        {"multi-live-settings", [](E& e) { return livePage(e, true); }},
        {"multi-browser", [](E& e) { return topTabShown(e, MasterPaneTab::kMultiBrowser); }},
        {"system", [](E& e) { return topTabShown(e, MasterPaneTab::kSystem); }},
        {"part-main", [](E& e) { return partOnePageShown(e, SynthEnginePane::kMainPage); }},
        {"part-pattern", [](E& e) { return partOnePageShown(e, SynthEnginePane::kNoPatternPage); }},
        {"part-effects-units", [](E& e) { return EditorPageViews::partRackWithUnits(e) != nullptr; }},
        {"multi-effects-units", [](E& e) { return EditorPageViews::masterRackWithUnits(e) != nullptr; }},
        {"multi-live", [](E& e) { return livePage(e, false); }},
        {"multi-stack", [](E& e) { return showMultiPage(e, MultiPages::kStackPage) != nullptr; }},
        {"soundsource-articulation", [](E& e) { return EditorPageViews::soundsourceOverlay(e, 0) != nullptr; }},
        {"soundsource-thinning", [](E& e) { return EditorPageViews::soundsourceOverlay(e, 1) != nullptr; }},
        {"soundsource-description", [](E& e) { return EditorPageViews::soundsourceOverlay(e, 2) != nullptr; }},
    };
    return pages;
}

TEST_F(EditorLayoutEditorTest, NoPageShowsOverlappingOrCutViews)
{
    std::filesystem::create_directories(std::string(NIMBRA_BUILD_DIR) + "/editor-layout");
    for (const char* scale : {"1.00", "1.20"})
    {
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr) << "at magnification " << scale;
        for (const LayoutPage& page : layoutPages())
        {
            SCOPED_TRACE(std::string(page.name) + " at magnification " + scale);
            if (!page.show(*editor))
            {
                ADD_FAILURE() << "the page is not shown";
                continue;
            }
            editor->editorTick();
            editor->getFrame()->idle();
            // The picture of the page, to look at when a fault is reported.
            EXPECT_GT(writeEditorPng(*editor, "editor-layout/" + std::string(page.name) + "-" + scale + ".png"), 0);
            EXPECT_EQ(layoutFaults(*editor), "");
            EXPECT_EQ(pageBorderCrossings(*editor), "");
            EXPECT_EQ(leftColumnCrossings(*editor), "");
        }
        window.close();
    }
}


TEST_F(EditorLayoutEditorTest, TheBrowserPageWithPatchesListedShowsNoOverlappingOrCutViews)
{
    // The part's Browser page as a user sees it with a patch library indexed: its columns, filters and
    // lists are shown, not the empty page of an instance with nothing to browse.
    namespace fs = std::filesystem;
    const fs::path folder = makeTempFolder("nimbra-browser-layout");
    patchIndex = givePartBrowsersASineLibrary(*static_cast<KestrinEngine*>(master().getPart(0)), folder);
    std::filesystem::create_directories(std::string(NIMBRA_BUILD_DIR) + "/editor-layout");
    atEachMagnification(
        [](KestrinVST3_Editor& editor, const std::string& scale)
        {
            SynthPartBrowserPane* browser = showPartOneBrowser(editor);
            ASSERT_NE(browser, nullptr);
            editor.editorTick();
            editor.getFrame()->idle();
            EXPECT_GT(writeEditorPng(editor, "editor-layout/part-browser-patches-" + scale + ".png"), 0);
            EXPECT_EQ(layoutFaults(editor), "");
            EXPECT_EQ(panelGapCrossings(*browser), "");
            // The hardware profile menu stands in the header's strip, beside the main menu.
            KestrinMasterPane* top = editor.getMasterPane();
            ASSERT_NE(top->getProfileMenu(), nullptr);
            const CRect strip(KestrinMasterPane::kTabStripLeft, KestrinMasterPane::kTabStripTop,
                              KestrinMasterPane::kTabStripRight, KestrinMasterPane::kTabStripBottom);
            EXPECT_TRUE(contains(strip, top->getProfileMenu()->getMenu()->getViewSize(), 0))
                << describe(top->getProfileMenu()->getMenu()) << " lies outside the header's strip";

            // On the other pages the browser keeps to the left column in its compact layout, beside the header.
            ASSERT_TRUE(partOnePageShown(editor, SynthEnginePane::kMainPage));
            editor.editorTick();
            editor.getFrame()->idle();
            EXPECT_GT(writeEditorPng(editor, "editor-layout/part-main-patches-" + scale + ".png"), 0);
            EXPECT_EQ(layoutFaults(editor), "");
            EXPECT_EQ(leftColumnCrossings(editor), "");
            std::vector<CView*> above;
            std::vector<ShownView> shown;
            collectShown(browser, above, shown);
            for (const ShownView& s : shown)
                if (!s.view->isViewContainer() && s.view->getViewSize().right > MasterPaneTab::kPageAreaLeft)
                    ADD_FAILURE() << describe(s.view) << " lies outside the left column in the compact layout";
            // Below the header the column is the browser's: no other control of the window lies in it.
            shown.clear();
            for (CView* child : editor.getFrame()->getChildren())
                collectShown(child, above, shown);
            for (const ShownView& s : shown)
            {
                const CRect& r = s.view->getViewSize();
                if (!s.view->isViewContainer() && !isBackdrop(s.view) && r.top >= MasterPaneTab::kPageAreaTop &&
                    r.right <= MasterPaneTab::kPageAreaLeft &&
                    std::find(s.containers.begin(), s.containers.end(), browser) == s.containers.end())
                    ADD_FAILURE() << describe(s.view) << " lies in the compact browser's column";
            }
        });
    fs::remove_all(folder);
}
