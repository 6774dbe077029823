// The soundsource a layer already plays, chosen again and again in the layer's soundsource browser of the
// real editor (an in-process instance on a private X display, rows clicked with X events): every choice
// leaves the layer at the pitch and level it had. With Auto Play on (the default) each choice is
// auditioned on the audition key, as loud as a played note, and ends; with Auto Play switched off through
// the browser's button nothing sounds but the keys played. The file compiles alone: Xlib's macros would
// reach the sources after it in a batch.

#include "tools/vst3-host/tests/BrowserAudition.h"
#include "tools/vst3-host/tests/EditorSearchInput.h"
#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "engine/part/SoundsourceLoadController.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "gui/browser/BrowserSettingsPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/text/GOTextList.h"

#include <chrono>
#include <memory>
#include <thread>

namespace SoundsourceReloadEditor
{
const SineLibrary kReloadSine{"Reload Sine", 440.0, 69};
::testing::Environment* const installed = installSineLibrariesFor("SoundsourceReloadEditorTest", {kReloadSine});
/** Choices of the same soundsource in a row. */
constexpr int kChoices = 6;

class SoundsourceReloadEditorTest : public InProcessEditorTest
{
protected:
    struct Heard
    {
        double pitch = 0.0;
        double level = 0.0;
    };
    /** Pitch and level of the listening note (key 69) on part 1. */
    Heard listen()
    {
        const Vst3HostRenderResult audio = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
        return {dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25)),
                rmsLevel(audio.left, framesOf(0.15), framesOf(0.2))};
    }
    /** Waits (up to 10 s) until part 1's loads have ended and layer A holds a soundsource again. */
    bool waitForLoads() { return waitForLayerALoads(*static_cast<KestrinEngine*>(master().getPart(0))); }
    /**
        Layer A plays the reload sine (its pitch and level into before), the editor is open on layer A's
        browser and the one row of the sine is chosen once; the browser, null when something failed.
    */
    SoundsourceBrowserPane* chooseTheLayersSoundsource(Vst3HostEditorWindow& window, Heard& before)
    {
        if (!loadMulti(*plugin, [](KestrinMasterEngine& m)
                       { makeSampledLayer(*static_cast<KestrinEngine*>(m.getPart(0)), kReloadSine); }) ||
            !waitUntilSampledLayersPlay(*plugin, {&kReloadSine}))
        {
            ADD_FAILURE() << "layer A does not play the sine";
            return nullptr;
        }
        before = listen();
        EXPECT_NEAR(before.pitch, kReloadSine.hz, 5.0);
        EXPECT_GT(before.level, 1e-3);
        editor = openEditor(window);
        SynthVoicePane* layerA = editor != nullptr ? showLayerAPane(*editor) : nullptr;
        SoundsourceBrowserPane* browser = layerA != nullptr ? layerA->getSoundsourceBrowser() : nullptr;
        if (browser == nullptr)
        {
            ADD_FAILURE() << "layer A has no soundsource browser";
            return nullptr;
        }
        layerA->selectTab(SynthVoicePane::kBrowserPage, false);
        editor->getFrame()->idle();
        browser->runQuery(0, true);
        EXPECT_TRUE(browser->waitForQuery(10000));
        editor->getFrame()->idle();
        input = std::make_unique<EditorSearchInput>(*editor);
        EXPECT_TRUE(input->isOpen());
        input->searchAndChoose(*browser, "reload", "Reload SineMS");
        return browser;
    }
    /** Clicks the browser's one row again (its first line), as a user chooses the same soundsource again. */
    void chooseAgain(SoundsourceBrowserPane& browser)
    {
        GOTextList* rows = browser.getList()->getList();
        ASSERT_EQ(rows->getLineCount(), 1);
        const CRect& box = rows->getViewSize();
        input->click(CRect(box.left + 10, box.top + 2, box.left + 120, box.top + rows->getLineHeight()));
    }

    KestrinVST3_Editor* editor = nullptr;
    std::unique_ptr<EditorSearchInput> input;
};

TEST_F(SoundsourceReloadEditorTest, EachChoiceIsAuditionedOnTheAuditionKeyAndLeavesTheLayerAsItWas)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    Heard before;
    SoundsourceBrowserPane* browser = chooseTheLayersSoundsource(window, before);
    ASSERT_NE(browser, nullptr);
    ASSERT_GT(browser->getSettingsPane()->getAutoPlaySwitch()->getValue(), 0.5f) << "Auto Play is on by default";
    const double auditionPitch = sinefixture::transposed(kReloadSine.hz, kReloadSine.rootKey, 60);
    for (int choice = 0; choice < kChoices; ++choice)
    {
        if (choice > 0) chooseAgain(*browser);
        context->runFor(20);
        ASSERT_TRUE(waitForLoads()) << "choice " << choice;
        const HeardAudition audition = listenToAudition(*plugin);
        ASSERT_TRUE(audition.heard) << "choice " << choice << " is auditioned";
        EXPECT_NEAR(audition.pitch, auditionPitch, 3.0) << "choice " << choice << ": key 60 of the sine";
        EXPECT_NEAR(toDecibels(audition.level / before.level), 0.0, 1.0) << "choice " << choice;
        EXPECT_TRUE(audition.ended) << "choice " << choice << ": the audition ends";
        const Heard heard = listen();
        EXPECT_NEAR(heard.pitch, kReloadSine.hz, 5.0) << "choice " << choice;
        EXPECT_NEAR(toDecibels(heard.level / before.level), 0.0, 0.5) << "choice " << choice;
    }
    window.close();
}

TEST_F(SoundsourceReloadEditorTest, WithAutoPlayOffEachChoiceLeavesTheLayerAsItWasAndNothingElseSounds)
{
    ScriptedDialogs dialogs;
    Vst3HostEditorWindow window(*context);
    Heard before;
    SoundsourceBrowserPane* browser = chooseTheLayersSoundsource(window, before);
    ASSERT_NE(browser, nullptr);
    // The first choice above was auditioned: let that end, then Auto Play off with the browser's button.
    ASSERT_TRUE(waitForLoads());
    EXPECT_TRUE(listenToAudition(*plugin).ended);
    // The button carries no picture in the test's image archive (1 x 1): pressed through the toolkit.
    GOKickButton* autoPlayButton = browser->getAutoPlayButton();
    const auto pressAutoPlay = [&]
    {
        autoPlayButton->setValue(1.0f);
        browser->valueChanged(nullptr, autoPlayButton);
        autoPlayButton->setValue(0.0f);
        editor->getFrame()->idle();
    };
    pressAutoPlay();
    EXPECT_LT(browser->getSettingsPane()->getAutoPlaySwitch()->getValue(), 0.5f) << "the button switched Auto Play off";
    const auto chooseAndListen = [&]
    {
        for (int choice = 0; choice < kChoices; ++choice)
        {
            chooseAgain(*browser);
            context->runFor(20);
            ASSERT_TRUE(waitForLoads()) << "choice " << choice;
            // Longer than an audition waits for its load: nothing is queued meanwhile.
            std::this_thread::sleep_for(std::chrono::milliseconds(600));
            const Vst3HostRenderResult quiet = renderNotes(*plugin, {}, framesAt(0.3), kListenBlock);
            EXPECT_LT(rmsLevel(quiet.left, 0, quiet.left.size()), 1e-4) << "choice " << choice << ": no audition";
            const Heard heard = listen();
            EXPECT_NEAR(heard.pitch, kReloadSine.hz, 5.0) << "choice " << choice;
            EXPECT_NEAR(toDecibels(heard.level / before.level), 0.0, 0.5) << "choice " << choice;
        }
    };
    chooseAndListen();
    // Auto Play is kept as an instance-wide preference: back on for the tests after this one.
    pressAutoPlay();
    EXPECT_GT(browser->getSettingsPane()->getAutoPlaySwitch()->getValue(), 0.5f);
    window.close();
}
} // namespace SoundsourceReloadEditor
