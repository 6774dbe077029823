// The Multi tab's mixer page in the real editor of an in-process instance on a private X display: two parts
// play different pitches; the mute and solo buttons clicked with the mouse take the muted part's pitch (and
// with solo every other part's pitch) out of the spectrum, the level slider turned with the wheel changes the
// part's level by the fader law, all of it still heard after a state save and restore, and the part's meter
// moves while it plays; the pan knob moves a part in the stereo image, the output menu takes a part off the
// main pair, an aux send adds the part's return, the channel menu sets the channel a part listens on, and a part's name opens its editor.
// A playing part's meter and the header's meters are drawn into the host's window at the part's peak level.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "gui/panes/master/EightPartMixerPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/common/MasterPaneTab.h"
#include "gui/panes/master/MasterTabBar.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOKnob.h"
#include "gui/toolkit/controls/GOMeter.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/menus/GOPopupMenu.h"
#include "gui/toolkit/controls/GOSliderWithMeter.h"
#include "gui/toolkit/controls/MuteSoloButtonGroup.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

namespace
{
/** Part 1 plays A4 (440 Hz) on channel 1, part 2 E5 (659.3 Hz) on channel 2. */
constexpr int kPartOnePitch = 69, kPartTwoPitch = 76;
const std::vector<double> kBands = {420.0, 460.0, 640.0, 680.0};
constexpr int kLevelOfPartOne = ZuzavUvivurEngine::kLevelId;
} // namespace

class MixerPageEditorTest : public InProcessEditorTest
{
protected:
    /** The listening sine in parts 1 and 2, and the editor opened in window; null when something failed. */
    KestrinVST3_Editor* openTwoPartEditor(Vst3HostEditorWindow& window)
    {
        return openEditorWithMulti(window,
                                   [](KestrinMasterEngine& m)
                                   {
                                       makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(0)));
                                       makeListeningSine(*static_cast<KestrinEngine*>(m.getPart(1)));
                                   });
    }
    /** Clicks the Multi tab; its mixer page, null when it is not there. */
    EightPartMixerPane* showMixer(KestrinVST3_Editor& editor)
    {
        KestrinMasterPane* top = editor.getMasterPane();
        click(editor, top->getTabBar()->buttonRect(MasterPaneTab::kMulti));
        editor.getFrame()->idle();
        return top->getCurrentTab() == MasterPaneTab::kMulti ? top->getMixer() : nullptr;
    }
    void click(KestrinVST3_Editor& editor, const CRect& content)
    {
        const CPoint at = inWindow(editor, content).getCenter();
        editor.getFrame()->injectMouseDown(at, kLButton);
        editor.getFrame()->injectMouseUp(at, kLButton);
    }
    void click(KestrinVST3_Editor& editor, CControl* control) { click(editor, control->getViewSize()); }
    /** Opens menu with the mouse and steps down to entry with the keys; whether the popup took them. */
    bool choose(KestrinVST3_Editor& editor, unsigned long window, GOPopupMenu* menu, int entry)
    {
        std::vector<PopupMenuUser::Key> keys;
        for (int i = menu->getCurrentIndex(); i < entry; ++i) keys.push_back(PopupMenuUser::Key::down);
        keys.push_back(PopupMenuUser::Key::enter);
        PopupMenuUser user(sharedDisplay().getName(), window, keys);
        editor.getFrame()->injectMouseDown(inWindow(editor, menu->getViewSize()).getCenter(), kLButton);
        editor.getFrame()->injectMouseUp(inWindow(editor, menu->getViewSize()).getCenter(), kLButton);
        return user.finish();
    }
    /** Both parts playing: the levels (dB) of the bands around each part's pitch, and part 1's RMS level. */
    struct Heard
    {
        double one = 0.0, two = 0.0, level = 0.0;
    };
    Heard listen()
    {
        const Vst3HostRenderResult audio = renderNotes(
            *plugin, {{0, framesAt(0.4), kPartOnePitch, 0.8f, 0}, {0, framesAt(0.4), kPartTwoPitch, 0.8f, 1}},
            framesAt(0.5), kListenBlock);
        const std::vector<double> bands = bandLevels(audio.left, framesOf(0.15), framesOf(0.2), kListenRate, kBands);
        return {bands[0], bands[2], rmsLevel(audio.left, framesOf(0.15), framesOf(0.2))};
    }
};

TEST_F(MixerPageEditorTest, EveryControlOfTheMixerLiesInThePageAreaAtEitherScale)
{
    using namespace MasterPaneTab;
    for (const char* scale : {"1.00", "1.20"})
    {
        SCOPED_TRACE(std::string("magnification ") + scale);
        setPreference("General", "Scale", scale, false);
        Vst3HostEditorWindow window(*context);
        KestrinVST3_Editor* editor = openTwoPartEditor(window);
        ASSERT_NE(editor, nullptr);
        EightPartMixerPane* mixer = showMixer(*editor);
        ASSERT_NE(mixer, nullptr);
        // The page's own background too: nothing of it reaches the left column or the window's edges.
        const CRect page = mixer->getViewSize();
        EXPECT_GE(page.left, kPageAreaLeft);
        EXPECT_LE(page.right, kPageAreaRight);
        EXPECT_LE(page.bottom, kPageAreaBottom);
        int controls = 0;
        for (CView* view : mixer->getChildren())
        {
            if (!view->isVisible() || dynamic_cast<CControl*>(view) == nullptr) continue;
            ++controls;
            const CRect r = view->getViewSize();
            EXPECT_TRUE(r.left >= kPageAreaLeft && r.right <= kPageAreaRight && r.top >= kPageAreaTop &&
                        r.bottom <= kPageAreaBottom)
                << "a control at (" << r.left << ", " << r.top << ") to (" << r.right << ", " << r.bottom << ")";
        }
        EXPECT_GT(controls, 0);
        window.close();
    }
}

TEST_F(MixerPageEditorTest, MuteSoloAndLevelOnTheMixerAreHeardAndKeptAndTheMetersMove)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openTwoPartEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        EightPartMixerPane* mixer = showMixer(*editor);
        ASSERT_NE(mixer, nullptr) << "the Multi tab shows the mixer";
        const Heard both = listen();
        ASSERT_GT(both.one, both.two - 6.0) << "both parts play";
        ASSERT_GT(both.two, both.one - 6.0);

        // The meter of a playing part moves; a silent part's stays down.
        editor->editorTick();
        EXPECT_GT(mixer->getMeterValue(0), 0.05f);
        EXPECT_FLOAT_EQ(mixer->getMeterValue(2), 0.0f);

        // Part 1 muted with the mouse: its pitch leaves the spectrum, part 2's stays.
        MuteSoloButtonGroup& group = mixer->getMuteSolo();
        click(*editor, group.getMuteButton(0));
        ASSERT_GT(master().getParameter(ZuzavUvivurEngine::kMuteId), 0.5f) << "the click muted part 1";
        Heard muted = listen();
        EXPECT_LT(muted.one, both.one - 40.0);
        EXPECT_NEAR(muted.two, both.two, 1.0);
        // The mute fades the part out within the first block: the meter rests from the next note on.
        editor->editorTick();
        listen();
        editor->editorTick();
        EXPECT_FLOAT_EQ(mixer->getMeterValue(0), 0.0f) << "a muted part's meter rests";
        click(*editor, group.getMuteButton(0));
        ASSERT_LT(master().getParameter(ZuzavUvivurEngine::kMuteId), 0.5f);

        // Part 1 soloed: only its pitch remains.
        click(*editor, group.getSoloButton(0));
        ASSERT_GT(master().getParameter(ZuzavUvivurEngine::kSoloId), 0.5f);
        editor->editorTick();
        EXPECT_FLOAT_EQ(group.getMuteButton(1)->getValue(), MuteSoloButtonGroup::kMutedBySolo);
        const Heard soloed = listen();
        EXPECT_NEAR(soloed.one, both.one, 1.0);
        EXPECT_LT(soloed.two, both.two - 40.0);
        click(*editor, group.getSoloButton(0));
        ASSERT_LT(master().getParameter(ZuzavUvivurEngine::kSoloId), 0.5f);

        // Part 1's level turned down with the wheel, by the fader law.
        const Heard before = listen();
        const float from = master().getParameter(kLevelOfPartOne);
        turnWithWheel(*editor, mixer->getLevelSlider(0), -1.0f, 30);
        const float to = master().getParameter(kLevelOfPartOne);
        ASSERT_LT(to, from - 0.05f) << "the wheel moved the level";
        EXPECT_FLOAT_EQ(mixer->getLevelSlider(0)->getValue(), to);
        Heard lowered = listen();
        EXPECT_NEAR(lowered.one - before.one, toDecibels(faderToGain(to) / faderToGain(from)), 0.5);
        EXPECT_NEAR(lowered.two, before.two, 0.5);

        // Part 2 muted too; a state save and restore keeps the mute and the level.
        click(*editor, group.getMuteButton(1));
        muted = listen();
        EXPECT_LT(muted.two, both.two - 40.0);
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        master().setParameter(kLevelOfPartOne, from);
        master().setParameter(ZuzavUvivurEngine::kMuteId + 1, 0.0f);
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
        EXPECT_FLOAT_EQ(master().getParameter(kLevelOfPartOne), to);
        const Heard restored = listen();
        EXPECT_NEAR(restored.one, lowered.one, 0.5);
        EXPECT_LT(restored.two, both.two - 40.0);
        editor->editorTick();
        EXPECT_FLOAT_EQ(mixer->getLevelSlider(0)->getValue(), to) << "the page shows the restored level";
        EXPECT_GT(group.getMuteButton(1)->getValue(), 0.5f);

        // And unmuted again after the restore with the mouse: part 2's pitch returns.
        click(*editor, group.getMuteButton(1));
        EXPECT_NEAR(listen().two, both.two, 1.0);
        EXPECT_EQ(writeEditorPng(*editor, "mixer-page-1.2.png"), 1392);
    }
    window.close();
}

TEST_F(MixerPageEditorTest, PanSendOutputAndChannelOnTheMixerAreHeardAndANameOpensItsPart)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openTwoPartEditor(window);
    ASSERT_NE(editor, nullptr);
    {
        EightPartMixerPane* mixer = showMixer(*editor);
        ASSERT_NE(mixer, nullptr);
        auto balance = [this]
        {
            const Vst3HostRenderResult audio =
                renderNotes(*plugin, {{0, framesAt(0.4), kPartOnePitch, 0.8f, 0}}, framesAt(0.5), kListenBlock);
            return stereoBalance(audio, framesOf(0.15), framesOf(0.2));
        };
        EXPECT_NEAR(balance(), 0.0, 0.05) << "part 1 plays in the centre";
        // Part 1's first aux send turned up with the wheel (and back down): the empty aux rack returns the send to the main
        // pair beside the part's own signal, so the part plays (1 + send) times as loud.
        const double plain = listen().level;
        turnWithWheel(*editor, mixer->getSendKnob(0, 0), 1.0f, 20);
        const float send = master().getParameter(ZuzavUvivurEngine::kAuxSendId);
        ASSERT_GT(send, 0.1f) << "the wheel turned the send";
        EXPECT_NEAR(toDecibels(listen().level / plain), toDecibels(1.0 + send), 0.5);
        master().setParameter(ZuzavUvivurEngine::kAuxSendId, 0.0f);

        // Turned to the right with the wheel; the part moves right, and stays there after a restore.
        turnWithWheel(*editor, mixer->getPanKnob(0), 1.0f, 30);
        const float pan = master().getParameter(ZuzavUvivurEngine::kPanId);
        ASSERT_GT(pan, 0.6f) << "the wheel turned the pan knob";
        const double right = balance();
        EXPECT_GT(right, 0.2);
        std::vector<char> state;
        ASSERT_TRUE(plugin->getState(state));
        master().setParameter(ZuzavUvivurEngine::kPanId, 0.5f);
        ASSERT_TRUE(plugin->setState(state));
        settleAfterLoad(*plugin);
        EXPECT_FLOAT_EQ(master().getParameter(ZuzavUvivurEngine::kPanId), pan);
        EXPECT_NEAR(balance(), right, 0.02);

        // Part 2 sent to output pair B on its output menu: its pitch leaves the main pair; part 1 stays.
        const Heard both = listen();
        ASSERT_TRUE(choose(*editor, window.getWindowId(), mixer->getOutputMenu(1), 1));
        EXPECT_FLOAT_EQ(master().getParameter(ZuzavUvivurEngine::kOutputId + 1), intToParam(1));
        const Heard moved = listen();
        EXPECT_LT(moved.two, both.two - 40.0);
        EXPECT_NEAR(moved.one, both.one, 1.0);

        // Part 1 set to listen on channel 3 on its channel menu: notes on channel 1 no longer reach it.
        ASSERT_TRUE(choose(*editor, window.getWindowId(), mixer->getChannelMenu(0), 2));
        EXPECT_EQ(paramToInt(master().getParameter(ZuzavUvivurEngine::kChannelId)), 2);
        EXPECT_LT(listen().one, both.one - 40.0);
        const Vst3HostRenderResult third =
            renderNotes(*plugin, {{0, framesAt(0.4), kPartOnePitch, 0.8f, 2}}, framesAt(0.5), kListenBlock);
        EXPECT_NEAR(bandLevels(third.left, framesOf(0.15), framesOf(0.2), kListenRate, kBands)[0], both.one, 1.0)
            << "channel 3 plays part 1";

        // A click on part 2's name opens part 2's editor.
        click(*editor, mixer->getNameArea(1));
        EXPECT_EQ(editor->getMasterPane()->getCurrentTab(), 1);
    }
    window.close();
}

namespace
{
/** A meter's lit pixels read back from the window: how far from its left edge the lit bar reaches. */
int litWidth(const std::vector<uint32_t>& pixels, int windowWidth, const CRect& meter)
{
    int reach = 0;
    for (int y = int(meter.top); y < int(meter.bottom); ++y)
        for (int x = int(meter.left); x < int(meter.right); ++x)
        {
            const uint32_t p = pixels[size_t(y) * size_t(windowWidth) + size_t(x)];
            const int r = int(p >> 16 & 0xff), g = int(p >> 8 & 0xff), b = int(p & 0xff);
            // The bar is drawn green (yellow and red towards full scale); the panels behind it are grey.
            const bool lit = g > 120 && g > b + 60;
            if (lit && r < g + 40) reach = std::max(reach, x - int(meter.left) + 1);
        }
    return reach;
}
} // namespace

TEST_F(MixerPageEditorTest, APlayingPartLightsItsMeterAndTheHeadersInTheWindowByItsPeak)
{
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openTwoPartEditor(window);
    ASSERT_NE(editor, nullptr);
    EightPartMixerPane* mixer = showMixer(*editor);
    ASSERT_NE(mixer, nullptr);
    // Part 2 muted: part 1 alone makes the main pair, so the part's peak is the output's.
    master().setParameter(ZuzavUvivurEngine::kMuteId + 1, 1.0f);
    renderNotes(*plugin, {{0, framesAt(0.3), kPartOnePitch, 0.8f, 0}}, framesAt(0.3), kListenBlock);
    // Ticks in silence: the meters fall back and the window's first full redraws are done.
    for (int i = 0; i < 20; ++i)
        editor->editorTick();
    const int fullRedraws = editor->getFrame()->getFullRedrawCount();
    // The note held past this render; then one block between two ticks, as a host plays it in real time.
    renderNotes(*plugin, {{0, framesAt(10.0), kPartOnePitch, 0.8f, 0}}, framesAt(0.3), kListenBlock);
    editor->editorTick();
    const Vst3HostRenderResult audio = renderNotes(*plugin, {}, kListenBlock, kListenBlock);
    const float peak = audio.peak();
    ASSERT_GT(peak, 0.1f);
    ASSERT_LT(peak, 0.9f);
    // One tick reads the peaks since the last one and draws only what changed into the host's window.
    editor->editorTick();
    ASSERT_EQ(editor->getFrame()->getFullRedrawCount(), fullRedraws);

    GOHorizMeter* partMeter = mixer->getLevelSlider(0)->getMeter(0);
    KestrinMasterPane* top = editor->getMasterPane();
    const struct
    {
        const char* name;
        GOHorizMeter* meter;
    } meters[] = {{"part 1's meter", partMeter},
                  {"the header's left meter", top->getMasterGain()->getMeter(0)},
                  {"the header's right meter", top->getMasterGain()->getMeter(1)}};
    int width = 0, height = 0;
    const std::vector<uint32_t> pixels = window.capture(width, height);
    ASSERT_FALSE(pixels.empty());
    for (const auto& m : meters)
    {
        SCOPED_TRACE(m.name);
        ASSERT_NE(m.meter, nullptr);
        // The meter shows the peak (linear, 0 to 1 over its width) of what was heard.
        EXPECT_NEAR(m.meter->getValue(), peak, 0.01f);
        const CRect place = inWindow(*editor, m.meter->getViewSize());
        ASSERT_LE(place.right, width);
        ASSERT_LE(place.bottom, height);
        // Its bar is drawn in segments: it reaches within one segment of the peak's share of its width.
        EXPECT_NEAR(litWidth(pixels, width, place), peak * place.getWidth(), 0.08 * place.getWidth());
    }
    // The silent part's meter stays dark.
    EXPECT_EQ(litWidth(pixels, width, inWindow(*editor, mixer->getLevelSlider(2)->getMeter(0)->getViewSize())), 0);
    // The held note let go.
    renderNotes(*plugin, {{0, 1, kPartOnePitch, 0.8f, 0}}, kListenBlock, kListenBlock);
    window.close();
}
