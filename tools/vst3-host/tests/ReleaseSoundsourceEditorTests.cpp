// A layer's release soundsource chosen in the real editor of an in-process instance on a private X
// display: part 1's layer A plays a looped sine; the index offers a second library marked as a release
// soundsource, a one-second sine an octave up. Chosen in the layer's soundsource overlay with the mouse
// and the keyboard, it is heard after note-off (and not while the note is held); "No Release
// Soundsource" takes it away again. The choice is kept by a state save and restore.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "content/samples/testing/StackLibrary.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "foundation/WellKnownFolders.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/layer/SoundsourcePanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace
{
const SineLibrary kHeldSine{"ReleaseChoiceMain", 441.0, 69};
const SineLibrary kReleaseSine{"ReleaseChoiceTail", 882.0, 69};
constexpr const char* kReleaseSuite = "ReleaseSoundsourceEditorTest";
constexpr double kHeldSeconds = 0.5;

/** Installs both libraries before the first instance starts; the second one as a release soundsource. */
class ReleaseChoiceLibraries : public ::testing::Environment
{
public:
    void SetUp() override
    {
        if (!suiteRuns(kReleaseSuite)) return;
        sharedModule(); // points XDG_DATA_HOME at the program's own data folder
        const std::string root = std::string(std::getenv("XDG_DATA_HOME")) + "/" + kMakerFolderName + "/HOARD/" +
                                 KestrinEngine::kProductName + "/Soundsources";
        sinefixture::writeSineLibrary(root, kHeldSine.name, {{1, 127, kHeldSine.hz}}, kHeldSine.rootKey);
        const std::string waves = root + "/" + kReleaseSine.name + "/Waves";
        std::filesystem::create_directories(waves);
        sinefixture::writeSineWav(waves + "/release.wav", kReleaseSine.hz, 1.0, kReleaseSine.rootKey, -1, 0);
        sampledpart::writeStackLibrary(root, kReleaseSine.name, {{1, 127, waves + "/release.wav"}},
                                       kReleaseSine.rootKey, "Cluster=Release;");
    }
};
[[maybe_unused]] ::testing::Environment* const kReleaseLibraries =
    ::testing::AddGlobalTestEnvironment(new ReleaseChoiceLibraries());
} // namespace

class ReleaseSoundsourceEditorTest : public InProcessEditorTest
{
protected:
    struct Heard
    {
        double held = 0.0;    // the release sine while the note is held, against the held sine
        double release = 0.0; // the release sine's level after note-off
    };
    /** A note held half a second, and what follows it until its one-second release sample has ended. */
    Heard listen()
    {
        const Vst3HostRenderResult audio = renderNotes(
            *plugin, {{0, framesAt(kHeldSeconds), kHeldSine.rootKey, 1.0f, 0}}, framesAt(1.8), kListenBlock);
        const Spectrum during(audio.left, framesOf(0.1), framesOf(0.3));
        const Spectrum after(audio.left, framesOf(kHeldSeconds + 0.27), framesOf(0.3));
        Heard heard;
        heard.held = during.peakAt(kReleaseSine.hz) / std::max(during.peakAt(kHeldSine.hz), 1e-9);
        heard.release = after.peakAt(kReleaseSine.hz);
        return heard;
    }
    /** Listens until the release sine is heard after note-off (or not), up to 10 s: it loads in the background. */
    bool releaseHeard(bool expected)
    {
        for (int attempt = 0; attempt < 40; ++attempt)
        {
            if ((listen().release > releaseFloor) == expected) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(250));
        }
        return false;
    }
    /** Chooses entry position of layer A's release menu with a click and the keyboard. */
    ::testing::AssertionResult chooseRelease(KestrinVST3_Editor& editor, GOPopupMenu* menu, int position)
    {
        std::vector<PopupMenuUser::Key> keys;
        for (int i = menu->getSelectedIndex(); i < position; ++i)
            keys.push_back(PopupMenuUser::Key::down);
        for (int i = menu->getSelectedIndex(); i > position; --i)
            keys.push_back(PopupMenuUser::Key::up);
        keys.push_back(PopupMenuUser::Key::enter);
        PopupMenuUser user(sharedDisplay().getName(), windowId, keys);
        editor.getFrame()->injectMouseDown(inWindow(editor, menu->getViewSize()).getCenter(), kLButton);
        editor.getFrame()->injectMouseUp(inWindow(editor, menu->getViewSize()).getCenter(), kLButton);
        if (!user.finish()) return ::testing::AssertionFailure() << "the release menu did not open";
        if (menu->getSelectedIndex() != position)
            return ::testing::AssertionFailure() << "position " << menu->getSelectedIndex() << " chosen";
        return ::testing::AssertionSuccess();
    }
    /** Opens layer A's soundsource overlay with its button on the layer page. */
    SoundsourceDetailsWithEditControlsPane* openOverlay(KestrinVST3_Editor& editor)
    {
        if (showLayerAPane(editor) == nullptr) return nullptr;
        auto* part = dynamic_cast<SynthEnginePane*>(editor.getMasterPane()->getPartPane(0));
        LayerSoundsourceOverlays* overlays = part != nullptr ? part->getSoundsourceOverlays() : nullptr;
        if (overlays == nullptr) return nullptr;
        clickOn(editor, overlays->getOpenButton(0));
        editor.getFrame()->idle();
        SoundsourceDetailsWithEditControlsPane* overlay = overlays->getOverlay(0);
        return overlay->isShown() ? overlay : nullptr;
    }
    SoundsourceEntry releaseSlot()
    {
        SoundsourceEntry entry;
        static_cast<KestrinEngine*>(master().getPart(0))->getSoundsourceLoader()->getSlotDescriptor(0, entry, 1);
        return entry;
    }

    unsigned long windowId = 0;
    double releaseFloor = 0.0;
};

TEST_F(ReleaseSoundsourceEditorTest, AReleaseSoundsourceChosenOnTheOverlayIsHeardAfterNoteOffAndKept)
{
    Vst3HostEditorWindow window(*context);
    windowId = window.getWindowId();
    KestrinVST3_Editor* editor = openEditorWithMulti(window,
                                                     [](KestrinMasterEngine& m)
                                                     {
                                                         auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
                                                         makeSampledLayer(part, kHeldSine);
                                                         // A long amplitude release: the release sample is heard whole.
                                                         setLayerEnvelope(part, false, 0.0f, 0.0f, 1.0f, 1.0f);
                                                     });
    ASSERT_NE(editor, nullptr);
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kHeldSine}));
    const Vst3HostRenderResult plain =
        renderNotes(*plugin, {{0, framesAt(0.4), kHeldSine.rootKey, 1.0f, 0}}, framesAt(0.5), kListenBlock);
    const double heldPeak = Spectrum(plain.left, framesOf(0.1), framesOf(0.3)).peakAt(kHeldSine.hz);
    ASSERT_GT(heldPeak, 0.0);
    // Heard: a release sine above a tenth of the held sine's peak.
    releaseFloor = heldPeak * 0.1;
    ASSERT_LT(listen().release, releaseFloor) << "no release soundsource at first";

    {
        SoundsourceDetailsWithEditControlsPane* overlay = openOverlay(*editor);
        ASSERT_NE(overlay, nullptr) << "the layer's button opened its overlay";
        GOPopupMenu* menu = overlay->getEditPage()->getReleaseMenu();
        ASSERT_TRUE(menu->isVisible());
        ASSERT_EQ(menu->getEntryCount(), 2) << "the index offers the one release soundsource";
        ASSERT_EQ(menu->getSelectedIndex(), 0);
        ASSERT_TRUE(chooseRelease(*editor, menu, 1));
        EXPECT_STREQ(releaseSlot().name.getText(), (std::string(kReleaseSine.name) + "MS").c_str());
        ASSERT_TRUE(releaseHeard(true)) << "the release sine after note-off";
        const Heard heard = listen();
        EXPECT_LT(heard.held, 0.01) << "nothing of it while the note is held";
        editor->getFrame()->idle();
        writeEditorPng(*editor, "release-soundsource-editor.png");
    }

    std::vector<char> state;
    ASSERT_TRUE(plugin->getState(state));
    static_cast<KestrinEngine*>(master().getPart(0))->getSoundsourceLoader()->clearSoundsourceSlot(0, true, 1);
    ASSERT_TRUE(releaseHeard(false));
    ASSERT_TRUE(plugin->setState(state));
    settleAfterLoad(*plugin);
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kHeldSine}));
    EXPECT_TRUE(releaseHeard(true)) << "after a state save and restore";

    // The overlay shows the restored choice, and its first entry takes the release away.
    SoundsourceDetailsWithEditControlsPane* overlay = openOverlay(*editor);
    ASSERT_NE(overlay, nullptr);
    GOPopupMenu* menu = overlay->getEditPage()->getReleaseMenu();
    EXPECT_EQ(menu->getSelectedIndex(), 1);
    ASSERT_TRUE(chooseRelease(*editor, menu, 0));
    EXPECT_FALSE(releaseSlot().isNamed());
    EXPECT_TRUE(releaseHeard(false)) << "\"No Release Soundsource\" removed it";
}
