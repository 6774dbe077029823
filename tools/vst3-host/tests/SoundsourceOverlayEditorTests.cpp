// A layer's soundsource overlay in the real editor of an in-process instance on a private X display: part 1's
// layer A plays a sampled sine; the layer page's "Soundsource" button clicked with the mouse opens the layer's
// overlay, and its first sublayer's level slider turned with the wheel changes the level heard by the fader
// law, still so after a state save and restore.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOSlider.h"
#include "gui/toolkit/text/GOTextDisplay.h"

#include <string>
#include <vector>

namespace
{
const SineLibrary kOverlaySine{"OverlaySines", 523.25, 72};
constexpr const char* kOverlaySuite = "SoundsourceOverlayEditorTest";
// Set up during static initialisation, after kOverlaySine because definitions in one source file
// initialise in order. The suite string spells the fixture's class name, which GoogleTest uses as
// the suite name, so the two must be renamed together.
[[maybe_unused]] ::testing::Environment* const kOverlaySines = installSineLibrariesFor(kOverlaySuite, {kOverlaySine});
/** Part 1's layer A: the first sublayer's level. */
constexpr int kFirstSublayerLevel = 662 + 2032;
} // namespace

class SoundsourceOverlayEditorTest : public InProcessEditorTest
{
protected:
    // Plays the sine's root key for 0.4 s of a 0.5 s render and takes the RMS of the left channel.
    // The measured stretch starts 0.15 s in and is over before the key is released, so neither
    // attack nor release counts. Key and velocity are fixed, which lets two results be compared as
    // a ratio.
    double sampledLevel()
    {
        const Vst3HostRenderResult audio =
            renderNotes(*plugin, {{0, framesAt(0.4), kOverlaySine.rootKey, 0.8f, 0}}, framesAt(0.5), kListenBlock);
        return rmsLevel(audio.left, framesOf(0.15), framesOf(0.2));
    }
};

TEST_F(SoundsourceOverlayEditorTest, TheFirstSublayersLevelOnTheOverlayIsHeardAndKept)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditorWithMulti(
        window, [](KestrinMasterEngine& m) { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kOverlaySine); });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kOverlaySine}));
    // The reference for both later ratios; the check below keeps silence from becoming their
    // divisor.
    const double loud = sampledLevel();
    ASSERT_GT(loud, 1e-3) << "the sampled layer plays";
    const float from = master().getParameter(kFirstSublayerLevel);
    {
        KestrinMasterPane* top = editor->getMasterPane();
        top->selectTab(0);
        auto* part = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
        ASSERT_NE(part, nullptr);
        part->selectTab(SynthEnginePane::kLayerAPage, false);
        editor->getFrame()->idle();
        LayerSoundsourceOverlays* overlays = part->getSoundsourceOverlays();
        ASSERT_NE(overlays, nullptr);
        GOKickButton* open = overlays->getOpenButton(0);
        ASSERT_TRUE(open->isVisible());
        // The click is injected into the frame, so the button's rectangle is first converted to
        // window coordinates.
        const CPoint at = inWindow(*editor, open->getViewSize()).getCenter();
        editor->getFrame()->injectMouseDown(at, kLButton);
        editor->getFrame()->injectMouseUp(at, kLButton);
        SoundsourceDetailsWithEditControlsPane* overlay = overlays->getOverlay(0);
        ASSERT_TRUE(overlay->isShown()) << "the button opened layer A's overlay";
        EXPECT_EQ(std::string(overlay->getEditPage()->getNameDisplay()->getTextPointer()),
                  std::string(kOverlaySine.name) + "MS")
            << "the overlay names the soundsource the layer plays";
        editor->getFrame()->idle();
        writeEditorPng(*editor, "soundsource-overlay-editor.png");

        GOHorizSlider* level = overlay->getMixer()->getLevelSlider(0);
        EXPECT_FLOAT_EQ(level->getValue(), from) << "the overlay shows the engine's value";
        turnWithWheel(*editor, level, -1.0f, 30);
        const float to = master().getParameter(kFirstSublayerLevel);
        // Only a clear drop is demanded, not an exact value; the level check below works from
        // whatever value the wheel reached.
        ASSERT_LT(to, from - 0.05f) << "the wheel moved the sublayer's level";
        // Comparing ratios cancels the sample's own amplitude and the velocity: if the fader's
        // gain halves, both sides read about -6 dB, and they may differ by 0.5 dB.
        EXPECT_NEAR(toDecibels(sampledLevel() / loud), toDecibels(faderToGain(to) / faderToGain(from)), 0.5);
    }
    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    const float to = master().getParameter(kFirstSublayerLevel);
    // Put back to the old value after the state is taken, so the checks below pass only if
    // setState really brings the lowered level back.
    master().setParameter(kFirstSublayerLevel, from);
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    // The restored layer must be playing again before its level is measured against the reference
    // taken at the start.
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kOverlaySine}));
    EXPECT_FLOAT_EQ(master().getParameter(kFirstSublayerLevel), to);
    EXPECT_NEAR(toDecibels(sampledLevel() / loud), toDecibels(faderToGain(to) / faderToGain(from)), 0.5)
        << "after a state save and restore";
}
