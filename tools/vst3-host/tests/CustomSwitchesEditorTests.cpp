// The Custom page's Settings switches in the real editor of an in-process instance on a private X display,
// under a skin that places them with its images: the polyphony menu at one voice and the Solo switch make a
// held chord play one note, the Arp switch makes it step note by note (the patch's arpeggio goes up the
// keys), and the Glide switch (with Solo) makes a second held note slide into its pitch (the patch's glide
// time is half a second). Each is clicked in the window (the menu chosen), heard
// through the instance, switched back, and heard again in a fresh instance restored from the state. The
// skin's splash hot spot, clicked in the window, brings up the information page. A tuning file chosen in the
// Settings page's scale menu is heard as A4's pitch, also in a restored instance; one chosen in the Main
// page's scale menu is heard the same way and shows in both menus, also after a restore. The Settings page's
// thinning button and its lock thin a sampled layer of two velocity stacks (a soft 441 Hz and a loud 882 Hz
// sine): a loud note then plays the soft stack's sine, also in a restored instance; with the lock on, a patch
// loaded from the part browser plays thinned, with it off the loaded patch's own thinning plays. The Octave
// menu's arrows, clicked in the window, step what a note plays by an octave and back, also across a restore;
// the strip under a short skin background is drawn with and without pages and after the restore.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "engine/part/PartParamLayout.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/common/PartEditorIds.h"
#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOPopupMenuWithUpDownArrows.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/menus/ScaleMenu.h"
#include "engine/part/SynthEngine.h"
#include "foundation/PreferencesStore.h"
#include "plugin/KestrinEngine.h"

#include <cairo.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace CustomSwitchesThinning
{
/** A library of two velocity stacks: a 441 Hz sine below velocity 64, an 882 Hz sine from it. */
const SineLibrary kStackedSine{"Thinned Stacked Sine", 441.0, 69, 882.0};
::testing::Environment* const installed = installSineLibrariesFor("CustomSwitchesEditorTest", {kStackedSine});
} // namespace CustomSwitchesThinning

namespace
{
/** The held chord C4 E4 G4. */
const int kChordKeys[] = {60, 64, 67};

double frequencyOfKey(int key)
{
    return 440.0 * std::pow(2.0, (key - 69) / 12.0);
}

/** Holds the chord for seconds on a transport playing at 120 bpm (the arpeggiator's clock); the left output. */
std::vector<float> holdChordPlaying(Vst3HostPlugin& instance, double seconds)
{
    Steinberg::Vst::ProcessContext context = playingTransport(120.0, 4);
    for (int key : kChordKeys) instance.getEvents().addNoteOn(0, 0, key, 0.8f);
    std::vector<float> out;
    const int blocks = int(framesOf(seconds) / kListenBlock);
    for (int block = 0; block < blocks; ++block)
    {
        context.projectTimeSamples = int64_t(block) * kListenBlock;
        context.projectTimeMusic = double(context.projectTimeSamples) / kListenRate * 2.0;
        instance.setProcessContext(&context);
        if (instance.process(kListenBlock) != Steinberg::kResultOk) break;
        out.insert(out.end(), instance.getOutput(0, 0), instance.getOutput(0, 0) + kListenBlock);
    }
    for (int key : kChordKeys) instance.getEvents().addNoteOff(0, 0, key);
    instance.setProcessContext(nullptr);
    // The chord's release dies away before the next measure.
    for (int block = 0; block < int(framesOf(1.0) / kListenBlock); ++block) instance.process(kListenBlock);
    return out;
}

/** How the held chord sounds: how many of its notes sound together, and whether it steps from note to note. */
struct ChordHeard
{
    /** The fewest and most chord notes sounding in a 0.1 s window (within 15 dB of the loudest, above -60 dB). */
    int fewest = 99, most = 0;
    /** The chord notes that were the loudest in some window. */
    std::set<int> leading;
    bool steps() const { return fewest <= 1 && leading.size() >= 2; }
};

ChordHeard hearChord(Vst3HostPlugin& instance)
{
    const std::vector<float> audio = holdChordPlaying(instance, 2.0);
    std::vector<double> edges;
    for (int key : kChordKeys) edges.insert(edges.end(), {frequencyOfKey(key) * 0.97, frequencyOfKey(key) * 1.03});
    ChordHeard heard;
    for (double t = 0.2; t + 0.1 <= 1.9; t += 0.1)
    {
        const std::vector<double> bands = bandLevels(audio, framesOf(t), framesOf(0.1), kListenRate, edges);
        double loudest = -200.0;
        int lead = -1;
        for (size_t k = 0; k < std::size(kChordKeys); ++k)
            if (bands[2 * k] > loudest) loudest = bands[2 * k], lead = kChordKeys[k];
        if (loudest < -60.0) continue; // between two steps
        int sounding = 0;
        for (size_t k = 0; k < std::size(kChordKeys); ++k)
            if (bands[2 * k] > loudest - 15.0) ++sounding;
        heard.fewest = std::min(heard.fewest, sounding);
        heard.most = std::max(heard.most, sounding);
        heard.leading.insert(lead);
    }
    return heard;
}

/** A3 held from 0 to 1 s and E4 from 0.4 s: the pitch 100 to 200 ms after E4 starts. */
double pitchAfterSecondNote(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(1.0), 57, 0.8f, 0}, {framesAt(0.4), framesAt(0.6), 64, 0.8f, 0}},
                    framesAt(1.3), kListenBlock);
    return dominantFrequency(audio.left, framesOf(0.5), framesOf(0.1));
}

/** A two-state switch image (off above on), 24 x 20 a state. */
void writeSwitchImage(const std::string& path, double red, double green, double blue)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 24, 40);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, red * 0.4, green * 0.4, blue * 0.4);
    cairo_rectangle(cr, 0, 0, 24, 20);
    cairo_fill(cr);
    cairo_set_source_rgb(cr, red, green, blue);
    cairo_rectangle(cr, 0, 20, 24, 20);
    cairo_fill(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

/** A subfolder of the part's tuning files holding one file, "A4 Up", that raises A4 by a semitone; removed
    when it goes. */
struct A4UpTuningFolder
{
    A4UpTuningFolder(ZuzavUvivurEngine& master, const char* name)
    {
        auto* part = dynamic_cast<SynthEngine*>(master.getPart(0));
        if (part == nullptr) return;
        XjString data;
        part->getDataFolder(data);
        folder = std::string(data.getText()) + "/Settings Library/Presets/Tuning File/" + name;
        std::filesystem::create_directories(folder);
        std::ofstream(folder + "/A4 Up.tun") << "[Tuning]\nnote 69=7000\n";
    }
    ~A4UpTuningFolder()
    {
        if (!folder.empty()) std::filesystem::remove_all(folder);
    }
    std::string folder;
};
} // namespace

class CustomSwitchesEditorTest : public CustomPageEditorTest
{
protected:
    using S = CustomSettingsControls;

    /**
        The patch's library (libraryName) brings a skin, with pages unless told, with attributes and the images
        writeImages puts in its folder.
    */
    void useSkin(KestrinVST3_Editor& editor, CustomPane& page, const std::string& attributes,
                 const std::function<void(const std::string& skinFolder)>& writeImages, bool pages = true,
                 const std::string& libraryName = "Switched")
    {
        char name[] = "/tmp/nimbra-custom-switches-XXXXXX";
        ASSERT_NE(mkdtemp(name), nullptr);
        if (!folder.empty()) std::filesystem::remove_all(folder);
        folder = name;
        const std::string skin = folder + "/" + libraryName + "/Custom Graphics";
        std::filesystem::create_directories(skin);
        std::ofstream(skin + "/Graphics.xml") << "<CustomGraphics "
                                              << (pages ? "ImageInfoSettings='FixedImageMultiPages' " : "")
                                              << attributes << "/>";
        writeImages(skin);
        auto* part = dynamic_cast<XjSynthEngine*>(master().getPart(0));
        ASSERT_NE(part, nullptr);
        part->setSourceNames(libraryName.c_str(), (libraryName + " Patch").c_str());
        const std::string library = folder + "/" + libraryName;
        page.setSkinLibraryLookup([library, libraryName](const std::string& lib, std::string& out) {
            if (lib != libraryName) return false;
            out = library;
            return true;
        });
        page.rebuildPage(true);
        editor.getFrame()->idle();
    }
    /** The skin that places the switches and the polyphony menu, with the switches' images. */
    void useSwitchSkin(KestrinVST3_Editor& editor, CustomPane& page)
    {
        useSkin(editor, page,
                "ArpX='-400' ArpY='150' SoloX='-200' SoloY='150' GlideX='-240' GlideY='150' VoiceX='100' VoiceY='150'",
                [](const std::string& skin) {
                    writeSwitchImage(skin + "/ArpButton.png", 0.9, 0.2, 0.2);
                    writeSwitchImage(skin + "/SoloButton.png", 0.2, 0.9, 0.2);
                    writeSwitchImage(skin + "/GlideButton.png", 0.2, 0.2, 0.9);
                });
    }
    /** Part 1's Custom page under the switch skin, showing its Settings page; null when it is not there. */
    CustomPane* showSkinnedSettings(KestrinVST3_Editor& editor)
    {
        CustomPane* page = showCustomPage(editor);
        if (page == nullptr) return nullptr;
        useSwitchSkin(editor, *page);
        clickOn(editor, page->getPageBarEntry(page->getPageBarPageCount()));
        return page->getShownPage() == CustomPane::kSettingsPage ? page : nullptr;
    }
    /** Clicks switch s in the window; whether part 1's value at local became on (bounded wait). */
    bool clickSwitch(KestrinVST3_Editor& editor, CustomPane& page, S::Switch s, int local, bool on)
    {
        CControl* c = page.getSettingsControls()->getSwitch(s);
        if (dynamic_cast<GOOnOffButton*>(c) == nullptr || !c->isVisible()) return false;
        clickOn(editor, c);
        for (int i = 0; i < 50 && (master().getParameter(kPart1 + local) > 0.5f) != on; ++i) context->runFor(20);
        return (master().getParameter(kPart1 + local) > 0.5f) == on;
    }
    /** Hands the part editors' browsers an index of the one library folder "Core Library" (kept until TearDown). */
    void usePatchIndex(const std::filesystem::path& library)
    {
        patchIndex = makeCorePatchIndex(library);
        SynthPartBrowserPane::setPatchIndex(patchIndex.get());
    }
    void TearDown() override
    {
        CustomPageEditorTest::TearDown();
        if (patchIndex == nullptr) return;
        // The instance and its browsers are gone: the tests after this one start without the index.
        SynthPartBrowserPane::setPatchIndex(nullptr);
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
        patchIndex.reset();
    }
    std::unique_ptr<SimpleProjectObjectIndex> patchIndex;
    /** A fresh instance restored from state. */
    bool restoredFrom(const std::vector<char>& state, Vst3HostPlugin& restored)
    {
        if (!restoreInto(*plugin, restored) || !restored.setState(state)) return false;
        settleAfterLoad(restored);
        return true;
    }
};

TEST_F(CustomSwitchesEditorTest, TheSkinsPolyphonyArpSoloAndGlideChangeWhatAHeldChordPlaysAndComeBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(part);
                                                         part.setParameter(2551, 0.25f); // glide time, 0.5 s
                                                         // The arpeggio the Arp switch turns on: up the held
                                                         // keys in eighths, half of each step sounding.
                                                         part.setParameter(2694, intToParam(1));
                                                         part.setParameter(2695, intToParam(3));
                                                         part.setParameter(2696, intToParam(8));
                                                         part.setParameter(2697, 0.5f);
                                                     });
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showSkinnedSettings(*editor);
    ASSERT_NE(page, nullptr);
    CustomSettingsControls& settings = *page->getSettingsControls();
    EXPECT_GT(writeEditorPng(*editor, "custom-switches-editor.png"), 0);

    const ChordHeard plain = hearChord(*plugin);
    ASSERT_EQ(plain.fewest, 3) << "the chord sounds whole";
    ASSERT_FALSE(plain.steps());

    struct Saved
    {
        const char* what;
        std::vector<char> state;
        std::function<void(Vst3HostPlugin&)> check;
    };
    std::vector<Saved> saved;
    auto playsOneNote = [](Vst3HostPlugin& instance) {
        const ChordHeard h = hearChord(instance);
        EXPECT_EQ(h.most, 1) << "one note of the chord";
        EXPECT_EQ(h.fewest, 1);
        EXPECT_EQ(h.leading.size(), 1u) << "the same note throughout";
    };

    // Polyphony at one voice: the chord plays one note; back at its value, the whole chord.
    GOPopupMenu* voices = settings.getPolyphonyMenu();
    ASSERT_TRUE(voices->isVisible());
    const int voicesBefore = voices->getCurrentIndex();
    ASSERT_GE(voicesBefore, 2);
    voices->setCurrentIndex(0, 1);
    page->valueChanged(nullptr, voices);
    EXPECT_FLOAT_EQ(master().getParameter(kPart1 + S::kPolyphonyId), intToParam(0));
    {
        SCOPED_TRACE("polyphony 1");
        playsOneNote(*plugin);
    }
    saved.push_back({"polyphony 1", {}, playsOneNote});
    ASSERT_TRUE(plugin->getState(saved.back().state));
    voices->setCurrentIndex(voicesBefore, 1);
    page->valueChanged(nullptr, voices);
    EXPECT_EQ(hearChord(*plugin).fewest, 3) << "polyphony back";

    // Solo: one note; off again, the chord.
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kSoloSwitch, S::kSoloId, true));
    {
        SCOPED_TRACE("solo");
        playsOneNote(*plugin);
    }
    saved.push_back({"solo", {}, playsOneNote});
    ASSERT_TRUE(plugin->getState(saved.back().state));
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kSoloSwitch, S::kSoloId, false));
    EXPECT_EQ(hearChord(*plugin).fewest, 3) << "solo off";

    // Arp: the held chord steps from note to note; off again, the chord.
    auto steps = [](Vst3HostPlugin& instance) {
        const ChordHeard h = hearChord(instance);
        EXPECT_TRUE(h.steps()) << "at most " << h.most << " notes together, " << h.leading.size() << " notes lead";
    };
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kArpSwitch, S::kArpId, true));
    {
        SCOPED_TRACE("arp");
        steps(*plugin);
    }
    saved.push_back({"arp", {}, steps});
    ASSERT_TRUE(plugin->getState(saved.back().state));
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kArpSwitch, S::kArpId, false));
    EXPECT_EQ(hearChord(*plugin).fewest, 3) << "arp off";

    // Glide (all four layers) with Solo: the second note slides from the first note's pitch into its own.
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kSoloSwitch, S::kSoloId, true));
    const double jumped = pitchAfterSecondNote(*plugin);
    EXPECT_NEAR(jumped, frequencyOfKey(64), 6.0) << "solo without glide jumps";
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kGlideSwitch, PartEditorIds::kLayerOffset + S::kLayerGlideId, true));
    for (int l = 0; l < 4; ++l)
        EXPECT_GT(master().getParameter(PartEditorIds::layerBase(0, l) + S::kLayerGlideId), 0.5f) << "layer " << l;
    auto slides = [](Vst3HostPlugin& instance) {
        const double pitch = pitchAfterSecondNote(instance);
        EXPECT_GT(pitch, frequencyOfKey(57) + 5.0) << "on its way from A3";
        EXPECT_LT(pitch, frequencyOfKey(64) - 10.0) << "not yet at E4";
    };
    {
        SCOPED_TRACE("glide");
        slides(*plugin);
    }
    saved.push_back({"glide", {}, slides});
    ASSERT_TRUE(plugin->getState(saved.back().state));
    ASSERT_TRUE(clickSwitch(*editor, *page, S::kGlideSwitch, PartEditorIds::kLayerOffset + S::kLayerGlideId, false));
    EXPECT_NEAR(pitchAfterSecondNote(*plugin), frequencyOfKey(64), 6.0) << "glide off";
    EXPECT_GT(writeEditorPng(*editor, "custom-switches-editor-after.png"), 0);
    window.close();

    // Each saved state plays the same in a fresh instance.
    for (const Saved& s : saved)
    {
        SCOPED_TRACE(std::string("restored, ") + s.what);
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoredFrom(s.state, restored));
        s.check(restored);
    }
}

TEST_F(CustomSwitchesEditorTest, TheSkinsSplashHotSpotShowsTheInformationPage)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    // The hot spot centred on (300, 400) from the page's origin, over an overlay graphic.
    useSkin(*editor, *page, "SplashHotSpotX='300' SplashHotSpotY='400' OverlayGraphic_2X='250' OverlayGraphic_2Y='350'",
            [](const std::string& skin) { writeSwitchImage(skin + "/OverlayGraphic_2.png", 0.9, 0.6, 0.1); });
    ASSERT_NE(page->getOverlay(1), nullptr);
    EXPECT_TRUE(page->getOverlay(1)->isVisible());
    CControl* hotSpot = page->getSplashHotSpot();
    ASSERT_NE(hotSpot, nullptr);
    EXPECT_EQ(hotSpot->getViewSize().getCenter(), CPoint(CustomPane::kOriginX + 300, CustomPane::kOriginY + 400));
    EXPECT_GT(writeEditorPng(*editor, "custom-splash-editor.png"), 0);
    KestrinMasterPane& top = *editor->getMasterPane();
    ASSERT_NE(top.getCurrentTab(), MasterPaneTab::kInformation);
    clickOn(*editor, hotSpot);
    for (int i = 0; i < 50 && top.getCurrentTab() != MasterPaneTab::kInformation; ++i) context->runFor(20);
    EXPECT_EQ(top.getCurrentTab(), MasterPaneTab::kInformation);
    window.close();
}

TEST_F(CustomSwitchesEditorTest, TheScaleMenusTuningFileIsHeardAsTheKeysPitchAndComesBackRestored)
{
    setPreference("General", "ScaleScope", "2", false); // each patch plays its own scale
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(
        window, [](KestrinMasterEngine& m) { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); });
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    useSkin(*editor, *page, "ScaleX='-200' ScaleY='100'", [](const std::string&) {});
    clickOn(*editor, page->getPageBarEntry(page->getPageBarPageCount()));
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    ScaleMenu* menu = page->getSettingsControls()->getScaleMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_STREQ(menu->getDisplayText(), "Equal Temperament");

    // A tuning file that raises A4 by a semitone, the only one in the tuning folder's own subfolder.
    const A4UpTuningFolder tuning(master(), "Listen Scale Test");
    ASSERT_FALSE(tuning.folder.empty());
    const std::string& sub = tuning.folder;

    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0) << "equal temperament";
    menu->setPresetFolder(sub.c_str(), true);
    menu->selectFirstPreset();
    EXPECT_STREQ(menu->getDisplayText(), "A4 Up");
    const double raised = frequencyOfKey(70);
    EXPECT_NEAR(pitchOfA4(*plugin), raised, 3.0) << "the chosen scale";
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    EXPECT_GT(writeEditorPng(*editor, "custom-scale-editor.png"), 0);
    window.close();

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoredFrom(state, restored));
    EXPECT_NEAR(pitchOfA4(restored), raised, 3.0) << "restored";
}

TEST_F(CustomSwitchesEditorTest, ATuningFileChosenInTheMainPagesScaleMenuIsHeardAndShowsInBothMenusAlsoAfterARestore)
{
    setPreference("General", "ScaleScope", "2", false); // each patch plays its own scale
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(
        window, [](KestrinMasterEngine& m) { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); });
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    useSkin(*editor, *page, "ScaleX='-200' ScaleY='100'", [](const std::string&) {});
    ScaleMenu* custom = page->getSettingsControls()->getScaleMenu();

    // The Main page, where the choice is made.
    auto* partPane = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
    ASSERT_NE(partPane, nullptr);
    partPane->selectTab(SynthEnginePane::kMainPage, false);
    editor->getFrame()->idle();
    auto* main = dynamic_cast<PerPartMainPane*>(partPane->getBuiltPage(SynthEnginePane::kMainPage));
    ASSERT_NE(main, nullptr);
    ScaleMenu* menu = main->getScaleMenu();
    ASSERT_TRUE(menu->isVisible());
    EXPECT_STREQ(menu->getDisplayText(), "Equal Temperament");
    EXPECT_STREQ(custom->getDisplayText(), "Equal Temperament");
    EXPECT_FALSE(main->isScaleIndicatorShown());

    const A4UpTuningFolder tuning(master(), "Listen Main Scale");
    ASSERT_FALSE(tuning.folder.empty());
    const std::string& sub = tuning.folder;

    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0) << "equal temperament";
    menu->setPresetFolder(sub.c_str(), true);
    menu->selectFirstPreset();
    EXPECT_STREQ(menu->getDisplayText(), "A4 Up");
    EXPECT_STREQ(custom->getDisplayText(), "A4 Up") << "the Settings page's menu shows the Main page's choice";
    EXPECT_TRUE(main->isScaleIndicatorShown());
    const double raised = frequencyOfKey(70);
    EXPECT_NEAR(pitchOfA4(*plugin), raised, 3.0) << "the chosen scale";
    EXPECT_GT(writeEditorPng(*editor, "main-scale-editor.png"), 0);
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));

    // Back to equal temperament, then the state again: both menus show the restored patch's scale.
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    part->setTuningFile("", true);
    menu->showTuningFile();
    ASSERT_STREQ(custom->getDisplayText(), "Equal Temperament");
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    for (int i = 0; i < 100 && std::string(menu->getDisplayText()) != "A4 Up"; ++i)
    {
        editor->getFrame()->idle();
        context->runFor(20);
    }
    EXPECT_STREQ(menu->getDisplayText(), "A4 Up") << "restored into the open editor";
    EXPECT_STREQ(custom->getDisplayText(), "A4 Up");
    EXPECT_TRUE(main->isScaleIndicatorShown());
    EXPECT_NEAR(pitchOfA4(*plugin), raised, 3.0) << "restored into the open editor";
    window.close();

    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoredFrom(state, restored));
    EXPECT_NEAR(pitchOfA4(restored), raised, 3.0) << "restored";
}

namespace
{
/** The pitch of A4 played at velocity, measured from 0.1 to 0.35 s; 0 when it is silent. */
double pitchAtVelocity(Vst3HostPlugin& instance, float velocity)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, velocity, 0}}, framesAt(0.5), kListenBlock);
    if (rmsLevel(audio.left, framesOf(0.1), framesOf(0.25)) < 1e-3) return 0.0;
    return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
}

/** Plays loud notes until one sounds at hz (soundsources load in the background, up to 10 s); whether it did. */
::testing::AssertionResult loudNotePlays(Vst3HostPlugin& instance, double hz)
{
    double heard = 0.0;
    for (int i = 0; i < 500; ++i)
    {
        heard = pitchAtVelocity(instance, 1.0f);
        if (std::fabs(heard / hz - 1.0) < 0.02) return ::testing::AssertionSuccess();
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return ::testing::AssertionFailure() << "a loud A4 plays " << heard << " Hz, not " << hz;
}
} // namespace

TEST_F(CustomSwitchesEditorTest, TheThinningButtonAndItsLockDropTheLoudVelocityStackAlsoAfterARestore)
{
    using CustomSwitchesThinning::kStackedSine;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeSampledLayer(part, kStackedSine);
                                                         // Layer A's own rule keeps every other velocity stack
                                                         // (the soft one); thinning is off.
                                                         part.getLayerThinningRule(0).set(1, 0, 0, 0);
                                                         part.setParameter(kMultisampleBase + 26, 0.0f);
                                                         part.applyDeferredParameters();
                                                     });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(loudNotePlays(*plugin, kStackedSine.loudHz)) << "unthinned";
    EXPECT_NEAR(pitchAtVelocity(*plugin, 0.25f), kStackedSine.hz, 9.0) << "a soft note plays the soft stack";

    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    useSkin(*editor, *page, "ThinningX='100' ThinningY='300'", [](const std::string& skin) {
        writeSwitchImage(skin + "/ThinningButton.png", 0.9, 0.8, 0.2);
        writeSwitchImage(skin + "/LockButton.png", 0.7, 0.7, 0.7);
    });
    clickOn(*editor, page->getPageBarEntry(page->getPageBarPageCount()));
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    CustomSettingsControls& settings = *page->getSettingsControls();
    GOOnOffButton* button = settings.getThinningButton();
    GOOnOffButton* lock = settings.getThinningLock();
    ASSERT_NE(button, nullptr);
    ASSERT_NE(lock, nullptr);
    ASSERT_TRUE(button->isVisible());
    ASSERT_TRUE(lock->isVisible());
    EXPECT_LT(button->getValue(), 0.5f) << "unlit while thinning is off";
    EXPECT_GT(writeEditorPng(*editor, "custom-thinning-editor.png"), 0);

    const int layerThinning = kPart1 + kMultisampleBase + 26;
    auto waitFor = [&](int id, bool on) {
        for (int i = 0; i < 50 && (master().getParameter(id) > 0.5f) != on; ++i) context->runFor(20);
        return (master().getParameter(id) > 0.5f) == on;
    };
    auto thinned = [&](Vst3HostPlugin& instance, const char* what) {
        SCOPED_TRACE(what);
        EXPECT_TRUE(loudNotePlays(instance, kStackedSine.hz)) << "the loud stack is dropped";
        EXPECT_NEAR(pitchAtVelocity(instance, 0.25f), kStackedSine.hz, 9.0) << "the soft stack stays";
    };

    // The button: on, the loud note plays the soft stack; the state restores it in a fresh instance. (A
    // soundsource's samples are shared by the instances that play it and thinned only as far as all of them
    // ask: each restore is heard while this instance thins too.)
    clickOn(*editor, button);
    ASSERT_TRUE(waitFor(layerThinning, true));
    EXPECT_GT(button->getValue(), 0.5f);
    thinned(*plugin, "button on");
    std::vector<char> buttonState;
    ASSERT_TRUE(plugin->getState(buttonState));
    {
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoredFrom(buttonState, restored));
        thinned(restored, "restored, button on");
    }
    // Off again: the loud stack plays.
    clickOn(*editor, button);
    ASSERT_TRUE(waitFor(layerThinning, false));
    EXPECT_TRUE(loudNotePlays(*plugin, kStackedSine.loudHz)) << "button off";

    // The lock on an unlit button switches thinning on as well (the lock itself is a setting of the product,
    // not of the state).
    clickOn(*editor, lock);
    ASSERT_TRUE(waitFor(CustomSettingsControls::kThinLockTag, true));
    ASSERT_TRUE(waitFor(layerThinning, true));
    EXPECT_GT(button->getValue(), 0.5f);
    thinned(*plugin, "lock on");
    std::vector<char> lockState;
    ASSERT_TRUE(plugin->getState(lockState));
    {
        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoredFrom(lockState, restored));
        thinned(restored, "restored, lock on");
    }
    // Switching thinning off releases the lock.
    clickOn(*editor, button);
    ASSERT_TRUE(waitFor(layerThinning, false));
    EXPECT_TRUE(waitFor(CustomSettingsControls::kThinLockTag, false));
    EXPECT_TRUE(loudNotePlays(*plugin, kStackedSine.loudHz)) << "button off with the lock";
    window.close();
}

namespace
{
/** A three-state stepper image, 12 x 15 a state: idle, upper half pressed, lower half pressed. */
void writeStepperImage(const std::string& path)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, 12, 45);
    cairo_t* cr = cairo_create(s);
    for (int state = 0; state < 3; ++state)
    {
        cairo_set_source_rgb(cr, 0.9, 0.7 - 0.2 * state, 0.1);
        cairo_rectangle(cr, 0, 15 * state, 12, 15);
        cairo_fill(cr);
    }
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

/** A plain skin background of width x height. */
void writeStripBackground(const std::string& path, int width, int height)
{
    cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, width, height);
    cairo_t* cr = cairo_create(s);
    cairo_set_source_rgb(cr, 0.35, 0.25, 0.45);
    cairo_paint(cr);
    cairo_destroy(cr);
    cairo_surface_write_to_png(s, path.c_str());
    cairo_surface_destroy(s);
}

/** Points along the middle of the strip under the skin's background that show its colour in the window. */
int stripPointsDrawn(KestrinVST3_Editor& editor, const CustomPane& page, int& points)
{
    const CRect strip = page.getBackgroundStrip()->getViewSize();
    auto image = editor.getFrame()->renderToImage();
    const CColor colour = CustomPane::kBackgroundStripColour;
    int drawn = 0;
    points = 0;
    for (double x = strip.left + 4; x < strip.right - 4; x += 8, ++points)
    {
        const CPoint at = inWindow(editor, CRect(x, strip.top + 5, x + 1, strip.top + 6)).getCenter();
        const CColor p = image->getPixel(int(at.x), int(at.y));
        drawn += std::abs(p.red - colour.red) <= 3 && std::abs(p.green - colour.green) <= 3 &&
                         std::abs(p.blue - colour.blue) <= 3
                     ? 1
                     : 0;
    }
    return drawn;
}

/** Presses the menu's arrows in the window: their lower half (next entry) or upper half. */
void clickMenuArrow(KestrinVST3_Editor& editor, GOPopupMenuWithUpDownArrows* menu, bool next)
{
    clickArrows(editor, dynamic_cast<CControl*>(menu->getArrows()), next);
}
} // namespace

TEST_F(CustomSwitchesEditorTest, TheOctaveMenusArrowsStepWhatPlaysAndTheStripUnderTheBackgroundIsDrawnAlsoAfterARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(
        window, [](KestrinMasterEngine& m) { makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0))); });
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    // Pages, the skin's stepper arrows and a background 300 pixels high: the strip lies under it.
    useSkin(*editor, *page, "OctaveX='-150' OctaveY='-150'", [](const std::string& skin) {
        writeStepperImage(skin + "/MenuStepper.png");
        writeStripBackground(skin + "/Background.png", 400, 300);
    });
    clickOn(*editor, page->getPageBarEntry(page->getPageBarPageCount()));
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    ASSERT_TRUE(page->getBackgroundStrip()->isVisible());
    EXPECT_EQ(page->getBackgroundStrip()->getViewSize(),
              CRect(CustomPane::kOriginX, CustomPane::kOriginY + 300, CustomPane::kOriginX + 400, CustomPane::kOriginY + 310));
    int points = 0;
    EXPECT_EQ(stripPointsDrawn(*editor, *page, points), points) << "the strip, with pages";
    EXPECT_GT(points, 40);

    GOPopupMenuWithUpDownArrows* octave = page->getOctaveMenu();
    ASSERT_TRUE(octave->isVisible());
    ASSERT_EQ(octave->getCurrentIndex(), 2) << "\"0\"";
    EXPECT_EQ(octave->getArea().getWidth(), 68 - 3) << "the wider menu of a skin with pages";
    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0);
    // The lower arrow steps to "-1": an octave down, on every layer.
    clickMenuArrow(*editor, octave, true);
    EXPECT_EQ(octave->getCurrentIndex(), 3);
    EXPECT_FLOAT_EQ(master().getParameter(kPart1 + 19), intToParam(3));
    EXPECT_NEAR(pitchOfA4(*plugin), 220.0, 2.0) << "an octave down";
    EXPECT_GT(writeEditorPng(*editor, "custom-frame-menus-editor.png"), 0);

    // Saved, disturbed ("+2") and restored: an octave down again, the menu shows it, the strip is drawn.
    saveDisturbRestore({19, 441, 863, 1285});
    editor->getFrame()->idle();
    EXPECT_NEAR(pitchOfA4(*plugin), 220.0, 2.0) << "restored";
    page = showCustomPage(*editor);
    ASSERT_NE(page, nullptr);
    if (page->getShownPage() != CustomPane::kSettingsPage)
        clickOn(*editor, page->getPageBarEntry(page->getPageBarPageCount()));
    ASSERT_EQ(page->getShownPage(), CustomPane::kSettingsPage);
    octave = page->getOctaveMenu();
    EXPECT_EQ(octave->getCurrentIndex(), 3);
    ASSERT_TRUE(page->getBackgroundStrip()->isVisible());
    EXPECT_EQ(stripPointsDrawn(*editor, *page, points), points) << "the strip after the restore";
    // The upper arrow steps back to "0".
    clickMenuArrow(*editor, octave, false);
    EXPECT_EQ(octave->getCurrentIndex(), 2);
    EXPECT_NEAR(pitchOfA4(*plugin), 440.0, 3.0) << "back";

    // Without pages: the strip under the background too, and the narrower menu with the built-in arrows.
    useSkin(*editor, *page, "", [](const std::string& skin) { writeStripBackground(skin + "/Background.png", 500, 250); },
            false, "Unpaged");
    ASSERT_FALSE(page->pagesEnabled());
    EXPECT_EQ(page->getShownPage(), CustomPane::kImagePage);
    EXPECT_FALSE(page->getOctaveMenu()->isVisible()) << "the Settings page's widgets left with it";
    ASSERT_TRUE(page->getBackgroundStrip()->isVisible());
    EXPECT_EQ(page->getBackgroundStrip()->getViewSize().getWidth(), 500);
    EXPECT_EQ(stripPointsDrawn(*editor, *page, points), points) << "the strip, without pages";
    EXPECT_EQ(page->getOctaveMenu()->getArea().getWidth(), 54 - 3);
    EXPECT_GT(writeEditorPng(*editor, "custom-frame-strip-no-pages-editor.png"), 0);
    window.close();
}

namespace
{
/** Clicks the row named name of browser's list in the window (the list drawn first); whether it was there. */
bool clickBrowserRow(KestrinVST3_Editor& editor, SimpleBrowserPane& browser, const char* name)
{
    GOTextList* rows = browser.getList()->getList();
    editor.getFrame()->renderToImage();
    for (int i = 0; i < rows->getLineCount(); ++i)
    {
        char text[256];
        rows->getLineText(i, text, sizeof(text));
        if (std::string(text) != name) continue;
        const CRect& box = rows->getViewSize();
        const double top = box.top + i * rows->getLineHeight();
        const CPoint at = inWindow(editor, CRect(box.left + 10, top + 2, box.left + 120, top + rows->getLineHeight())).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        editor.getFrame()->idle();
        return true;
    }
    return false;
}
} // namespace

TEST_F(CustomSwitchesEditorTest, TheThinningLockKeepsThinningOnAcrossAPatchLoadFromThePartBrowserAndOffTheLoadedPatchsOwnPlays)
{
    using CustomSwitchesThinning::kStackedSine;
    // Part 1 plays the two velocity stacks, unthinned; its patch, saved twice, is the library the browser lists.
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m) {
        auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
        makeSampledLayer(part, kStackedSine);
        part.getLayerThinningRule(0).set(1, 0, 0, 0);
        part.setParameter(kMultisampleBase + 26, 0.0f);
        part.applyDeferredParameters();
    }));
    const std::filesystem::path root = makeTempFolder("nimbra-custom-thinning-browser");
    const std::filesystem::path library = root / "Patches" / "Factory" / "Core Library";
    std::filesystem::create_directories(library / "Keys");
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    ASSERT_EQ(part.savePatchFile((library / "Keys" / "Stacked One.prt_nbr").c_str(), "Nimbra"), 1);
    ASSERT_EQ(part.savePatchFile((library / "Keys" / "Stacked Two.prt_nbr").c_str(), "Nimbra"), 1);
    usePatchIndex(library);
    ASSERT_TRUE(loudNotePlays(*plugin, kStackedSine.loudHz)) << "unthinned";

    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);
    const int layerThinning = kPart1 + kMultisampleBase + 26;
    auto waitFor = [&](int id, bool on) {
        for (int i = 0; i < 50 && (master().getParameter(id) > 0.5f) != on; ++i) context->runFor(20);
        return (master().getParameter(id) > 0.5f) == on;
    };
    // The Settings page under the skin of the patches' library, which every load brings back.
    auto settingsPage = [&]() -> CustomPane* {
        CustomPane* page = showCustomPage(*editor);
        if (page == nullptr) return nullptr;
        useSkin(*editor, *page, "ThinningX='100' ThinningY='300'", [](const std::string& skin) {
            writeSwitchImage(skin + "/ThinningButton.png", 0.9, 0.8, 0.2);
            writeSwitchImage(skin + "/LockButton.png", 0.7, 0.7, 0.7);
        }, true, "Core Library");
        clickOn(*editor, page->getPageBarEntry(page->getPageBarPageCount()));
        return page->getShownPage() == CustomPane::kSettingsPage ? page : nullptr;
    };
    // Chooses the patch named name on part 1's Browser page; whether part 1 then holds it.
    auto loadFromBrowser = [&](const char* name) {
        partEditor->selectTab(SynthEnginePane::kBrowserPage, false);
        auto* browser = dynamic_cast<SynthPartBrowserPane*>(partEditor->getBuiltPage(SynthEnginePane::kBrowserPage));
        if (browser == nullptr) return false;
        editor->getFrame()->idle();
        browser->runQuery(0, true);
        if (!browser->waitForQuery(10000) || !clickBrowserRow(*editor, *browser, name)) return false;
        waitForPartLoads(*partEditor);
        XjString loaded;
        part.getPatchIdentity(loaded, nullptr);
        return loaded.getText() != nullptr && std::string(loaded.getText()) == name;
    };

    // Clicks the lock on the Settings page (shown anew: every load rebuilds it); whether the lock became on and
    // the load mask followed (its thinning bit clear: loads keep thinning on). The lock is a setting of the
    // product: each click toggles what the last one left.
    auto clickLock = [&](bool on) {
        CustomPane* page = settingsPage();
        if (page == nullptr || page->getSettingsControls()->getThinningLock() == nullptr) return false;
        clickOn(*editor, page->getSettingsControls()->getThinningLock());
        if (!waitFor(CustomSettingsControls::kThinLockTag, on)) return false;
        editor->editorTick(); // the page takes the lock's value back into the load mask
        SynthPartBrowserPane* browser = partEditor->getPartBrowser();
        return browser != nullptr && ((browser->getLoadMask() & CustomSettingsControls::kThinningLockFlag) == 0) == on;
    };

    // The lock on: thinning is on, and a patch loaded from the browser (its own thinning off) stays thinned.
    ASSERT_TRUE(clickLock(true));
    ASSERT_TRUE(waitFor(layerThinning, true));
    EXPECT_TRUE(loudNotePlays(*plugin, kStackedSine.hz)) << "thinned before the load";
    ASSERT_TRUE(loadFromBrowser("Stacked Two"));
    EXPECT_TRUE(waitFor(layerThinning, true)) << "the lock kept thinning on";
    EXPECT_TRUE(loudNotePlays(*plugin, kStackedSine.hz)) << "locked: the loaded patch plays thinned";
    EXPECT_NEAR(pitchAtVelocity(*plugin, 0.25f), kStackedSine.hz, 9.0) << "the soft stack stays";

    // The lock off (thinning still on): the next patch loaded plays its own thinning, off.
    ASSERT_TRUE(clickLock(false));
    EXPECT_TRUE(loudNotePlays(*plugin, kStackedSine.hz)) << "still thinned before the load";
    ASSERT_TRUE(loadFromBrowser("Stacked One"));
    EXPECT_TRUE(waitFor(layerThinning, false)) << "the patch's own thinning";
    EXPECT_TRUE(loudNotePlays(*plugin, kStackedSine.loudHz)) << "unlocked: the loaded patch plays unthinned";
    window.close();
    std::filesystem::remove_all(root);
}
