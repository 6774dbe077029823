// The Custom page's Settings page in the real editor of an in-process instance on a private X display: a
// bend-range menu's choice sets how far a full pitch bend takes the note (its pitch measured with the bend
// sent), and the velocity-curve view's gain slider, turned with the wheel, sets the level each velocity plays
// at to the level of the velocity the part's curve maps it to. Each is heard again in a fresh instance
// restored from the state. The view's preset title follows each patch loaded into the part (its curve's
// name, or the prompt), also when a saved state is restored into the instance.

#include "tools/vst3-host/tests/CustomPageEditorTest.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/VelocityCurve.h"
#include "gui/panes/custom/CustomSettingsControls.h"
#include "gui/panes/common/VelocityCurveAndGlidePane.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"
#include "pluginterfaces/vst/ivstmidicontrollers.h"

#include "foundation/XjString.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "plugin/KestrinEngine.h"

#include <chrono>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
/** The velocities the test plays. */
constexpr int kVelocities[] = {24, 48, 80};

/** The pitch of part 1's A3 (220 Hz unbent) with the pitch bend wheel at bend (0 down, 0.5 centre, 1 up). */
double pitchWithBend(Vst3HostPlugin& instance, double bend)
{
    const int id = midiControllerParameter(instance, 0, Steinberg::Vst::ControllerNumbers::kPitchBend);
    if (id < 0) return 0.0;
    instance.getParameterChanges().set(static_cast<Steinberg::Vst::ParamID>(id), 0, bend);
    if (instance.process(kListenBlock) != Steinberg::kResultOk) return 0.0; // the bend arrives before the note
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 57, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return dominantFrequency(audio.left, framesOf(0.15), framesOf(0.2));
}

/** The steady level of part 1's A4 played at MIDI velocity v. */
double levelAt(Vst3HostPlugin& instance, int v)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, float(v) / 127.0f, 0}}, framesAt(0.5), kListenBlock);
    return rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
}

SynthEngine& part1(ZuzavUvivurEngine& master)
{
    return *dynamic_cast<SynthEngine*>(master.getPart(0));
}
} // namespace

class CustomSettingsEditorTest : public CustomPageEditorTest
{
protected:
    /** Part 1's Custom page, under a skin with pages, showing its Settings page; null when it is not there. */
    CustomPane* showSettings(KestrinVST3_Editor& editor)
    {
        CustomPane* page = showCustomPage(editor);
        if (page == nullptr) return nullptr;
        usePagedSkin(editor, *page);
        clickOn(editor, page->getPageBarEntry(page->getPageBarPageCount()));
        return page->getShownPage() == CustomPane::kSettingsPage ? page : nullptr;
    }
    /** Chooses entry of menu as a choice in its popup does, and lets the page pass it on. */
    static void choose(CustomPane& page, GOPopupMenu* menu, int entry)
    {
        menu->setCurrentIndex(entry, 1);
        page.valueChanged(nullptr, menu);
    }
};

TEST_F(CustomSettingsEditorTest, TheBendMenusSetHowFarTheBendTakesTheNoteAndComeBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showSettings(*editor);
    ASSERT_NE(page, nullptr);
    CustomSettingsControls* settings = page->getSettingsControls();
    ASSERT_TRUE(settings->getBendUpMenu()->isVisible());
    ASSERT_TRUE(settings->getBendDownMenu()->isVisible());
    EXPECT_GT(writeEditorPng(*editor, "custom-settings-editor.png"), 0);

    const double unbent = pitchWithBend(*plugin, 0.5);
    ASSERT_NEAR(unbent, 220.0, 220.0 * 0.02);
    // A table of ranges, each heard with the bend fully up or fully down.
    const struct
    {
        bool up;
        int semitones;
    } cases[] = {{true, 7}, {true, 12}, {false, 5}, {false, 0}};
    for (const auto& c : cases)
    {
        choose(*page, c.up ? settings->getBendUpMenu() : settings->getBendDownMenu(), c.semitones);
        const double expected = 220.0 * std::pow(2.0, (c.up ? 1 : -1) * c.semitones / 12.0);
        EXPECT_NEAR(pitchWithBend(*plugin, c.up ? 1.0 : 0.0), expected, expected * 0.02)
            << (c.up ? "up " : "down ") << c.semitones;
    }
    choose(*page, settings->getBendDownMenu(), 5);
    EXPECT_NEAR(pitchWithBend(*plugin, 0.5), unbent, unbent * 0.01) << "the centred wheel bends nothing";

    // A fresh instance restored from the state bends as far.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    const double up = 220.0 * std::pow(2.0, 12 / 12.0), down = 220.0 * std::pow(2.0, -5 / 12.0);
    EXPECT_NEAR(pitchWithBend(restored, 1.0), up, up * 0.02);
    EXPECT_NEAR(pitchWithBend(restored, 0.0), down, down * 0.02);
    window.close();
}

TEST_F(CustomSettingsEditorTest, TheVelocityViewSetsTheLevelOfEachVelocityAndComesBack)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(part);
                                                         part.setParameter(2495, 1.0f); // "Vel Sens"
                                                         part.setParameter(kLayerBase + 179, 0.5f); // amplitude "VelSens"
                                                     });
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showSettings(*editor);
    ASSERT_NE(page, nullptr);
    VelocityCurveAndGlidePane* view = page->getSettingsControls()->getVelocityView();
    ASSERT_TRUE(view->isVisible());
    for (int v : kVelocities) ASSERT_EQ(part1(master()).velocityCurveValue(v), v) << "velocities play as they come";
    std::vector<char> plainState;
    ASSERT_TRUE(plugin->getState(plainState));
    std::vector<double> plain;
    for (int v : kVelocities) plain.push_back(levelAt(*plugin, v));
    ASSERT_GT(toDecibels(plain[2] / plain[0]), 6.0) << "the patch is velocity sensitive";

    // The view's gain slider turned with the wheel, notch by notch, the way that lowers it.
    const int gainId = kPart1 + VelocityCurve::kGId;
    CControl* gain = view->getCurveEditor()->getGainSlider();
    const CPoint at = inWindow(*editor, gain->getViewSize()).getCenter();
    float down = -1.0f;
    editor->getFrame()->injectWheel(at, down);
    if (master().getParameter(gainId) > 0.5f) down = 1.0f;
    for (int i = 0; i < 40 && master().getParameter(gainId) > 0.46f; ++i) editor->getFrame()->injectWheel(at, down);
    const float turned = master().getParameter(gainId);
    ASSERT_LT(turned, 0.47f) << "the wheel moved the gain";
    ASSERT_GT(turned, 0.3f);
    std::vector<double> lowered;
    std::vector<int> mapped;
    for (int v : kVelocities)
    {
        lowered.push_back(levelAt(*plugin, v));
        mapped.push_back(part1(master()).velocityCurveValue(v));
        EXPECT_LT(mapped.back(), v) << "velocity " << v << " plays softer";
    }
    EXPECT_LT(toDecibels(lowered[1] / plain[1]), -1.0);
    // Each velocity sounds as the velocity the curve maps it to sounds without the curve.
    Vst3HostPlugin reference(*context);
    ASSERT_TRUE(restoreInto(*plugin, reference));
    ASSERT_TRUE(reference.setState(plainState));
    settleAfterLoad(reference);
    for (size_t i = 0; i < std::size(kVelocities); ++i)
        EXPECT_NEAR(toDecibels(levelAt(reference, mapped[i]) / lowered[i]), 0.0, 0.3)
            << kVelocities[i] << " mapped to " << mapped[i];

    // A fresh instance restored from the state keeps the curve and what it plays.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    EXPECT_FLOAT_EQ(masterOf(restored).getParameter(gainId), turned);
    for (size_t i = 0; i < std::size(kVelocities); ++i)
        EXPECT_NEAR(toDecibels(levelAt(restored, kVelocities[i]) / lowered[i]), 0.0, 0.1) << "restored, " << kVelocities[i];
    window.close();
}

TEST_F(CustomSettingsEditorTest, TheVelocityViewsTitleFollowsEachLoadedPatchAndARestoredState)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openSawEditor(window);
    ASSERT_NE(editor, nullptr);
    CustomPane* page = showSettings(*editor);
    ASSERT_NE(page, nullptr);
    PresetMenu* presets = page->getSettingsControls()->getVelocityView()->getPresetMenu();
    ASSERT_NE(presets, nullptr);
    auto title = [&] { return std::string(presets->getDisplayText() != nullptr ? presets->getDisplayText() : ""); };
    // The editor hands a load's values to its panes on its timer: run it (bounded) until the title is expected.
    auto titleBecomes = [&](const std::string& expected) {
        for (int i = 0; i < 150 && title() != expected; ++i) context->runFor(20);
        return title();
    };

    // User patches, each saved with its curve's name or without one.
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const std::filesystem::path folder = std::filesystem::path(data.getText()) / "Settings Library" / "Patches" / "User";
    std::filesystem::create_directories(folder);
    const struct
    {
        const char* file;
        const char* curveName;
        const char* title;
    } patches[] = {{"Curve One.prt_nbr", "Soft Touch", "Soft Touch"},
                   {"Curve Two.prt_nbr", "", "Velocity curve preset"},
                   {"Curve Three.prt_nbr", "Hard Hit", "Hard Hit"}};
    SynthEngine& part = part1(master());
    for (const auto& p : patches)
    {
        part.setStringParameter(VelocityCurve::kNameId, p.curveName);
        ASSERT_EQ(part.savePatchFile((folder / p.file).c_str(), "User"), 1) << p.file;
    }
    part.setStringParameter(VelocityCurve::kNameId, "Before");
    for (const auto& p : patches)
    {
        SCOPED_TRACE(p.file);
        ASSERT_EQ(part.loadPatchFromFile((folder / p.file).c_str(), "User", -1), 1);
        for (int i = 0; i < 200 && part.isLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
        EXPECT_STREQ(part.getStringParameter(VelocityCurve::kNameId), p.curveName) << "the patch brings its curve's name";
        EXPECT_EQ(titleBecomes(p.title), p.title);
    }

    // The state holds the last patch ("Hard Hit"); another patch, then the state restored into this instance.
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    ASSERT_EQ(part.loadPatchFromFile((folder / patches[1].file).c_str(), "User", -1), 1);
    for (int i = 0; i < 200 && part.isLoading(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    ASSERT_EQ(titleBecomes("Velocity curve preset"), "Velocity curve preset");
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    EXPECT_STREQ(part1(master()).getStringParameter(VelocityCurve::kNameId), "Hard Hit");
    EXPECT_EQ(titleBecomes("Hard Hit"), "Hard Hit");
    EXPECT_GT(writeEditorPng(*editor, "custom-settings-title.png"), 0);
    window.close();
}
