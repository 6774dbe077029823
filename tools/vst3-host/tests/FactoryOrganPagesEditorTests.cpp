// The wave shaper of the factory organ (part 1 of the factory default multi) in the real editor of an in-process
// instance on a private X display, reached by clicks: the oscillator section's WS tab opens its zoom page, whose
// on/off switch is seen and switches the shaper on at unity drive (the Edit page's WS tab then lights, the FM tab
// stays dark) (the organ sounds as before); with the shaped
// sound mixed in, its Depth brightens a held C4 (its spectral centroid rises). The page is written as a PNG.
// The GRAN tab's page shows its Granular switch off while the organ is the layer's voice multiplier; clicked,
// it makes granularity the multiplier, and the note is rebuilt from grains. On the Main page, the velocity preset
// bar's "Fixed" cell clicked sets the four curve values in one step and narrows the level gap between a soft and a
// loud note; the Curve button beside it opens the Vel page.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/InstalledFactorySet.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include "gui/panes/GranularityZoomPane.h"
#include "gui/panes/KestrinMasterPane.h"
#include "gui/panes/LayerPageGroups.h"
#include "gui/panes/PartMainPage.h"
#include "gui/panes/SynthEnginePane.h"
#include "gui/panes/SynthVoicePane.h"
#include "gui/panes/WaveShaperZoomPane.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/GOKickButton.h"
#include "gui/toolkit/GORadioButtons.h"
#include "gui/toolkit/SimpleCurveEditor.h"

#include <cmath>
#include <cstdlib>

namespace FactoryOrganPages
{
constexpr int kLayerA = 662 + 7;

/** Whether the oscillator section's mode tab shows lit: its centre drawn in the layer pages' lit colour. */
bool modeTabLit(KestrinVST3_Editor& editor, SynthVoicePane& layer, int tab)
{
    editor.getFrame()->idle();
    auto image = editor.getFrame()->renderToImage();
    if (image == nullptr) return false;
    const CPoint centre = inWindow(editor, layer.getOscillatorGroup()->getModeKick(tab)->getViewSize()).getCenter();
    const CColor c = image->getPixel(int(centre.x), int(centre.y));
    return std::abs(c.red - 69) < 30 && std::abs(c.green - 189) < 30 && std::abs(c.blue - 199) < 30;
}

/** A held C4, mono. */
std::vector<float> heldC4(Vst3HostPlugin& instance)
{
    return monoMix(renderNotes(instance, {{0, framesAt(0.5), 60, 0.8f, 0}}, framesAt(0.6), kListenBlock));
}

/** The spectral centroid (Hz) of a held C4 where it sounds steadily. */
double heldCentroid(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.5), 60, 0.8f, 0}}, framesAt(0.6), kListenBlock);
    const std::vector<float> mono = monoMix(audio);
    return spectralCentroid(mono, framesOf(0.15), framesOf(0.3));
}

/** The editor tests on the factory organ: the factory set installed, a fresh instance started from its default
    multi. */
class FactoryOrganEditorTest : public InProcessEditorTest
{
protected:
    /** The fresh instance's editor opened in window; null when something failed (reported). */
    KestrinVST3_Editor* openOnTheFactoryOrgan(Vst3HostEditorWindow& window)
    {
        EXPECT_EQ(set.status, 0) << set.output;
        if (set.status != 0) return nullptr;
        restartInstance();
        settleAfterLoad(*plugin);
        return openEditor(window);
    }

    const InstalledFactorySet set;
};

TEST_F(FactoryOrganEditorTest, TheFactoryOrgansWaveShaperSwitchedOnItsPageMakesItsDepthHeard)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openOnTheFactoryOrgan(window);
    ASSERT_NE(editor, nullptr);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        const double plain = heldCentroid(*plugin);
        ASSERT_GT(plain, 100.0);
        EXPECT_FALSE(modeTabLit(*editor, *layer, 2)) << "the Edit page's WS tab shows the shaper off";

        clickOn(*editor, layer->getOscillatorGroup()->getModeKick(2));
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kZoomPage) << "the WS tab opens the zoom pages";
        auto* page = dynamic_cast<WaveShaperZoomPane*>(layer->getZoomBar()->getPage(layer->getZoomBar()->getCurrentIndex()));
        ASSERT_NE(page, nullptr) << "on the wave shaper's page";
        editor->getFrame()->idle();
        EXPECT_EQ(writeEditorPng(*editor, "factory-organ-wave-shaper-1.2.png"), 1392);
        CControl* onOff = page->getControlOf(WaveShaperZoomPane::kOnOff);
        ASSERT_NE(onOff, nullptr);
        EXPECT_TRUE(onOff->isVisible());
        EXPECT_LT(master().getParameter(kLayerA + 409), 0.5f) << "the factory organ's shaper is off";

        clickOn(*editor, onOff);
        ASSERT_GT(master().getParameter(kLayerA + 409), 0.5f) << "the switch switches the shaper on";
        const double on = heldCentroid(*plugin);
        EXPECT_NEAR(on, plain, 0.05 * plain) << "switched on at unity drive, the organ sounds as before";

        // The shaped sound mixed in fully, then its depth turned up: the shaping at the new depth is heard.
        turnWithWheel(*editor, page->getControlOf(WaveShaperZoomPane::kMix), 1.0f, 250);
        ASSERT_GT(master().getParameter(kLayerA + 409 + WaveShaperZoomPane::kMix), 0.99f);
        const double mixed = heldCentroid(*plugin);
        turnWithWheel(*editor, page->getControlOf(WaveShaperZoomPane::kDepth), 1.0f, 100);
        ASSERT_GT(master().getParameter(kLayerA + 409 + WaveShaperZoomPane::kDepth), 0.4f);
        const double deep = heldCentroid(*plugin);
        EXPECT_GT(deep, mixed * 1.2) << "the depth brightens the note: " << mixed << " Hz, then " << deep;

        clickOn(*editor, layer->getBackButton(SynthVoicePane::kZoomPage));
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kEditPage);
        EXPECT_TRUE(modeTabLit(*editor, *layer, 2)) << "the WS tab shows the shaper on";
        EXPECT_FALSE(modeTabLit(*editor, *layer, 0)) << "the FM tab still shows FM off";
    }
    window.close();
}

TEST_F(FactoryOrganEditorTest, TheFactoryOrgansGranularSwitchShowsOffUntilClickedAndThenTheGrainsAreHeard)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openOnTheFactoryOrgan(window);
    ASSERT_NE(editor, nullptr);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        const std::vector<float> plain = heldC4(*plugin);
        clickOn(*editor, layer->getOscillatorGroup()->getModeKick(5));
        auto* page = dynamic_cast<GranularityZoomPane*>(layer->getZoomBar()->getPage(layer->getZoomBar()->getCurrentIndex()));
        ASSERT_NE(page, nullptr) << "the GRAN tab opens the granular page";
        ASSERT_GT(master().getParameter(kLayerA + GranularityZoomPane::kMultiplier), 0.5f);
        ASSERT_EQ(paramToInt(master().getParameter(kLayerA + GranularityZoomPane::kMultiplierType)), 3)
            << "the factory organ plays through the organ multiplier";
        EXPECT_FLOAT_EQ(page->getMultiplierButton()->getValue(), 0.0f) << "so the Granular switch shows off";

        clickOn(*editor, page->getMultiplierButton());
        editor->editorTick();
        EXPECT_GT(master().getParameter(kLayerA + GranularityZoomPane::kMultiplier), 0.5f);
        EXPECT_EQ(paramToInt(master().getParameter(kLayerA + GranularityZoomPane::kMultiplierType)), 2);
        EXPECT_FLOAT_EQ(page->getMultiplierButton()->getValue(), 1.0f) << "the switch shows granularity on";
        const std::vector<float> grains = heldC4(*plugin);
        double difference = 0.0, level = 0.0;
        for (size_t i = 0; i < std::min(plain.size(), grains.size()); ++i)
        {
            difference += double(grains[i] - plain[i]) * double(grains[i] - plain[i]);
            level += double(plain[i]) * double(plain[i]);
        }
        EXPECT_GT(std::sqrt(difference / level), 0.15) << "the grains' note against the organ's";
    }
    window.close();
}


/** The level (dB) of a held C4 at velocity v, where it sounds steadily. */
double levelAt(Vst3HostPlugin& instance, float velocity)
{
    const std::vector<float> mono =
        monoMix(renderNotes(instance, {{0, framesAt(0.5), 60, velocity, 0}}, framesAt(0.6), kListenBlock));
    return toDecibels(rmsLevel(mono, framesOf(0.15), framesOf(0.3)));
}

TEST_F(FactoryOrganEditorTest, TheMainPagesVelocityPresetIsHeardItsCurveIsDrawnAndAClickOnItOpensTheVelPage)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openOnTheFactoryOrgan(window);
    ASSERT_NE(editor, nullptr);
    {
        KestrinMasterPane* top = editor->getMasterPane();
        top->selectTab(0);
        auto* part = dynamic_cast<KestrinEnginePane*>(top->getPartPane(0));
        ASSERT_NE(part, nullptr);
        part->selectTab(SynthEnginePane::kMainPage, false);
        editor->getFrame()->idle();
        auto* main = dynamic_cast<PerPartMainPane*>(part->getPage(SynthEnginePane::kMainPage));
        ASSERT_NE(main, nullptr);
        // Layer A's level made to follow the velocity, as its amplitude envelope's switch does.
        master().applyEngineParamChange(main->getPartBase() + 7 + 179, 1.0f);
        const double spread = levelAt(*plugin, 1.0f) - levelAt(*plugin, 0.3f);
        EXPECT_GT(spread, 1.0) << "a soft note sounds softer";

        // "Fixed", the bar's last cell, clicked: its flat curve brings the soft note close to the loud one.
        GORadioButtonBar* bar = main->getVelocityPresetBar();
        const CRect cells = bar->getViewSize();
        const double cell = cells.getWidth() / PerPartMainPane::kVelocityPresets;
        const CPoint at = inWindow(*editor, CRect(cells.left + cell * 3.5, cells.top + cells.getHeight() / 2,
                                                  cells.left + cell * 3.5, cells.top + cells.getHeight() / 2))
                              .getTopLeft();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        editor->getFrame()->idle();
        float fixed[4];
        PerPartMainPane::velocityPresetValues(3, fixed);
        for (int i = 0; i < 4; ++i)
            EXPECT_FLOAT_EQ(master().getParameter(main->getPartBase() + PerPartMainPane::kVelocityCurveX + i), fixed[i])
                << "curve value " << i;
        const double flat = levelAt(*plugin, 1.0f) - levelAt(*plugin, 0.3f);
        EXPECT_LT(flat, spread - 1.0) << flat << " dB against " << spread << " dB before";
        EXPECT_EQ(writeEditorPng(*editor, "main-page-velocity-1.2.png"), 1392);

        // The curve display below the bar draws the flat curve.
        SimpleCurveEditor* curve = main->getVelocityCurveDisplay();
        ASSERT_NE(curve, nullptr);
        for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(curve->getValue(i), fixed[i]) << "displayed value " << i;
        const CRect curveArea = inWindow(*editor, curve->getXYControl()->getViewSize());
        auto flatImage = editor->getFrame()->renderToImage();

        // Curve values set elsewhere (undo, a host, the Vel page): the display draws them and the bar shows their
        // shape, whether or not they are a preset's.
        const struct
        {
            float values[4];
            int shape;
        } curves[] = {{{0.5f, 0.5f, 0.5f, 0.5f}, 0}, {{0.3f, 0.6f, 0.7f, 0.4f}, 1}, {{0.9f, 0.4f, 0.5f, 0.5f}, 2},
                      {{0.2f, 0.7f, 0.1f, 0.6f}, 3}};
        for (const auto& c : curves)
        {
            for (int i = 0; i < 4; ++i)
            {
                const int id = main->getPartBase() + PerPartMainPane::kVelocityCurveX + i;
                master().applyEngineParamChange(id, c.values[i]);
                editor->parameterChanged(id, c.values[i], &master(), 0);
            }
            editor->editorTick();
            EXPECT_EQ(bar->getSelectedIndex(), c.shape) << "the bar follows the curve's shape";
            for (int i = 0; i < 4; ++i) EXPECT_FLOAT_EQ(curve->getValue(i), c.values[i]) << "shape " << c.shape;
        }
        auto bentImage = editor->getFrame()->renderToImage();
        EXPECT_GT(differingPixels(*flatImage, *bentImage, curveArea), 10) << "the display draws the curve it shows";

        clickOn(*editor, main->getVelocityPageButton());
        EXPECT_EQ(part->getCurrentIndex(), SynthEnginePane::kVelPage) << "a click on the curve opens the Vel page";
    }
    window.close();
}
} // namespace FactoryOrganPages
