// Layer A's Env page and the part's LFO pages in the real editor of an in-process instance on a private X
// display: the amplitude envelope's peak point dragged with the mouse stretches the rise of the note's level
// course by the factor the point's time grew; "Step" chosen in the editor's right-click menu holds the
// decay's start level; an empty MIDI file dropped on the envelope editor changes nothing; LFO 1's rate and
// depth knobs, turned with the wheel, change the rate and the depth of the pitch wobble that LFO 1 makes;
// each measured again in a second instance that restored the first one's state. A modulation envelope's
// page lights the lamp of its play position. The Env page and the Edit page with the LFO pages are written
// as PNGs at magnification 1.0 and 1.2.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "engine/modulation/Stage8.h"
#include "engine/part/SynthEngine.h"
#include "gui/panes/layer/EnvEditor.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/StepEnvelopePane.h"
#include "gui/panes/layer/SynthEditLFOPane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/MidiFileBytes.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "platform/gui/CDragContainer.h"
#include "plugin/tests/RichPatch.h"

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
/** Layer A's amplitude envelope: part-local first id. */
constexpr int kAmplitudeEnvelope = 7 + 166;
/** Part 1's first flat id. */
constexpr int kPart1 = 662;
/** One envelope time unit lasts 100 seconds when the envelope does not follow the tempo. */
constexpr double kSecondsPerUnit = 100.0;
constexpr double kWobbleRouteDepth = 0.05;
constexpr int kLfoWindow = 480; // 100 pitch measures a second

/** A content point in window pixels. */
CPoint windowPoint(KestrinVST3_Editor& editor, double x, double y)
{
    return inWindow(editor, CRect(x, y, x, y)).getTopLeft();
}

/** The content centre of point i of the envelope editor. */
CPoint pointCentre(const EnvEditor& env, int i)
{
    const CPoint c = env.pointCorner(i);
    return CPoint(env.getViewSize().left + c.x + EnvEditor::kPointSize / 2.0,
                  env.getViewSize().top + c.y + EnvEditor::kPointSize / 2.0);
}

/**
    The rise time (seconds) of a held A4: from its onset (1 % of its peak) to 90 % of the peak of its first
    0.45 s, in 1 ms windows. The attack's curve is scaled in time with the attack, so the rise time is a
    fixed share of the time the attack ends at.
*/
double riseSeconds(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.6), 69, 0.8f, 0}}, framesAt(0.7),
                                                   kListenBlock);
    return double(risePoints(levelCurve(audio.left, framesOf(0.001)), 450)) * 0.001;
}

/**
    The level (dB) of a held A4 95 to 105 ms after its onset (1 % of its peak), halfway through a decay from
    50 to 150 ms, against its peak (1 ms windows).
*/
double decayMiddleLevel(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5),
                                                   kListenBlock);
    const std::vector<double> level = levelCurve(audio.left, framesOf(0.001));
    const size_t last = std::min(level.size(), size_t(300));
    const double peak = *std::max_element(level.begin(), level.begin() + long(last));
    size_t onset = 0;
    while (onset < last && level[onset] < 0.01 * peak) ++onset;
    return toDecibels(rmsLevel(audio.left, framesOf(0.001 * double(onset) + 0.095), framesOf(0.01)) / peak);
}

/** The rate (Hz) and the depth (largest over smallest pitch) of a held A4's wobble. */
void wobble(Vst3HostPlugin& instance, double& hz, double& ratio)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(1.2), 69, 0.8f, 0}}, framesAt(1.3),
                                                   kListenBlock);
    const Vst3HostRenderResult held = excerpt(audio, framesOf(0.1), framesOf(1.0));
    const std::vector<double> pitch = pitchCurve(monoMix(held), kLfoWindow);
    hz = oscillationRate(pitch, kListenRate / kLfoWindow);
    ratio = curveMax(pitch) / curveMin(pitch);
}

/** The listening sine with a quick, plain amplitude envelope: a 50 ms rise, a fall to half in 0.1 s. */
void makeEnvelopeSine(KestrinMasterEngine& m)
{
    auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
    makeListeningSine(part);
    setEnvelope(part, kAmplitudeEnvelope, envelopeValue(0.05), 0.0f, envelopeValue(0.1), 0.5f, envelopeValue(0.05));
}

/** The listening sine whose pitch LFO 1 swings at 5 Hz, with half its depth. */
void makeWobblingSine(KestrinMasterEngine& m)
{
    auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
    makeListeningSine(part);
    noPerVoiceLfo(part);
    setupLfo(part, 0, 5.0);
    part.setParameter(lfoBase(0) + 2, 0.5f);
    routeModulation(part, 0, "LFO1", layerParam(0, 6), float(kWobbleRouteDepth));
    part.applyDeferredParameters();
}

/** The largest over smallest pitch of a wobble at LFO depth value d: the route swings 2^(+-4 depth d). */
double expectedRatio(double d)
{
    return std::pow(2.0, 8.0 * kWobbleRouteDepth * d);
}
} // namespace

TEST_F(InProcessEditorTest, EnvelopePointDraggedStretchesTheNotesRiseAndSurvivesARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, makeEnvelopeSine);
    ASSERT_NE(editor, nullptr);
    const double firstRise = riseSeconds(*plugin);
    EXPECT_GT(firstRise, 0.02) << "the note rises through most of its 50 ms attack";
    EXPECT_LT(firstRise, 0.05);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        clickOn(*editor, layer->getEnvelopeButton());
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEnvelopePage) << "the Env button opens the Env page";
        StepEnvelopePane* env = layer->getEnvelopePage();
        ASSERT_EQ(env->getCurrentIndex(), 0) << "on the envelope the Edit page shows: the amplitude envelope";
        EnvEditor* editorControl = env->getEnvPage(0)->getEditor();
        ASSERT_EQ(editorControl->getEnvelope(), kAmplitudeEnvelope);

        // The wheel zooms in to the shortest span (0.27 s): the attack's point stands clear of point 0.
        turnWithWheel(*editor, editorControl, -1.0f, 20);
        ASSERT_NEAR(editorControl->getVisibleSpan(), EnvEditor::visibleSpan(0.2f), 1e-6f);
        editor->getFrame()->idle();
        EXPECT_EQ(writeEditorPng(*editor, "layer-env-page-1.2.png"), 1392);

        // Point 1 (the peak) dragged right by the span of 0.15 s.
        const CPoint from = pointCentre(*editorControl, 1);
        const double pixels =
            0.15 / kSecondsPerUnit / editorControl->getVisibleSpan() * (EnvEditor::kWidth - EnvEditor::kPointSize);
        const CPoint to(from.x + pixels, from.y);
        editor->getFrame()->injectMouseDown(windowPoint(*editor, from.x, from.y), kLButton);
        editor->getFrame()->injectMouseMoved(windowPoint(*editor, (from.x + to.x) / 2, from.y), kLButton);
        editor->getFrame()->injectMouseMoved(windowPoint(*editor, to.x, to.y), kLButton);
        editor->getFrame()->injectMouseUp(windowPoint(*editor, to.x, to.y), kLButton);
        editor->getFrame()->idle();

        auto& part = *static_cast<SynthEngine*>(master().getPart(0));
        Stage8 shape;
        ASSERT_TRUE(part.getEnvelopeStages(kAmplitudeEnvelope, shape));
        const double peak = shape.getTime(1) * kSecondsPerUnit;
        EXPECT_NEAR(peak, 0.2, 0.01) << "the point stands where it was dropped";
        const double moved = riseSeconds(*plugin);
        EXPECT_NEAR(moved / firstRise, peak / 0.05, 0.1 * peak / 0.05)
            << "the rise takes as much longer as the point moved: " << firstRise << " s, then " << moved << " s";

        // An empty MIDI file dropped on the editor is refused: the envelope and the sound stay.
        const std::string empty = std::string(NIMBRA_BUILD_DIR) + "/envelope-empty.mid";
        std::ofstream(empty, std::ios::binary) << midiFileOfNotes({});
        CDragContainer drop;
        drop.addFile(empty);
        editorControl->onDrop(&drop, from);
        std::filesystem::remove(empty);
        Stage8 after;
        ASSERT_TRUE(part.getEnvelopeStages(kAmplitudeEnvelope, after));
        EXPECT_EQ(after.segmentCount, shape.segmentCount);
        EXPECT_FLOAT_EQ(after.getTime(1), shape.getTime(1));
        EXPECT_NEAR(riseSeconds(*plugin), moved, 0.002);

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_NEAR(riseSeconds(restored), moved, 0.002) << "the restored part rises as slowly";
    }
    window.close();
}

TEST_F(InProcessEditorTest, AStepChosenInTheEnvelopesMenuHoldsTheDecaysStartLevelAndSurvivesARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, makeEnvelopeSine);
    ASSERT_NE(editor, nullptr);
    const double falling = decayMiddleLevel(*plugin);
    EXPECT_LT(falling, -1.5) << "halfway through its decay the note has fallen";
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        clickOn(*editor, layer->getEnvelopeButton());
        EnvEditor* env = layer->getEnvelopePage()->getEnvPage(0)->getEditor();
        turnWithWheel(*editor, env, -1.0f, 20);
        // A right click over the decay (the segment from point 1 to point 2) opens the editor's menu there.
        const CPoint a = pointCentre(*env, 1), b = pointCentre(*env, 2);
        const CPoint over((a.x + b.x) / 2, env->getViewSize().top + 20);
        ASSERT_EQ(env->menuItemOfShapeAt(over), EnvEditor::kLinear) << "the decay falls in a straight line";
        using Key = PopupMenuUser::Key;
        PopupMenuUser user(sharedDisplay().getName(), window.getWindowId(),
                           {Key::end, Key::up, Key::up, Key::up, Key::up, Key::enter}); // "Step"
        editor->getFrame()->injectMouseDown(windowPoint(*editor, over.x, over.y), kRButton);
        ASSERT_TRUE(user.finish()) << "the envelope's menu opened and took the keys";
        editor->getFrame()->idle();

        auto& part = *static_cast<SynthEngine*>(master().getPart(0));
        Stage8 shape;
        ASSERT_TRUE(part.getEnvelopeStages(kAmplitudeEnvelope, shape));
        EXPECT_EQ(shape.getShape(1), EnvEditor::kStepShape);
        const double held = decayMiddleLevel(*plugin);
        EXPECT_GT(held, -1.0) << "the step holds the level until the segment's end";
        EXPECT_GT(held, falling + 1.0) << "against " << falling << " dB on the straight decay";

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_NEAR(decayMiddleLevel(restored), held, 0.3) << "the restored part holds it too";
    }
    window.close();
}

TEST_F(InProcessEditorTest, AModulationEnvelopesPageLightsTheLampOfItsPlayPosition)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         makeEnvelopeSine(m);
                                                         auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         noPerVoiceLfo(part); // no envelope runs per voice either
                                                         setEnvelope(part, modEnvelopeBase(0), envelopeValue(1.0), 0.0f,
                                                                     envelopeValue(1.0), 0.5f, envelopeValue(0.5));
                                                         routeModulation(part, 0, "ModEnv1", layerParam(0, 7), 0.1f);
                                                         part.applyDeferredParameters();
                                                     });
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layer = showLayerAPane(*editor);
    ASSERT_NE(layer, nullptr);
    clickOn(*editor, layer->getEnvelopeButton());
    StepEnvelopePane* env = layer->getEnvelopePage();
    env->selectTab(2, false);
    EnvPane* page = env->getEnvPage(2);
    ASSERT_NE(page, nullptr);
    page->idle();
    const int resting = page->getLitLamp();
    EXPECT_EQ(resting, 0) << "a resting envelope stands at its start";

    // 0.4 s into a held note: the envelope has run part of its way.
    const Vst3HostRenderResult held = renderNotes(*plugin, {{0, framesAt(1.0), 69, 0.8f, 0}}, framesAt(0.4),
                                                  kListenBlock);
    ASSERT_GT(rmsLevel(held.left, 0, held.left.size()), 1e-3);
    auto& part = *static_cast<SynthEngine*>(master().getPart(0));
    const float position = part.getEnvelopePosition(modEnvelopeBase(0));
    EXPECT_GT(position, 0.05f);
    page->idle();
    float start = 0, end = 0;
    page->getEditor()->visibleWindow(start, end);
    EXPECT_EQ(page->getLitLamp(), EnvPane::lampIndex(position, start, end));
    EXPECT_GT(page->getLitLamp(), resting) << "position " << position << " in " << start << ".." << end;
    EXPECT_FLOAT_EQ(page->getLamp(page->getLitLamp())->getValue(), 1.0f);
    EXPECT_FLOAT_EQ(page->getLamp(resting)->getValue(), 0.0f) << "one lamp at a time";
    window.close();
}

TEST_F(InProcessEditorTest, LfoRateAndDepthTurnedChangeThePitchWobbleAndSurviveARestore)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, makeWobblingSine);
    ASSERT_NE(editor, nullptr);
    double hz = 0, ratio = 0;
    wobble(*plugin, hz, ratio);
    EXPECT_NEAR(hz, 5.0, 0.5);
    EXPECT_NEAR(ratio, expectedRatio(0.5), 0.02);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        SynthEditLFOPaneGroup* lfos = layer->getLfoGroup();
        ASSERT_NE(lfos, nullptr) << "the Edit page carries the part's LFO pages";
        EXPECT_EQ(lfos->getCurrentIndex(), 0);
        SynthEditLFOPane* page = lfos->getLfoPage(0);
        const int rateId = lfoBase(0) + SynthEditLFOPane::kRate, depthId = lfoBase(0) + SynthEditLFOPane::kDepth;
        EXPECT_FLOAT_EQ(page->getRateKnob()->getValue(), master().getParameter(kPart1 + rateId));
        EXPECT_FLOAT_EQ(page->getDepthKnob()->getValue(), 0.5f);
        EXPECT_EQ(writeEditorPng(*editor, "layer-edit-lfo-pages-1.2.png"), 1392);

        turnWithWheel(*editor, page->getRateKnob(), 1.0f, 25);
        turnWithWheel(*editor, page->getDepthKnob(), 1.0f, 50);
        const float rate = master().getParameter(kPart1 + rateId);
        const float depth = master().getParameter(kPart1 + depthId);
        ASSERT_GT(rate, lfoRateValue(7.5)) << "the wheel turned the rate up";
        ASSERT_GT(depth, 0.7f) << "the wheel turned the depth up";
        const double expectedHz = std::pow(double(rate), 3.0) * 48.0;
        wobble(*plugin, hz, ratio);
        EXPECT_NEAR(hz, expectedHz, 0.1 * expectedHz) << "rate value " << rate;
        EXPECT_NEAR(ratio, expectedRatio(depth), 0.02) << "depth value " << depth;

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        double restoredHz = 0, restoredRatio = 0;
        wobble(restored, restoredHz, restoredRatio);
        EXPECT_NEAR(restoredHz, hz, 0.05 * hz) << "the restored part wobbles as fast";
        EXPECT_NEAR(restoredRatio, ratio, 0.01) << "and as deep";
    }
    window.close();
}

TEST_F(InProcessEditorTest, EnvAndLfoPagesDrawAtMagnificationOne)
{
    setPreference("General", "Scale", "1.00", false);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(window, makeEnvelopeSine);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layer = showLayerAPane(*editor);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "layer-edit-lfo-pages-1.0.png"), 1160);
    clickOn(*editor, layer->getEnvelopeButton());
    ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEnvelopePage);
    EXPECT_EQ(writeEditorPng(*editor, "layer-env-page-1.0.png"), 1160);
    clickOn(*editor, layer->getEnvelopePage()->getBackButton());
    EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEditPage) << "the back button returns to the Edit page";
    window.close();
}
