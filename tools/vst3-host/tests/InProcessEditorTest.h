#pragma once

// The fixture of the tests that open the editor of an in-process instance in a host window on a private
// X display, with the helpers they share.

#include "tools/vst3-host/Vst3HostEditorWindow.h"
#include "tools/vst3-host/tests/AddedFilesRemover.h"
#include "tools/vst3-host/tests/InProcessShell.h"
#include "tools/vst3-host/tests/ListeningSupport.h"
#include "tools/vst3-host/tests/ListeningTables.h"
#include "tools/vst3-host/tests/SlotLearnTable.h"

#include "dsp/FaderTaper.h"
#include "foundation/PreferencesStore.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CFrame.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/Vst3EditController.h"
#include "plugin/vst3/Vst3Editor.h"

#include <chrono>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

class EffectsRackPane;
class KestrinEnginePane;
class MultiPages;
class PerPartMainPane;
class SynthVoicePane;

/** One private display for every editor test of the program, stopped at exit; X tests fail (never skip)
    without it. */
XvfbDisplay& sharedDisplay();
/** The property file of the product's own factory library in the product data folder. */
std::string ownLibraryRecord();
/**
    Installs the product's own library record asking for the product version major.minor.patch, so that
    an editor's first open finds its content as an installed product does (2.8.7: nothing to warn of).
*/
void installOwnLibrary(int major = 2, int minor = 8, int patch = 7);
/** A content rectangle of the open editor in window pixels. */
CRect inWindow(KestrinVST3_Editor& editor, const CRect& content);
/** A click in the window on cell n of the Main page's switch between the patch panel and the layer overview. */
void clickMainPageSwitch(KestrinVST3_Editor& editor, PerPartMainPane& main, int n);
/** Turns control with the mouse wheel in the window, steps notches of distance each. */
void turnWithWheel(KestrinVST3_Editor& editor, CControl* control, float distance, int steps);
/** Part 1's editor showing its root page page; the part's pane, null when it is not there. */
KestrinEnginePane* showPartOnePage(KestrinVST3_Editor& editor, int page);
/** Part 1's editor showing layer A's pane; the pane, null when it is not there. */
SynthVoicePane* showLayerAPane(KestrinVST3_Editor& editor);
/** Part 1's editor at root page page; whether it shows there. */
bool partOnePageShown(KestrinVST3_Editor& editor, int page);
/** Layer A's page page of part 1 (zoom: the zoom bar's position when page is the zoom page); whether it shows. */
bool layerAPageShown(KestrinVST3_Editor& editor, int page, int zoom = -1);
/** The top pane's tab tab (Multi, System, browser, ...); whether it shows. */
bool topTabShown(KestrinVST3_Editor& editor, int tab);
/** Part 1's editor showing its common rack; the rack's pane, null when it is not there. */
EffectsRackPane* showCommonRack(KestrinVST3_Editor& editor);
/** Shows page of the Multi tab by clicking the tab and the page's button on the Multi bar; null when it is not shown. */
MultiPages* showMultiPage(KestrinVST3_Editor& editor, int page);
/** A left click in the window at the centre of control, then an idle of the frame. */
void clickOn(KestrinVST3_Editor& editor, CControl* control);
/** Writes the window's image to a PNG named name in the build folder; its width read back from the file. */
int writeEditorPng(KestrinVST3_Editor& editor, const std::string& name);
/**
    Right-clicks control in window and chooses the entry at position entry (separators counted) of the top
    pane's parameter menu with the keyboard, and in the submenu that entry opens the item submenuItem when
    that is 0 or above; whether the entry could be chosen and the popup took the keys.
*/
bool chooseParameterMenuEntry(KestrinVST3_Editor& editor, unsigned long window, CControl* control, int entry,
                              int submenuItem = -1);

class InProcessEditorTest : public InProcessShellTest
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(sharedDisplay().isRunning()) << "Xvfb is needed: " << sharedDisplay().getError();
        InProcessShellTest::SetUp();
        // A fresh data folder has no default multi: that start-up notice would cover the editor at its first
        // tick and take the tests' clicks.
        XjString startup;
        master().takeMessage(1, startup);
        installOwnLibrary();
        // The data folder is shared by every test of the program: the patches, multis, presets and indexes
        // a test adds to its libraries go again when it ends, so that later browsers never list them.
        XjString data;
        KestrinEngine::getProductDataFolder(data);
        settingsLibrary.watch(std::filesystem::path(data.getText()) / "Settings Library");
        // The in-process editor draws the images of the built bundle's archive.
        GuiBitmapCache::instance().clear();
        GuiBitmapCache::instance().getLoader().setArchivePath(std::string(NIMBRA_VST3_BUNDLE_PATH) +
                                                              "/Contents/Resources/Utility.db");
        // Each test opens at the product's magnification, whatever an earlier one saved.
        setPreference("General", "Scale", "1.20", false);
    }
    void TearDown() override
    {
        InProcessShellTest::TearDown();
        // The magnification is process-wide: the next test starts from the default again.
        CFrame::setMagnification(1.0);
    }

    AddedFilesRemover settingsLibrary;

    /** Opens the editor at magnification 1.0 and then at 1.2 and runs check on each (its scale traced). */
    void atEachMagnification(const std::function<void(KestrinVST3_Editor& editor, const std::string& scale)>& check)
    {
        for (const char* scale : {"1.00", "1.20"})
        {
            SCOPED_TRACE(std::string("at magnification ") + scale);
            setPreference("General", "Scale", scale, false);
            Vst3HostEditorWindow window(*context);
            KestrinVST3_Editor* editor = openEditor(window);
            ASSERT_NE(editor, nullptr);
            check(*editor, scale);
            window.close();
        }
    }

    VST3_EditController& shellController() { return *dynamic_cast<VST3_EditController*>(controller()); }
    /** A new in-process instance in place of the fixture's, started from the user's default multi. */
    void restartInstance()
    {
        plugin = std::make_unique<Vst3HostPlugin>(*context);
        std::string error;
        ASSERT_TRUE(plugin->create(factory, error)) << error;
        ASSERT_TRUE(plugin->setup(kRate, kBlock));
        XjString startup;
        master().takeMessage(1, startup);
    }
    /** Loads the listening sine patch into the first part. */
    bool loadListeningSine()
    {
        return loadMulti(*plugin, [](KestrinMasterEngine& m)
                         { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); });
    }
    /** A 0.4 s note A4 at velocity 0.8. */
    static std::vector<Vst3HostNote> listeningNote() { return {{0, framesAt(0.4), 69, 0.8f, 0}}; }
    /** The RMS level of the listening note through instance, where it is steady. */
    static double listeningLevel(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio = renderNotes(instance, listeningNote(), framesAt(0.5), kListenBlock);
        return rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
    }
    /**
        Loads the listening sine, measures its level into loud and opens the editor in window; the
        product editor with its master pane, null when something failed (reported).
    */
    KestrinVST3_Editor* openListeningEditor(Vst3HostEditorWindow& window, double& loud)
    {
        if (!loadListeningSine())
        {
            ADD_FAILURE() << "the listening patch did not load";
            return nullptr;
        }
        loud = listeningLevel(*plugin);
        EXPECT_GT(loud, 1e-3);
        KestrinVST3_Editor* editor = openEditor(window);
        return editor != nullptr && editor->getMasterPane() != nullptr ? editor : nullptr;
    }
    /** The listening note's level, against loud at gain value before, follows the fader law at after. */
    void expectLevelFollowsTheGain(float before, float after, double loud)
    {
        const double expected = toDecibels(faderToGain(after) / faderToGain(before));
        EXPECT_NEAR(toDecibels(listeningLevel(*plugin) / loud), expected, 0.5);
    }
    /**
        Saves from's state and restores it into into, set up at rate. An instance not yet created is made by
        the fixture's own factory, never the loaded bundle's: a bundle instance would run the bundle's copy of
        the product, whose dialog service the test's never reaches, so that its start-up notice (the test's
        data folder has no default multi) would become a box over its editor and take the test's clicks.
        In the editor tests this member hides the free restoreInto, which makes its instances from the bundle.
    */
    ::testing::AssertionResult restoreInto(Vst3HostPlugin& from, Vst3HostPlugin& into, double rate = kListenRate)
    {
        std::string error;
        if (into.getComponent() == nullptr && !into.create(factory, error))
            return ::testing::AssertionFailure() << error;
        return ::restoreInto(from, into, rate);
    }
    /** Saves the state, sets the listed ids of the first part to 0, restores the state into this instance. */
    void saveDisturbRestore(std::initializer_list<int> disturbed)
    {
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        XjEngine& first = *master().getPart(0);
        for (int id : disturbed) first.setParameter(id, 0.0f);
        first.applyDeferredParameters();
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
    }
    /** Loads the multi that setup makes and opens the editor in window; the product editor with its master
        pane, null when something failed (reported). */
    KestrinVST3_Editor* openEditorWithMulti(Vst3HostEditorWindow& window, const MultiSetup& setup)
    {
        if (!loadMulti(*plugin, setup))
        {
            ADD_FAILURE() << "the multi did not load";
            return nullptr;
        }
        KestrinVST3_Editor* editor = openEditor(window);
        return editor != nullptr && editor->getMasterPane() != nullptr ? editor : nullptr;
    }
    /** Opens the editor in window; its product editor, null when it did not open. */
    KestrinVST3_Editor* openEditor(Vst3HostEditorWindow& window)
    {
        std::string error;
        if (!window.open(controller(), error))
        {
            ADD_FAILURE() << error;
            return nullptr;
        }
        KestrinVST3_Editor* editor = shellController().getEditor();
        if (editor != nullptr && editor->getFrame() != nullptr) drawDeferredImages(*editor->getFrame());
        return editor;
    }
    /** Idles the window until it has drawn the images it left out at its first draw because their decode
        was still running (bounded). */
    static void drawDeferredImages(CFrame& window)
    {
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
        while (window.hasDeferredImages() && std::chrono::steady_clock::now() < deadline)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(2));
            window.idle();
        }
        EXPECT_FALSE(window.hasDeferredImages()) << "the window drew the images decoded after it opened";
    }

    /** Host automation slot 3 bound to a parameter while the binding lives. */
    struct SlotBinding
    {
        SlotBinding(ZuzavUvivurEngine& e, int param) : engine(e), table(std::map<int, int>{{3, param}})
        {
            engine.setMidiLearnTable(&table);
        }
        ~SlotBinding() { engine.setMidiLearnTable(nullptr); }
        ZuzavUvivurEngine& engine;
        SlotLearnTable table;
    };
};
