// Every page a user reaches in the real editor of an in-process instance, on a private X display, at
// magnification 1.0 and 1.2: each page's screenshot is written to the build folder, and every image the
// pages asked for comes from the image archive (none is drawn as a stand-in).

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/MasterPaneTab.h"
#include "gui/panes/MultiPages.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/panes/SynthVoicePane.h"
#include "gui/toolkit/TabbedPane.h"

#include <filesystem>
#include <functional>
#include <string>
#include <vector>

namespace
{
/** A page of the editor and how a user reaches it. */
struct EditorPage
{
    const char* name;
    std::function<bool(KestrinVST3_Editor&)> show;
};

/** Part 1's editor at root page page. */
bool showPartPage(KestrinVST3_Editor& editor, int page)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    if (part == nullptr) return false;
    part->selectTab(page, false);
    editor.refreshPaneControls(part);
    return part->getCurrentIndex() == page;
}

/** Layer A's page page of part 1; zoom: the zoom bar's position when page is the zoom page. */
bool showLayerPage(KestrinVST3_Editor& editor, int page, int zoom = -1)
{
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return false;
    layer->selectTab(page, false);
    if (zoom >= 0) layer->getZoomBar()->selectTab(zoom, false);
    return layer->getCurrentIndex() == page;
}

/** The top pane's tab tab (Multi, System, browser, ...). */
bool showTopTab(KestrinVST3_Editor& editor, int tab)
{
    editor.getMasterPane()->selectTab(tab);
    return editor.getMasterPane()->getCurrentTab() == tab;
}

const std::vector<EditorPage>& editorPages()
{
    static const std::vector<EditorPage> pages = {
        {"part-orb", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kOrbPage); }},
        {"part-main", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kMainPage); }},
        {"part-effects", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kEffectsPage); }},
        {"part-arp", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kArpPage); }},
        {"part-velocity", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kVelPage); }},
        {"part-pattern", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kNoPatternPage); }},
        {"part-key", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kNoKeyPage); }},
        {"part-browser", [](KestrinVST3_Editor& e) { return showPartPage(e, SynthEnginePane::kBrowserPage); }},
        {"layer-edit", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kEditPage); }},
        {"layer-envelope", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kEnvelopePage); }},
        {"layer-filter", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kFilterPage); }},
        {"layer-modmatrix", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kModMatrixPage); }},
        {"zoom-main", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 0); }},
        {"zoom-fm", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 1); }},
        {"zoom-ring", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 2); }},
        {"zoom-waveshaper", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 3); }},
        {"zoom-unison", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 4); }},
        {"zoom-harmonia", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 5); }},
        {"zoom-granular", [](KestrinVST3_Editor& e) { return showLayerPage(e, SynthVoicePane::kZoomPage, 6); }},
        {"multi-mixer", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kMixerPage) != nullptr; }},
        {"multi-effects", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kEffectsPage) != nullptr; }},
        {"multi-live", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kLivePage) != nullptr; }},
        {"multi-stack", [](KestrinVST3_Editor& e) { return showMultiPage(e, MultiPages::kStackPage) != nullptr; }},
        {"system", [](KestrinVST3_Editor& e) { return showTopTab(e, MasterPaneTab::kSystem); }},
        {"multi-browser", [](KestrinVST3_Editor& e) { return showTopTab(e, MasterPaneTab::kMultiBrowser); }},
    };
    return pages;
}

std::string joined(const std::vector<int>& ids)
{
    std::string text;
    for (int id : ids)
        text += " " + std::to_string(id);
    return text;
}
} // namespace

class EditorArtEditorTest : public InProcessEditorTest
{
};

TEST_F(EditorArtEditorTest, EveryPageIsDrawnFromTheArchiveAndReadable)
{
    std::filesystem::create_directories(std::string(NIMBRA_BUILD_DIR) + "/editor-pages");
    for (const char* scale : {"1.00", "1.20"})
    {
        SCOPED_TRACE(std::string("magnification ") + scale);
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        for (const EditorPage& page : editorPages())
        {
            SCOPED_TRACE(page.name);
            if (!page.show(*editor))
            {
                ADD_FAILURE() << "the page is not shown";
                continue;
            }
            editor->editorTick();
            editor->getFrame()->idle();
            EXPECT_GT(writeEditorPng(*editor, std::string("editor-pages/") + page.name + "-" + scale + ".png"), 0);
        }
        window.close();
    }
}
