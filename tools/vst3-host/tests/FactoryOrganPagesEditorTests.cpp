// The wave shaper of the factory organ (part 1 of the factory default multi) in the real editor of an
// in-process instance on a private X display, reached by clicks: the oscillator section's WS tab opens its
// zoom page, whose on/off switch is seen and switches the shaper on at unity drive (the Edit page's WS tab
// then lights, the FM tab stays dark) (the organ sounds as before); with the shaped sound mixed in, its Depth
// brightens a held C4 (its spectral centroid rises). The page is written as a PNG. The GRAN tab's page shows
// its Granular switch off while the organ is the layer's voice multiplier; clicked, it makes granularity the
// multiplier, and the note is rebuilt from grains. On the Main page, the velocity preset bar's "Fixed" cell
// clicked sets the four curve values in one step and narrows the level gap between a soft and a loud note;
// the Curve button beside it opens the Vel page. The row of three-state lamps above the zoom pages shows the
// layer's sections and voice multiplier, drawn, and its clicks switch them audibly and lastingly.

#include "tools/vst3-host/tests/FactoryOrganEditorTest.h"
#include "tools/vst3-host/tests/ListeningCases.h"

#include "gui/panes/layer/GranularityZoomPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/part/PartMainPage.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/WaveShaperZoomPane.h"
#include "gui/panes/tests/PaneImages.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/SimpleCurveEditor.h"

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
        EXPECT_FLOAT_EQ(layer->getZoomRowButton(6)->getValue(), 1.0f) << "so does the zoom row's GRAN lamp";
        EXPECT_FLOAT_EQ(layer->getZoomRowButton(4)->getValue(), SynthVoicePane::kOtherTypeValue);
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
/** The frame (0 off, 1 other type, 2 on) a three-state lamp shows in the window: its drawn centre's shade. */
int lampFrameSeen(KestrinVST3_Editor& editor, CControl* lamp)
{
    editor.getFrame()->idle();
    auto image = editor.getFrame()->renderToImage();
    if (image == nullptr) return -1;
    const CPoint centre = inWindow(editor, lamp->getViewSize()).getCenter();
    const CColor c = image->getPixel(int(centre.x), int(centre.y));
    // The lamp image's three shades, as drawn.
    const int shades[3][3] = {{51, 56, 66}, {38, 102, 110}, {69, 189, 199}};
    for (int frame = 0; frame < 3; ++frame)
        if (std::abs(c.red - shades[frame][0]) < 12 && std::abs(c.green - shades[frame][1]) < 12 &&
            std::abs(c.blue - shades[frame][2]) < 12)
            return frame;
    return -1;
}

/** A left click in the window at a content point. */
void clickAt(KestrinVST3_Editor& editor, const CPoint& content)
{
    const CPoint at = inWindow(editor, CRect(content.x, content.y, content.x, content.y)).getTopLeft();
    editor.getFrame()->injectMouseDown(at, kLButton);
    editor.getFrame()->injectMouseUp(at, kLButton);
    editor.getFrame()->idle();
}

/**
    The largest share of a held C4's energy below 200 Hz, where it sounds steadily, over five notes: voices below
    the note. Unison voices start at phases of their own, so that in a single note they may all but cancel.
*/
double belowC4(Vst3HostPlugin& instance)
{
    double largest = 0.0;
    for (int note = 0; note < 5; ++note)
        largest = std::max(largest, bandEnergyShare(heldC4(instance), framesOf(0.15), framesOf(0.3), 20.0, 200.0));
    return largest;
}

TEST_F(FactoryOrganEditorTest, TheZoomRowShowsTheLayersSectionsAndMultiplierAndItsClicksAreHeardAndKept)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openOnTheFactoryOrgan(window);
    ASSERT_NE(editor, nullptr);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        clickOn(*editor, layer->getOscillatorGroup()->getZoomArea());
        ASSERT_EQ(layer->getCurrentIndex(), SynthVoicePane::kZoomPage) << "MAIN opens the zoom pages";
        std::array<GOOnOffButton3State*, SynthVoicePane::kZoomPositions> row{};
        for (int i = 0; i < SynthVoicePane::kZoomPositions; ++i)
        {
            row[size_t(i)] = layer->getZoomRowButton(i);
            ASSERT_NE(row[size_t(i)], nullptr);
            EXPECT_TRUE(row[size_t(i)]->isVisible());
            const CRect view = row[size_t(i)]->getViewSize();
            const CRect area = row[size_t(i)]->getMouseableArea();
            EXPECT_EQ(view.left - area.left, 5);
            EXPECT_EQ(area.right - view.right, 5);
            EXPECT_EQ(view.top - area.top, 5);
            EXPECT_EQ(area.bottom - view.bottom, 5);
            if (i > 0) EXPECT_EQ(view.left - row[size_t(i - 1)]->getViewSize().left, 64) << "lamp " << i;
        }
        const int sectionIds[4] = {196, 79, 86, 409};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(row[size_t(i)]->getTag(), kLayerA + sectionIds[i]) << "lamp " << i;
        EXPECT_EQ(writeEditorPng(*editor, "layer-zoom-row-1.2.png"), 1392);

        // The factory organ: layer on, FM, RING and WS off, its multiplier on as the organ, which the row
        // shows as unison with the other two types dim.
        struct Shown
        {
            const char* what;
            int frames[7];
        };
        const auto expectShown = [&](const Shown& shown)
        {
            for (int i = 0; i < SynthVoicePane::kZoomPositions; ++i)
                EXPECT_EQ(lampFrameSeen(*editor, row[size_t(i)]), shown.frames[i])
                    << shown.what << ", lamp " << i;
        };
        expectShown({"the factory organ", {2, 0, 0, 0, 2, 1, 1}});
        auto* unisonPage = dynamic_cast<OscUnisonZoomPane*>(layer->getZoomBar()->getPage(4));
        ASSERT_NE(unisonPage, nullptr);
        EXPECT_FLOAT_EQ(unisonPage->getMultiplierButton()->getValue(), 0.0f)
            << "the unison page's own switch stays off";
        const double organCentroid = heldCentroid(*plugin);
        std::vector<float> organ;
        for (int k = 32; k <= 60; ++k)
            organ.push_back(master().getParameter(kLayerA + k));

        // FM switched on with a click 3 pixels left of its lamp (inside its mouse area): the note changes.
        const CRect fm = row[1]->getViewSize();
        clickAt(*editor, CPoint(fm.left - 3, (fm.top + fm.bottom) / 2));
        EXPECT_GT(master().getParameter(kLayerA + 79), 0.5f) << "the FM lamp switched FM on";
        expectShown({"FM on", {2, 2, 0, 0, 2, 1, 1}});
        const double fmCentroid = heldCentroid(*plugin);
        EXPECT_GT(std::abs(fmCentroid - organCentroid), 0.05 * organCentroid)
            << "FM on changes the spectrum: " << organCentroid << " Hz, then " << fmCentroid;
        clickOn(*editor, row[1]);
        EXPECT_LT(master().getParameter(kLayerA + 79), 0.5f) << "a second click switches FM off";

        // A multiplier lamp clicked: "Multiplier" and its type as the lamp leaves them, the row and the Edit page's
        // lamps (which show the active type only) drawn from both.
        const auto clickMultiplierLamp = [&](int lamp, bool on, int type, const Shown& shown)
        {
            clickOn(*editor, row[size_t(lamp)]);
            EXPECT_EQ(master().getParameter(kLayerA + 26) > 0.5f, on) << shown.what;
            EXPECT_EQ(paramToInt(master().getParameter(kLayerA + 25)), type) << shown.what;
            editor->editorTick();
            expectShown(shown);
            for (int column = 0; column < 3; ++column)
                EXPECT_EQ(layer->getOscillatorGroup()->getModeState(3 + column)->frameIndex(),
                          on && column == type ? 2 : 0)
                    << shown.what << ", the Edit page's lamp " << column;
        };
        // UNISON clicked while it shows the organ: the multiplier goes off, and every multiplier lamp with it.
        clickMultiplierLamp(4, false, 0, {"multiplier off", {2, 0, 0, 0, 0, 0, 0}});
        EXPECT_LT(belowC4(*plugin), 0.02) << "without a multiplier the layer plays its sine";
        // Clicked again: unison is the multiplier, heard as its voices below the note.
        clickMultiplierLamp(4, true, 0, {"unison", {2, 0, 0, 0, 2, 1, 1}});
        EXPECT_GT(belowC4(*plugin), 0.1) << "unison adds its voices at the layer's unison octave";
        // GRAN clicked while dim: granularity becomes the multiplier; its own page's switch lights too.
        clickMultiplierLamp(6, true, 2, {"granularity", {2, 0, 0, 0, 1, 1, 2}});
        auto* gran = dynamic_cast<GranularityZoomPane*>(layer->getZoomBar()->getPage(6));
        ASSERT_NE(gran, nullptr);
        EXPECT_FLOAT_EQ(gran->getMultiplierButton()->getValue(), 1.0f);

        // Back to unison, FM on: saved, disturbed and restored, the lamps and the unison voices come back,
        // and the organ's drawbars wait unchanged for the organ's return.
        clickOn(*editor, row[4]);
        clickOn(*editor, row[1]);
        ASSERT_EQ(paramToInt(master().getParameter(kLayerA + 25)), 0);
        saveDisturbRestore({7 + 79, 7 + 26, 7 + 25});
        editor->editorTick();
        EXPECT_GT(master().getParameter(kLayerA + 79), 0.5f);
        EXPECT_GT(master().getParameter(kLayerA + 26), 0.5f);
        EXPECT_EQ(paramToInt(master().getParameter(kLayerA + 25)), 0);
        expectShown({"restored", {2, 2, 0, 0, 2, 1, 1}});
        EXPECT_GT(belowC4(*plugin), 0.1) << "the restored layer plays its unison voices";
        for (int k = 32; k <= 60; ++k)
            EXPECT_FLOAT_EQ(master().getParameter(kLayerA + k), organ[size_t(k - 32)])
                << "organ value " << k << " kept";
    }
    window.close();
}
} // namespace FactoryOrganPages
