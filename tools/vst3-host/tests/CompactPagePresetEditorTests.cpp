// The compact pages of the Mod Matrix page's tall editor in the real editor of an in-process instance on a
// private X display. LFO 1 swings layer A's pitch at 5 Hz; once a row of its routing is edited the tall
// editor shows LFO 1's compact page, and a preset of a faster rate chosen with the wheel over that page's
// preset menu makes the pitch wobble at the preset's rate. A routing from layer A's amplitude envelope shows
// that envelope's compact page, whose preset of a six times longer attack stretches the note's rise alike;
// the Env page reads it, and its menu and the envelope group's show the preset's name. Each is heard again in
// a fresh instance that restored the state. A click on the page button of the filter envelope's compact page
// shows layer A's Env page on that envelope, whose page button is marked. Choosing LFO 3 and then layer A's
// amplitude envelope as the tall editor's source with the wheel shows each in layer A's LFO or envelope
// group; the note sounds as before, as only the display follows.

#include "tools/vst3-host/tests/AddedFilesRemover.h"
#include "tools/vst3-host/tests/ArpPageEditorSupport.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include "engine/modulation/ModMatrix.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerModulationPage.h"
#include "gui/panes/layer/ModMatrixPane.h"
#include "gui/panes/layer/ModulationMenus.h"
#include "gui/panes/layer/SingleModulationEditorPane.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/menus/PresetMenu.h"
#include "gui/toolkit/panes/TabbedPane.h"
#include "plugin/tests/RichPatch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <string>
#include <vector>

namespace
{
constexpr double kSlowLfoHz = 5.0, kPresetLfoHz = 9.0;
constexpr int kPitchWindow = 480; // 100 pitch measures a second

/** The rate (Hz) of a held A4's pitch wobble. */
double pitchWobbleRate(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(1.2), 69, 0.8f, 0}}, framesAt(1.3),
                                                   kListenBlock);
    const Vst3HostRenderResult held = excerpt(audio, framesOf(0.1), framesOf(1.0));
    return oscillationRate(pitchCurve(monoMix(held), kPitchWindow), kListenRate / kPitchWindow);
}

/** Layer A's amplitude envelope: part-local first id. */
constexpr int kAmplitudeEnvelope = 7 + 166;

/**
    The rise time (seconds) of a held A4 from its onset (1 % of its peak) to 90 % of the peak of its first
    0.7 s, in 1 ms windows: a fixed share of the attack's length.
*/
double riseTime(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.8), 69, 0.8f, 0}}, framesAt(0.9),
                                                   kListenBlock);
    return double(risePoints(levelCurve(audio.left, framesOf(0.001)), 700)) * 0.001;
}

/** Layer A's Mod Matrix page of part 1, shown. */
LayerModulationPage* showLayerAMatrixPage(KestrinVST3_Editor& editor)
{
    SynthVoicePane* layer = showLayerAPane(editor);
    if (layer == nullptr) return nullptr;
    layer->selectTab(SynthVoicePane::kModMatrixPage, false);
    editor.refreshPaneControls(editor.getMasterPane()->getPartPane(0));
    editor.getFrame()->idle();
    return layer->getModulationPage();
}

/** The listening sine; routing 0 takes layer A's filter envelope onto LFO 2's rate, which nothing hears. */
void sineWithUnheardRoute(KestrinMasterEngine& m)
{
    auto& p = *static_cast<KestrinEngine*>(m.getPart(0));
    makeListeningSine(p);
    routeModulation(p, 0, "Layer A FENV", lfoBase(1) + 3, 0.0f);
    p.applyDeferredParameters();
}

/** Layer A's Mod Matrix page with routing 0 nudged there with the wheel; the tall editor that shows it. */
SingleModulationEditorTallPane* showRoutingZero(KestrinVST3_Editor& editor)
{
    LayerModulationPage* page = showLayerAMatrixPage(editor);
    if (page == nullptr) return nullptr;
    turnWithWheel(editor, page->getMatrix()->getRow(0).depth, 1.0f, 1);
    return page->getTallEditor();
}

/** The factory preset folder of a kind inside the part's data folder. */
std::filesystem::path factoryPresetFolder(XjEngine& part, const char* kind)
{
    XjString data;
    part.getDataFolder(data);
    return (std::filesystem::path(data.getText()) / "Settings Library" / "Presets" / "Factory" / kind).lexically_normal();
}
} // namespace

TEST_F(InProcessEditorTest, AnLfoPresetChosenInTheTallEditorsCompactPageSetsTheWobbleRateAndSurvivesARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& p = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(p);
                                                         noPerVoiceLfo(p);
                                                         setupLfo(p, 0, kSlowLfoHz);
                                                         p.setParameter(lfoBase(0) + 2, 0.5f);
                                                         routeModulation(p, 0, "LFO1", layerParam(0, 6), 0.05f);
                                                         p.applyDeferredParameters();
                                                     });
    ASSERT_NE(editor, nullptr);
    {
        auto& part = *dynamic_cast<SynthEngine*>(master().getPart(0));
        LayerModulationPage* page = showLayerAMatrixPage(*editor);
        ASSERT_NE(page, nullptr);
        EXPECT_NEAR(pitchWobbleRate(*plugin), kSlowLfoHz, 0.1 * kSlowLfoHz);

        // The routing's depth nudged with the wheel: the tall editor shows LFO 1's compact page.
        turnWithWheel(*editor, page->getMatrix()->getRow(0).depth, 1.0f, 1);
        SingleModulationEditorTallPane* tall = page->getTallEditor();
        ASSERT_EQ(tall->getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstLfoPage);
        SynthEditLFOPane* lfo = tall->getLfoPage(0);
        PresetMenu* menu = lfo->getPresetMenu();

        // A preset of LFO 1 at the faster rate is the only one in the factory folder the menu lists.
        const std::filesystem::path factory = menu->getPresetFolder().getText();
        AddedFilesRemover added(factory.parent_path());
        EXPECT_EQ(factory.lexically_normal(), factoryPresetFolder(part, "LFO"));
        std::filesystem::create_directories(factory);
        const int rateId = SynthEditLFOPane::kFirstLfoId + SynthEditLFOPane::kRate;
        const float slowRate = part.getParameter(rateId);
        part.setParameter(rateId, lfoRateValue(kPresetLfoHz));
        lfo->savePreset(XjString((factory / "Quicker.lfo").c_str()), 0);
        part.setParameter(rateId, slowRate);
        part.applyDeferredParameters();
        menu->rebuild(true);

        turnWithWheel(*editor, menu, -1.0f, 1);
        editor->getFrame()->idle();
        EXPECT_NEAR(part.getParameter(rateId), lfoRateValue(kPresetLfoHz), 1e-4f);
        EXPECT_FLOAT_EQ(lfo->getRateKnob()->getValue(), part.getParameter(rateId)) << "the knob shows the preset's rate";
        EXPECT_NEAR(pitchWobbleRate(*plugin), kPresetLfoHz, 0.1 * kPresetLfoHz);
        EXPECT_GT(writeEditorPng(*editor, "compact-lfo-preset-1.2.png"), 0);

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        settleAfterLoad(restored);
        EXPECT_NEAR(pitchWobbleRate(restored), kPresetLfoHz, 0.1 * kPresetLfoHz) << "in a restored instance";
    }
    window.close();
}

TEST_F(InProcessEditorTest, AnEnvelopePresetChosenInTheTallEditorsCompactPageStretchesTheRiseAndSurvivesARestore)
{
    constexpr double kShortAttack = 0.05, kLongAttack = 0.3;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& p = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeListeningSine(p);
                                                         setEnvelope(p, kAmplitudeEnvelope, envelopeValue(kShortAttack),
                                                                     0.0f, envelopeValue(0.1), 0.5f,
                                                                     envelopeValue(0.05));
                                                         // Onto LFO 2's rate, which nothing hears.
                                                         routeModulation(p, 0, "Layer A AENV", lfoBase(1) + 3, 0.0f);
                                                         p.applyDeferredParameters();
                                                     });
    ASSERT_NE(editor, nullptr);
    {
        auto& part = *dynamic_cast<SynthEngine*>(master().getPart(0));
        LayerModulationPage* page = showLayerAMatrixPage(*editor);
        ASSERT_NE(page, nullptr);
        SynthVoicePane* layer =
            dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0))->getBuiltLayerPage(0);
        const double shortRise = riseTime(*plugin);
        ASSERT_GT(shortRise, 0.01);

        turnWithWheel(*editor, page->getMatrix()->getRow(0).depth, 1.0f, 1);
        SingleModulationEditorTallPane* tall = page->getTallEditor();
        ASSERT_EQ(tall->getSubPages()->getCurrentIndex(), SingleModulationEditorTallPane::kFirstEnvelopePage)
            << "the amplitude envelope's compact page";
        SynthEditEnvelopePane* envelope = tall->getEnvelopePage(SynthEditEnvelopePane::kAmplitudeKind);
        PresetMenu* menu = envelope->getPresetMenu();

        // The only preset in the factory folder: this envelope with the long attack.
        const std::filesystem::path factory = menu->getPresetFolder().getText();
        AddedFilesRemover added(factory.parent_path());
        EXPECT_EQ(factory.lexically_normal(), factoryPresetFolder(part, "Envelope"));
        std::filesystem::create_directories(factory);
        const int attackId = kAmplitudeEnvelope + SynthEditEnvelopePane::kAttack;
        const float shortValue = part.getParameter(attackId);
        part.setParameter(attackId, envelopeValue(kLongAttack));
        part.applyDeferredParameters();
        envelope->savePreset(XjString((factory / "Slow Rise.env").c_str()), 0);
        part.setParameter(attackId, shortValue);
        part.applyDeferredParameters();
        EXPECT_NEAR(riseTime(*plugin), shortRise, 0.002);
        menu->rebuild(true);

        turnWithWheel(*editor, menu, -1.0f, 1);
        editor->editorTick();
        editor->getFrame()->idle();
        const double ratio = kLongAttack / kShortAttack;
        EXPECT_NEAR(riseTime(*plugin) / shortRise, ratio, 0.15 * ratio);
        EXPECT_NEAR(envelope->getSlider(0)->getValue(), envelopeValue(kLongAttack), 0.01f)
            << "the attack slider shows the preset's";
        EXPECT_EQ(menu->getHandler(), layer->getEnvelopePage()) << "the Env page reads the preset";
        for (PresetMenu* peer : {layer->getEnvelopePage()->getEnvPage(0)->getPresetMenu(),
                                 layer->getEnvelopeGroup()->getEnvelopePane(0)->getPresetMenu()})
            EXPECT_STREQ(peer->getDisplayText(), "Slow Rise");
        EXPECT_GT(writeEditorPng(*editor, "compact-envelope-preset-1.2.png"), 0);

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        settleAfterLoad(restored);
        EXPECT_NEAR(riseTime(restored) / shortRise, ratio, 0.15 * ratio) << "in a restored instance";
    }
    window.close();
}

TEST_F(InProcessEditorTest, TheTallEditorsPageButtonShowsItsEnvelopeOnTheLayersEnvPage)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, sineWithUnheardRoute);
    ASSERT_NE(editor, nullptr);
    {
        SingleModulationEditorTallPane* tall = showRoutingZero(*editor);
        ASSERT_NE(tall, nullptr);
        constexpr int kFilterEnvelope = SynthEditEnvelopePane::kFilterKind;
        ASSERT_EQ(tall->getSubPages()->getCurrentIndex(),
                  SingleModulationEditorTallPane::kFirstEnvelopePage + kFilterEnvelope)
            << "the filter envelope's compact page";
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        ASSERT_EQ(partEditor->getSidePage(), SynthEnginePane::kSideModulation);
        SynthVoicePane* layer = partEditor->getBuiltLayerPage(0);
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kModMatrixPage);
        // The routing's source already shows the filter envelope in the envelope group: away from it first.
        layer->getEnvelopeGroup()->selectTab(SynthEditEnvelopePane::kAmplitudeKind, false);
        layer->getEnvelopePage()->selectTab(SynthEditEnvelopePane::kAmplitudeKind, false);
        ASSERT_NE(layer->getEnvelopePage()->getCurrentIndex(), kFilterEnvelope);

        clickOn(*editor, tall->getPageButton(kFilterEnvelope));
        EXPECT_EQ(partEditor->getCurrentIndex(), SynthEnginePane::kLayerAPage);
        EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEnvelopePage) << "layer A's Env page";
        EXPECT_EQ(layer->getEnvelopePage()->getCurrentIndex(), kFilterEnvelope) << "on the filter envelope";
        EXPECT_EQ(layer->getEnvelopeGroup()->getCurrentIndex(), kFilterEnvelope);
        EXPECT_EQ(partEditor->getSidePage(), SynthEnginePane::kSideModulation)
            << "the tall editor stays beside it";
        EXPECT_GT(writeEditorPng(*editor, "tall-editor-page-button-1.2.png"), 0);
    }
    window.close();
}

TEST_F(InProcessEditorTest, ASourceChosenInTheTallEditorShowsInTheLayersLfoOrEnvelopeGroupAndTheSoundStays)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, sineWithUnheardRoute);
    ASSERT_NE(editor, nullptr);
    {
        auto& part = *dynamic_cast<SynthEngine*>(master().getPart(0));
        SingleModulationEditorTallPane* tall = showRoutingZero(*editor);
        ASSERT_NE(tall, nullptr);
        auto* partEditor = dynamic_cast<SynthEnginePane*>(editor->getMasterPane()->getPartPane(0));
        ASSERT_NE(partEditor, nullptr);
        ASSERT_EQ(partEditor->getSidePage(), SynthEnginePane::kSideModulation);
        SynthVoicePane* layer = partEditor->getBuiltLayerPage(0);
        layer->getLfoGroup()->selectTab(0, false);
        layer->getEnvelopeGroup()->selectTab(4, false);
        const Vst3HostRenderResult before =
            renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);

        struct Case
        {
            const char* source;
            int lfoPage, envelopePage, subPage;
        };
        const Case cases[] = {{"LFO3", 2, 4, SingleModulationEditorTallPane::kFirstLfoPage + 2},
                              {"Layer A AENV", 2, 0, SingleModulationEditorTallPane::kFirstEnvelopePage}};
        for (const Case& c : cases)
        {
            SCOPED_TRACE(c.source);
            const int key = part.getModMatrix().indexOfSourceName(c.source) + 1;
            EXPECT_EQ(ArpPageEditor::wheelMenuTo(*editor, tall->getSourceMenu(), key), key);
            editor->editorTick(); // the engine's value comes back to the panes
            EXPECT_EQ(paramToInt(part.getParameter(RoutingIds::base(0))), key) << "the routing's source";
            EXPECT_EQ(tall->getSubPages()->getCurrentIndex(), c.subPage);
            EXPECT_EQ(layer->getLfoGroup()->getCurrentIndex(), c.lfoPage) << "layer A's LFO group";
            EXPECT_EQ(layer->getEnvelopeGroup()->getCurrentIndex(), c.envelopePage)
                << "layer A's envelope group";
        }

        const Vst3HostRenderResult after = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
        const size_t from = framesOf(0.15), count = framesOf(0.2);
        EXPECT_NEAR(dominantFrequency(after.left, from, count), dominantFrequency(before.left, from, count),
                    1.0);
        EXPECT_NEAR(toDecibels(rmsLevel(after.left, from, count) / rmsLevel(before.left, from, count)), 0.0,
                    0.1);

        layer->selectTab(SynthVoicePane::kEditPage, false);
        editor->getFrame()->idle();
        EXPECT_GT(writeEditorPng(*editor, "tall-editor-source-groups-1.2.png"), 0);
    }
    window.close();
}
