// The part's Main page and layer A's Edit page in the real editor of an in-process instance: a control
// turned with the mouse wheel or clicked in the window is heard in part 1 (the layer level against the
// fader law, the pan as the stereo balance, the filter and its cutoff as the level of a sine above it),
// the pages follow host automation on the editor's next tick, and both pages are written as PNGs at
// magnification 1.0 and 1.2 into the build folder. The Main page's switch brings the layer overview up, its
// details button the patch's details, and a patch loaded from a file names itself to the panel and the custom
// page and plays as it did, also after a state restore.

#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/browser/BrowserDetailsPane.h"
#include "gui/panes/custom/CustomPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/PaneImages.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "platform/gui/CDrawContext.h"

#include <filesystem>
#include <fstream>
#include <iterator>
#include <regex>
#include <string>

namespace
{
/** Part 1's layer A: its first id, and the level and pan ids. */
constexpr int kLayerABase = 662 + 7;
constexpr int kLayerALevel = kLayerABase + 1;
constexpr int kLayerAPan = kLayerABase + SynthVoiceOverviewPane::kPan;

/** Part 1's editor in the master pane, showing page. */
KestrinEnginePane* showPartPage(KestrinVST3_Editor& editor, int page)
{
    KestrinMasterPane* top = editor.getMasterPane();
    top->selectTab(0);
    auto* pane = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
    if (pane == nullptr) return nullptr;
    pane->selectTab(page, false);
    editor.refreshPaneControls(pane);
    editor.getFrame()->idle();
    return pane;
}

/** Part 1's editor showing layer A's Edit page; the page, null when it is not there. */
SynthVoiceOverviewPane* showLayerAEditPage(KestrinVST3_Editor& editor)
{
    KestrinEnginePane* pane = showPartPage(editor, SynthEnginePane::kLayerAPage);
    auto* layer = pane != nullptr ? dynamic_cast<SynthVoicePane*>(pane->getPage(SynthEnginePane::kLayerAPage)) : nullptr;
    return layer != nullptr ? layer->getEditPage() : nullptr;
}

/** The listening note's pitch through instance. */
double mainPanelNotePitch(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
}
} // namespace

TEST_F(InProcessEditorTest, MainPageLayerLevelIsHeardAndFollowsHostAutomation)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        KestrinEnginePane* pane = showPartPage(*editor, SynthEnginePane::kMainPage);
        ASSERT_NE(pane, nullptr);
        auto* main = dynamic_cast<PerPartMainPane*>(pane->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(main, nullptr) << "the Main page stands in part 1's editor";
        // The page shows the patch panel first; its switch brings the layer overview up.
        ASSERT_EQ(main->getInfoOrLayersPosition(), PerPartMainPane::kInfoPosition);
        clickMainPageSwitch(*editor, *main, PerPartMainPane::kLayerOverviewPosition);
        ASSERT_EQ(main->getInfoOrLayersPosition(), PerPartMainPane::kLayerOverviewPosition);
        GOHorizSlider* level = main->getLayerLevelSlider(0);
        const float before = master().getParameter(kLayerALevel);
        EXPECT_FLOAT_EQ(level->getValue(), before) << "the page shows the engine's level";

        // The slider turned down with the wheel: the engine takes it and the note follows the fader law.
        turnWithWheel(*editor, level, -1.0f, 12);
        const float after = master().getParameter(kLayerALevel);
        ASSERT_LT(after, before - 0.05f) << "the wheel moved the level";
        EXPECT_FLOAT_EQ(level->getValue(), after);
        expectLevelFollowsTheGain(before, after, loud);

        // Host automation slot 3 bound to the level: the slider is drawn there on the next tick.
        const CRect area = inWindow(*editor, level->getViewSize());
        auto shown = editor->getFrame()->renderToImage();
        {
            SlotBinding binding(master(), kLayerALevel);
            plugin->getParameterChanges().set(3, 0, 0.95);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        const float automated = master().getParameter(kLayerALevel);
        ASSERT_GT(automated, 0.9f);
        EXPECT_FLOAT_EQ(level->getValue(), after) << "not before the tick";
        editor->editorTick();
        EXPECT_FLOAT_EQ(level->getValue(), automated);
        EXPECT_GT(differingPixels(*shown, *editor->getFrame()->renderToImage(), area), 0);
        expectLevelFollowsTheGain(before, automated, loud);
        EXPECT_EQ(writeEditorPng(*editor, "part-main-page-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(InProcessEditorTest, LayerEditPagePanIsHeardAsTheBalanceAndFollowsHostAutomation)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        SynthVoiceOverviewPane* edit = showLayerAEditPage(*editor);
        ASSERT_NE(edit, nullptr) << "layer A's Edit page stands in part 1's editor";
        CControl* pan = edit->getControlOf(SynthVoiceOverviewPane::kPan);
        ASSERT_NE(pan, nullptr);
        EXPECT_FLOAT_EQ(pan->getValue(), master().getParameter(kLayerAPan));

        auto balance = [this]
        {
            const Vst3HostRenderResult audio = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
            return toDecibels(rmsLevel(audio.left, framesOf(0.15), framesOf(0.2)) /
                              rmsLevel(audio.right, framesOf(0.15), framesOf(0.2)));
        };
        const double centred = balance();
        // Turned well to one side with the wheel: the note leans to that side.
        turnWithWheel(*editor, pan, -1.0f, 60);
        const float turned = master().getParameter(kLayerAPan);
        ASSERT_LT(turned, 0.4f) << "the wheel moved the pan";
        EXPECT_FLOAT_EQ(pan->getValue(), turned);
        const double leaning = balance();
        EXPECT_GT(std::abs(leaning - centred), 6.0) << "left/right " << centred << " dB, then " << leaning << " dB";

        // Host automation to the other side: the knob follows on the next tick, the note leans the other way.
        {
            SlotBinding binding(master(), kLayerAPan);
            plugin->getParameterChanges().set(3, 0, 1.0);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        EXPECT_FLOAT_EQ(pan->getValue(), turned);
        editor->editorTick();
        EXPECT_FLOAT_EQ(pan->getValue(), master().getParameter(kLayerAPan));
        const double other = balance();
        EXPECT_LT((leaning - centred) * (other - centred), 0.0) << "the other side: " << leaning << " then " << other;
        EXPECT_EQ(writeEditorPng(*editor, "layer-edit-page-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(InProcessEditorTest, LayerEditPageFilterClickedOnAndCutoffTurnedDownDarkensTheNote)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    {
        SynthVoiceOverviewPane* edit = showLayerAEditPage(*editor);
        ASSERT_NE(edit, nullptr) << "layer A's Edit page stands in part 1's editor";
        CControl* filterOn = edit->getControlOf(SynthVoiceOverviewPane::kFilterOn);
        CControl* cutoff = edit->getControlOf(SynthVoiceOverviewPane::kCutoff);
        const int onId = kLayerABase + SynthVoiceOverviewPane::kFilterOn;
        const int cutoffId = kLayerABase + SynthVoiceOverviewPane::kCutoff;

        // The patch's first filter stage is a 12 dB low-pass (the filter module's page chooses it).
        master().setParameter(kLayerABase + 312, intToParam(1));
        master().setParameter(kLayerABase + 313, intToParam(23));
        EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), 0.0, 0.5) << "still off: the note is untouched";
        // The cutoff turned down first, then the filter clicked on: the A4 sine falls far below its level.
        turnWithWheel(*editor, cutoff, -5.0f, 60);
        const float lowered = master().getParameter(cutoffId);
        EXPECT_FLOAT_EQ(cutoff->getValue(), lowered);
        if (master().getParameter(onId) < 0.5f)
        {
            const CPoint at = inWindow(*editor, filterOn->getViewSize()).getCenter();
            editor->getFrame()->injectMouseDown(at, kLButton);
            editor->getFrame()->injectMouseUp(at, kLButton);
        }
        ASSERT_GT(master().getParameter(onId), 0.5f) << "the click turned the layer's filter on";
        const double darker = listeningLevel(*plugin);
        ASSERT_LT(lowered, 0.05f);
        EXPECT_LT(toDecibels(darker / loud), -20.0) << "cutoff " << lowered;
        // Host automation opens the cutoff again: the knob follows on the next tick and the note comes back.
        {
            SlotBinding binding(master(), cutoffId);
            plugin->getParameterChanges().set(3, 0, 1.0);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
        EXPECT_FLOAT_EQ(cutoff->getValue(), master().getParameter(cutoffId));
        EXPECT_GT(cutoff->getValue(), 0.9f);
        EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), 0.0, 1.0);
    }
    window.close();
}

TEST_F(InProcessEditorTest, MainAndLayerPagesDrawAtMagnificationOne)
{
    setPreference("General", "Scale", "1.00", false);
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    ASSERT_NE(showPartPage(*editor, SynthEnginePane::kMainPage), nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "part-main-page-1.0.png"), 1160);
    ASSERT_NE(showPartPage(*editor, SynthEnginePane::kLayerAPage), nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "layer-edit-page-1.0.png"), 1160);
    window.close();
}

TEST_F(InProcessEditorTest, APatchLoadedFromAFileNamesItselfAndTheMainPagesSwitchAndDetailsWork)
{
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const double loud = listeningLevel(*plugin);
    const double pitch = mainPanelNotePitch(*plugin);
    ASSERT_GT(loud, 1e-3);

    // The part's patch as a factory file whose document records no origin, as older files do.
    const std::filesystem::path folder = makeTempFolder("nimbra-main-panel-names");
    const std::filesystem::path library = folder / "Patches" / "Factory" / "Core Library";
    const std::filesystem::path user = folder / "Patches" / "User" / "My Sounds";
    std::filesystem::create_directories(library / "Keys");
    std::filesystem::create_directories(user);
    const std::filesystem::path patch = library / "Keys" / "Quiver Keys.prt_nbr";
    ASSERT_EQ(part.savePatchFile(patch.c_str(), "Core Library",
                                 "Description=Soft quivering keys;size=40960;URL=https://example.org/quiver-keys;"),
              1);
    std::string document;
    {
        std::ifstream in(patch, std::ios::binary);
        document.assign(std::istreambuf_iterator<char>(in), {});
    }
    std::ofstream(patch, std::ios::binary | std::ios::trunc)
        << std::regex_replace(document, std::regex("orig(Lib|Patch)Name=\"[^\"]*\""), "orig$1Name=\"\"");
    part.setSourceNames("", "");
    part.setProgramName(part.getCurrentProgram(), "");
    // The instance's part editors keep the index they were given as long as the instance lives.
    static std::unique_ptr<SimpleProjectObjectIndex> index;
    index = makeCoreAndUserPatchIndex(library, user);
    SynthPartBrowserPane::setPatchIndex(index.get());
    std::vector<std::vector<std::string>> opened;
    setWebSiteLauncher([&](const std::vector<std::string>& argv) {
        opened.push_back(argv);
        return true;
    });
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        KestrinEnginePane* pane = showPartPage(*editor, SynthEnginePane::kMainPage);
        ASSERT_NE(pane, nullptr);
        auto* main = dynamic_cast<PerPartMainPane*>(pane->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(main, nullptr);

        // Loaded as the browser loads it: the engine names the program and its source after the file.
        part.setPatchExtension("prt_nbr");
        ASSERT_EQ(part.loadPatchFromFile(patch.c_str(), "Core Library", SynthPartBrowserPane::kBrowserLoadMask), 1);
        XjString title, source, sourceLibrary;
        part.getPresetTitle(title, false);
        part.getSourcePatchName(source);
        part.getPatchLibraryName(sourceLibrary);
        EXPECT_STREQ(title.getText(), "Quiver Keys");
        EXPECT_STREQ(source.getText(), "Quiver Keys");
        EXPECT_STREQ(sourceLibrary.getText(), "Core Library");
        const auto shown = [&] { return std::string(main->getPatchNameDisplay()->getTextPointer()); };
        for (int i = 0; i < 100 && shown() != "Quiver Keys"; ++i) context->runFor(20);
        EXPECT_EQ(shown(), "Quiver Keys");
        EXPECT_STREQ(main->getPatchLibraryLabel()->getTextPointer(), "Core Library Patch");
        // The custom page finds the patch's web site through the part's names.
        if (auto* custom = dynamic_cast<CustomPane*>(pane->getBuiltPage(SynthEnginePane::kCustomPage)))
        {
            EXPECT_TRUE(custom->openLearnMore());
            ASSERT_EQ(opened.size(), 1u);
            EXPECT_EQ(opened[0].back(), "https://example.org/quiver-keys");
        }
        else
            ADD_FAILURE() << "the part editor has no custom page";
        // It plays as the part played before the file was written.
        EXPECT_NEAR(mainPanelNotePitch(*plugin), pitch, 2.0);
        EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), 0.0, 0.5);

        // The details button shows the patch's details over the Main page.
        clickOn(*editor, main->getDetailsButton());
        BrowserDetailsPane* details = pane->getLentPatchDetails();
        ASSERT_NE(details, nullptr);
        EXPECT_TRUE(details->isShown());
        EXPECT_STREQ(details->getNameDisplay()->getTextPointer(), "Quiver Keys");
        EXPECT_EQ(pane->getCurrentIndex(), SynthEnginePane::kMainPage);
        EXPECT_GT(writeEditorPng(*editor, "main-page-patch-details.png"), 0);

        // The switch: the layer overview's level, turned with the wheel, is heard.
        pane->selectTab(SynthEnginePane::kLayerAPage, false);
        pane->selectTab(SynthEnginePane::kMainPage, false);
        EXPECT_EQ(pane->getLentPatchDetails(), nullptr) << "another page closed the details";
        clickMainPageSwitch(*editor, *main, PerPartMainPane::kLayerOverviewPosition);
        ASSERT_EQ(main->getInfoOrLayersPosition(), PerPartMainPane::kLayerOverviewPosition);
        const float before = master().getParameter(kLayerALevel);
        turnWithWheel(*editor, main->getLayerLevelSlider(0), -1.0f, 12);
        const float after = master().getParameter(kLayerALevel);
        ASSERT_LT(after, before - 0.05f) << "the overview's slider took the wheel";
        expectLevelFollowsTheGain(before, after, loud);
        EXPECT_GT(writeEditorPng(*editor, "main-page-layer-overview.png"), 0);
        clickMainPageSwitch(*editor, *main, PerPartMainPane::kInfoPosition);
        EXPECT_EQ(main->getInfoOrLayersPosition(), PerPartMainPane::kInfoPosition);
        window.close();
    }
    setWebSiteLauncher({});

    // Saved and restored: the names and the sound come back with the state.
    const double turned = listeningLevel(*plugin);
    saveDisturbRestore({7 + 1}); // layer A's level, part-local
    XjString title, source, sourceLibrary;
    part.getPresetTitle(title, false);
    part.getSourcePatchName(source);
    part.getPatchLibraryName(sourceLibrary);
    EXPECT_STREQ(title.getText(), "Quiver Keys");
    EXPECT_STREQ(source.getText(), "Quiver Keys");
    EXPECT_STREQ(sourceLibrary.getText(), "Core Library");
    EXPECT_NEAR(mainPanelNotePitch(*plugin), pitch, 2.0);
    EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / turned), 0.0, 0.5);
    SynthPartBrowserPane::setPatchIndex(nullptr);
    std::filesystem::remove_all(folder);
}
