// The soundsource arrows of a layer's MAIN page (and of its Edit page and of the part's Main page) in the real editor of an in-process instance on a private X
// display: clicked with X events, they load the next or previous soundsource of the layer's browser list
// (wrapping at its ends; the list narrowed to three sines), which the layer then plays (its pitch measured against each sine's known
// frequency); an instance restored from the state plays the stepped soundsource and steps on from it. The
// Main page's patch panel shows the patch a load brought. A click on a Main page row's picture or name opens
// that layer's browser, whose choice the layer then plays; the synth rows' and the Edit page's waveform arrows
// step a synth layer's waveform, heard in its harmonics; both also in an instance restored from the state.
// With the factory set installed, a row and the MAIN page of a soundsource without a picture of its own draw
// the installed default thumbnail, where without it they stay blank.
// The file compiles alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/BrowserAudition.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"
#include "tools/vst3-host/tests/EditorSearchInput.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "gui/browser/BrowserDetailsPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/PartMainPageLayerSources.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/text/GOTextList.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "gui/toolkit/tests/WidgetTestHelpers.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace SoundsourceArrowsEditor
{
namespace fs = std::filesystem;

// Named with a word no other library of the program's shared soundsource folder holds: a search lists them alone.
const SineLibrary kLow{"Quiver Low", 220.0, 69};
const SineLibrary kMid{"Quiver Mid", 330.0, 69};
const SineLibrary kHigh{"Quiver High", 495.0, 69};
// Found alone by its own word: a row click chooses it in a browser opened from the Main page.
const SineLibrary kZephyr{"Zephyr Tone", 660.0, 69};
::testing::Environment* const installed =
    installSineLibrariesFor("SoundsourceArrowsEditorTest", {kLow, kMid, kHigh, kZephyr});

const SineLibrary* libraryOfRow(const std::string& row)
{
    for (const SineLibrary* l : {&kLow, &kMid, &kHigh})
        if (row == std::string(l->name) + "MS") return l;
    return nullptr;
}

class SoundsourceArrowsEditorTest : public InProcessEditorTest
{
protected:
    static double layerPitch(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio = renderNotes(instance, listeningNote(), framesAt(0.5), kListenBlock);
        return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
    }
    /**
        Layer A's MAIN page of editor shown, its browser listing only the three sines: the browser's search
        text set while it is hidden (showing it would run the query of its own start-up filters, and hiding
        it clears a search), so that no other library of the program's shared soundsource folder comes
        between them. The MAIN page, null when something failed (reported).
    */
    OscMainZoomPane* showArrows(KestrinVST3_Editor& editor)
    {
        SynthVoicePane* layerA = showLayerAPane(editor);
        browser = layerA != nullptr ? layerA->getSoundsourceBrowser() : nullptr;
        if (browser == nullptr)
        {
            ADD_FAILURE() << "layer A has no soundsource browser";
            return nullptr;
        }
        layerA->getZoomBar()->selectTab(0, false);
        layerA->selectTab(SynthVoicePane::kZoomPage, false);
        editor.getFrame()->idle();
        browser->setSearchText("quiver");
        browser->runQuery(0, true);
        EXPECT_TRUE(browser->waitForQuery(10000));
        auto* main = dynamic_cast<OscMainZoomPane*>(layerA->getZoomBar()->getPage(0));
        EXPECT_NE(main, nullptr);
        return main;
    }
    /** The browser's rows, in list order. */
    std::vector<std::string> rows() const
    {
        std::vector<std::string> names;
        GOTextList* list = browser->getList()->getList();
        char text[256];
        for (int i = 0; i < list->getLineCount(); ++i)
        {
            list->getLineText(i, text, sizeof(text));
            names.push_back(text);
        }
        return names;
    }
    /** Clicks arrow; the audition of the stepped soundsource is waited out; instance then plays expected. */
    void stepTo(KestrinVST3_Editor& editor, GOKickButton* arrow, const SineLibrary& expected, Vst3HostPlugin& instance)
    {
        // A modal box (a notice) would take the click: the step would be silent for a reason of its own.
        const CView* modal = editor.getFrame()->getModalView();
        const auto* notice = dynamic_cast<const AlertView*>(modal);
        ASSERT_EQ(modal, nullptr) << "a box covers the editor: " << (notice != nullptr ? notice->getText() : "");
        clickOn(editor, arrow);
        context->runFor(20);
        const HeardAudition audition = listenToAudition(instance);
        EXPECT_TRUE(audition.heard) << expected.name;
        EXPECT_NEAR(audition.pitch, sinefixture::transposed(expected.hz, expected.rootKey, 60), 3.0) << expected.name;
        ASSERT_TRUE(waitUntilSampledLayersPlay(instance, {&expected}));
        EXPECT_NEAR(layerPitch(instance), expected.hz, 4.0) << expected.name;
    }

    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        // The instance's part editors keep the patch index they were given until the instance is gone.
        SynthPartBrowserPane::setPatchIndex(nullptr);
        patchIndex.reset();
    }

    /** The part's Main page of editor shown, after layer A's browser was narrowed to the three sines (showArrows). */
    MainPageLayerSources* showMainPageSources(KestrinVST3_Editor& editor)
    {
        if (showArrows(editor) == nullptr) return nullptr;
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
        if (partEditor == nullptr) return nullptr;
        partEditor->selectTab(SynthEnginePane::kMainPage, false);
        editor.getFrame()->idle();
        auto* mainPage = dynamic_cast<PerPartMainPane*>(partEditor->getPage(SynthEnginePane::kMainPage));
        if (mainPage == nullptr) return nullptr;
        // The layer rows show on the switch's second position.
        clickMainPageSwitch(editor, *mainPage, PerPartMainPane::kLayerOverviewPosition);
        return mainPage->getInfoOrLayersPosition() == PerPartMainPane::kLayerOverviewPosition ? mainPage->getLayerSources()
                                                                                             : nullptr;
    }
    /** The name layer A's row of the Main page shows, once the page's idle has had its turn. */
    std::string mainPageName(MainPageLayerSources& sources)
    {
        const auto text = [&] { return std::string(sources.getSoundsourceName(0)->getTextPointer()); };
        for (int i = 0; i < 50 && text() == shownBefore; ++i) context->runFor(20);
        shownBefore = text();
        return shownBefore;
    }

    SoundsourceBrowserPane* browser = nullptr;
    std::unique_ptr<SimpleProjectObjectIndex> patchIndex;
    std::string shownBefore;
};

TEST_F(SoundsourceArrowsEditorTest, TheArrowsStepThroughTheBrowsersListAndWrapAtItsEnds)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kMid); }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kMid}));
    ScriptedDialogs dialogs;
    const SineLibrary* afterRestore = nullptr;
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        OscMainZoomPane* main = showArrows(*editor);
        ASSERT_NE(main, nullptr);
        const std::vector<std::string> list = rows();
        ASSERT_EQ(list.size(), 3u) << "the search lists the three sines";
        const auto at = [&](int i) { return libraryOfRow(list[size_t((i % 3 + 3) % 3)]); };
        int row = int(std::find(list.begin(), list.end(), "Quiver MidMS") - list.begin());
        ASSERT_LT(row, 3);
        for (const SineLibrary* l : {at(0), at(1), at(2)}) ASSERT_NE(l, nullptr);

        // Three steps forward come back around to the first soundsource; then one back.
        for (int step = 1; step <= 3; ++step)
        {
            stepTo(*editor, main->getNextArrow(), *at(row + step), *plugin);
            context->runFor(40); // the page's idle
            EXPECT_STREQ(main->getSoundsourceName()->getTextPointer(), list[size_t((row + step) % 3)].c_str())
                << "the page names what the layer plays";
        }
        stepTo(*editor, main->getPreviousArrow(), *at(row - 1), *plugin);
        for (double scale : {1.0, 1.2})
        {
            CFrame::setMagnification(scale);
            EXPECT_GT(writeEditorPng(*editor, "main-zoom-arrows-" + std::to_string(int(scale * 10)) + ".png"), 0);
        }
        afterRestore = at(row - 1);
        window.close();
    }

    // A fresh instance restored from the state plays the stepped soundsource, and its arrows step on from it.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {afterRestore}));
    EXPECT_NEAR(layerPitch(restored), afterRestore->hz, 4.0);
    Vst3HostEditorWindow freshWindow(*context);
    std::string error;
    ASSERT_TRUE(freshWindow.open(restored.getController(), error)) << error;
    auto* freshEditor = dynamic_cast<VST3_EditController*>(restored.getController())->getEditor();
    ASSERT_NE(freshEditor, nullptr);
    OscMainZoomPane* main = showArrows(*freshEditor);
    ASSERT_NE(main, nullptr);
    const std::vector<std::string> list = rows();
    ASSERT_EQ(list.size(), 3u);
    const int row = int(std::find(list.begin(), list.end(), std::string(afterRestore->name) + "MS") - list.begin());
    ASSERT_LT(row, 3);
    stepTo(*freshEditor, main->getNextArrow(), *libraryOfRow(list[size_t((row + 1) % 3)]), restored);
    freshWindow.close();
}

TEST_F(SoundsourceArrowsEditorTest, AFirstClickBeforeTheBrowserWasEverShownStepsThroughItsWholeList)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kLow); }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kLow}));
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layerA = showLayerAPane(*editor);
    ASSERT_NE(layerA, nullptr);
    layerA->getZoomBar()->selectTab(0, false);
    layerA->selectTab(SynthVoicePane::kZoomPage, false);
    editor->getFrame()->idle();
    auto* main = dynamic_cast<OscMainZoomPane*>(layerA->getZoomBar()->getPage(0));
    ASSERT_NE(main, nullptr);
    browser = layerA->getSoundsourceBrowser();
    ASSERT_NE(browser, nullptr);
    ASSERT_EQ(browser->getList()->getList()->getLineCount(), 0) << "the browser has not asked for its list";

    // The click asks for the list, then loads the row after the one the layer plays.
    clickOn(*editor, main->getNextArrow());
    context->runFor(20);
    const std::vector<std::string> list = rows();
    ASSERT_GE(list.size(), 3u);
    const size_t row = size_t(std::find(list.begin(), list.end(), "Quiver LowMS") - list.begin());
    ASSERT_LT(row, list.size());
    SoundsourceEntry loaded;
    static_cast<KestrinEngine*>(master().getPart(0))->getSoundsourceLoader()->getSlotDescriptor(0, loaded, 0);
    EXPECT_STREQ(loaded.name.getText(), list[(row + 1) % list.size()].c_str());
    EXPECT_TRUE(listenToAudition(*plugin).heard) << "the stepped soundsource is auditioned";
    window.close();
}

TEST_F(SoundsourceArrowsEditorTest, TheMainPageShowsTheLoadedPatchsNameAndDescription)
{
    const fs::path folder = makeTempFolder("nimbra-main-panel");
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path library = folder / "Patches" / "Factory" / "Core Library";
    fs::create_directories(library / "Keys");
    const fs::path patch = library / "Keys" / "Quiver Keys.prt_nbr";
    ASSERT_EQ(part.savePatchFile(patch.c_str(), "Core Library", "Description=Soft quivering keys;size=40960;"), 1);
    const fs::path user = folder / "Patches" / "User" / "My Sounds";
    fs::create_directories(user);
    patchIndex = makeCoreAndUserPatchIndex(library, user);
    SynthPartBrowserPane::setPatchIndex(patchIndex.get());
    {
        ScriptedDialogs dialogs;
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        partEditor->selectTab(SynthEnginePane::kMainPage, false);
        auto* mainPage = dynamic_cast<PerPartMainPane*>(partEditor->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(mainPage, nullptr);

        // Loaded as the browser loads it; the part editor hears of it on its next tick.
        part.setPatchExtension("prt_nbr");
        ASSERT_EQ(part.loadPatchFromFile(patch.c_str(), "Core Library", SynthPartBrowserPane::kBrowserLoadMask), 1);
        const auto shown = [&] { return std::string(mainPage->getPatchNameDisplay()->getTextPointer()); };
        for (int i = 0; i < 100 && shown() != "Quiver Keys"; ++i) context->runFor(20);
        EXPECT_EQ(shown(), "Quiver Keys");
        EXPECT_STREQ(mainPage->getPatchLibraryLabel()->getTextPointer(), "Core Library Patch");
        EXPECT_STREQ(mainPage->getPatchSizeDisplay()->getTextPointer(), "40kb");
        XjString description;
        mainPage->getDescriptionList()->getList()->getAllText(description);
        EXPECT_STREQ(description.getText(), "Soft quivering keys");
        EXPECT_GT(writeEditorPng(*editor, "main-page-patch-panel-editor.png"), 0);
        window.close();
    }
    fs::remove_all(folder);
}
TEST_F(SoundsourceArrowsEditorTest, TheMainPagesAndEditPagesArrowsStepTheLayerAndARestoredInstanceStepsOn)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kHigh); }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kHigh}));
    ScriptedDialogs dialogs;
    const SineLibrary* afterRestore = nullptr;
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        MainPageLayerSources* sources = showMainPageSources(*editor);
        ASSERT_NE(sources, nullptr);
        EXPECT_EQ(sources->shownPage(0), MainPageLayerSources::kSoundsourcePage);
        EXPECT_EQ(mainPageName(*sources), "Quiver HighMS") << "layer A's row names what it plays";
        const std::vector<std::string> list = rows();
        ASSERT_EQ(list.size(), 3u) << "the search lists the three sines";
        const auto at = [&](int i) { return libraryOfRow(list[size_t((i % 3 + 3) % 3)]); };
        const int row = int(std::find(list.begin(), list.end(), "Quiver HighMS") - list.begin());
        ASSERT_LT(row, 3);

        // The Main page's arrows: three steps forward come back around to the first soundsource; then one back.
        const struct
        {
            GOKickButton* arrow;
            int to;
        } mainSteps[] = {{sources->getNextArrow(0), row + 1},
                         {sources->getNextArrow(0), row + 2},
                         {sources->getNextArrow(0), row + 3},
                         {sources->getPreviousArrow(0), row - 1}};
        for (const auto& s : mainSteps)
        {
            stepTo(*editor, s.arrow, *at(s.to), *plugin);
            EXPECT_EQ(mainPageName(*sources), list[size_t((s.to % 3 + 3) % 3)]) << "the row follows the layer";
        }
        for (double scale : {1.0, 1.2})
        {
            CFrame::setMagnification(scale);
            EXPECT_GT(writeEditorPng(*editor, "main-page-layer-sources-" + std::to_string(int(scale * 10)) + ".png"), 0);
        }
        CFrame::setMagnification(1.0);

        // Layer A's Edit page: its arrows step on from there, and its name follows.
        SynthVoicePane* layerA = showLayerAPane(*editor);
        ASSERT_NE(layerA, nullptr);
        layerA->selectTab(SynthVoicePane::kEditPage, false);
        editor->getFrame()->idle();
        SynthEditOscillatorPaneGroup* group = layerA->getOscillatorGroup();
        const struct
        {
            GOKickButton* arrow;
            int to;
        } editSteps[] = {{group->getPreviousArrow(), row - 2}, {group->getNextArrow(), row - 1}, {group->getNextArrow(), row}};
        for (const auto& s : editSteps)
        {
            stepTo(*editor, s.arrow, *at(s.to), *plugin);
            const std::string expected = list[size_t((s.to % 3 + 3) % 3)];
            for (int i = 0; i < 50 && group->getSoundsourceName()->getTextPointer() != expected; ++i) context->runFor(20);
            EXPECT_EQ(std::string(group->getSoundsourceName()->getTextPointer()), expected) << "the Edit page follows";
        }
        EXPECT_EQ(layerA->getCurrentIndex(), SynthVoicePane::kEditPage);
        EXPECT_GT(writeEditorPng(*editor, "edit-page-soundsource-arrows.png"), 0);
        afterRestore = at(row);
        window.close();
    }

    // A fresh instance restored from the state plays the stepped soundsource; its Main page names it and steps on.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {afterRestore}));
    EXPECT_NEAR(layerPitch(restored), afterRestore->hz, 4.0);
    Vst3HostEditorWindow freshWindow(*context);
    std::string error;
    ASSERT_TRUE(freshWindow.open(restored.getController(), error)) << error;
    auto* freshEditor = dynamic_cast<VST3_EditController*>(restored.getController())->getEditor();
    ASSERT_NE(freshEditor, nullptr);
    shownBefore.clear();
    MainPageLayerSources* sources = showMainPageSources(*freshEditor);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(mainPageName(*sources), std::string(afterRestore->name) + "MS");
    const std::vector<std::string> list = rows();
    ASSERT_EQ(list.size(), 3u);
    const int row = int(std::find(list.begin(), list.end(), std::string(afterRestore->name) + "MS") - list.begin());
    ASSERT_LT(row, 3);
    stepTo(*freshEditor, sources->getNextArrow(0), *libraryOfRow(list[size_t((row + 1) % 3)]), restored);
    freshWindow.close();
}

TEST_F(SoundsourceArrowsEditorTest, ARowsModeButtonShowsOneNameAndTheDetailsAndTheOverlaysCloseLetsTheNextRowOpenIts)
{
    // Layer A plays a sine soundsource; layer C is set to play a soundsource it has not loaded.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          {
                              auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                              makeSampledLayer(part, kMid);
                              part.setParameter(kLayerBase + 2 * 422, intToParam(MainPageLayerSources::kSampledType));
                          }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kMid}));
    // Part 1's layer A: the first sublayer's level.
    constexpr int kFirstSublayerLevel = 662 + 2032;
    const auto sampledLevel = [](Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio =
            renderNotes(instance, {{0, framesAt(0.4), kMid.rootKey, 0.8f, 0}}, framesAt(0.5), kListenBlock);
        return rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
    };
    const double loud = sampledLevel(*plugin);
    ASSERT_GT(loud, 1e-3);
    const float from = master().getParameter(kFirstSublayerLevel);
    ScriptedDialogs dialogs;
    float to = from;
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        MainPageLayerSources* sources = showMainPageSources(*editor);
        ASSERT_NE(sources, nullptr);
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        LayerSoundsourceOverlays* overlays = partEditor->getSoundsourceOverlays();

        // Row A's mode button: the overlay names the soundsource once, over layer A's details at their place.
        ASSERT_EQ(editor->getFrame()->getModalView(), nullptr) << "a box covers the editor";
        clickOn(*editor, sources->getModeButton(0));
        context->runFor(20);
        SoundsourceDetailsWithEditControlsPane* overlay = overlays->getOverlay(0);
        ASSERT_TRUE(overlay->isShown());
        EXPECT_STREQ(overlay->getEditPage()->getNameDisplay()->getTextPointer(), "Quiver MidMS");
        EXPECT_FALSE(overlay->getNameDisplay()->isVisible()) << "the description's name stays hidden under it";
        auto* layerA = dynamic_cast<SynthVoicePane*>(partEditor->getPage(SynthEnginePane::kLayerAPage));
        ASSERT_NE(layerA, nullptr);
        BrowserDetailsPane* details = layerA->getSoundsourceBrowser()->getDetailsPane();
        ASSERT_NE(details, nullptr);
        EXPECT_EQ(partEditor->getLentPatchDetails(), details);
        EXPECT_TRUE(details->isShown());
        EXPECT_EQ(details->getCloseArea()->getViewSize().getTopLeft(), CPoint(273 + 505, 234 + 11));
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kMainPage);
        EXPECT_TRUE(partEditor->isTabBarShown());
        EXPECT_GT(writeEditorPng(*editor, "main-row-overlay-with-details.png"), 0);

        // What the overlay edits is heard: its first sublayer's level, turned with the wheel, by the fader law.
        GOHorizSlider* level = overlay->getMixer()->getLevelSlider(0);
        EXPECT_FLOAT_EQ(level->getValue(), from);
        turnWithWheel(*editor, level, -1.0f, 30);
        to = master().getParameter(kFirstSublayerLevel);
        ASSERT_LT(to, from - 0.05f) << "the wheel moved the sublayer's level";
        EXPECT_NEAR(toDecibels(sampledLevel(*plugin) / loud), toDecibels(faderToGain(to) / faderToGain(from)), 0.5);

        // Its "Close" uncovers the rows with the details: row C's mode button opens layer C's overlay.
        clickOn(*editor, overlay->getCloseArea());
        context->runFor(20);
        EXPECT_FALSE(overlay->isShown());
        EXPECT_EQ(partEditor->getLentPatchDetails(), nullptr);
        EXPECT_FALSE(details->isShown());
        clickOn(*editor, sources->getModeButton(2));
        context->runFor(20);
        EXPECT_TRUE(overlays->getOverlay(2)->isShown());
        EXPECT_FALSE(overlay->isShown());
        EXPECT_EQ(partEditor->getLentPatchDetails(),
                  dynamic_cast<SynthVoicePane*>(partEditor->getPage(SynthEnginePane::kLayerAPage + 2))->getSoundsourceBrowser()->getDetailsPane());
        EXPECT_GT(writeEditorPng(*editor, "main-row-c-overlay.png"), 0);

        // A row's browser hides the tab bar; its back button brings the Main page back with the bar.
        clickOn(*editor, overlays->getOverlay(2)->getCloseArea());
        context->runFor(20);
        clickOn(*editor, sources->getSoundsourceName(0));
        context->runFor(20);
        ASSERT_EQ(layerA->getCurrentIndex(), SynthVoicePane::kBrowserPage);
        EXPECT_FALSE(partEditor->isTabBarShown());
        clickOn(*editor, layerA->getBrowserBackButton());
        context->runFor(20);
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kMainPage);
        EXPECT_TRUE(partEditor->isTabBarShown());
        window.close();
    }
    // A restored instance plays the turned level, and its row's overlay shows it.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {&kMid}));
    EXPECT_NEAR(toDecibels(sampledLevel(restored) / loud), toDecibels(faderToGain(to) / faderToGain(from)), 0.5)
        << "after a restore";
    Vst3HostEditorWindow freshWindow(*context);
    std::string error;
    ASSERT_TRUE(freshWindow.open(restored.getController(), error)) << error;
    auto* freshEditor = dynamic_cast<VST3_EditController*>(restored.getController())->getEditor();
    ASSERT_NE(freshEditor, nullptr);
    shownBefore.clear();
    MainPageLayerSources* sources = showMainPageSources(*freshEditor);
    ASSERT_NE(sources, nullptr);
    clickOn(*freshEditor, sources->getModeButton(0));
    context->runFor(20);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(freshEditor->getMasterPane()->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    SoundsourceDetailsWithEditControlsPane* overlay = partEditor->getSoundsourceOverlays()->getOverlay(0);
    ASSERT_TRUE(overlay->isShown());
    EXPECT_NEAR(overlay->getMixer()->getLevelSlider(0)->getValue(), to, 1e-4);
    freshWindow.close();
}

/** Levels (dB) of the first three harmonics of 440 Hz in the listening note that instance plays. */
std::array<double, 3> harmonicLevels(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    const std::vector<double> bands =
        bandLevels(audio.left, framesOf(0.1), framesOf(0.25), kListenRate, {400, 480, 840, 920, 1280, 1360});
    return {bands[0], bands[2], bands[4]};
}

/**
    What a waveform sounds like, by its second and third harmonics relative to the fundamental: a sine has
    neither; a triangle's third is 1/9 of it (-19.1 dB) and it has no second; a saw's n-th is 1/n (-6.0 and
    -9.5 dB).
*/
enum class Timbre
{
    kSine,
    kTriangle,
    kSaw
};
::testing::AssertionResult soundsLike(Vst3HostPlugin& instance, Timbre expected)
{
    const std::array<double, 3> h = harmonicLevels(instance);
    const double h2 = h[1] - h[0], h3 = h[2] - h[0];
    const auto near = [](double level, double ratio) { return std::fabs(level - 20.0 * std::log10(ratio)) < 2.0; };
    const bool ok = expected == Timbre::kSine       ? h2 < -40.0 && h3 < -40.0
                    : expected == Timbre::kTriangle ? h2 < -40.0 && near(h3, 1.0 / 9.0)
                                                    : near(h2, 1.0 / 2.0) && near(h3, 1.0 / 3.0);
    if (ok) return ::testing::AssertionSuccess();
    return ::testing::AssertionFailure() << "h1 " << h[0] << " dB, h2 " << h2 << " dB, h3 " << h3 << " dB";
}

TEST_F(SoundsourceArrowsEditorTest, ARowsPictureOrNameOpensItsLayersBrowserWhoseChoiceTheLayerPlaysAlsoRestored)
{
    // Layer A plays a sine soundsource; layer C is set to play a soundsource it has not loaded (silent).
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          {
                              auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                              makeSampledLayer(part, kMid);
                              part.setParameter(kLayerBase + 2 * 422, intToParam(MainPageLayerSources::kSampledType));
                          }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kMid}));
    ScriptedDialogs dialogs;
    // Opens layer's browser from the Main page row of editor (its picture or its name), then chooses expected
    // there; instance then plays it, and the browser's back button returns to the Main page.
    const auto openAndChoose = [&](KestrinVST3_Editor& editor, Vst3HostPlugin& instance, int layer, bool picture,
                                   const SineLibrary* expected)
    {
        shownBefore.clear();
        MainPageLayerSources* sources = showMainPageSources(editor);
        ASSERT_NE(sources, nullptr);
        ASSERT_EQ(sources->shownPage(layer), MainPageLayerSources::kSoundsourcePage);
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        ASSERT_EQ(editor.getFrame()->getModalView(), nullptr) << "a box covers the editor";
        clickOn(editor, picture ? static_cast<CControl*>(sources->getSoundsourcePicture(layer))
                                : static_cast<CControl*>(sources->getSoundsourceName(layer)));
        context->runFor(20);
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kLayerAPage + layer);
        auto* pane = dynamic_cast<SynthVoicePane*>(partEditor->getPage(SynthEnginePane::kLayerAPage + layer));
        ASSERT_NE(pane, nullptr);
        ASSERT_EQ(pane->getCurrentIndex(), SynthVoicePane::kBrowserPage) << "layer " << layer << "'s browser is open";
        SoundsourceBrowserPane* layerBrowser = pane->getSoundsourceBrowser();
        ASSERT_NE(layerBrowser, nullptr);
        EXPECT_EQ(layerBrowser->getLayer(), layer);
        if (expected != nullptr)
        {
            EditorSearchInput input(editor);
            ASSERT_TRUE(input.isOpen());
            input.searchAndChoose(*layerBrowser, "zephyr", "Zephyr ToneMS");
            context->runFor(20);
            EXPECT_TRUE(listenToAudition(instance).heard) << "the choice is auditioned";
            ASSERT_TRUE(waitUntilSampledLayersPlay(instance, {expected}));
            EXPECT_NEAR(layerPitch(instance), expected->hz, 4.0) << "layer A plays the choice";
            EXPECT_GT(writeEditorPng(editor, "main-row-opened-browser.png"), 0);
        }
        clickOn(editor, pane->getBrowserBackButton());
        context->runFor(20);
        EXPECT_EQ(pane->getCurrentIndex(), SynthVoicePane::kEditPage);
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kMainPage) << "back where the browser was opened";
    };
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        openAndChoose(*editor, *plugin, 2, false, nullptr);
        openAndChoose(*editor, *plugin, 0, true, &kZephyr);
        // Row A's mode button shows layer A's soundsource overlay over the Main page, naming what it plays.
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        MainPageLayerSources* sources = showMainPageSources(*editor);
        ASSERT_NE(sources, nullptr);
        clickOn(*editor, sources->getModeButton(0));
        context->runFor(20);
        SoundsourceDetailsWithEditControlsPane* overlay = partEditor->getSoundsourceOverlays()->getOverlay(0);
        EXPECT_TRUE(overlay->isShown());
        EXPECT_EQ(overlay->getPosition(), 0);
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kMainPage);
        EXPECT_GT(writeEditorPng(*editor, "main-row-mode-overlay.png"), 0);
        partEditor->getSoundsourceOverlays()->hideAll();
        window.close();
    }
    // The state keeps the choice; a restored instance's row opens its browser too.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {&kZephyr}));
    EXPECT_NEAR(layerPitch(restored), kZephyr.hz, 4.0);
    Vst3HostEditorWindow freshWindow(*context);
    std::string error;
    ASSERT_TRUE(freshWindow.open(restored.getController(), error)) << error;
    auto* freshEditor = dynamic_cast<VST3_EditController*>(restored.getController())->getEditor();
    ASSERT_NE(freshEditor, nullptr);
    openAndChoose(*freshEditor, restored, 0, false, nullptr);
    openAndChoose(*freshEditor, restored, 2, true, nullptr);
    freshWindow.close();
}

TEST_F(SoundsourceArrowsEditorTest, TheSynthRowsAndTheEditPagesWaveformArrowsStepTheHeardWaveformAlsoRestored)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m) { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); }));
    ASSERT_TRUE(soundsLike(*plugin, Timbre::kSine));
    ScriptedDialogs dialogs;
    const auto mainRow = [&](KestrinVST3_Editor& editor) -> MainPageLayerSources*
    {
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
        if (partEditor == nullptr) return nullptr;
        partEditor->selectTab(SynthEnginePane::kMainPage, false);
        editor.getFrame()->idle();
        auto* mainPage = dynamic_cast<PerPartMainPane*>(partEditor->getPage(SynthEnginePane::kMainPage));
        if (mainPage == nullptr) return nullptr;
        clickMainPageSwitch(editor, *mainPage, PerPartMainPane::kLayerOverviewPosition);
        MainPageLayerSources* sources = mainPage->getLayerSources();
        return sources->shownPage(0) == MainPageLayerSources::kSynthPage ? sources : nullptr;
    };
    // The name row A's synth page shows, once the editor's tick has brought the new waveform (bounded wait).
    const auto synthName = [&](MainPageLayerSources& sources, const std::string& expected)
    {
        const auto text = [&] { return std::string(sources.getSynthName(0)->getTextPointer()); };
        for (int i = 0; i < 50 && text() != expected; ++i) context->runFor(20);
        return text();
    };
    // A click on arrow; the layer then sounds like expected, and the row names it.
    const auto step = [&](KestrinVST3_Editor& editor, Vst3HostPlugin& instance, GOKickButton* arrow, Timbre expected)
    {
        ASSERT_EQ(editor.getFrame()->getModalView(), nullptr) << "a box covers the editor";
        clickOn(editor, arrow);
        context->runFor(40);
        EXPECT_TRUE(soundsLike(instance, expected)) << int(expected);
    };
    {
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        ASSERT_NE(editor, nullptr);
        MainPageLayerSources* sources = mainRow(*editor);
        ASSERT_NE(sources, nullptr) << "layer A's row shows its synth page";
        EXPECT_STREQ(sources->getSynthName(0)->getTextPointer(), "Sine");
        // Back from the sine: the triangle, then the saw ("SawSquare Bright").
        step(*editor, *plugin, sources->getPreviousWaveformArrow(0), Timbre::kTriangle);
        EXPECT_EQ(synthName(*sources, "Triangle"), "Triangle");
        step(*editor, *plugin, sources->getPreviousWaveformArrow(0), Timbre::kSaw);
        EXPECT_EQ(synthName(*sources, "SawSquare Bright"), "SawSquare Bright");
        for (int i = 0; i < 50 && sources->getWaveformPane(0)->isPreviewMarked(); ++i) context->runFor(20);
        EXPECT_FALSE(sources->getWaveformPane(0)->isPreviewMarked()) << "the row draws the new waveform";
        for (double scale : {1.0, 1.2})
        {
            CFrame::setMagnification(scale);
            EXPECT_GT(writeEditorPng(*editor, "main-page-synth-rows-" + std::to_string(int(scale * 10)) + ".png"), 0);
        }
        CFrame::setMagnification(1.0);

        // Layer A's Edit page: its arrows step on from the saw to the triangle.
        SynthVoicePane* layerA = showLayerAPane(*editor);
        ASSERT_NE(layerA, nullptr);
        layerA->selectTab(SynthVoicePane::kEditPage, false);
        editor->getFrame()->idle();
        SynthEditOscillatorPaneGroup* group = layerA->getOscillatorGroup();
        ASSERT_EQ(group->getVariantSwitch()->getCurrentIndex(), 1) << "the synth variant";
        step(*editor, *plugin, group->getNextWaveformArrow(), Timbre::kTriangle);
        EXPECT_EQ(layerA->getCurrentIndex(), SynthVoicePane::kEditPage);
        EXPECT_GT(writeEditorPng(*editor, "edit-page-synth-waveform.png"), 0);
        window.close();
    }
    // A restored instance plays the triangle, and its row steps on to the sine.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    settleAfterLoad(restored);
    EXPECT_TRUE(soundsLike(restored, Timbre::kTriangle));
    Vst3HostEditorWindow freshWindow(*context);
    std::string error;
    ASSERT_TRUE(freshWindow.open(restored.getController(), error)) << error;
    auto* freshEditor = dynamic_cast<VST3_EditController*>(restored.getController())->getEditor();
    ASSERT_NE(freshEditor, nullptr);
    MainPageLayerSources* sources = mainRow(*freshEditor);
    ASSERT_NE(sources, nullptr);
    EXPECT_EQ(synthName(*sources, "Triangle"), "Triangle");
    step(*freshEditor, restored, sources->getNextWaveformArrow(0), Timbre::kSine);
    freshWindow.close();
}
/** How many of picture's pixels are dark (a panel) and how many bright (a drawn line), drawn by itself. */
struct PictureLevels
{
    int dark = 0, bright = 0, total = 0;
};
PictureLevels pictureLevels(GOCanvasWithBitmapFromDiskFile& picture)
{
    const auto image = widgettest::renderInPlace(picture);
    const CRect& area = picture.getViewSize();
    PictureLevels levels;
    for (int y = int(area.top) + 1; y < int(area.bottom) - 1; ++y)
        for (int x = int(area.left) + 1; x < int(area.right) - 1; ++x)
        {
            const CColor c = widgettest::pixelAt(*image, x + 0.5, y + 0.5);
            const int level = (c.red + c.green + c.blue) / 3;
            levels.dark += level < 70 ? 1 : 0;
            levels.bright += level > 120 ? 1 : 0;
            ++levels.total;
        }
    return levels;
}

TEST_F(SoundsourceArrowsEditorTest, ASoundsourceWithoutItsOwnPictureShowsTheInstalledDefaultThumbnail)
{
    // Layer A plays a sine soundsource, which has no picture of its own.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kMid); }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kMid}));
    // The row's and the MAIN page's pictures of an editor opened now: loaded or not, and how they draw.
    struct Shown
    {
        bool rowLoaded = false, zoomLoaded = false;
        std::string rowPath;
        PictureLevels row, zoom;
    };
    const auto openAndLook = [&]
    {
        Shown shown;
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openEditor(window);
        if (editor == nullptr)
        {
            ADD_FAILURE() << "no editor";
            return shown;
        }
        OscMainZoomPane* zoom = showArrows(*editor);
        MainPageLayerSources* sources = showMainPageSources(*editor);
        if (zoom == nullptr || sources == nullptr)
        {
            ADD_FAILURE() << "no MAIN page or Main page rows";
            return shown;
        }
        GOCanvasWithBitmapFromDiskFile* row = sources->getSoundsourcePicture(0);
        for (int i = 0; i < 50 && !row->isLoaded(); ++i) context->runFor(20);
        shown.rowLoaded = row->isLoaded() && row->hasImageSet();
        shown.zoomLoaded = zoom->getSoundsourcePicture()->isLoaded() && zoom->getSoundsourcePicture()->hasImageSet();
        shown.rowPath = row->getImagePath().getText();
        shown.row = pictureLevels(*row);
        shown.zoom = pictureLevels(*zoom->getSoundsourcePicture());
        if (shown.rowLoaded) writeEditorPng(*editor, "main-page-default-soundsource-thumbnail.png");
        window.close();
        return shown;
    };

    // Without the factory set nothing is there to draw: the pictures stay empty.
    {
        const Shown before = openAndLook();
        EXPECT_FALSE(before.rowLoaded);
        EXPECT_FALSE(before.zoomLoaded);
    }
    // With it installed, both draw the default thumbnail: a dark panel with a bright waveform across it.
    InstalledFactorySet set;
    ASSERT_EQ(set.status, 0) << set.output;
    ASSERT_TRUE(fs::is_regular_file(set.data / "Defaults" / "images" / "default sound source image_thumb.jpg"))
        << set.output;
    const Shown after = openAndLook();
    ASSERT_TRUE(after.rowLoaded);
    EXPECT_TRUE(after.zoomLoaded);
    EXPECT_EQ(fs::path(after.rowPath).filename(), "default sound source image_thumb.jpg");
    for (const PictureLevels& levels : {after.row, after.zoom})
    {
        EXPECT_GT(levels.dark, levels.total / 2);
        EXPECT_GT(levels.bright, levels.total / 50);
    }
}

} // namespace SoundsourceArrowsEditor
