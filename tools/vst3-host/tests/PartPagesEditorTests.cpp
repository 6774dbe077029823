// The part's Main page and layer A's Edit page in the real editor of an in-process instance: a control
// turned with the mouse wheel or clicked in the window is heard in part 1 (the layer level against the
// fader law, the pan as the stereo balance, the filter and its cutoff as the level of a sine above it),
// the pages follow host automation on the editor's next tick, and both pages are written as PNGs at
// magnification 1.0 and 1.2 into the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/LayerPane.h"
#include "gui/panes/PartMainPage.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/panes/SynthVoicePane.h"
#include "gui/panes/tests/PaneImages.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/GOSlider.h"
#include "platform/gui/CDrawContext.h"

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
