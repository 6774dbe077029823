// The part's tempo: the host's tempo on the part's time scale, and what a tempo change hands on to the
// tempo-synced LFOs and modulation envelopes.

#include "engine/part/LfoParams.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/ZadizEriru.h"
#include "engine/part/tests/NoteTestPart.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <atomic>
#include <mutex>
#include <thread>

namespace
{
class TempoPart : public ZadizEriru
{
public:
    explicit TempoPart(bool timeScaled) : ZadizEriru(nullptr, true, timeScaled, 4) {}

    void change(int id, float value)
    {
        setParameter(id, value);
        const std::lock_guard<std::recursive_mutex> render(renderLock);
        applyDeferredParameters();
    }
    /** The host hands over its transport at tempo, as the master does before each render. */
    void handOver(float tempo) { setTransport(1000, 4000, 22050, 88200, tempo, 0.0f); }
    float lfoRate(int k) { return getModSources().lfos[k].lfo.getRate(); }
    float envelopeTempo(int k) { return getModEnvelope(k)->envelope.tempo; }
    /** The lock a load holds while it applies values beside the audio thread. */
    std::recursive_mutex& loadLock() { return renderLock; }
};

/** The LFO rate value of sync index 13 ("1/16": a quarter of a beat per cycle). */
const float kSixteenth = 14.5f / 27.0f;
constexpr int kTimeScaleOne = 3;

class PartTempo : public ::testing::TestWithParam<bool>
{
protected:
    void SetUp() override
    {
        part.setHostCallback(&host);
        part.change(PartQueries::kTimeScaleId, intToParam(kTimeScaleOne));
        // LFO 1 synced to sixteenths, LFO 2 free at the same rate value.
        part.change(kLfoBase + 10, intToParam(1));
        part.change(kLfoBase + 3, kSixteenth);
        part.change(kLfoBase + 16 + 3, kSixteenth);
        // Modulation envelope 1 synced, envelope 2 not.
        part.change(part.modEnvelopeBase(0) + 11, 1.0f);
        part.change(part.modEnvelopeBase(1) + 11, 0.0f);
        part.handOver(host.tempo);
    }

    TempoHost host;
    TempoPart part{GetParam()};
};
} // namespace

TEST_P(PartTempo, TempoIsTheHostsOnThePartsTimeScale)
{
    // The factor 0.3333 is the stored float, not a third; steps past the list play at the host's tempo.
    const std::pair<int, float> table[] = {{0, 0.25f}, {1, 0.3333f}, {2, 0.5f}, {3, 1.0f},
                                           {4, 2.0f},   {5, 3.0f},    {6, 4.0f}, {7, 1.0f}};
    for (const auto& [step, factor] : table)
    {
        part.change(PartQueries::kTimeScaleId, intToParam(step));
        host.tempo = 100.0f;
        EXPECT_FLOAT_EQ(part.getTempo(), 100.0f * factor) << step;
        host.tempo = 5.0f; // below the floor of 10
        EXPECT_FLOAT_EQ(part.getTempo(), 10.0f * factor) << step;
    }
    part.setHostCallback(nullptr);
    EXPECT_FLOAT_EQ(part.getTempo(), 120.0f);
}

TEST_P(PartTempo, SyncedLfosAndEnvelopesFollowATempoChange)
{
    const float freeRate = part.lfoRate(1);
    EXPECT_NEAR(part.lfoRate(0), 120.0f / 60.0f / 0.25f, 1e-3f);
    EXPECT_NEAR(freeRate, lfoRateToHz(kSixteenth, false, 0.0f), 1e-4f);

    struct Case
    {
        int step;
        float hostTempo;
    };
    // A new tempo, the time scale halved (the part runs at 60 of the host's 120), then a quick one.
    const Case cases[] = {{kTimeScaleOne, 90.0f}, {2, 120.0f}, {4, 150.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.step);
        part.change(PartQueries::kTimeScaleId, intToParam(c.step));
        host.tempo = c.hostTempo;
        part.handOver(c.hostTempo);
        const float partTempo = c.hostTempo * SynthEngine::timeScaleFactor(c.step);
        EXPECT_NEAR(part.lfoRate(0), partTempo / 60.0f / 0.25f, 1e-3f);
        EXPECT_EQ(part.lfoRate(1), freeRate) << "a free LFO keeps its rate";
        EXPECT_FLOAT_EQ(part.envelopeTempo(0), partTempo) << "the tempo is scaled once, not twice";
        EXPECT_FLOAT_EQ(part.envelopeTempo(1), 120.0f) << "an envelope without sync keeps its tempo";
    }
}

TEST_P(PartTempo, TheSameTempoAgainChangesNothing)
{
    part.getModSources().lfos[0].lfo.setRate(1.0f);
    // A move of less than a thousandth of a beat per minute is not handed on; the tempo last taken,
    // handed on again, changes nothing: the LFO keeps the rate it was given meanwhile.
    part.handOver(host.tempo + 0.0004f);
    EXPECT_EQ(part.onTempoChanged(host.tempo), 1);
    EXPECT_EQ(part.lfoRate(0), 1.0f);
    host.tempo = 121.0f;
    part.handOver(host.tempo);
    EXPECT_NEAR(part.lfoRate(0), 121.0f / 15.0f, 1e-3f);
}

TEST_P(PartTempo, ATempoHandedOverDuringALoadReachesTheLfosAtTheNextRender)
{
    part.setSampleRate(44100.0f);
    std::atomic<bool> held{false}, release{false};
    std::thread load([&] {
        const std::lock_guard<std::recursive_mutex> lock(part.loadLock());
        held.store(true);
        while (!release.load())
            std::this_thread::yield();
    });
    while (!held.load())
        std::this_thread::yield();
    host.tempo = 90.0f;
    part.handOver(host.tempo);
    EXPECT_NEAR(part.lfoRate(0), 8.0f, 1e-3f) << "the load owns the LFOs meanwhile";
    release.store(true);
    load.join();

    XjAudioBufferStereoBundle bundle;
    renderPart(part, bundle, 128);
    EXPECT_NEAR(part.lfoRate(0), 90.0f / 15.0f, 1e-3f);
    EXPECT_FLOAT_EQ(part.envelopeTempo(0), 90.0f);
}

// Parts built with and without the flag that lets their own transport follow the time scale.
INSTANTIATE_TEST_SUITE_P(TimeScaleFlag, PartTempo, ::testing::Bool());
