#pragma once

// Tables of listening cases played through the plug-in: one case per part of a multi, each on its own
// MIDI channel, played one after another; the same notes again in a second instance that restored the
// first one's state, so that every measure is taken before and after a save and restore.

#include "tools/vst3-host/tests/ListeningSupport.h"

#include <utility>
#include <vector>

/** One case of a table on its own part: a note on the part's channel, with controller values before it. */
struct ListenSlot
{
    int channel = 0;
    int pitch = 69;
    float velocity = 0.8f;
    /** Controllers of the channel (0..127, or kPitchBend, kAfterTouch) and their values (0..1), set in the
        block before the note. */
    std::vector<std::pair<int, double>> controls;
};

/** The audio of each slot from its note's start, before and after the state round trip. */
struct BeforeAfter
{
    std::vector<Vst3HostRenderResult> before, after;
};

/** Frames of the lead-in before the first slot and of the block before each note. */
constexpr int kLeadFrames = 2 * kListenBlock;

/**
    Plays the slots one after another, slotFrames apart (both multiples of the block size), each note
    held noteFrames; answers each slot's audio from its note's start, slotFrames - kListenBlock long.
*/
std::vector<Vst3HostRenderResult> playSlots(Vst3HostPlugin& plugin, const std::vector<ListenSlot>& slots,
                                            int noteFrames, int slotFrames);

/**
    Loads the multi that setup makes into played and plays the slots; restores played's state into
    restored and plays them again. Each load or restore is followed by the host's set-up, which
    deactivates an instance that played: the restored multi is then whole before the first note.
*/
::testing::AssertionResult playBeforeAndAfter(Vst3HostPlugin& played, Vst3HostPlugin& restored,
                                              const MultiSetup& setup, const std::vector<ListenSlot>& slots,
                                              int noteFrames, int slotFrames, BeforeAfter& heard);

/**
    Plays key on the first part's channel from the first block (after settleAfterLoad), released after
    heldSeconds; answers totalSeconds of the mono mix at rate.
*/
std::vector<float> playFirstPartNote(Vst3HostPlugin& plugin, double rate, int key, double heldSeconds, double totalSeconds);

/** The largest sample difference of two renders over both channels (1e9 for renders of other lengths). */
double largestDifference(const Vst3HostRenderResult& a, const Vst3HostRenderResult& b);

/** (L + R) / 2. */
std::vector<float> monoMix(const Vst3HostRenderResult& audio);

/** count frames from from (clipped), both channels. */
Vst3HostRenderResult excerpt(const Vst3HostRenderResult& audio, size_t from, size_t count);

/** The stereo balance of consecutive windows of window frames. */
std::vector<double> balanceCurve(const Vst3HostRenderResult& audio, size_t window);

/**
    The rate (Hz) at which a curve of pointsPerSecond points oscillates, from the first to the last of
    its upward crossings of its mid value (with hysteresis); 0 with fewer than two crossings.
*/
double oscillationRate(const std::vector<double>& curve, double pointsPerSecond);

/**
    The rise of a level curve: the points from its onset (1 % of the peak of its first last points) to 90 %
    of that peak.
*/
size_t risePoints(const std::vector<double>& level, size_t last);

/** The largest and smallest values of a curve. */
double curveMax(const std::vector<double>& curve);
double curveMin(const std::vector<double>& curve);

/** A fixture with two instances of the bundle: one that loads multis and one that restores its state. */
class ListeningPair : public ::testing::Test
{
protected:
    Vst3HostContext context;
    Vst3HostPlugin played{context};
    Vst3HostPlugin restored{context};
};
