// A layer's soundsource browser in the real editor of an in-process instance on a private X display: layer
// A's Browser page shown, a search typed with X key events and the one row left clicked; the layer then
// plays the chosen soundsource (its pitch measured), and so does an instance restored from the state.
// The file compiles alone: Xlib's macros would reach the sources after it in a batch.

#include "tools/vst3-host/tests/BrowserAudition.h"
#include "tools/vst3-host/tests/EditorSearchInput.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "engine/voice/tests/SineSampleFixtures.h"

#include <string>
#include <vector>

namespace SoundsourceBrowserEditor
{
const SineLibrary kLowSine{"Browser Sine Low", 220.0, 69};
// Named with a word no other library of the program's shared soundsource folder holds: the search finds it alone.
const SineLibrary kHighSine{"Browser Sine Treble", 880.0, 69};
::testing::Environment* const installed = installSineLibrariesFor("SoundsourceBrowserEditorTest", {kLowSine, kHighSine});

class SoundsourceBrowserEditorTest : public InProcessEditorTest
{
protected:
    /** The pitch of key 69 on part 1 through instance. */
    static double layerPitch(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio = renderNotes(instance, listeningNote(), framesAt(0.5), kListenBlock);
        return dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25));
    }
};

TEST_F(SoundsourceBrowserEditorTest, ASoundsourceChosenInLayerAsBrowserIsLoadedAndPlayed)
{
    ASSERT_TRUE(loadMulti(*plugin, [](KestrinMasterEngine& m)
                          { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kLowSine); }));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kLowSine}));
    EXPECT_NEAR(layerPitch(*plugin), 220.0, 5.0);

    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layerA = showLayerAPane(*editor);
    ASSERT_NE(layerA, nullptr);
    SoundsourceBrowserPane* browser = layerA->getSoundsourceBrowser();
    ASSERT_NE(browser, nullptr) << "layer A's Browser page holds its soundsource browser";
    EXPECT_EQ(browser->getLayer(), 0);
    layerA->selectTab(SynthVoicePane::kBrowserPage, false);
    EXPECT_EQ(layerA->getPage(SynthVoicePane::kBrowserPage), static_cast<GOPane*>(browser));
    editor->getFrame()->idle();
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));
    editor->getFrame()->idle();
    EXPECT_GE(browser->getList()->getList()->getLineCount(), 2) << "both sine soundsources are listed";

    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    input.searchAndChoose(*browser, "treble", "Browser Sine TrebleMS");
    context->runFor(20);
    EXPECT_GT(writeEditorPng(*editor, "soundsource-browser-chosen.png"), 0);
    window.close();

    // Auto Play is on: the choice is auditioned on key 60 first; the layer is measured once that has ended.
    const HeardAudition audition = listenToAudition(*plugin);
    ASSERT_TRUE(audition.heard);
    EXPECT_NEAR(audition.pitch, sinefixture::transposed(kHighSine.hz, kHighSine.rootKey, 60), 5.0);
    EXPECT_TRUE(audition.ended);
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kHighSine})) << "layer A plays the chosen soundsource";
    EXPECT_NEAR(layerPitch(*plugin), 880.0, 10.0);
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {&kHighSine})) << "the restored layer plays it too";
}
} // namespace SoundsourceBrowserEditor
