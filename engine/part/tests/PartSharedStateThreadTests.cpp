// Values one thread of a part writes while another reads: the song position the audio thread moves,
// the modified flag that the editor's edits and the audio thread's parameter pass both set, the
// orb recorder's state that the editor shows while the recording thread arms it, the routes and
// envelope shapes that automation rewrites while the editor shows them, and the orb's dice made
// from the audio thread and the editor at once. Run under ThreadSanitizer, these report a data
// race where the value is not shared safely.

#include "dsp/XjAudioBuffer.h"
#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/part/OrbRecorder.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/XjEngineListeners.h"
#include "engine/part/tests/ModulationTestPart.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/DiagnosticsLog.h"

#include <gtest/gtest.h>

#include <array>
#include <atomic>
#include <chrono>
#include <set>
#include <thread>

namespace
{
/** Counts the identity-changed notices a part sends (one for each change of its modified flag). */
class IdentityNoticeCounter : public XjEngineParamListener
{
public:
    explicit IdentityNoticeCounter(int idIn) : id(idIn) {}
    void parameterChanged(int changed, float, XjEngine*, int) override
    {
        if (changed == id) notices.fetch_add(1);
    }
    const int id;
    std::atomic<int> notices{0};
};

/** Collects the ids a part reports as routed modulation targets. */
class RoutedTargets : public XjEngineParamListener
{
public:
    void parameterChanged(int, float, XjEngine*, int) override {}
    void modulationTargetsChanged(int added, int) override { ids.push_back(added); }
    std::vector<int> ids;
};

/** The five summary values of a part's envelope. */
std::array<float, 5> summaryOf(SynthEngine& part, int base)
{
    std::array<float, 5> v{};
    part.summarizeEnvelope(base, v[0], v[1], v[2], v[3], v[4]);
    return v;
}

/** An envelope of n segments whose points sit step apart at level (first and last at 0). */
MultiModeEnvelopeInitializer evenEnvelope(int n, float step, float level)
{
    MultiModeEnvelopeInitializer list(n);
    list.spaceTimesEvenly(step);
    for (int i = 0; i <= n; ++i)
        list.setLevel(i, i == 0 || i == n ? 0.0f : level);
    return list;
}
} // namespace

TEST(PartSharedState, TheSongPositionIsReadWhileTheAudioThreadMovesIt)
{
    auto part = makeTestPart();
    constexpr int kRounds = 20000;
    std::thread audio([&] {
        for (int i = 0; i < kRounds; ++i)
            part->setTransport(100, 200, 24000, 96000, 120.0f, static_cast<float>(i) * 0.25f);
    });
    float largest = 0.0f;
    for (int i = 0; i < kRounds; ++i)
        largest = std::max(largest, static_cast<float>(part->getSongPosition()));
    audio.join();
    EXPECT_LE(largest, (kRounds - 1) * 0.25f);
}

TEST(PartSharedState, TheModifiedFlagSetFromTwoThreadsTellsEachChangeOnce)
{
    auto part = makeTestPart();
    IdentityNoticeCounter counter(SynthEngine::kIdentityChangedSignalId);
    part->addParameterListener(&counter);
    constexpr int kRounds = 2000;
    const auto toggle = [&](int flag) {
        for (int i = 0; i < kRounds; ++i)
        {
            part->setModified(flag);
            part->setModified(1 - flag);
        }
    };
    std::thread editor(toggle, 1);
    toggle(0);
    editor.join();
    part->removeParameterListener(&counter);
    // Every notice follows a change; the flag ends as one of the two values.
    EXPECT_GT(counter.notices.load(), 0);
    EXPECT_TRUE(part->isModified() == 0 || part->isModified() == 1);
}

TEST(PartSharedState, TheOrbRecordersStateIsShownWhileItIsArmedAndDisarmed)
{
    OrbRecorder recorder;
    constexpr int kRounds = 20000;
    std::thread recording([&] {
        for (int i = 0; i < kRounds; ++i)
        {
            recorder.arm(0, 0.125f, 4.0f, 1, 2, 0.5f, 0.5f);
            recorder.disarm();
        }
    });
    int shown = 0;
    for (int i = 0; i < kRounds; ++i)
        shown |= 1 << recorder.displayState();
    recording.join();
    // Only "armed" (1) or "idle" (0) can be seen.
    EXPECT_EQ(shown & ~3, 0);
}

TEST(PartSharedState, RoutesTheEditorReadsWhileAutomationReroutesThemAreWhole)
{
    ModulationTestPart part;
    ModMatrix& matrix = part.getModMatrix();
    const int source = matrix.indexOfSourceName("LFO1");
    // Two targets the routes take in turn.
    const int targets[2] = {1, 2};
    const int ids[2] = {matrix.getTargetParamId(targets[0]), matrix.getTargetParamId(targets[1])};
    ASSERT_NE(ids[0], ids[1]);
    constexpr int kSlots = 8;
    constexpr int kRounds = 300;
    const auto routed = [](int round, int r) { return (round + r) % 2 == 0; };

    std::atomic<bool> done{false};
    // A failed check leaves the test only after the audio thread ended (jthread joins).
    std::jthread audio([&] {
        // Host automation: the route values of eight slots change together and the render's pass applies them.
        const AudioThreadLogScope audioThread;
        for (int i = 0; i < kRounds; ++i)
        {
            for (int r = 0; r < kSlots; ++r)
            {
                const int first = kRoutingBase + 7 * r;
                part.setParameter(first, intToParam(routed(i, r) ? 1 + source : 0));
                part.setParameter(first + 1, intToParam(1 + targets[i % 2]));
                part.setParameter(first + 3, routed(i, r) ? 0.75f : 0.25f);
            }
            part.drainAll();
        }
        done = true;
    });
    // The editor polls the routes, counts them per parameter and has them reported, as its idle does.
    int reads = 0;
    while (!done || reads == 0)
    {
        ++reads;
        RoutedTargets reported;
        part.reportModulationTargets(&reported);
        for (int id : reported.ids)
            ASSERT_TRUE(id == ids[0] || id == ids[1]) << id;
        ASSERT_LE(matrix.countSlotsForParam(ids[0], true) + matrix.countSlotsForParam(ids[1], true), kSlots);
        for (int r = 0; r < kSlots; ++r)
        {
            const int from = matrix.getSlotSource(r), to = matrix.getSlotTarget(r);
            ASSERT_TRUE(from == -1 || from == source) << from;
            ASSERT_TRUE(to == -1 || to == targets[0] || to == targets[1]) << to;
            float lower = 0.0f, upper = 0.0f;
            matrix.slotRange(r, lower, upper);
            ASSERT_LE(std::fabs(lower), 1.0f);
            ASSERT_LE(std::fabs(upper), 1.0f);
        }
        const int n = matrix.findSlotForParam(ids[0], 0, true);
        ASSERT_TRUE(n >= -1 && n < kSlots) << n;
    }
    audio.join();

    // The last round's routes, as every query reads them.
    const int last = kRounds - 1;
    int expected = 0;
    for (int r = 0; r < kSlots; ++r)
    {
        expected += routed(last, r) ? 1 : 0;
        EXPECT_EQ(matrix.getSlotSource(r), routed(last, r) ? source : -1) << r;
        EXPECT_EQ(matrix.getSlotTarget(r), targets[last % 2]) << r;
    }
    EXPECT_EQ(matrix.countSlotsForParam(ids[last % 2], true), expected);
    EXPECT_EQ(matrix.countSlotsForParam(ids[last % 2], false), kSlots);
    EXPECT_EQ(matrix.countSlotsForParam(ids[1 - last % 2], false), 0);
    RoutedTargets reported;
    part.reportModulationTargets(&reported);
    EXPECT_EQ(static_cast<int>(reported.ids.size()), expected);
}

TEST(PartSharedState, EnvelopeShapesTheEditorReadsWhileTheAudioThreadRewritesThemAreWhole)
{
    auto part = makeTestPart();
    const int base = kLayerBase + 166; // layer A's amplitude envelope
    // Two shapes apart in every value: a short one and one with more points than a fresh shape has room for.
    const MultiModeEnvelopeInitializer shapes[2] = {evenEnvelope(4, 0.05f, 0.25f), evenEnvelope(40, 0.02f, 0.75f)};
    std::array<float, 5> summaries[2];
    for (int k : {1, 0})
    {
        part->setEnvelopeShape(base, shapes[k]);
        summaries[k] = summaryOf(*part, base);
    }
    ASSERT_NE(summaries[0], summaries[1]);

    constexpr int kRounds = 2000;
    std::atomic<bool> done{false};
    std::jthread audio([&] {
        // Automation rewrites the shape, at most once a block in a host: here once every few microseconds.
        const AudioThreadLogScope audioThread;
        for (int i = 0; i < kRounds; ++i)
        {
            part->setEnvelopeShape(base, shapes[i % 2]);
            std::this_thread::sleep_for(std::chrono::microseconds(20));
        }
        done = true;
    });
    // The open editor shows the summary and copies the points, as its pages do.
    MultiModeEnvelopeInitializer copy;
    std::set<int> counts;
    int reads = 0;
    while (!done || reads == 0)
    {
        ++reads;
        const std::array<float, 5> summary = summaryOf(*part, base);
        ASSERT_TRUE(summary == summaries[0] || summary == summaries[1]);
        ASSERT_TRUE(part->getEnvelopeStages(base, copy));
        const int k = copy.segmentCount == shapes[0].segmentCount ? 0 : 1;
        ASSERT_EQ(copy.segmentCount, shapes[k].segmentCount);
        counts.insert(copy.segmentCount);
        for (int i = 0; i <= copy.segmentCount; ++i)
        {
            ASSERT_EQ(copy.times[i], shapes[k].times[i]) << i;
            ASSERT_EQ(copy.levels[i], shapes[k].levels[i]) << i;
        }
    }
    audio.join();
    EXPECT_EQ(summaryOf(*part, base), summaries[(kRounds - 1) % 2]);
}

TEST(PartSharedState, TheOrbsDiceFromTheAudioThreadAndTheEditorAtOnceKeepsOneVariation)
{
    ModulationTestPart part;
    part.setSampleRate(48000.0f);
    part.change(SynthEngine::kOrbSwitchId, 1.0f);
    constexpr int kRounds = 300;
    std::atomic<bool> done{false};
    std::jthread audio([&] {
        // Remote messages roll the dice and switch components between the blocks the orb morphs in.
        const AudioThreadLogScope audioThread;
        XjAudioBufferStereoBundle bundle;
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        for (int i = 0; i < kRounds; ++i)
        {
            part.setParameter(SynthEngine::kOrbDiceId, intToParam(1 + (i * 37) % 8191));
            part.setParameter(SynthEngine::kOrbComponentFirstId + i % 4, (i / 4) % 2 == 0 ? 1.0f : 0.0f);
            part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
        }
        done = true;
    });
    // The editor rolls and switches too.
    for (int i = 0; i < kRounds || !done; ++i)
    {
        part.setParameter(SynthEngine::kOrbDiceId, intToParam(1 + (i * 53) % 8191));
        part.setParameter(SynthEngine::kOrbComponentFirstId + (i + 2) % 4, i % 2 == 0 ? 1.0f : 0.0f);
    }
    audio.join();
    // A dice left to the next render is made there.
    {
        const AudioThreadLogScope audioThread;
        XjAudioBufferStereoBundle bundle;
        bundle.resizeAndClear(128);
        XjAudioBufferStereoBundle* list[1] = {&bundle};
        part.render(list, 128, 1, nullptr, 1.0f, 0.5f, 0, 0);
    }
    part.waitForOrbPresetLoads();

    // One variation stands: each id it switched on is listed once, and rolling again takes every one back.
    const int count = part.getDiceCount();
    std::set<int> diced;
    for (int i = 0; i < count; ++i)
    {
        const int id = part.getDiceId(i);
        ASSERT_TRUE(id >= 0 && id < part.getParameterCount()) << id;
        EXPECT_TRUE(diced.insert(id).second) << id;
    }
    part.change(SynthEngine::kOrbSwitchId, 0.0f);
    part.waitForOrbPresetLoads();
    EXPECT_EQ(part.getDiceCount(), 0);
    for (int id : diced)
        EXPECT_EQ(part.getParameter(id), 0.0f) << id;
}
