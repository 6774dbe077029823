// Layer A's pane in the real editor of an in-process instance: the filter module page reached with the
// Edit page's "Filter" button, its cutoff turned with the wheel and heard as the edge of a saw's
// spectrum; the amplitude envelope's attack slider turned and heard in the note's level course; the
// wave shaper's depth, on its zoom page opened from the WS tab, heard as overtones of a sine; each
// measured again in a second instance that restored the first one's state. The Edit, Filter and
// wave-shaper pages are written as PNGs at magnification 1.0 and 1.2 into the build folder.

#include "tools/vst3-host/tests/InProcessEditorTest.h"

#include "gui/panes/layer/FilterModulePane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/LayerPane.h"
#include "gui/panes/layer/SynthEditEnvelopePane.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "foundation/ChoiceValues.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"

#include <string>

namespace
{
/** Part 1's layer A: its first flat id. */
constexpr int kVoiceLayerA = 662 + 7;

/** Share of a saw note's (A3) energy above 1 kHz, where its steady part sounds. */
double brightness(Vst3HostPlugin& instance)
{
    // A3 is 220 Hz, so the 1 kHz limit lies between the fourth harmonic at 880 Hz and the fifth at
    // 1100 Hz. The share counts the fifth and higher, which a low-pass filter removes first.
    // Measuring starts at 0.15 s, after the onset.
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 57, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return bandEnergyShare(audio.left, framesOf(0.15), framesOf(0.2), 1000.0, 20000.0);
}

/** Share of a sine note's (A4) energy above 700 Hz: its overtones. */
double overtones(Vst3HostPlugin& instance)
{
    // A4 is 440 Hz, so 700 Hz separates the fundamental from the second harmonic at 880 Hz. A pure
    // sine gives a share near 0, and what the shaper adds above it counts in full.
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return bandEnergyShare(audio.left, framesOf(0.15), framesOf(0.2), 700.0, 20000.0);
}

/** The level (dB) of a note's first 20 ms against its level from 0.3 s on: how far its attack has come. */
double onsetLevel(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio = renderNotes(instance, {{0, framesAt(0.45), 69, 0.8f, 0}}, framesAt(0.5),
                                                   kListenBlock);
    // The onset is looked up in the audio, so a delay before the first sound is not mistaken for a
    // slow attack.
    const size_t start = onsetNear(audio.left, 0, 0, framesOf(0.05));
    // 0 dB means that the first 20 ms are as loud as the steady part, and a slow attack gives a
    // clearly negative value. The note is held for 0.45 s, so the steady stretch from 0.3 s to 0.4
    // s lies before its release.
    return toDecibels(rmsLevel(audio.left, start, framesOf(0.02)) / rmsLevel(audio.left, framesOf(0.3), framesOf(0.1)));
}
} // namespace

// Follows one value through all its places: the knob on the page, the engine's parameter, the
// sound, a restored instance, and back from host automation to the knobs of two pages.
TEST_F(InProcessEditorTest, FilterPageCutoffTurnedDownMovesTheSpectrumsEdgeAndSurvivesARestore)
{
    ASSERT_TRUE(loadMulti(*plugin,
                          [](KestrinMasterEngine& m)
                          {
                              auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                              makeListeningSaw(part);
                              setLayerFilter(part, 23, 1.0f, 0.0f); // "LPF Crisp 12db", open
                          }));
    // Taken before the editor opens and used as the reference for the lowered cutoff. The
    // assertion after it makes sure there is enough energy above 1 kHz for a drop to a tenth to
    // mean something.
    const double open = brightness(*plugin);
    ASSERT_GT(open, 0.02) << "the open saw has its overtones";
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        // The pane pointers live only inside this block, so none of them can be used after
        // window.close() below.
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr) << "layer A's pane stands in part 1's editor";
        clickOn(*editor, layer->getFilterButton());
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kFilterPage) << "the Filter button opens the page";
        FilterModulePane* filter = layer->getFilterPage();
        CControl* cutoff = filter->getControlOf(FilterModulePane::kCutoff);
        // master() counts parameters across the whole instance: the first id of layer A, then the
        // filter's offset within the layer, then the cutoff within the filter.
        const int cutoffId = kVoiceLayerA + FilterModulePane::kLayerOffset + FilterModulePane::kCutoff;
        EXPECT_FLOAT_EQ(cutoff->getValue(), master().getParameter(cutoffId));
        // The filter was set up with 23 but stands at index 2 of the menu, so the type's number
        // and its place in the menu are different things.
        EXPECT_EQ(filter->getTypeMenu(0)->getSelectedIndex(), 2) << "the engine's type shows in its menu";
        // The value returned grows with the magnification: 1160 at 1.0 becomes 1392 at 1.2, so
        // this also checks the scale the page was drawn at.
        EXPECT_EQ(writeEditorPng(*editor, "layer-filter-page-1.2.png"), 1392);

        // The cutoff starts fully open at 1.0, and forty steps downwards have to take it below
        // 0.3.
        turnWithWheel(*editor, cutoff, -5.0f, 40);
        const float lowered = master().getParameter(cutoffId);
        ASSERT_LT(lowered, 0.3f) << "the wheel moved the cutoff";
        EXPECT_FLOAT_EQ(cutoff->getValue(), lowered);
        const double dark = brightness(*plugin);
        EXPECT_LT(dark, open * 0.1) << "energy above 1 kHz: " << open << " open, " << dark << " at " << lowered;

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        // The tolerance is a tenth of the measured share plus a small fixed amount, because a
        // share close to 0 would otherwise leave almost no room.
        EXPECT_NEAR(brightness(restored), dark, dark * 0.1 + 1e-4) << "the restored part plays the lowered cutoff";

        // Host automation opens the cutoff again: the page's knob and the Edit page's follow on the next tick.
        {
            // While the binding stands, a change of host parameter 3 reaches the cutoff. It has to
            // last until process() has run, since the change is delivered with that block.
            SlotBinding binding(master(), cutoffId);
            plugin->getParameterChanges().set(3, 0, 0.8);
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
        EXPECT_FLOAT_EQ(cutoff->getValue(), master().getParameter(cutoffId));
        // The lowered cutoff was below 0.3, so a knob above 0.7 can only be showing the automated
        // value.
        EXPECT_GT(cutoff->getValue(), 0.7f);
        EXPECT_FLOAT_EQ(layer->getEditPage()->getControlOf(SynthVoiceOverviewPane::kCutoff)->getValue(),
                        cutoff->getValue());

        clickOn(*editor, layer->getBackButton(SynthVoicePane::kFilterPage));
        EXPECT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEditPage);
    }
    window.close();
}

// The attack is judged by the level of the first 20 ms against the steady level, so the overall
// loudness of the note cancels out.
TEST_F(InProcessEditorTest, EnvelopeAttackTurnedUpSlowsTheNotesRiseAndSurvivesARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    // Measured with the editor already open but before the slider is touched, so the slider is the
    // only difference from the second measurement.
    const double quick = onsetLevel(*plugin);
    EXPECT_GT(quick, -3.0) << "the listening note starts at once";
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        SynthEditEnvelopePaneGroup* group = layer->getEnvelopeGroup();
        EXPECT_EQ(group->getCurrentIndex(), SynthEditEnvelopePane::kAmplitudeKind);
        SynthEditEnvelopePane* amp = group->getEnvelopePane(SynthEditEnvelopePane::kAmplitudeKind);
        // Slider 0 is taken as the attack, and the comparison with the engine's attack parameter
        // below confirms it.
        GOVertSlider* attack = amp->getSlider(0);
        const int attackId = kVoiceLayerA + SynthEditEnvelopePane::kAmplitudeOffset + SynthEditEnvelopePane::kAttack;
        EXPECT_FLOAT_EQ(attack->getValue(), master().getParameter(attackId));
        EXPECT_EQ(writeEditorPng(*editor, "layer-edit-groups-1.2.png"), 1392);

        turnWithWheel(*editor, attack, 5.0f, 30);
        const float slower = master().getParameter(attackId);
        ASSERT_GT(slower, 0.3f) << "the wheel moved the attack";
        const double rising = onsetLevel(*plugin);
        // The first 20 ms must drop by more than 10 dB: if they stood at -1 dB before, they have
        // to be below -11 dB now.
        EXPECT_LT(rising, quick - 10.0) << "first 20 ms against the steady level: " << quick << " dB, then " << rising
                                        << " dB at attack " << slower;
        // The slider is compared again only after a tick has brought it the engine's value. A
        // small tolerance is allowed there, where the comparison before the turn was as close as
        // floats allow.
        editor->editorTick();
        EXPECT_NEAR(attack->getValue(), slower, 1e-3f) << "the slider shows the engine's shape";

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_NEAR(onsetLevel(restored), rising, 1.5) << "the restored part rises as slowly";
    }
    window.close();
}

TEST_F(InProcessEditorTest, WaveShaperDepthTurnedUpAddsOvertonesAndSurvivesARestore)
{
    ASSERT_TRUE(loadMulti(*plugin,
                          [](KestrinMasterEngine& m)
                          {
                              auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                              makeListeningSine(part);
                              // part.setParameter takes ids counted within the part, so the 662 in
                              // front of part 1 is taken off again and layer A starts at 7. The
                              // ids given to master() below keep it.
                              const int w = kVoiceLayerA - 662 + WaveShaperZoomPane::kLayerOffset;
                              part.setParameter(w + WaveShaperZoomPane::kOnOff, 1.0f);
                              part.setParameter(w + WaveShaperZoomPane::kType, intToParam(0)); // the sine shape
                              part.setParameter(w + WaveShaperZoomPane::kGain, 1.0f);
                              part.setParameter(w + WaveShaperZoomPane::kMix, 1.0f);
                              // The shaper is switched on with full gain and mix but no depth, so
                              // turning the depth is the only thing that can add overtones later.
                              part.setParameter(w + WaveShaperZoomPane::kDepth, 0.0f);
                          }));
    const double plain = overtones(*plugin);
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        // Mode button 2 of the oscillator group is the WS tab. It leads away from the Edit page to
        // the zoom pages, which the next check confirms.
        clickOn(*editor, layer->getOscillatorGroup()->getModeKick(2));
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kZoomPage) << "the WS tab opens the zoom pages";
        WaveShaperZoomPane* shaper = layer->getWaveShaperPage();
        EXPECT_EQ(shaper->getTypeBar()->getSelectedIndex(), 1) << "type 0 stands at the second position";
        EXPECT_EQ(writeEditorPng(*editor, "layer-wave-shaper-page-1.2.png"), 1392);
        CControl* depth = shaper->getControlOf(WaveShaperZoomPane::kDepth);
        const int depthId = kVoiceLayerA + WaveShaperZoomPane::kLayerOffset + WaveShaperZoomPane::kDepth;
        turnWithWheel(*editor, depth, 5.0f, 30);
        const float deeper = master().getParameter(depthId);
        ASSERT_GT(deeper, 0.2f) << "the wheel moved the depth";
        EXPECT_FLOAT_EQ(depth->getValue(), deeper);
        const double rich = overtones(*plugin);
        // The share has to grow by at least 0.1 in absolute terms. A ratio would say little here,
        // because the plain sine's share can be close to 0.
        EXPECT_GT(rich, plain + 0.1) << "energy above 700 Hz: " << plain << " at depth 0, " << rich << " at " << deeper;

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        // Both values are shares between 0 and 1, so 0.02 allows a difference of two hundredths of
        // the note's energy.
        EXPECT_NEAR(overtones(restored), rich, 0.02) << "the restored part shapes as deeply";

        // Host automation of the type: a number without a bar position shows the last one.
        const int typeId = kVoiceLayerA + WaveShaperZoomPane::kLayerOffset + WaveShaperZoomPane::kType;
        {
            SlotBinding binding(master(), typeId);
            // Type 0 stands at index 1, so type 3 would need index 4. The check after the tick
            // expects the bar to stop at its last position, kTypePositions - 1.
            plugin->getParameterChanges().set(3, 0, intToParam(3));
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
        EXPECT_EQ(shaper->getTypeBar()->getSelectedIndex(), WaveShaperZoomPane::kTypePositions - 1);
    }
    window.close();
}

TEST_F(InProcessEditorTest, LayerPagesDrawAtMagnificationOneAndTheWaveShaperPageOpensFromItsTab)
{
    // Set before the editor opens, so the window is drawn at magnification 1.0 from the start. The
    // pictures then give 1160, where the other tests get 1392.
    setPreference("General", "Scale", "1.00", false);
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layer = showLayerAPane(*editor);
    ASSERT_NE(layer, nullptr);
    EXPECT_EQ(writeEditorPng(*editor, "layer-edit-groups-1.0.png"), 1160);
    clickOn(*editor, layer->getFilterButton());
    ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kFilterPage);
    EXPECT_EQ(writeEditorPng(*editor, "layer-filter-page-1.0.png"), 1160);
    // The way to the WS tab leads over the Edit page, so the filter page is left first.
    clickOn(*editor, layer->getBackButton(SynthVoicePane::kFilterPage));
    clickOn(*editor, layer->getOscillatorGroup()->getModeKick(2));
    ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kZoomPage) << "the WS tab opens the zoom pages";
    // The zoom page holds several zooms behind one index, so the bar is asked as well whether the
    // wave shaper is the one shown.
    EXPECT_EQ(layer->getZoomBar()->getCurrentIndex(), SynthVoicePane::kWaveShaperZoom);
    EXPECT_EQ(writeEditorPng(*editor, "layer-wave-shaper-page-1.0.png"), 1160);
    window.close();
}
