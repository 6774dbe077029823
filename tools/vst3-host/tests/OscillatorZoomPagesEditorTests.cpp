// Layer A's oscillator zoom pages in the real editor of an in-process instance, each control clicked or
// turned with the mouse and heard: the MAIN page's transposition as the note's pitch; the FM and ring
// pages' switch, frequency and depth as sidebands; the UNISON page's switch and wide detune as energy
// off the key; the GRAN page's switch as a note rebuilt from grains; the HARM page's switch, a voice's
// switch, its transposition and the mix as a voice an octave above; each measured again in a second
// instance that restored the first one's state. The MAIN page's waveform display and the GRAN page's
// picture of a sampled layer's sample are written as PNGs at magnification 1.0 and 1.2; the GRAN
// picture's grain markers are read against the part engine's own grain snapshot while a note plays,
// and a sampled layer's markers follow the granular position that the host automates.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "engine/part/LayerGrainSnapshot.h"
#include "engine/part/SingleDataBackgroundLoadManager.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "gui/panes/layer/GranularityZoomPane.h"
#include "gui/panes/layer/HarmoniaZoomPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/LayerPageGroups.h"
#include "gui/panes/layer/OscMainZoomPane.h"
#include "gui/panes/layer/OscModulatorZoomPanes.h"
#include "gui/panes/layer/OscUnisonZoomPane.h"
#include "gui/panes/layer/PitchTransposeMenu.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/layer/WaveformDisplayPane.h"
#include "gui/toolkit/controls/GOArrowPair.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GORadioButtons.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiColours.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <string>
#include <thread>

namespace
{
/** Part 1's layer A: its first flat id and its part-local first id. */
constexpr int kZoomLayerA = 662 + 7;

const SineLibrary kZoomSines{"ZoomPageSines", 441.0, 69};
[[maybe_unused]] ::testing::Environment* const kZoomSineLibrary =
    installSineLibrariesFor("OscZoomEditorTest", {kZoomSines});

/** Editor tests of the zoom pages; their suite installs a sine library for the sampled layer. */
class OscZoomEditorTest : public InProcessEditorTest
{
protected:
    /** A click in the window at a content point. */
    static void clickAt(KestrinVST3_Editor& editor, const CPoint& content)
    {
        const CPoint at = inWindow(editor, CRect(content.x, content.y, content.x + 1, content.y + 1)).getTopLeft();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
        editor.getFrame()->idle();
    }
    static void clickOn(KestrinVST3_Editor& editor, CControl* control)
    {
        clickAt(editor, control->getViewSize().getCenter());
    }
    /** Opens zoom page position of layer: the oscillator section's FM tab, then the zoom bar's cell. */
    static GOPane* openZoomPage(KestrinVST3_Editor& editor, SynthVoicePane& layer, int position)
    {
        clickOn(editor, layer.getOscillatorGroup()->getModeKick(0));
        if (layer.getCurrentIndex() != SynthVoicePane::kZoomPage) return nullptr;
        const CRect bar = layer.getZoomBar()->getBar()->getViewSize();
        const double cell = bar.getWidth() / SynthVoicePane::kZoomPositions;
        clickAt(editor, CPoint(bar.left + cell * (position + 0.5), bar.top + bar.getHeight() / 2));
        editor.editorTick();
        editor.getFrame()->idle();
        TabbedPane* zoom = layer.getZoomBar();
        return zoom->getCurrentIndex() == position ? zoom->getPage(position) : nullptr;
    }
    /** Part 1's layer A made a sampled layer of the zoom page sines, playing. */
    bool loadSampledLayerA()
    {
        return loadMulti(*plugin, [](KestrinMasterEngine& m)
                         { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kZoomSines); }) &&
               waitUntilSampledLayersPlay(*plugin, {&kZoomSines});
    }
    /** The editor opened in window with layer A's zoom page position shown; null when something failed. */
    template <typename Page>
    Page* openLayerAZoomPage(Vst3HostEditorWindow& window, KestrinVST3_Editor*& editor, int position)
    {
        editor = openEditor(window);
        SynthVoicePane* layer = editor != nullptr ? showLayerAPane(*editor) : nullptr;
        return layer != nullptr ? dynamic_cast<Page*>(openZoomPage(*editor, *layer, position)) : nullptr;
    }
};

/** The pitch of the listening note A4, where it sounds steadily. */
double notePitch(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
}

/** Whether pixel p is within 40 of colour c in each component. */
bool near(const CColor& p, const CColor& c)
{
    return std::abs(p.red - c.red) < 40 && std::abs(p.green - c.green) < 40 && std::abs(p.blue - c.blue) < 40;
}

/** Columns of image within window rectangle r that hold a pixel near colour c. */
int columnsNear(CDrawContext& image, const CRect& r, const CColor& c)
{
    int count = 0;
    for (int x = int(r.left); x < int(r.right); ++x)
        for (int y = int(r.top); y < int(r.bottom); ++y)
            if (near(image.getPixel(x, y), c))
            {
                ++count;
                break;
            }
    return count;
}

/** Share of the note's energy away from A4 (more than 30 Hz off 440 Hz): what a modulator adds. */
double sidebandShare(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return 1.0 - bandEnergyShare(audio.left, framesOf(0.1), framesOf(0.25), 410.0, 470.0);
}

/** The listening note A4's steady stretch (0.1 s to 0.35 s). */
std::vector<float> listeningNoteAudio(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return std::vector<float>(audio.left.begin() + long(framesOf(0.1)), audio.left.begin() + long(framesOf(0.35)));
}

/** The RMS of the difference between two renders, relative to the RMS of the first. */
double changeFrom(const std::vector<float>& reference, const std::vector<float>& other)
{
    std::vector<float> difference(reference.size());
    for (size_t i = 0; i < reference.size() && i < other.size(); ++i) difference[i] = other[i] - reference[i];
    return rmsLevel(difference, 0, difference.size()) / std::max(rmsLevel(reference, 0, reference.size()), 1e-9);
}

/** The largest change from reference over three notes of instance: grains are drawn at random, note by note. */
double largestChangeOfThree(const std::vector<float>& reference, Vst3HostPlugin& instance)
{
    double largest = 0;
    for (int i = 0; i < 3; ++i) largest = std::max(largest, changeFrom(reference, listeningNoteAudio(instance)));
    return largest;
}

/** Share of the note's energy within 40 Hz of 880 Hz: an octave above the played A4. */
double octaveShare(Vst3HostPlugin& instance)
{
    const Vst3HostRenderResult audio =
        renderNotes(instance, {{0, framesAt(0.4), 69, 0.8f, 0}}, framesAt(0.5), kListenBlock);
    return bandEnergyShare(audio.left, framesOf(0.1), framesOf(0.25), 840.0, 920.0);
}
} // namespace

TEST_F(OscZoomEditorTest, MainPageTranspositionTurnedUpAnOctaveDoublesThePitchAndSurvivesARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    EXPECT_NEAR(notePitch(*plugin), 440.0, 3.0);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        auto* page = dynamic_cast<OscMainZoomPane*>(openZoomPage(*editor, *layer, 0));
        ASSERT_NE(page, nullptr) << "the zoom bar's MAIN cell opens the page";
        EXPECT_EQ(page->getCurrentIndex(), OscMainZoomPane::kSynthTab) << "the sine layer shows the synth tab";
        PitchTransposeMenu* transpose = page->getTransposeMenu();
        EXPECT_EQ(transpose->getChoice(), PitchTransposeMenu::kNoTransposition);

        // Twelve notches up: "+12 ", which the layer stores as 24 - 12.
        turnWithWheel(*editor, transpose, 1.0f, 12);
        EXPECT_EQ(paramToInt(master().getParameter(kZoomLayerA + OscMainZoomPane::kSemitones)), 12);
        XjString shown;
        transpose->getCurrentText(shown);
        EXPECT_STREQ(shown.getText(), "+12 ");
        const double raised = notePitch(*plugin);
        EXPECT_NEAR(raised, 880.0, 5.0);

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_NEAR(notePitch(restored), raised, 3.0) << "the restored part plays an octave up";

        // Host automation of the transposition: the menu follows on the next tick.
        {
            SlotBinding binding(master(), kZoomLayerA + OscMainZoomPane::kSemitones);
            plugin->getParameterChanges().set(3, 0, intToParam(19));
            ASSERT_EQ(plugin->process(kBlock), Steinberg::kResultOk);
        }
        editor->editorTick();
        EXPECT_EQ(transpose->getChoice(), 19);
    }
    window.close();
}

TEST_F(OscZoomEditorTest, OneClickOnATransposeArrowStepsOneSemitone)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layer = showLayerAPane(*editor);
    ASSERT_NE(layer, nullptr);
    auto* page = dynamic_cast<OscMainZoomPane*>(openZoomPage(*editor, *layer, 0));
    ASSERT_NE(page, nullptr);
    PitchTransposeMenu* transpose = page->getTransposeMenu();
    ASSERT_NE(transpose->getArrows(), nullptr);
    const int semis = kZoomLayerA + OscMainZoomPane::kSemitones;

    // Each click (press and release) moves one entry; the layer stores 24 - semitones.
    struct Click
    {
        bool up;
        int choice;
        double hertz;
    };
    const Click clicks[] = {{true, 23, 440.0 * std::pow(2.0, 1.0 / 12)},
                            {false, 24, 440.0},
                            {false, 25, 440.0 * std::pow(2.0, -1.0 / 12)}};
    for (const Click& c : clicks)
    {
        GOArrowPair* arrows = transpose->getArrows();
        clickOn(*editor, c.up ? arrows->getUpControl() : arrows->getDownControl());
        EXPECT_EQ(transpose->getChoice(), c.choice) << (c.up ? "up" : "down");
        EXPECT_EQ(paramToInt(master().getParameter(semis)), c.choice);
        EXPECT_NEAR(notePitch(*plugin), c.hertz, 4.0) << "choice " << c.choice;
    }
    window.close();
}

TEST_F(OscZoomEditorTest, HarmoniaVoiceSwitchedOnAnOctaveUpSoundsAboveTheNoteAndSurvivesARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const double plain = octaveShare(*plugin);
    EXPECT_LT(plain, 0.01) << "the sine alone has nothing an octave up";
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        auto* page = dynamic_cast<HarmoniaZoomPane*>(openZoomPage(*editor, *layer, 5));
        ASSERT_NE(page, nullptr) << "the zoom bar's HARM cell opens the page";
        EXPECT_EQ(writeEditorPng(*editor, "layer-harmonia-page-1.2.png"), 1392);

        clickOn(*editor, page->getMultiplierButton());
        EXPECT_FLOAT_EQ(master().getParameter(kZoomLayerA + HarmoniaZoomPane::kMultiplier), 1.0f);
        EXPECT_EQ(paramToInt(master().getParameter(kZoomLayerA + HarmoniaZoomPane::kMultiplierType)), 1)
            << "the page's switch chooses the harmonia";
        const int on = kZoomLayerA + HarmoniaZoomPane::voiceEntry(1, HarmoniaZoomPane::kOnOff);
        if (master().getParameter(on) < 0.5f) clickOn(*editor, page->getVoiceControl(0, HarmoniaZoomPane::kOnOff));
        EXPECT_GT(master().getParameter(on), 0.5f) << "voice 1 is on";
        // The voice starts an octave down ("-12 "); twenty-four notches up make it "+12 ".
        turnWithWheel(*editor, page->getTransposeMenu(0), 1.0f, 24);
        const int semis = kZoomLayerA + HarmoniaZoomPane::voiceEntry(1, HarmoniaZoomPane::kSemitones);
        ASSERT_EQ(paramToInt(master().getParameter(semis)), 36) << "voice 1 a twelve semitones up";

        // The mix brings the voices in.
        turnWithWheel(*editor, page->getMixSlider(), 5.0f, 30);
        EXPECT_GT(master().getParameter(kZoomLayerA + HarmoniaZoomPane::kMix), 0.5f) << "the wheel moved the mix";
        const double voiced = octaveShare(*plugin);
        EXPECT_GT(voiced, 0.1) << "energy near 880 Hz: " << plain << " alone, " << voiced << " with the voice";

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_NEAR(octaveShare(restored), voiced, 0.05) << "the restored part plays the voice";
    }
    window.close();
}

TEST_F(OscZoomEditorTest, WaveformDisplayAndTheGranularPictureDrawTheLayersWaveAndSampleAtBothMagnifications)
{
    for (const char* scale : {"1.00", "1.20"})
    {
        const bool large = std::string(scale) == "1.20";
        setPreference("General", "Scale", scale, false);
        SCOPED_TRACE(scale);
        double loud = 0;
        {
            Vst3HostEditorWindow window(*context);
            KestrinVST3_Editor* editor = openListeningEditor(window, loud);
            ASSERT_NE(editor, nullptr);
            SynthVoicePane* layer = showLayerAPane(*editor);
            ASSERT_NE(layer, nullptr);
            auto* page = dynamic_cast<OscMainZoomPane*>(openZoomPage(*editor, *layer, 0));
            ASSERT_NE(page, nullptr);
            layer->idle();
            editor->getFrame()->idle();
            WaveformDisplay* display = page->getWaveformPane()->getDisplay();
            float peak = 0;
            for (float s : display->samples) peak = std::max(peak, std::fabs(s));
            EXPECT_GT(peak, 0.5f) << "the preview holds the layer's sine";
            EXPECT_EQ(writeEditorPng(*editor, std::string("layer-main-zoom-page-") + (large ? "1.2" : "1.0") + ".png"),
                      large ? 1392 : 1160);
            // The drawn line crosses the display: nearly every column holds a pixel of its colour.
            auto shown = editor->getFrame()->renderToImage();
            ASSERT_NE(shown, nullptr);
            const CRect area = inWindow(*editor, display->getViewSize());
            EXPECT_GT(columnsNear(*shown, area, kToolkitBlue), int(0.9 * WaveformDisplayPane::kPreviewPoints))
                << "columns of the drawn waveform";
            window.close();
        }

        // A sampled layer: the GRAN page's picture draws the outline of its sample.
        ASSERT_TRUE(loadSampledLayerA());
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = nullptr;
        auto* gran = openLayerAZoomPage<GranularityZoomPane>(window, editor, 6);
        ASSERT_NE(gran, nullptr);
        const std::string name = std::string("layer-granular-page-") + (large ? "1.2" : "1.0") + ".png";
        EXPECT_EQ(writeEditorPng(*editor, name), large ? 1392 : 1160);
        EXPECT_EQ(gran->getVisualizer()->getOscillatorType(), 10000) << "the picture shows the soundsource";
        // The sine sample's outline fills most of the picture's height in the middle column.
        auto image = editor->getFrame()->renderToImage();
        ASSERT_NE(image, nullptr);
        const CRect r = inWindow(*editor, gran->getVisualizer()->getViewSize());
        const int x = int(r.getCenter().x);
        int lineRows = 0;
        for (int y = int(r.top); y < int(r.bottom); ++y) lineRows += near(image->getPixel(x, y), GranWaveVisualizer::kLineColour) ? 1 : 0;
        EXPECT_GT(lineRows, int(0.5 * r.getHeight())) << "rows of the outline at the middle column";
        window.close();
        CFrame::setMagnification(1.0);
    }
}

TEST_F(OscZoomEditorTest, ModulatorSwitchedOnAndItsDepthTurnedUpAddSidebandsAndSurviveARestore)
{
    // The FM and ring pages: the page's on/off clicked, its frequency and depth turned up with the wheel.
    const struct
    {
        int position;
        OscFMZoomPane::Entries entries;
        const char* name;
    } rows[] = {{1, OscFMZoomPane::kFmEntries, "FM"}, {2, OscFMZoomPane::kRingEntries, "RING"}};
    for (const auto& row : rows)
    {
        SCOPED_TRACE(row.name);
        double loud = 0;
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openListeningEditor(window, loud);
        ASSERT_NE(editor, nullptr);
        const double plain = sidebandShare(*plugin);
        EXPECT_LT(plain, 0.02) << "the sine alone";
        {
            SynthVoicePane* layer = showLayerAPane(*editor);
            ASSERT_NE(layer, nullptr);
            auto* page = dynamic_cast<OscFMZoomPane*>(openZoomPage(*editor, *layer, row.position));
            ASSERT_NE(page, nullptr);
            const int onId = kZoomLayerA + row.entries.onOff, depthId = kZoomLayerA + row.entries.depth;
            if (master().getParameter(onId) < 0.5f) clickOn(*editor, page->getControlOf(row.entries.onOff));
            EXPECT_GT(master().getParameter(onId), 0.5f) << "the modulator is on";
            turnWithWheel(*editor, page->getControlOf(row.entries.frequency), 5.0f, 15);
            EXPECT_GT(master().getParameter(kZoomLayerA + row.entries.frequency), 0.2f) << "the wheel moved the ratio";
            turnWithWheel(*editor, page->getControlOf(row.entries.depth), 5.0f, 30);
            const float depth = master().getParameter(depthId);
            ASSERT_GT(depth, 0.4f) << "the wheel moved the depth";
            const double modulated = sidebandShare(*plugin);
            EXPECT_GT(modulated, plain + 0.01) << "energy away from A4: " << plain << " plain, " << modulated
                                              << " at depth " << depth;

            Vst3HostPlugin restored(*context);
            ASSERT_TRUE(restoreInto(*plugin, restored));
            EXPECT_NEAR(sidebandShare(restored), modulated, 0.05) << "the restored part modulates as deeply";
        }
        window.close();
    }
}

TEST_F(OscZoomEditorTest, UnisonSwitchedOnAndDetunedWideSpreadsTheNoteAndSurvivesARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const double plain = sidebandShare(*plugin);
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        auto* page = dynamic_cast<OscUnisonZoomPane*>(openZoomPage(*editor, *layer, 4));
        ASSERT_NE(page, nullptr) << "the zoom bar's UNISON cell opens the page";
        clickOn(*editor, page->getMultiplierButton());
        EXPECT_FLOAT_EQ(master().getParameter(kZoomLayerA + OscUnisonZoomPane::kMultiplier), 1.0f);
        EXPECT_EQ(paramToInt(master().getParameter(kZoomLayerA + OscUnisonZoomPane::kMultiplierType)), 0)
            << "the page's switch chooses unison";
        if (master().getParameter(kZoomLayerA + OscUnisonZoomPane::kDetuneRange) < 0.5f)
            clickOn(*editor, page->getDetuneRangeButton());
        turnWithWheel(*editor, page->getDetuneSlider(), 5.0f, 15);
        const float detune = master().getParameter(kZoomLayerA + OscUnisonZoomPane::kDetune);
        ASSERT_GT(detune, 0.3f) << "the wheel moved the detune";
        const double spread = sidebandShare(*plugin);
        EXPECT_GT(spread, plain + 0.1) << "energy away from A4: " << plain << " plain, " << spread << " at detune "
                                       << detune;

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_NEAR(sidebandShare(restored), spread, 0.05) << "the restored part spreads as widely";
        EXPECT_EQ(writeEditorPng(*editor, "layer-unison-page-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(OscZoomEditorTest, GranularSwitchedOnRebuildsTheNoteFromGrainsAndSurvivesARestore)
{
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    const std::vector<float> plain = listeningNoteAudio(*plugin);
    ASSERT_LT(changeFrom(plain, listeningNoteAudio(*plugin)), 1e-3) << "the plain note renders alike every time";
    {
        SynthVoicePane* layer = showLayerAPane(*editor);
        ASSERT_NE(layer, nullptr);
        auto* page = dynamic_cast<GranularityZoomPane*>(openZoomPage(*editor, *layer, 6));
        ASSERT_NE(page, nullptr) << "the zoom bar's GRAN cell opens the page";
        clickOn(*editor, page->getMultiplierButton());
        EXPECT_FLOAT_EQ(master().getParameter(kZoomLayerA + GranularityZoomPane::kMultiplier), 1.0f);
        EXPECT_EQ(paramToInt(master().getParameter(kZoomLayerA + GranularityZoomPane::kMultiplierType)), 2)
            << "the page's switch chooses granularity";
        const double grained = largestChangeOfThree(plain, *plugin);
        EXPECT_GT(grained, 0.15) << "the grains' notes against the plain one (RMS of the difference, relative)";

        Vst3HostPlugin restored(*context);
        ASSERT_TRUE(restoreInto(*plugin, restored));
        EXPECT_GT(largestChangeOfThree(plain, restored), 0.15) << "the restored part plays grains";
    }
    window.close();
}

TEST_F(OscZoomEditorTest, GrainMarkersStandWhereTheEnginesGrainsOfTheHeldNoteAre)
{
    setPreference("General", "Scale", "1.00", false);
    double loud = 0;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openListeningEditor(window, loud);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layer = showLayerAPane(*editor);
    ASSERT_NE(layer, nullptr);
    auto* page = dynamic_cast<GranularityZoomPane*>(openZoomPage(*editor, *layer, 6));
    ASSERT_NE(page, nullptr);
    clickOn(*editor, page->getMultiplierButton());
    // Grains run from a depth of 0.01 up; the listening patch has none.
    master().setParameter(kZoomLayerA + GranularityZoomPane::kDepth, 0.5f);
    master().setParameter(kZoomLayerA + GranularityZoomPane::kIntensity, 0.3f);
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    GranWaveVisualizer& picture = *page->getVisualizer();
    auto grains = std::make_unique<LayerGrainSnapshot>();
    // The window drawn: the picture asks for a snapshot, a block of the render answers, and the next
    // drawing shows it; the engine's snapshot read right after is the one the picture drew.
    const auto drawWithGrains = [&](const std::vector<Vst3HostNote>& notes, int frames) {
        editor->getFrame()->renderToImage();
        renderNotes(*plugin, notes, frames, kListenBlock);
        auto image = editor->getFrame()->renderToImage();
        part->readLayerGrains(0, *grains);
        return image;
    };

    drawWithGrains({}, kListenBlock);
    EXPECT_EQ(picture.getMarkersDrawn(), 0) << "no note, no markers";

    // A held note: one marker for each sounding grain of the engine's snapshot, in its column. The
    // part makes its notes' grain voices on a worker after the switch: a note started before that
    // plays without grains, so the note starts again until the worker is done.
    std::unique_ptr<CDrawContext> image;
    for (int attempt = 0; attempt < 40; ++attempt)
    {
        image = drawWithGrains({{0, framesAt(30.0), 69, 0.8f, 0}}, framesAt(0.3));
        if (grains->count == 1 && grains->notes[0].oscillatorActive) break;
        plugin->getEvents().addNoteOff(0, 0, 69);
        renderNotes(*plugin, {}, framesAt(1.0), kListenBlock);
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(grains->count, 1);
    const GrainNoteState& note = grains->notes[0];
    ASSERT_TRUE(note.oscillatorActive);
    std::vector<float> sounding;
    for (float p : note.oscillatorGrains)
        if (p >= 0.0f && p < 1.0f) sounding.push_back(p);
    ASSERT_FALSE(sounding.empty());
    EXPECT_EQ(picture.getMarkersDrawn(), int(sounding.size()));
    EXPECT_EQ(picture.getNoteSlots()[0].note, 69);
    const CRect r = inWindow(*editor, picture.getViewSize());
    const double scale = r.getWidth() / picture.getViewSize().getWidth();
    int marked = 0;
    for (float p : sounding)
    {
        const int x = int(r.left + (int(GranWaveVisualizer::kBufferSize * p) + GranWaveVisualizer::kLeftMargin) * scale);
        if (x >= int(r.right)) continue; // past the picture's right edge
        bool found = false;
        for (int dx = -1; dx <= 1 && !found; ++dx)
        {
            const CColor c = image->getPixel(x + dx, int(r.getCenter().y + 20 * scale));
            found = c.blue > 100 || c.red > 100;
        }
        marked += found ? 1 : 0;
    }
    EXPECT_GE(marked, int(0.9 * double(sounding.size()))) << "markers at the snapshot's grain columns";
    EXPECT_EQ(writeEditorPng(*editor, "layer-granular-markers-1.0.png"), 1160);

    // The note ends: its slot and its markers go.
    renderNotes(*plugin, {}, framesAt(0.1), kListenBlock);
    plugin->getEvents().addNoteOff(0, 0, 69);
    for (int second = 0; second < 10 && grains->count > 0; ++second) drawWithGrains({}, framesAt(1.0));
    EXPECT_EQ(grains->count, 0);
    EXPECT_EQ(picture.getMarkersDrawn(), 0);
    EXPECT_EQ(picture.getNoteSlots()[0].id, -1);
    window.close();
}

TEST_F(OscZoomEditorTest, MainPageSampledTabShowsTheLayersSoundsourceName)
{
    ASSERT_TRUE(loadSampledLayerA());
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    auto* page = openLayerAZoomPage<OscMainZoomPane>(window, editor, 0);
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->getCurrentIndex(), OscMainZoomPane::kSampledTab);
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    ASSERT_NE(part->getSoundsourceLoader(), nullptr);
    SoundsourceEntry playing;
    part->getSoundsourceLoader()->getSlotDescriptor(0, playing, 0);
    ASSERT_TRUE(playing.isNamed());
    XjString shown;
    page->getSoundsourceName()->getText(shown);
    EXPECT_STREQ(shown.getText(), playing.name.getText());
    window.close();
}

TEST_F(OscZoomEditorTest, SampleGrainMarkersFollowTheGranularPositionAutomatedByTheHost)
{
    setPreference("General", "Scale", "1.00", false);
    ASSERT_TRUE(loadSampledLayerA());
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = nullptr;
    auto* page = openLayerAZoomPage<GranularityZoomPane>(window, editor, 6);
    ASSERT_NE(page, nullptr);
    clickOn(*editor, page->getMultiplierButton());
    master().setParameter(kZoomLayerA + GranularityZoomPane::kDepth, 0.5f);
    master().setParameter(kZoomLayerA + GranularityZoomPane::kIntensity, 0.3f);
    master().setParameter(kZoomLayerA + GranularityZoomPane::kSampleGrains, 1.0f); // grains start at the position
    auto* part = dynamic_cast<SynthEngine*>(master().getPart(0));
    ASSERT_NE(part, nullptr);
    GranWaveVisualizer& picture = *page->getVisualizer();
    auto grains = std::make_unique<LayerGrainSnapshot>();
    constexpr int kPositionLocal = 161;

    // The median sounding grain position of a note played at position, as the picture drew it.
    const auto medianAt = [&](double position) {
        {
            SlotBinding binding(master(), kZoomLayerA + kPositionLocal);
            plugin->getParameterChanges().set(3, 0, position);
            EXPECT_EQ(plugin->process(kListenBlock), Steinberg::kResultOk);
        }
        std::vector<float> sounding;
        for (int attempt = 0; attempt < 40 && sounding.empty(); ++attempt)
        {
            editor->getFrame()->renderToImage();
            renderNotes(*plugin, {{0, framesAt(30.0), 69, 0.8f, 0}}, framesAt(0.3), kListenBlock);
            editor->getFrame()->renderToImage();
            part->readLayerGrains(0, *grains);
            if (grains->count == 1 && grains->notes[0].sampleActive)
                for (float p : grains->notes[0].sampleGrains)
                    if (p >= 0.0f && p < 1.0f) sounding.push_back(p);
            plugin->getEvents().addNoteOff(0, 0, 69);
            renderNotes(*plugin, {}, framesAt(0.05), kListenBlock);
            if (sounding.empty())
            {
                renderNotes(*plugin, {}, framesAt(2.0), kListenBlock);
                std::this_thread::sleep_for(std::chrono::milliseconds(50));
            }
        }
        EXPECT_FALSE(sounding.empty()) << position;
        EXPECT_EQ(picture.getMarkersDrawn(), int(sounding.size())) << position;
        renderNotes(*plugin, {}, framesAt(10.0), kListenBlock);
        if (sounding.empty()) return -1.0f;
        std::nth_element(sounding.begin(), sounding.begin() + long(sounding.size() / 2), sounding.end());
        return sounding[sounding.size() / 2];
    };
    const float low = medianAt(0.2);
    const float high = medianAt(0.7);
    // Each grain starts where the position stands and has moved little when the picture draws it.
    EXPECT_NEAR(low, 0.2f, 0.1f);
    EXPECT_NEAR(high, 0.7f, 0.1f);
    window.close();
}
