// Capture learns of a soundsource browser copied to the part's other layers, in the real editor of an
// in-process instance: layer A's browser captures two soundsources, each on a controller of its own,
// through its learn menu, "Copy All Learns on This Browser to Other Layers" gives them to layers B to D, and
// the controller then loads the captured soundsource into layer B as well, which plays it at the sample's
// pitch and at layer A's level; an instance restored from the state recalls the same soundsources on layer B.
// A plain controller learn of layer A is no capture learn: it is not copied and loads into layer A alone.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/ListeningSineLibraries.h"

#include "control/MidiLearnManager.h"
#include "control/MidiLearnRecord.h"
#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "gui/browser/BrowserLearnMenu.h"
#include "gui/browser/SimpleBrowserPane.h"
#include "gui/panes/layer/SoundsourceBrowserPane.h"
#include "gui/panes/layer/SynthVoicePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOListControl.h"

#include <cmath>
#include "gui/toolkit/text/GOTextList.h"

#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace LayerLearnCopy
{
const SineLibrary kLowSine{"Copy Low Sine", 330.0, 69};
const SineLibrary kHighSine{"Copy High Sine", 660.0, 69};
const SineLibrary kMidSine{"Copy Mid Sine", 520.0, 69};
::testing::Environment* const installed =
    installSineLibrariesFor("LayerLearnCopyEditorTest", {kLowSine, kHighSine, kMidSine});

/** Each soundsource is captured on its own controller (learns on one controller all answer each value). */
constexpr int kLowCc = 20, kLowValue = 10;
constexpr int kHighCc = 21, kHighValue = 60;
/** Layer A's plain learn of the mid sine. */
constexpr int kPlainCc = 22;

/** The levels (dB) of the 330, 440, 520 and 660 Hz bands of the listening note. */
struct Bands
{
    double low, sine, high, mid;
};

class LayerLearnCopyEditorTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        browserShared().curationMode = false;
        InProcessEditorTest::TearDown();
    }
    /**
        Layer A plays the low sine's soundsource; layer B is on and plays the synthesized 440 Hz sine, with
        layer A's level, envelope and soundsource settings, so that a soundsource loaded into it plays as
        layer A's does.
    */
    static void twoLayers(KestrinMasterEngine& m)
    {
        auto& part = *static_cast<KestrinEngine*>(m.getPart(0));
        makeSampledLayer(part, kLowSine);
        const int b = kLayerBase + kLayerStride;
        part.setParameter(b + 196, 1.0f); // layer B on
        for (int id : {166 + 1, 166 + 19, 166 + 20, 166 + 21, 166 + 22, 166 + 23})
            part.setParameter(b + id, part.getParameter(kLayerBase + id));
        for (int id : {0, 5, 29})
            part.setParameter(kMultisampleBase + 34 + id, part.getParameter(kMultisampleBase + id));
        part.applyDeferredParameters();
    }
    static Bands bandsOf(Vst3HostPlugin& instance)
    {
        const Vst3HostRenderResult audio =
            renderNotes(instance, listeningNote(), framesAt(0.5), kListenBlock);
        const std::vector<double> levels = bandLevels(audio.left, framesOf(0.1), framesOf(0.25), kListenRate,
                                                      {300, 360, 400, 480, 620, 700});
        return {levels[0], levels[2], levels[4], levels[3]};
    }
    /** Moves controller to value on channel 1 through the processor. */
    static void sendController(Vst3HostPlugin& instance, int controller, int value)
    {
        instance.getParameterChanges().set(midiControllerParameter(instance, 0, controller), 0,
                                           value / 127.0);
        ASSERT_EQ(instance.process(kListenBlock), Steinberg::kResultOk);
    }
    /** Renders until the listening note's bands satisfy done (loads run in the background); the last bands.
     */
    template <typename Done> static Bands waitForBands(Vst3HostPlugin& instance, Done done)
    {
        Bands bands = bandsOf(instance);
        for (int i = 0; i < 300 && !done(bands); ++i)
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
            bands = bandsOf(instance);
        }
        return bands;
    }
    /** The centre of the row named name in browser's list, in content pixels; (-1, -1) when it is not listed.
     */
    static CPoint rowPoint(SimpleBrowserPane& browser, const char* name)
    {
        GOTextList* rows = browser.getList()->getList();
        const CRect& box = rows->getViewSize();
        char text[256];
        for (int i = 0; i < rows->getLineCount(); ++i)
        {
            rows->getLineText(i, text, sizeof(text));
            if (std::string(text) == name)
                return CPoint(box.left + 40,
                              box.top + 2 + i * rows->getLineHeight() + rows->getLineHeight() / 2);
        }
        return CPoint(-1, -1);
    }
};

TEST_F(LayerLearnCopyEditorTest, CopiedCaptureLearnsLoadTheCapturedSoundsourcesIntoLayerBAlsoAfterARestore)
{
    ASSERT_TRUE(loadMulti(*plugin, twoLayers));
    ASSERT_TRUE(waitUntilSampledLayersPlay(*plugin, {&kLowSine}));
    const Bands start = bandsOf(*plugin);
    ASSERT_GT(start.low, start.high + 30.0) << "layer A plays the low sine";
    ASSERT_GT(start.sine, start.high + 30.0) << "layer B plays the synthesized sine";

    ScriptedDialogs dialogs;
    browserShared().curationMode = true; // the capture and copy entries are the curator's
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    SynthVoicePane* layerA = showLayerAPane(*editor);
    ASSERT_NE(layerA, nullptr);
    layerA->selectTab(SynthVoicePane::kBrowserPage, false);
    SoundsourceBrowserPane* browser = layerA->getSoundsourceBrowser();
    ASSERT_NE(browser, nullptr);
    editor->getFrame()->idle();
    browser->runQuery(0, true);
    ASSERT_TRUE(browser->waitForQuery(10000));

    // Layer A's browser: "MIDI CC Capture-Learn" on each row, then the controller moved to its value.
    BrowserLearnMenu& menu = *browser->getLearnMenu();
    const struct
    {
        const SineLibrary* library;
        int controller, value;
    } captures[] = {{&kLowSine, kLowCc, kLowValue}, {&kHighSine, kHighCc, kHighValue}};
    for (const auto& c : captures)
    {
        const std::string name = std::string(c.library->name) + "MS";
        const CPoint row = rowPoint(*browser, name.c_str());
        ASSERT_GE(row.x, 0) << name << " is listed";
        menu.chosen(4, row);
        ASSERT_NO_FATAL_FAILURE(sendController(*plugin, c.controller, c.value));
    }
    // The capture window closes half a second after the last value; a later move plays the learns.
    std::this_thread::sleep_for(std::chrono::milliseconds(700));
    MidiLearnManager& learns = *master().getMidiLearnManager();
    for (const auto& c : captures)
    {
        MidiParamCtrlTableEntry learn;
        ASSERT_GE(learns.findLearn(BrowserLearnId::of(0, 0), -1, c.controller, -1, kLearnController, nullptr,
                                   0, &learn),
                  0);
        ASSERT_EQ(learn.captures.size(), 1u);
        EXPECT_EQ(learn.captures[0].midiValue, c.value) << "layer A captured the value";
    }
    ASSERT_LT(learns.findLearn(BrowserLearnId::of(0, 1), -1, -1, -1, -1, nullptr, 0), 0)
        << "none on layer B yet";
    // "MIDI CC Learn" of the mid sine on a controller of its own: a plain learn, completed by the controller.
    menu.chosen(1, rowPoint(*browser, "Copy Mid SineMS"));
    ASSERT_NO_FATAL_FAILURE(sendController(*plugin, kPlainCc, 127));
    for (int i = 0; i < 100 && learns.findLearn(BrowserLearnId::of(0, 0), -1, kPlainCc, -1, -1, nullptr, 0) < 0; ++i)
    {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        ASSERT_NO_FATAL_FAILURE(sendController(*plugin, kPlainCc, 127));
    }
    ASSERT_GE(learns.findLearn(BrowserLearnId::of(0, 0), -1, kPlainCc, -1, kLearnController, nullptr, 0), 0);

    // "Copy All Learns on This Browser to Other Layers".
    menu.chosen(6, rowPoint(*browser, "Copy Low SineMS"));
    EXPECT_TRUE(dialogs.asked.empty()) << dialogs.asked.front();
    window.close();
    for (int layer : {1, 2, 3})
    {
        EXPECT_EQ(learns.findLearn(BrowserLearnId::of(0, layer), -1, -1, -1, -1, nullptr, 2), -1) << layer;
        EXPECT_LT(learns.findLearn(BrowserLearnId::of(0, layer), -1, kPlainCc, -1, -1, nullptr, 0), 0) << layer;
    }

    // The plain learn: layer A plays the mid sine alone, layer B keeps its synthesized sine.
    ASSERT_NO_FATAL_FAILURE(sendController(*plugin, kPlainCc, 127));
    // Layer A's load runs in the background: wait until the layers have settled, layer B back at its level.
    const auto aloneMid = [&](const Bands& b)
    {
        return b.mid > b.low + 30.0 && b.mid > b.high + 30.0 && b.sine > b.low + 30.0 &&
               std::fabs(b.sine - start.sine) < 3.0;
    };
    const Bands alone = waitForBands(*plugin, aloneMid);
    EXPECT_TRUE(aloneMid(alone)) << alone.low << " " << alone.sine << " " << alone.mid << " " << alone.high;
    EXPECT_NEAR(alone.mid - start.low, 0.0, 1.0) << "one layer's level";
    // Layer B still plays the synthesized sine (a layer B given the mid sine drops it by over 60 dB).
    EXPECT_NEAR(alone.sine - start.sine, 0.0, 3.0);

    // The high value: layer B drops its synthesized sine for the high sine, in step with layer A.
    ASSERT_NO_FATAL_FAILURE(sendController(*plugin, kHighCc, kHighValue));
    // Loads finish in the background (thinned first): the bands are taken once both layers sound fully.
    const auto playsHigh = [&](const Bands& b)
    { return b.high > b.sine + 30.0 && b.high > b.low + 30.0 && b.high > start.low + 5.0; };
    const Bands high = waitForBands(*plugin, playsHigh);
    EXPECT_TRUE(playsHigh(high)) << high.low << " " << high.sine << " " << high.high;
    // Both layers play the same sample in phase: twice layer A's level alone.
    EXPECT_NEAR(high.high - start.low, 6.0, 1.0);
    const Vst3HostRenderResult audio = renderNotes(*plugin, listeningNote(), framesAt(0.5), kListenBlock);
    EXPECT_NEAR(dominantFrequency(audio.left, framesOf(0.1), framesOf(0.25)), kHighSine.hz, 5.0);

    // The learns go with the state: the restored instance recalls the low sine on both layers (a layer B
    // that kept the high sine would still sound at 660 Hz), then the high one again.
    Vst3HostPlugin restored(*context);
    ASSERT_TRUE(restoreInto(*plugin, restored));
    ASSERT_TRUE(waitUntilSampledLayersPlay(restored, {&kHighSine}));
    ASSERT_NO_FATAL_FAILURE(sendController(restored, kLowCc, kLowValue));
    const auto playsLow = [&](const Bands& b)
    { return b.low > b.sine + 30.0 && b.low > b.high + 30.0 && b.low > start.low + 5.0; };
    const Bands low = waitForBands(restored, playsLow);
    EXPECT_TRUE(playsLow(low)) << low.low << " " << low.sine << " " << low.high;
    EXPECT_NEAR(low.low - start.low, 6.0, 1.0);
    ASSERT_NO_FATAL_FAILURE(sendController(restored, kHighCc, kHighValue));
    const Bands again = waitForBands(restored, playsHigh);
    EXPECT_TRUE(playsHigh(again)) << again.low << " " << again.sine << " " << again.high;
    EXPECT_NEAR(again.high - high.high, 0.0, 0.5);
}
} // namespace LayerLearnCopy
