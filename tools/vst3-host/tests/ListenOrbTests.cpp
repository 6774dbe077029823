// The orb heard through the plug-in: a part whose orb is on, set to each corner of its scene, moves
// layer A's pan and filter cutoff as the orb's table gives; heard from the instance that loaded the
// multi and again after a state round trip. A gesture recorded through the host replays in the song's
// beats whatever the tempo.

#include "tools/vst3-host/tests/HostTestSupport.h"
#include "tools/vst3-host/tests/ListeningCases.h"
#include "tools/vst3-host/tests/ListeningTables.h"

#include "control/MidiLearnManager.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "plugin/tests/MultiSinePatch.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <utility>
#include <vector>

using namespace Steinberg;

namespace
{
constexpr double kHeld = 0.45, kSpan = 0.55, kFrom = 0.15, kLength = 0.25;
constexpr int kKey = 48;
/** Table 1, no variation and no effects: the pan (1.0, 0, 0.4, 0.2) and the cutoff (0.7, 0.25, 0.02, 0.5). */
constexpr int kSeed = 1 << 10;

/**
    Layer A's saw (noise) through its low-pass, stored at the orb's corner 0 filter (cutoff 0.7, resonance
    0.1, variant 0.9) and centred, with the orb on at the corner.
*/
ListenCase orbCase(int corner, bool noise)
{
    return {[corner, noise](KestrinEngine& part)
            {
                if (noise)
                    makeListeningNoise(part);
                else
                    makeListeningSaw(part);
                setLayerFilter(part, 23, 0.7f, 0.1f);
                part.setParameter(kLayerBase + 311, 0.9f);
                part.setParameter(kLayerBase + 11, 0.5f);
                part.setParameter(SynthEngine::kOrbDiceId, intToParam(kSeed));
                part.setParameter(SynthEngine::kOrbDepthId, 1.0f);
                part.setParameter(SynthEngine::kOrbRadiusId, 1.0f);
                part.setParameter(SynthEngine::kOrbAngleId, 0.25f * static_cast<float>(corner));
                part.setParameter(SynthEngine::kOrbSwitchId, 1.0f);
            },
            {{0, framesAt(kHeld), kKey, 0.8f, 0}}};
}

/** The saw at the four corners (cases 0..3), then the noise (cases 4..7). */
SharedListening corners(
    []
    {
        std::vector<ListenCase> cases;
        for (bool noise : {false, true})
            for (int corner = 0; corner < 4; ++corner)
                cases.push_back(orbCase(corner, noise));
        return cases;
    },
    framesAt(kSpan));
} // namespace

TEST(ListenOrb, CornersMoveThePanAndTheCutoffAsTheTableSays)
{
    const std::vector<ListenedCase>* heard = nullptr;
    ASSERT_TRUE(corners.hear(heard));
    for (int pass = 0; pass < 2; ++pass)
    {
        SCOPED_TRACE(pass == 0 ? "loaded" : "restored");
        auto audioOf = [&](int i) -> const Vst3HostRenderResult&
        { return pass == 0 ? (*heard)[static_cast<size_t>(i)].before : (*heard)[static_cast<size_t>(i)].after; };
        double balance[4];
        double centroid[4];
        for (int corner = 0; corner < 4; ++corner)
        {
            balance[corner] = stereoBalance(audioOf(corner), framesOf(kFrom), framesOf(kLength));
            // The noise's centroid of both channels together, so that the pan does not move it.
            const Vst3HostRenderResult& noise = audioOf(4 + corner);
            std::vector<float> both(std::min(noise.left.size(), noise.right.size()));
            for (size_t k = 0; k < both.size(); ++k)
                both[k] = noise.left[k] + noise.right[k];
            centroid[corner] = spectralCentroid(both, framesOf(kFrom), framesOf(kLength));
        }
        // The corners' pans (1.0, 0, 0.4, 0.2): hard right, hard left, and two left of the middle in order.
        EXPECT_GT(balance[0], 0.9);
        EXPECT_LT(balance[1], -0.9);
        EXPECT_LT(balance[3], balance[2]);
        EXPECT_LT(balance[2], 0.0);
        EXPECT_GT(balance[3], balance[1]);
        // The corners' cutoffs (0.7, 0.25, 0.02, 0.5): the noise's centroid follows them, each a few
        // times apart (the cutoff knob's frequency grows with its cube).
        EXPECT_LT(centroid[2], centroid[1]);
        EXPECT_LT(centroid[1], centroid[3]);
        EXPECT_LT(centroid[3], centroid[0]);
        EXPECT_GT(centroid[0], 2.0 * centroid[3]);
        EXPECT_GT(centroid[3], 4.0 * centroid[1]);
    }
}

//==============================================================================
// A gesture of the orb recorded through the host and replayed: the part's orb moves layer A's pan with its
// radius, so the stereo balance shows where the replay is. The gesture is recorded at the time scale "1/4"
// (a quarter of the host's tempo: one step of 4 beats of the part lasts 16 beats of the host).
namespace
{
/** Host automation slots learned to part 1's orb radius, its Record choice and its angle. */
constexpr int kRadiusSlot = 10;
constexpr int kRecordSlot = 11;
constexpr int kAngleSlot = 12;

/**
    Part 1 plays a sine whose pan (centred) the orb moves: the orb is on at full depth, the angle and the
    radius start where they are given (angle 0, radius 0: centred; radius 1: corner 0, hard right).
*/
MultiSetup orbGestureMulti(float radius = 0.0f)
{
    return [radius](KestrinMasterEngine& master)
    {
        auto& part = *static_cast<KestrinEngine*>(master.getPart(0));
        makeSinePatch(part);
        part.setParameter(PartQueries::kTimeScaleId, intToParam(0)); // "1/4"
        part.setParameter(SynthEngine::kOrbDiceId, intToParam(kSeed));
        part.setParameter(SynthEngine::kOrbDepthId, 1.0f);
        part.setParameter(SynthEngine::kOrbRadiusId, radius);
        part.setParameter(SynthEngine::kOrbAngleId, 0.0f);
        part.setParameter(SynthEngine::kOrbSwitchId, 1.0f);
        MidiLearnManager& learns = *master.getMidiLearnManager();
        for (const auto& [id, slot] : {std::pair{SynthEngine::kOrbRadiusId, kRadiusSlot},
                                       std::pair{SynthEngine::kOrbRecordId, kRecordSlot},
                                       std::pair{SynthEngine::kOrbAngleId, kAngleSlot}})
            learns.addLearn(ZuzavUvivurEngine::partFlatId(0) + id, kLearnHostAutomation, slot, -1, false, false,
                            false, nullptr, 0);
    };
}

/** The stereo balance of each block and the host's song position (beats) at the block's middle. */
struct BalanceTrack
{
    std::vector<double> beats;
    std::vector<double> balance;
};

/** Where the host moves the orb before beat 32: the slot and its value at a song position (beats). */
struct OrbGesture
{
    int slot;
    std::function<double(double)> valueAt;
};

/**
    The radius moved up in even steps, from 0 to 31 / 32: point j holds j / 32 (the host moves it there a
    quarter beat before the point's time). Closing the path continues that movement back down to 0: the
    replay is a triangle of 64 points, 8 beats of the part and 32 of the host.
*/
const OrbGesture kRadiusRamp{kRadiusSlot,
                             [](double beat) { return std::clamp(std::round(2.0 * (beat - 16.0)), 0.0, 31.0) / 32.0; }};

/**
    Holds A4 on a playing transport from beat 0 to endBeat, the tempo at each block given by tempoAt (of
    the song position), and records one step of the orb (the Record choice 3) armed in the tenth block.
    The recording starts at the part's next step, host beat 16, and samples the orb every half beat of
    the host up to beat 32, while the host moves it as the gesture says.
*/
BalanceTrack playOrbGesture(Vst3HostPlugin& plugin, const std::function<double(double)>& tempoAt, double endBeat,
                            const OrbGesture& gesture = kRadiusRamp)
{
    Vst::ProcessContext context = playingTransport(120.0, 4);
    plugin.getEvents().addNoteOn(0, 0, 69, 0.8f);
    BalanceTrack track;
    double beat = 0.0;
    double seconds = 0.0;
    for (int block = 0; beat < endBeat; ++block)
    {
        context.tempo = tempoAt(beat);
        context.projectTimeMusic = beat;
        context.projectTimeSamples = static_cast<int64_t>(seconds * kListenRate);
        plugin.setProcessContext(&context);
        if (block == 10) plugin.getParameterChanges().set(kRecordSlot, 0, intToParam(3));
        if (beat < 32.0) plugin.getParameterChanges().set(Vst::ParamID(gesture.slot), 0, gesture.valueAt(beat));
        if (plugin.process(kListenBlock) != kResultOk) break;
        Vst3HostRenderResult audio;
        audio.left.assign(plugin.getOutput(0, 0), plugin.getOutput(0, 0) + kListenBlock);
        audio.right.assign(plugin.getOutput(0, 1), plugin.getOutput(0, 1) + kListenBlock);
        const double blockBeats = kListenBlock / kListenRate * context.tempo / 60.0;
        track.beats.push_back(beat + 0.5 * blockBeats);
        track.balance.push_back(stereoBalance(audio, 0, kListenBlock));
        beat += blockBeats;
        seconds += kListenBlock / kListenRate;
    }
    return track;
}

/** The song positions (beats) where the balance rises through the middle of its range after fromBeat. */
std::vector<double> risingCrossings(const BalanceTrack& track, double fromBeat)
{
    size_t first = 0;
    while (first < track.beats.size() && track.beats[first] < fromBeat)
        ++first;
    const std::vector<double> part(track.balance.begin() + static_cast<std::ptrdiff_t>(first), track.balance.end());
    const double hi = curveMax(part), lo = curveMin(part);
    const double mid = 0.5 * (hi + lo), margin = 0.1 * (hi - lo);
    std::vector<double> crossings;
    bool below = false;
    for (size_t i = first + 1; i < track.balance.size(); ++i)
    {
        if (track.balance[i] < mid - margin) below = true;
        if (below && track.balance[i] >= mid && track.balance[i - 1] < mid)
        {
            const double f = (mid - track.balance[i - 1]) / (track.balance[i] - track.balance[i - 1]);
            crossings.push_back(track.beats[i - 1] + f * (track.beats[i] - track.beats[i - 1]));
            below = false;
        }
    }
    return crossings;
}
} // namespace

using Vst3OrbReplay = PluginTest;

TEST_F(Vst3OrbReplay, ARecordedGestureLoopsInTheSongsBeatsAtAnyTempo)
{
    // The replay's rising edge comes round every 32 beats of the host: at 120 BPM, across a change to
    // 90 BPM, and in a recording made and replayed at 90 BPM.
    struct Case
    {
        const char* name;
        std::function<double(double)> tempoAt;
        double endBeat;
        size_t crossings;
    };
    const Case cases[] = {{"120 then 90 BPM", [](double beat) { return beat < 80.0 ? 120.0 : 90.0; }, 140.0, 4},
                          {"90 BPM", [](double) { return 90.0; }, 76.0, 2}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        Vst3HostPlugin played(*context);
        ASSERT_TRUE(startWithMulti(played, orbGestureMulti()));
        const BalanceTrack track = playOrbGesture(played, c.tempoAt, c.endBeat);
        ASSERT_FALSE(track.beats.empty());
        // The recording moved the pan to the right, and the replay moves it between the middle and the right.
        const std::vector<double> crossings = risingCrossings(track, 34.0);
        ASSERT_GE(crossings.size(), c.crossings) << ::testing::PrintToString(crossings);
        for (size_t k = 1; k < crossings.size(); ++k)
            EXPECT_NEAR(crossings[k] - crossings[k - 1], 32.0, 0.25) << "between crossings at " << crossings[k - 1]
                                                                     << " and " << crossings[k];
        EXPECT_GT(curveMax(track.balance), 0.3);
    }
}

TEST_F(Vst3OrbReplay, ARecordedTurningAngleKeepsTurningForwardThroughEveryWrap)
{
    // At radius 1 the host turns the angle forward a full turn every 8 beats, two turns in the recording
    // (point j holds (j mod 16) / 16). Closing continues the turning until the path meets its start; the
    // replay, at 90 BPM, passes corner 0 (hard right) once a turn, every 8 beats, also where the path
    // closes across the wrap from the last point to the first.
    const OrbGesture turning{kAngleSlot, [](double beat)
                             { return std::fmod(std::clamp(std::round(2.0 * (beat - 16.0)), 0.0, 31.0), 16.0) / 16.0; }};
    Vst3HostPlugin played(*context);
    ASSERT_TRUE(startWithMulti(played, orbGestureMulti(1.0f)));
    const BalanceTrack track = playOrbGesture(played, [](double) { return 90.0; }, 104.0, turning);
    ASSERT_FALSE(track.beats.empty());
    const std::vector<double> crossings = risingCrossings(track, 34.0);
    ASSERT_GE(crossings.size(), 8u) << ::testing::PrintToString(crossings);
    for (size_t k = 1; k < crossings.size(); ++k)
        EXPECT_NEAR(crossings[k] - crossings[k - 1], 8.0, 0.75) << "between crossings at " << crossings[k - 1]
                                                                << " and " << crossings[k];
    // Between crossings the balance comes up to hard right and falls to hard left, never stopping short.
    EXPECT_GT(curveMax(track.balance), 0.9);
}
