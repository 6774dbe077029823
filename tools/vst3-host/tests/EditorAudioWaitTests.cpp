// The audio thread beside a busy editor: a host thread, at real-time priority when the system grants it, plays
// notes through the in-process instance in real time while the real editor loads patches from the browser,
// searches, rates, saves the multi and changes a rack slot's effect type, round after round. No process()
// call may wait for a lock (the test program watches the audio thread's blocking lock calls), and none may
// take longer than a bound that only a wait for the editor's work would reach; the longest call is reported
// with the editor action it coincided with. The file compiles alone: Xlib's macros would reach the sources
// after it in a batch.

#include "tools/vst3-host/tests/InProcessEditorTest.h"
#include "tools/vst3-host/tests/AudioThreadLockWatch.h"
#include "tools/vst3-host/tests/BrowserEditorSupport.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "foundation/testing/AddressSanitizer.h"
#include "gui/browser/SaveWithAttributesPane.h"
#include "gui/panes/effects/EffectKindMenu.h"
#include "gui/panes/effects/EffectsRackPane.h"
#include "gui/panes/master/KestrinMasterPane.h"
#include "gui/panes/master/MainMenuCommands.h"
#include "gui/panes/master/MultiBrowserPane.h"
#include "gui/panes/part/PartBrowserPanes.h"
#include "gui/panes/part/SynthEnginePane.h"
#include "gui/panes/tests/ScriptedDialogs.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOListControl.h"
#include "gui/toolkit/text/GOTextList.h"
#include "plugin/ProjectObjectIndex.h"
#include "tools/vst3-host/tests/HostTestSupport.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include <pthread.h>
#include <sched.h>

// Last: Xlib defines macros (None, Bool, Status) that clash with other headers.
#include "tools/vst3-host/tests/EditorSearchInput.h"

namespace
{
namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

/** What the editor is doing, as the audio thread reads it. */
enum Action : int
{
    kDoingNothing,
    kLoadingPatch,
    kSearching,
    kRating,
    kSavingMulti,
    kChangingEffectType,
    kActionCount
};
constexpr const char* kActionNames[kActionCount] = {"idle ticks", "loading a patch from the browser", "searching",
                                                    "rating", "saving the multi", "changing an effect type"};

/** The block the host renders (5.3 ms at 48 kHz), and how long the editor works beside it. */
constexpr int kAudioBlock = 256;
constexpr auto kEditorTime = std::chrono::seconds(20);
/** A process() call that waited for the editor's work (a patch read, a file written) takes tens of
    milliseconds and more; a busy machine delays a call by a few. */
constexpr double kBoundMs = NIMBRA_ADDRESS_SANITIZER ? 150.0 : 50.0;

/** The host's audio thread: real-time priority when granted, notes on and off, every process() call timed. */
class AudioThread
{
public:
    AudioThread(Vst3HostPlugin& p, const std::atomic<int>& a) : plugin(p), action(a)
    {
        thread = std::thread([this] { run(); });
    }
    ~AudioThread() { stop(); }

    void stop()
    {
        stopping = true;
        if (thread.joinable()) thread.join();
    }

    std::atomic<bool> started{false};
    std::atomic<bool> stopping{false};
    bool realTime = false;
    std::string priorityNote;
    double longestMs = 0.0;
    int longestActions[2] = {kDoingNothing, kDoingNothing};
    int blocks = 0;
    int lateBlocks = 0;

private:
    void run()
    {
        sched_param param{};
        param.sched_priority = std::min(10, sched_get_priority_max(SCHED_FIFO));
        const int refused = pthread_setschedparam(pthread_self(), SCHED_FIFO, &param);
        realTime = refused == 0;
        if (!realTime)
            priorityNote = "SCHED_FIFO refused (" + std::to_string(refused) + "): the audio thread runs at normal priority";
        plugin.getEvents().clear();
        const auto period = std::chrono::duration<double>(kAudioBlock / plugin.getSampleRate());
        Clock::time_point due = Clock::now();
        AudioThreadLockScope watched;
        started = true;
        for (int n = 0; !stopping && n < 20000; ++n)
        {
            // A note every 24 blocks, held for 16.
            plugin.getEvents().clear();
            if (n % 24 == 0) plugin.getEvents().addNoteOn(0, 0, 60 + (n / 24) % 12, 0.8f);
            if (n % 24 == 16) plugin.getEvents().addNoteOff(0, 0, 60 + (n / 24) % 12);
            std::this_thread::sleep_until(due);
            const int before = action.load();
            const Clock::time_point start = Clock::now();
            plugin.process(kAudioBlock);
            const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
            if (ms > longestMs)
            {
                longestMs = ms;
                longestActions[0] = before;
                longestActions[1] = action.load();
            }
            ++blocks;
            due += std::chrono::duration_cast<Clock::duration>(period);
            // A host that fell behind carries on from the present.
            if (Clock::now() > due + std::chrono::duration_cast<Clock::duration>(period))
            {
                ++lateBlocks;
                due = Clock::now();
            }
        }
        plugin.getEvents().clear();
    }

    Vst3HostPlugin& plugin;
    const std::atomic<int>& action;
    std::thread thread;
};
} // namespace

class EditorAudioWaitTest : public InProcessEditorTest
{
protected:
    void TearDown() override
    {
        InProcessEditorTest::TearDown();
        releasePatchIndexes();
        ZuzavUvivurEngine::releaseSearchIndexes();
        ObjectIndexBuilder::setInstance(nullptr);
    }
    std::unique_ptr<SimpleProjectObjectIndex> index;
};

TEST_F(EditorAudioWaitTest, NoEditorActionMakesTheAudioThreadWait)
{
    // Part 1 plays the sine; a library of two patches for its browser; indexes of the product's multis with a
    // user category to save into.
    const fs::path folder = makeTempFolder("nimbra-audio-wait");
    ASSERT_TRUE(loadListeningSine());
    auto& part = *static_cast<KestrinEngine*>(master().getPart(0));
    const fs::path library = writeSineLibrary(part, folder);
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const fs::path takes = fs::path(data.getText()) / "Settings Library" / "Multis" / "User" / "Takes";
    fs::create_directories(takes);
    ObjectIndexBuilder::installLibraryBuilder();
    ZuzavUvivurEngine::releaseSearchIndexes();
    master().buildSearchIndexes();
    ASSERT_TRUE(master().waitForSearchIndexes());
    index = makeCorePatchIndex(library);
    SynthPartBrowserPane::setPatchIndex(index.get());
    plugin->stop();
    ASSERT_TRUE(plugin->setup(kRate, kAudioBlock));

    ScriptedDialogs dialogs;
    dialogs.chosen = (takes / "Take").string();
    Vst3HostEditorWindow window(*context);
    KestrinVST3_Editor* editor = openEditor(window);
    ASSERT_NE(editor, nullptr);
    KestrinMasterPane* top = editor->getMasterPane();
    CFrame* frame = editor->getFrame();
    EditorSearchInput input(*editor);
    ASSERT_TRUE(input.isOpen());
    SynthPartBrowserPane* browser = showPartOneBrowser(*editor);
    ASSERT_NE(browser, nullptr);
    auto* partEditor = dynamic_cast<SynthEnginePane*>(top->getPartPane(0));
    ASSERT_NE(partEditor, nullptr);

    std::atomic<int> action{kDoingNothing};
    resetAudioLockCounts();
    AudioThread audio(*plugin, action);
    while (!audio.started)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    const auto doing = [&](Action a) { action = a; };
    const auto tick = [&]
    {
        doing(kDoingNothing);
        for (int i = 0; i < 3; ++i)
        {
            editor->editorTick();
            frame->idle();
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
    };

    int rounds = 0;
    const Clock::time_point end = Clock::now() + kEditorTime;
    for (; Clock::now() < end && rounds < 40 && !HasFatalFailure(); ++rounds)
    {
        top->selectTab(MasterPaneTab::kFirstPart);
        browser = showPartOneBrowser(*editor);
        ASSERT_NE(browser, nullptr);
        GOTextList* rows = browser->getList()->getList();

        doing(kSearching);
        input.click(browser->getSearchField()->getViewSize());
        input.typeAndReturn(rounds % 2 == 0 ? "sine" : "keys");
        browser->waitForQuery(10000);
        tick();

        doing(kLoadingPatch);
        frame->renderToImage();
        const CRect& box = rows->getViewSize();
        input.click(CRect(box.left + 10, box.top + 2, box.left + 120, box.top + rows->getLineHeight()));
        waitForPartLoads(*partEditor);
        tick();

        doing(kRating);
        browser->setRating(0, rounds % 6);
        tick();

        doing(kSavingMulti);
        top->runMenuCommand(MainMenuCommands::kSaveMulti);
        if (KestrinMultiBrowserPane* multis = top->getMultiBrowser(); multis != nullptr && multis->getSavePane()->isShown())
            input.click(multis->getSavePane()->getSaveArea()->getViewSize());
        tick();

        doing(kChangingEffectType);
        if (EffectsRackPane* rack = showCommonRack(*editor))
        {
            frame->injectWheel(inWindow(*editor, rack->getKindMenu(0)->getViewSize()).getCenter(),
                               rounds % 2 == 0 ? -1.0f : 1.0f);
            frame->idle();
        }
        tick();
    }
    audio.stop();
    window.close();

    const AudioLockCounts locks = readAudioLockCounts();
    std::printf("[ audio    ] %d blocks of %d frames beside %d editor rounds, %s; longest process() %.2f ms while "
                "%s (%s when it ended); %d late blocks; audio-thread blocking lock calls %d, waits %d%s\n",
                audio.blocks, kAudioBlock, rounds, audio.realTime ? "at SCHED_FIFO priority" : audio.priorityNote.c_str(),
                audio.longestMs, kActionNames[audio.longestActions[0]], kActionNames[audio.longestActions[1]],
                audio.lateBlocks, locks.calls, locks.waits,
                isAudioLockWatchActive() ? "" : " (not watched under the thread sanitizer)");
    RecordProperty("longestProcessMs", std::to_string(audio.longestMs));
    RecordProperty("longestProcessAction", kActionNames[audio.longestActions[0]]);
    RecordProperty("audioPriority", audio.realTime ? "SCHED_FIFO" : audio.priorityNote);

    EXPECT_GE(rounds, 3) << "the editor worked beside the audio";
    EXPECT_GT(audio.blocks, 1000);
    EXPECT_TRUE(fs::is_regular_file(takes / "Take.mlt_nbr")) << "the multi was saved";
    EXPECT_LT(audio.longestMs, kBoundMs) << "process() took " << audio.longestMs << " ms while the editor was "
                                        << kActionNames[audio.longestActions[0]];
    if (isAudioLockWatchActive())
    {
        EXPECT_EQ(locks.waits, 0) << "process() waited for a lock the editor's threads held";
        EXPECT_EQ(locks.calls, 0) << "process() made blocking lock calls (it may only try)";
    }
    fs::remove_all(folder);
}
