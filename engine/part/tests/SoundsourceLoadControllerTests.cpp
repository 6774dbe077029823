/*
 * Drives a SoundsourceLoadController, held by a LoadingPart, against a FakeSampleService that logs
 * the passes of its loads and can hold them at a chosen pass. A typical test queues loads, which
 * run on pool threads, polls until loadsIdle answers true, then checks the slots, the counters or
 * the event log. Progressive loads go through numbered passes and meet at barriers between them;
 * blocking pool threads or gating a pass makes a cancel or a destruction happen at a known point.
 * The progressive loading preference is shared between tests, so those that need barriers set it
 * first.
 */
#include "engine/part/UndoManager.h"
#include "engine/part/tests/SoundsourceLoadTestSupport.h"
#include "foundation/PreferencesStore.h"

#include <gtest/gtest.h>

#include <algorithm>

namespace
{
// True once the controller counts no queued or running load and its load manager has no work left.
// Tests poll it through waitFor before they look at slots, because loads finish on pool threads.
bool loadsIdle(SoundsourceLoadController& c)
{
    return c.getLoadsQueued() == 0 && c.getLoadsInFlight() == 0 && c.getLoadManager()->isBusy() == 0;
}

// The multisample installed in a slot, null while the slot is empty. The cast holds because the
// multisamples in these tests come from the FakeSampleService.
const FakeMultisample* slotSample(SoundsourceLoadController& c, int layer, int slot)
{
    return static_cast<const FakeMultisample*>(c.getSlotMultisample(layer, slot));
}

/** The index of the last event matching pred, -1 when none. */
int lastIndex(const std::vector<LoadEvent>& events, const std::function<bool(const LoadEvent&)>& pred)
{
    // Starts at -1, which is lower than any real index, so a caller that needs a match has to
    // check for it before comparing positions.
    int found = -1;
    for (size_t i = 0; i < events.size(); ++i)
        if (pred(events[i])) found = static_cast<int>(i);
    return found;
}

// The index of the first event matching pred, -1 when none. Together with lastIndex it shows
// whether one group of events ended before another began.
int firstIndex(const std::vector<LoadEvent>& events, const std::function<bool(const LoadEvent&)>& pred)
{
    for (size_t i = 0; i < events.size(); ++i)
        if (pred(events[i])) return static_cast<int>(i);
    return -1;
}
} // namespace

// Two parts that differ in load mode, 1 and 0, share one preference. The preference can switch
// progressive loading off for mode 1 but cannot switch it on for mode 0.
TEST(SoundsourceLoadController, ProgressiveLoadingFollowsModeAndPreference)
{
    FakeSampleService service;
    LoadingPart one(service, 0, 1), zero(service, 1, 0);
    // Missing preference: on for load mode 1 only.
    XjString value;
    // The default shows only while no value is stored. Other tests store one, so this branch
    // depends on what the preference store holds when the test starts.
    if (getPreference("XjEngine", "ProgressiveSoundsourceLoading", value) == 0)
    {
        EXPECT_TRUE(one.controller->isProgressive());
        EXPECT_FALSE(zero.controller->isProgressive());
    }
    // Both parts exist already when the preference changes, so the answers below show that
    // isProgressive follows the current value and not one taken at construction.
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "0", false);
    EXPECT_FALSE(one.controller->isProgressive());
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    EXPECT_TRUE(one.controller->isProgressive());
    EXPECT_FALSE(zero.controller->isProgressive());
}

// Load mode 0 keeps this part off the progressive path whatever the preference says. Slot 0 is the
// main soundsource, slot 1 its release companion and slot 2 its legato companion.
TEST(SoundsourceLoadController, SequentialLoadsFillSlotsWithKeyRangesAndCompanions)
{
    FakeSampleService service;
    LoadingPart part(service, 3, 0);
    UndoManager undo;
    part.host.undo = &undo;
    // Layer 1 is reversed, which shows in the spigot mode its load asks for: 3, against 0 for
    // layer 0.
    part.host.reversedLayer = 1;
    XjString releaseName("stale");
    part.controller->loadLayerSoundsource(
        0, makeEntry("Piano", "ReleaseIM=Piano Rel;_NoteRangeLimitLow=21;_NoteRangeLimitHigh=108;"), nullptr,
        false, true, releaseName);
    // Checked before the wait: the release name is set by the call itself, not by the load that
    // follows on a pool thread. It replaces the old text, and an entry without ReleaseIM leaves it
    // empty.
    EXPECT_STREQ(releaseName.getText(), "Piano Rel");
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_FALSE(undo.isSuppressed());

    ASSERT_NE(slotSample(*part.controller, 0, 0), nullptr);
    EXPECT_EQ(slotSample(*part.controller, 0, 0)->name, "Piano");
    ASSERT_NE(slotSample(*part.controller, 0, 1), nullptr);
    EXPECT_EQ(slotSample(*part.controller, 0, 1)->name, "Piano Rel");
    EXPECT_EQ(slotSample(*part.controller, 0, 2), nullptr);
    int low = 0, high = 0;
    part.controller->getSlotKeyRange(0, 0, low, high);
    EXPECT_EQ(low, 21);
    EXPECT_EQ(high, 108);
    // The limits 21 to 108 belong to the main slot. The release slot reports -1 for both ends,
    // which differs from a main slot without limits: that one reports the full range 0 to 127, as
    // layer 1 does below.
    part.controller->getSlotKeyRange(0, 1, low, high);
    EXPECT_EQ(low, -1);
    EXPECT_EQ(high, -1);
    EXPECT_EQ(service.lastSpigotMode.load(), 0);

    // Without companion attributes the release and legato slots stay empty.
    part.controller->loadLayerSoundsource(1, makeEntry("Organ"), nullptr, false, true, releaseName);
    EXPECT_STREQ(releaseName.getText(), "");
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_NE(slotSample(*part.controller, 1, 0), nullptr);
    EXPECT_EQ(slotSample(*part.controller, 1, 1), nullptr);
    EXPECT_EQ(slotSample(*part.controller, 1, 2), nullptr);
    part.controller->getSlotKeyRange(1, 0, low, high);
    EXPECT_EQ(low, 0);
    EXPECT_EQ(high, 127);
    EXPECT_EQ(service.lastSpigotMode.load(), 3);

    // Layer thinning drops the legato companion.
    ThinningRule noLegato;
    noLegato.ThinL = 1;
    part.controller->loadLayerSoundsource(2, makeEntry("Strings", "LegatoIM=Strings Leg;"), &noLegato, false,
                                          true, releaseName);
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_EQ(slotSample(*part.controller, 2, 2), nullptr);
    // A default rule thins nothing, so the same entry on the same layer now fills slot 2. This
    // shows that the rule, not the entry, kept it empty before.
    const ThinningRule full;
    part.controller->loadLayerSoundsource(2, makeEntry("Strings", "LegatoIM=Strings Leg;"), &full, false,
                                          true, releaseName);
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    ASSERT_NE(slotSample(*part.controller, 2, 2), nullptr);
    EXPECT_EQ(slotSample(*part.controller, 2, 2)->name, "Strings Leg");

    SoundsourceEntry described;
    // The layer comes first and the slot last, so this describes slot 1 of layer 0, the release
    // companion.
    part.controller->getSlotDescriptor(0, described, 1);
    EXPECT_STREQ(described.name.getText(), "Piano Rel");
    EXPECT_STREQ(described.library.getText(), "Lib");

    // An unnamed soundsource clears the slot instead of loading.
    const int loadsBefore = service.countLoads();
    // No wait is needed here: the slot is empty when the call returns, and the unchanged load
    // count shows that no load reached the service.
    part.controller->loadSoundsourceSlot(0, makeEntry(""), false, 0, ThinningRule());
    EXPECT_EQ(slotSample(*part.controller, 0, 0), nullptr);
    EXPECT_EQ(service.countLoads(), loadsBefore);
    part.controller->clearSoundsourceSlot(0, true, 3);
    EXPECT_EQ(slotSample(*part.controller, 0, 1), nullptr);
    EXPECT_GT(service.releases.load(), 0);
}

// Checks two things from the event log: the order of passes across loads, and which slots take
// part in each pass. An 'a' event holds the controller's answer for a pass, a 'w' event the work
// done in it.
TEST(SoundsourceLoadController, ProgressiveLoadsMeetAtTheirBarriers)
{
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    service.passMilliseconds = 2;
    // A worker that began before the others took their tickets would pass the barriers alone.
    service.loadsToMeet = 4;
    LoadingPart part(service);
    XjString releaseName;
    {
        // Every worker starts only once all loads of the batch are queued.
        PoolBlocker blocker;
        part.controller->loadLayerSoundsource(0, makeEntry("Piano", "ReleaseIM=Piano Rel;"), nullptr, false,
                                              false, releaseName);
        part.controller->loadLayerSoundsource(1, makeEntry("Organ", "LegatoIM=Organ Leg;"), nullptr, false,
                                              false, releaseName);
        // Two main slots, one release and one legato companion make 4 loads. They are all still
        // queued because the blocker holds the pool threads.
        EXPECT_EQ(part.controller->getLoadsQueued(), 4);
        blocker.release();
        ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    }
    const std::vector<LoadEvent> events = service.events();
    for (int pass = 0; pass < 3; ++pass)
    {
        // No load goes past the barrier of pass + 1 before every load has done pass.
        const int lastWork =
            lastIndex(events, [&](const LoadEvent& e) { return e.what == 'w' && e.pass == pass; });
        // The first load let into the next pass. Its position must come after the last work of
        // this pass, whichever load did that work.
        const int firstNext =
            firstIndex(events, [&](const LoadEvent& e) { return e.what == 'a' && e.pass == pass + 1; });
        // Without this check a missing answer would give -1, and the comparison below would say
        // nothing about the barrier.
        ASSERT_GE(firstNext, 0);
        EXPECT_LT(lastWork, firstNext) << "pass " << pass;
    }
    // Pass 0 loads only the release slot, pass 1 only main slots, pass 2 main and legato, pass 3 all.
    for (const LoadEvent& e : events)
    {
        if (e.what != 'a') continue;
        // Answer 1 means load this pass, 3 skip it and go on, 2 finished. Traced over passes 0 to
        // 4, a main slot gets 3, 1, 1, 1, 2; the release slot 1, 3, 3, 1, 2; the legato slot 3, 3,
        // 1, 1, 2.
        const int expected = e.pass == 0   ? (e.slot == 1 ? 1 : 3)
                             : e.pass == 1 ? (e.slot == 0 ? 1 : 3)
                             : e.pass == 2 ? (e.slot == 1 ? 3 : 1)
                             : e.pass == 3 ? 1
                                           : 2;
        EXPECT_EQ(e.answer, expected) << "pass " << e.pass << " slot " << e.slot;
    }
    EXPECT_TRUE(part.controller->isStage2Reached());
    for (auto [layer, slot] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 2}})
        EXPECT_NE(slotSample(*part.controller, layer, slot), nullptr) << layer << "/" << slot;
    EXPECT_EQ(part.controller->loadsAborted(), 0);
}

// Calls beforePass directly, with no load queued, to see how it changes the thinning rule of a
// main slot in pass 1. ThinV was set to 2 and keeps it; the three values left at their defaults
// are filled in.
TEST(SoundsourceLoadController, ThrottlerFillsOnlyUnsetValues)
{
    FakeSampleService service;
    LoadingPart part(service);
    PartSoundsourceLoadRequest request;
    request.slot = 0;
    ThinningRule rule;
    rule.ThinV = 2;
    EXPECT_EQ(part.controller->beforePass(1, nullptr, nullptr, rule, &request), 1);
    EXPECT_EQ(rule.ThinV, 2);
    EXPECT_EQ(rule.ThinP, 36);
    EXPECT_EQ(rule.ThinRR, 1);
    EXPECT_EQ(rule.ThinL, 1);
    // Pass 3 is the last one that loads, so asking for pass 4 gives 2, the answer that ends a
    // load.
    EXPECT_EQ(part.controller->beforePass(4, nullptr, nullptr, rule, &request), 2);
}

// Cancels two loads caught at different points, one inside a pass and one waiting at a barrier,
// then checks that the abort does not carry over to the next load.
TEST(SoundsourceLoadController, CancelWithAbortEndsWaitingLoadsAndTheNextBatchStartsFresh)
{
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    LoadingPart part(service);
    service.gatedPass = 1;
    XjString releaseName;
    {
        PoolBlocker blocker;
        part.controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
        // Slot 1 skips pass 1, so the gate on that pass does not hold it and it runs on to barrier
        // 2. There it has to wait for the main slot, which is stuck in pass 1.
        part.controller->loadSoundsourceSlot(1, makeEntry("Organ"), false, 1, ThinningRule());
        blocker.release();
        // The main slot works on pass 1 behind the gate; the release slot waits at barrier 2.
        ASSERT_TRUE(waitFor(
            [&]
            {
                const auto events = service.events();
                return std::any_of(events.begin(), events.end(),
                                   [](const LoadEvent& e)
                                   { return e.what == 'a' && e.pass == 1 && e.slot == 0; });
            }));
        cancelWhileGated(*part.controller, service, [&] { part.controller->cancelLoads(true); });
    }
    // Read without a wait: cancelLoads(true) returns only after both loads have ended, so the
    // counters are already back at 0.
    EXPECT_EQ(part.controller->getLoadsQueued(), 0);
    EXPECT_EQ(part.controller->getLoadsInFlight(), 0);
    EXPECT_EQ(part.controller->loadsAborted(), 0);
    // The main load was cut off in pass 1, so the second stage was not reached. The barrier test
    // above, whose loads run through, expects the opposite.
    EXPECT_FALSE(part.controller->isStage2Reached());
    const auto aborted = service.events();
    // Answer 0 tells a load to stop. At least one of the two must have received it, or the loads
    // ended for some other reason than the cancel.
    EXPECT_TRUE(std::any_of(aborted.begin(), aborted.end(),
                            [](const LoadEvent& e) { return e.what == 'a' && e.answer == 0; }));

    // Passes count from 0, so -1 matches none and turns the gate off.
    service.gatedPass = -1;
    part.controller->loadSoundsourceSlot(2, makeEntry("Pad"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    const auto events = service.events();
    // The log still holds the 0 answers of the cancelled batch, so the search is limited to layer
    // 2. A match there would mean that the new load inherited the abort.
    EXPECT_EQ(
        lastIndex(events, [](const LoadEvent& e) { return e.layer == 2 && e.what == 'a' && e.answer == 0; }),
        -1);
    EXPECT_NE(slotSample(*part.controller, 2, 0), nullptr);
}

// A slot that holds a multisample may hold a partial one, since a progressive load installs its
// result before the later passes have run. wasSlotLoadInterrupted tells the two cases apart.
TEST(SoundsourceLoadController, ASlotLeftWithOnlyTheFirstPassesOfACancelledLoadIsMarkedInterrupted)
{
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    LoadingPart part(service);
    // Layer 0 loads whole; layer 1's load is installed after pass 1 and held before pass 2 until cancelled.
    part.controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    // Set only after layer 0 is idle; earlier, the gate would hold that load in pass 2 as well.
    service.gatedPass = 2;
    part.controller->loadSoundsourceSlot(1, makeEntry("Organ"), false, 0, ThinningRule());
    // Waits for the slot and not for idle, because this load cannot finish while the gate is
    // closed.
    ASSERT_TRUE(waitFor([&] { return slotSample(*part.controller, 1, 0) != nullptr; }));
    cancelWhileGated(*part.controller, service, [&] { part.controller->cancelLoads(true); });

    EXPECT_NE(slotSample(*part.controller, 1, 0), nullptr) << "the first passes stay installed";
    EXPECT_TRUE(part.controller->wasSlotLoadInterrupted(1, 0));
    EXPECT_FALSE(part.controller->wasSlotLoadInterrupted(0, 0)) << "a load that ran every pass";
    // Loading the slot again clears the mark; this time every pass runs.
    service.gatedPass = -1;
    part.controller->loadSoundsourceSlot(1, makeEntry("Organ"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_NE(slotSample(*part.controller, 1, 0), nullptr);
    EXPECT_FALSE(part.controller->wasSlotLoadInterrupted(1, 0));
}

// Barriers must count running loads and leave out queued ones. If a running load waited for one
// that has no thread, neither would move, and a cancel could hang in the same way.
TEST(SoundsourceLoadController, MoreLoadsThanFreePoolThreadsAllFinishAndACancelNeverWaitsForLoadsThatCannotStart)
{
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    service.passMilliseconds = 1;
    LoadingPart part(service);
    XjString releaseName;
    {
        // One thread free for four progressive loads (two layers and their companions): a load that runs meets
        // the other running loads at the barriers, never one still waiting for a thread.
        PoolBlocker blocker(1);
        part.controller->loadLayerSoundsource(0, makeEntry("Piano", "ReleaseIM=Piano Rel;"), nullptr, false,
                                              false, releaseName);
        part.controller->loadLayerSoundsource(1, makeEntry("Organ", "LegatoIM=Organ Leg;"), nullptr, false,
                                              false, releaseName);
        // Polled while the blocker still holds the other threads, so the four loads have to finish
        // on the single free one.
        EXPECT_TRUE(waitFor([&] { return loadsIdle(*part.controller); })) << "the loads stalled";
    }
    for (auto [layer, slot] : {std::pair{0, 0}, {0, 1}, {1, 0}, {1, 2}})
        EXPECT_NE(slotSample(*part.controller, layer, slot), nullptr) << layer << "/" << slot;
    {
        // No thread free: a cancel drops the loads that cannot start and returns while the threads stay busy.
        PoolBlocker blocker;
        part.controller->loadSoundsourceSlot(2, makeEntry("Pad"), false, 0, ThinningRule());
        part.controller->loadSoundsourceSlot(3, makeEntry("Bass"), false, 0, ThinningRule());
        std::atomic<bool> cancelled{false};
        // The cancel gets its own thread so that the test can put a time limit on it. Called
        // directly, a cancel that waits for the blocked loads would hang the test.
        std::thread canceller(
            [&]
            {
                part.controller->cancelLoads(true);
                cancelled = true;
            });
        const bool returned = waitFor([&] { return cancelled.load(); }, std::chrono::seconds(10));
        // Must come before the join: if the cancel did wait for the loads, freeing the threads
        // lets it return, and the test reports a failure where it would otherwise hang.
        blocker.release();
        canceller.join();
        EXPECT_TRUE(returned) << "the cancel waited for loads no thread could start";
    }
    // With the threads free again, a dropped load that was still pending could run now. The slots
    // are checked after this wait so that such a late install would show.
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_EQ(slotSample(*part.controller, 2, 0), nullptr) << "a dropped load never installs";
    EXPECT_EQ(slotSample(*part.controller, 3, 0), nullptr) << "a dropped load never installs";
    // The next load runs as usual.
    part.controller->loadSoundsourceSlot(2, makeEntry("Pad"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_NE(slotSample(*part.controller, 2, 0), nullptr);
}

// A second thread plays the audio thread and sorts its blocks into silent, exact and bad. A slot
// may go from silent to exact once; a mix of the two would mean that a half-filled multisample was
// visible.
TEST(SoundsourceLoadController, APartIsSilentWhileLoadingAndAudibleWithoutAGlitchAfter)
{
    FakeSampleService service;
    service.passMilliseconds = 20;
    LoadingPart part(service, 0, 0);
    std::atomic<bool> stop{false};
    std::atomic<int> silentBlocks{0}, soundingBlocks{0}, badBlocks{0}, backToSilence{0};
    std::thread audio(
        [&]
        {
            float block[kFakeSampleCount];
            bool sounded = false;
            while (!stop.load())
            {
                // The render stand-in: a slot without soundsource renders nothing.
                const auto* sample =
                    static_cast<const FakeMultisample*>(part.controller->getSlotMultisample(0, 0));
                // The slot pointer is read once per block, so a block comes from one multisample
                // or from none, even if the load installs it meanwhile.
                for (int k = 0; k < kFakeSampleCount; ++k)
                    block[k] = sample != nullptr ? sample->samples[k] : 0.0f;
                bool silent = true, exact = true;
                for (int k = 0; k < kFakeSampleCount; ++k)
                {
                    silent = silent && block[k] == 0.0f;
                    // Exact float comparison is intended: the samples are copied unchanged, so any
                    // difference means data that was not complete.
                    exact = exact && block[k] == fakeSample(k);
                }
                if (silent)
                {
                    ++silentBlocks;
                    // Silence after a sounding block means that the slot was emptied again after
                    // the install, which a listener would hear as a dropout.
                    if (sounded) ++backToSilence;
                }
                else if (exact)
                {
                    ++soundingBlocks;
                    sounded = true;
                }
                else
                    ++badBlocks;
            }
        });
    // The load starts only after a silent block was seen, so the audio thread is known to be
    // running before the slot changes.
    ASSERT_TRUE(waitFor([&] { return silentBlocks.load() > 0; }));
    part.controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
    EXPECT_TRUE(waitFor([&] { return soundingBlocks.load() > 10; }));
    stop = true;
    audio.join();
    EXPECT_EQ(badBlocks.load(), 0);
    EXPECT_EQ(backToSilence.load(), 0);
}

TEST(SoundsourceLoadController, EightPartsLoadInTheBackgroundWhileTheAudioThreadRenders)
{
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    service.passMilliseconds = 1;
    std::vector<std::unique_ptr<LoadingPart>> parts;
    // Even parts use load mode 1 and load progressively, odd parts use mode 0 and load
    // sequentially, so both paths run at once on the shared pool.
    for (int p = 0; p < 8; ++p)
        parts.push_back(std::make_unique<LoadingPart>(service, p, p % 2 == 0 ? 1 : 0));

    std::atomic<bool> stop{false};
    std::atomic<long> reads{0};
    std::atomic<int> bad{0};
    std::thread audio(
        [&]
        {
            while (!stop.load())
                for (auto& part : parts)
                    for (int layer = 0; layer < 4; ++layer)
                        for (int slot = 0; slot < 3; ++slot)
                        {
                            // The pointer is fetched anew for each check and not kept, because a
                            // later round may replace the multisample in that slot.
                            const FakeMultisample* s = slotSample(*part->controller, layer, slot);
                            if (s != nullptr &&
                                s->samples[kFakeSampleCount - 1] != fakeSample(kFakeSampleCount - 1))
                                ++bad;
                            ++reads;
                        }
        });
    XjString releaseName;
    // Three rounds over 8 parts and 4 layers make 96 layer loads, each with a release and a legato
    // companion. A layer gets the same name in each round, such as S32 for part 3, layer 2, so
    // later rounds load over slots the audio thread is reading.
    for (int round = 0; round < 3; ++round)
        for (int p = 0; p < 8; ++p)
            for (int layer = 0; layer < 4; ++layer)
                parts[p]->controller->loadLayerSoundsource(
                    layer,
                    makeEntry(("S" + std::to_string(p * 10 + layer)).c_str(), "ReleaseIM=Rel;LegatoIM=Leg;"),
                    nullptr, false, layer == 0, releaseName);
    for (auto& part : parts)
        ASSERT_TRUE(waitFor([&] { return loadsIdle(*part->controller); }));
    for (auto& part : parts)
    {
        // The loads are idle by now, so this cancel has nothing to stop and must leave the
        // installed main slots in place.
        part->controller->cancelLoads(false);
        for (int layer = 0; layer < 4; ++layer)
            EXPECT_NE(slotSample(*part->controller, layer, 0), nullptr);
    }
    stop = true;
    audio.join();
    EXPECT_GT(reads.load(), 0);
    EXPECT_EQ(bad.load(), 0);
}

// Destroys a part while three of its loads are held inside pass 1. The destructor has to see them
// end, since they use the controller and its host.
TEST(SoundsourceLoadController, DestroyingAPartWithLoadsWaitingAtABarrierIsSafe)
{
    setPreference("XjEngine", "ProgressiveSoundsourceLoading", "1", false);
    FakeSampleService service;
    service.gatedPass = 1;
    auto part = std::make_unique<LoadingPart>(service);
    {
        PoolBlocker blocker;
        part->controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
        part->controller->loadSoundsourceSlot(1, makeEntry("Organ"), false, 0, ThinningRule());
        part->controller->loadSoundsourceSlot(2, makeEntry("Pad"), false, 0, ThinningRule());
        blocker.release();
        // Three answers for pass 1 mean that all three loads have passed the first barrier and go
        // on to the closed gate.
        ASSERT_TRUE(waitFor(
            [&]
            {
                const auto events = service.events();
                return std::count_if(events.begin(), events.end(),
                                     [](const LoadEvent& e) { return e.what == 'a' && e.pass == 1; }) == 3;
            }));
    }
    // The gate opens from another thread because reset below blocks this one until the loads end.
    // The 10 ms delay gives the destruction time to begin first.
    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            service.workGate.open();
        });
    part.reset();
    opener.join();
    SUCCEED();
}

// A load is counted when it is queued, so a refusal by the pool must take the count back. A
// leftover count would keep loadsIdle false for good.
TEST(SoundsourceLoadController, ARefusedLoadLeavesTheCountersAsTheyWere)
{
    FakeSampleService service;
    LoadingPart part(service, 0, 0);
    PoolRefusal refusal;
    part.controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
    EXPECT_EQ(part.controller->getLoadsQueued(), 0);
    EXPECT_EQ(part.controller->getLoadsInFlight(), 0);
    refusal.end();
    // Accepted again, the same load runs.
    part.controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return loadsIdle(*part.controller); }));
    EXPECT_NE(slotSample(*part.controller, 0, 0), nullptr);
}

TEST(SoundsourceLoadController, AuditionWaitsForTheLoadAndRunsOnce)
{
    FakeSampleService service;
    service.gatedPass = 0;
    auto part = std::make_unique<LoadingPart>(service, 0, 0);
    part->controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
    // The load has a thread and is held at the gate, so the auditions scheduled next find it
    // unfinished.
    ASSERT_TRUE(waitFor([&] { return part->controller->getLoadsInFlight() == 1; }));
    part->controller->scheduleAudition();
    part->controller->scheduleAudition();
    // Both audition jobs have started: one waits for the load, the other found it running.
    ASSERT_TRUE(waitFor(
        []
        {
            int queued = 0;
            return ThreadPool::getSubPoolStatus(0, &queued, nullptr) == 2 && queued == 0;
        }));
    EXPECT_EQ(part->host.auditions.load(), 0);
    service.workGate.open();
    ASSERT_TRUE(waitFor([&] { return part->host.auditions.load() >= 1; }));
    FakeLoadHost& host = part->host;
    // Destroying the controller ends its audition jobs, which makes the count final: a second
    // audition could not arrive after the check. The host belongs to the part, which is still
    // alive, so the reference stays valid.
    part->controller.reset();
    EXPECT_EQ(host.auditions.load(), 1);
}

TEST(SoundsourceLoadController, DestroyingAPartEndsItsWaitingAudition)
{
    FakeSampleService service;
    service.gatedPass = 0;
    auto part = std::make_unique<LoadingPart>(service, 0, 0);
    part->controller->loadSoundsourceSlot(0, makeEntry("Piano"), false, 0, ThinningRule());
    ASSERT_TRUE(waitFor([&] { return part->controller->getLoadsInFlight() == 1; }));
    part->controller->scheduleAudition();
    std::thread opener(
        [&]
        {
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
            service.workGate.open();
        });
    // Only the controller goes here, so the host can still be asked for its count. The gate opens
    // during the destruction and the load completes, yet the waiting audition must end without
    // playing.
    part->controller.reset();
    EXPECT_EQ(part->host.auditions.load(), 0);
    part.reset();
    opener.join();
}
