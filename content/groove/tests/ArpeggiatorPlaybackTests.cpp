#include "content/groove/Arpeggiator.h"
#include "content/groove/SlicedLoopOsc.h"
#include "foundation/ChoiceValues.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace
{
/** One note the arpeggiator queued, with its start frame counted from the loop's start. */
struct Queued
{
    // The pitch is the one finally played, after transposition and octave. Length and frame are
    // both in frames at 44100 Hz.
    int pitch, stepVelocity, playedVelocity, length, frame, latestEnd;
};

/** A part with held keys, a tempo and a song position that moves with the rendered frames. */
class PlaybackHost : public ArpeggiatorHost
{
public:
    PlaybackHost()
    {
        // A push_back that had to grow the vector would count as an allocation in the tests that
        // expect none. 16384 entries leave room for 109 notes in each of the 150 steps of the
        // worst-step test.
        queued.reserve(16384);
        values[Arpeggiator::kSpeedId] = 0.5f;
        values[Arpeggiator::kLengthId] = 1.0f;
        values[Arpeggiator::kSpanId] = intToParam(32);
        values[Arpeggiator::kOnOffId] = 1.0f;
    }
    // An id that was never set reads as 0. The count() check keeps a mere read from inserting it
    // into the map, which would allocate during the counted runs.
    float getArpParameter(int id) override { return values.count(id) != 0 ? values[id] : 0.0f; }
    void setArpParameter(int id, float value) override { values[id] = value; }
    float getArpModulatedValue(int id) override { return getArpParameter(id); }
    void collectHeldNotes(Chord_NoMalloc& chord, bool sorted) override
    {
        // Keys are added in the order of the vector, which stands for the order of pressing; only
        // a sorted request puts them in order of pitch.
        for (int key : keys)
            chord.add(key, 90, 0);
        if (sorted) sortByPitch(chord);
    }
    void queueArpNote(int pitch, int sv, int pv, int length, int offset, int latestEnd) override
    {
        // The offset counts from the start of the current block. Adding blockStart makes frames of
        // different blocks comparable: offset 8 in the block at 5504 is frame 5512.
        queued.push_back({pitch, sv, pv, length, blockStart + offset, latestEnd});
    }
    float getArpTempo() override { return tempo; }
    float getArpSampleRate() override { return 44100.0f; }
    // Frames to seconds to beats: at 120 BPM, frame 22050 is half a second and so beat 1.
    double getArpSongPosition() override { return blockStart / 44100.0 * tempo / 60.0; }
    void collectSoundingArpKeys(Chord_NoMalloc& sounding, Chord_NoMalloc&) override
    {
        // Queued notes do not become sounding keys by themselves. A test fills soundingKeys by
        // hand, and the second chord is left as it came.
        for (int key : soundingKeys)
            sounding.add(key, 90, 0);
    }
    bool getArpLoopPosition(double& beats) override
    {
        // Without a loop there is no position to give, and beats stays untouched. Only the test of
        // late keys sets the loop.
        if (loop == nullptr) return false;
        beats = loop->getPosition();
        return true;
    }
    void stopArpNotes() override { ++notesStopped; }
    void startArpBendRamp(const ArpBendPoint* points, int count, int firstFrames, float bend) override
    {
        // The points are copied, so a test can look at them after the call has returned.
        ramp.assign(points, points + count);
        rampFirstFrames = firstFrames;
        rampBend = bend;
        ++rampsStarted;
    }
    void endArpBendRamp() override { ++rampsEnded; }

    // Parameters are held as floats, so a choice number goes through intToParam first; paramToInt
    // turns it back.
    void set(int id, int choice) { values[id] = intToParam(choice); }
    std::vector<int> pitches() const
    {
        std::vector<int> out;
        for (const Queued& q : queued)
            out.push_back(q.pitch);
        return out;
    }

    std::map<int, float> values;
    std::vector<int> keys;
    std::vector<Queued> queued;
    float tempo = 120.0f;
    int blockStart = 0;
    std::vector<int> soundingKeys;
    SlicedLoopOsc* loop = nullptr;
    std::vector<ArpBendPoint> ramp;
    int rampFirstFrames = 0, rampsStarted = 0, rampsEnded = 0, notesStopped = 0;
    float rampBend = 0.0f;
};

/** Plays count plain steps (code, velocity 100, 1000 frames) and answers the pitches queued. */
std::vector<int> playSteps(PlaybackHost& host, Arpeggiator& arp, int count, int code = 0)
{
    // No loop runs here, so blockStart stays where it is. The answer holds the pitches of
    // everything queued since the list was last empty, not just those of this call.
    for (int i = 0; i < count; ++i)
        arp.onSequenceEvent(code, 100, 1000, 0, 0);
    return host.pitches();
}

/** Runs a loop over frames frames in 128-frame sub-blocks, as the part renders it. */
void run(PlaybackHost& host, SlicedLoopOsc& loop, int frames)
{
    // Whole blocks are run, so the count is rounded up: 5512 frames become 44 blocks, or 5632
    // frames.
    for (int done = 0; done < frames; done += 128)
    {
        // The loop calls the arpeggiator from inside advance(). During that call blockStart must
        // still be the first frame of this block, or each queued note would land 128 frames late.
        loop.advance(128, host.tempo);
        host.blockStart += 128;
    }
}
} // namespace

TEST(ArpeggiatorPlayback, OrdersAndOctaves)
{
    const std::vector<int> ceg = {60, 64, 67};
    const std::vector<int> cdef = {60, 62, 64, 65};
    struct Case
    {
        const char* name;
        int mode, octave;
        std::vector<int> keys;
        int steps;
        std::vector<int> expected;
    };
    // Up/Down turns on 67 once, while Up/Down+ sounds it twice. Join goes from the outer keys
    // inward: 60, 65, 62, 64. Octave choice 1 plays both keys and then both an octave higher;
    // choice 5 takes one key through 60, 72 and 84 before the next key starts.
    const Case cases[] = {
        {"Up", 1, 0, ceg, 4, {60, 64, 67, 60}},
        {"Down", 2, 0, ceg, 3, {67, 64, 60}},
        {"Up/Down", 3, 0, ceg, 5, {60, 64, 67, 64, 60}},
        {"Up/Down+", 4, 0, ceg, 6, {60, 64, 67, 67, 64, 60}},
        {"Down/Up", 5, 0, ceg, 4, {67, 64, 60, 64}},
        {"Repeat x2", 9, 0, ceg, 4, {60, 60, 64, 64}},
        {"Join", 11, 0, cdef, 4, {60, 65, 62, 64}},
        {"Stairs Up", 15, 0, cdef, 4, {60, 64, 62, 65}},
        {"Stairs Down", 16, 0, cdef, 4, {65, 62, 64, 60}},
        {"Octave 1", 1, 1, {60, 64}, 4, {60, 64, 72, 76}},
        {"Octave 5", 1, 5, {60, 64}, 6, {60, 72, 84, 64, 76, 88}},
    };
    for (const Case& c : cases)
    {
        // The arpeggiator keeps its place in the note list between steps, so each case needs a new
        // one to begin at the front.
        PlaybackHost host;
        host.keys = c.keys;
        host.set(Arpeggiator::kModeId, c.mode);
        host.set(Arpeggiator::kOctaveId, c.octave);
        Arpeggiator arp(&host, 0);
        EXPECT_EQ(playSteps(host, arp, c.steps), c.expected) << c.name;
    }
}

TEST(ArpeggiatorPlayback, StepCodes)
{
    struct Case
    {
        const char* name;
        int mode, code;
        std::vector<int> keys;
        std::vector<int> pitches;
        std::vector<int> stepVelocities;
    };
    const std::vector<int> five = {48, 52, 55, 60, 64};
    // A small code adds semitones: 7 turns 60 into 67, and in chord order 12 lifts both keys.
    // Inversion +1 moves the lowest key up an octave but leaves it first in the queue, giving 72,
    // 64, 67. A divider splits the step and scales the velocity with the fraction dropped: thirds
    // of 100 are 33, 66 and 100.
    const Case cases[] = {
        {"Highest, one key", 1, 79, {62}, {62}, {100}},
        {"Lowest", 1, 78, {60, 64, 67}, {60}, {100}},
        {"Transpose +7", 1, 7, {60}, {67}, {100}},
        {"Voicing 1", 1, 58, {60, 64, 67}, {60, 67}, {100, 100}},
        {"Voicing 2", 1, 59, {60, 64, 67}, {64}, {100}},
        {"Inversion +1", 1, 60, {60, 64, 67}, {72, 64, 67}, {100, 100, 100}},
        {"Divider 3 Rise", 1, 93, {60}, {60, 60, 60}, {33, 66, 100}},
        {"Divider 2 Fall", 1, 95, {60}, {60, 60}, {100, 50}},
        {"Chord order, transpose +12", 0, 12, {60, 64}, {72, 76}, {100, 100}},
        {"Nothing past 140", 1, 141, {60}, {}, {}},
    };
    for (const Case& c : cases)
    {
        PlaybackHost host;
        host.keys = c.keys;
        host.set(Arpeggiator::kModeId, c.mode);
        Arpeggiator arp(&host, 0);
        // One event is enough: a code that plays several notes queues them all during this call.
        arp.onSequenceEvent(c.code, 100, 900, 0, 0);
        std::vector<int> velocities;
        for (const Queued& q : host.queued)
            velocities.push_back(q.stepVelocity);
        EXPECT_EQ(host.pitches(), c.pitches) << c.name;
        EXPECT_EQ(velocities, c.stepVelocities) << c.name;
    }

    // Strums over five keys: "Down Hi" plays the three highest upward, "Down Lo" the two lowest.
    const std::pair<int, std::vector<int>> strums[] = {{112, {55, 60, 64}}, {111, {48, 52}}, {110, five}};
    // The same five keys are used each time, so codes 112 and 111 can be seen to split them
    // between them, three high and two low, while 110 takes them all.
    for (const auto& [code, expected] : strums)
    {
        PlaybackHost host;
        host.keys = five;
        host.set(Arpeggiator::kModeId, 1);
        Arpeggiator arp(&host, 0);
        arp.onSequenceEvent(code, 100, 5000, 0, 0);
        EXPECT_EQ(host.pitches(), expected) << code;
        // Starts may be equal but must not go back; how far apart they lie is not fixed here.
        for (size_t i = 1; i < host.queued.size(); ++i)
            EXPECT_GE(host.queued[i].frame, host.queued[i - 1].frame) << code;
    }
}

TEST(ArpeggiatorPlayback, NothingWithoutKeysRestsAndKeysPastTheRange)
{
    PlaybackHost host;
    host.set(Arpeggiator::kModeId, 1);
    Arpeggiator arp(&host, 0);
    // A step without held keys queues nothing and also leaves the place in the note list alone, so
    // the first key pressed later starts from the front.
    arp.onSequenceEvent(0, 100, 1000, 0, 0);
    EXPECT_TRUE(host.queued.empty());
    EXPECT_EQ(arp.getListPosition(), 0);

    host.keys = {60};
    arp.onSequenceEvent(0, 100, 0, 0, 0); // a rest
    EXPECT_TRUE(host.queued.empty());

    // A transposition or octave copy past key 127 is dropped, never played as a wrapped key.
    host.keys = {120};
    // 120 + 24 is 144, past the last MIDI key 127. With one octave added, the two steps after it
    // meet 120 and 132, and only the first of these can play. One note is therefore expected from
    // three steps.
    arp.onSequenceEvent(24, 100, 1000, 0, 0);
    host.set(Arpeggiator::kOctaveId, 1);
    arp.onSequenceEvent(0, 100, 1000, 0, 0);
    arp.onSequenceEvent(0, 100, 1000, 0, 0);
    EXPECT_EQ(host.pitches(), std::vector<int>({120}));
}

TEST(ArpeggiatorPlayback, RandomNeverRepeatsAPosition)
{
    PlaybackHost host;
    host.keys = {60, 62, 64};
    host.set(Arpeggiator::kModeId, 7);
    Arpeggiator arp(&host, 0);
    // The three keys differ, so two equal pitches in a row would mean the same position twice. 300
    // steps are plenty for each key to turn up at least once.
    const std::vector<int> pitches = playSteps(host, arp, 300);
    std::set<int> seen(pitches.begin(), pitches.end());
    EXPECT_EQ(seen.size(), 3u);
    for (size_t i = 1; i < pitches.size(); ++i)
        ASSERT_NE(pitches[i], pitches[i - 1]) << i;
}

TEST(ArpeggiatorPlayback, StepsStartOnTheFramesOfTempoAndTicks)
{
    // Sixteenths: a step is 0.25 beats, 5512.5 frames at 120 BPM and 7350 at 90 BPM.
    for (float tempo : {120.0f, 90.0f})
    {
        PlaybackHost host;
        host.tempo = tempo;
        host.keys = {60, 64, 67};
        host.set(Arpeggiator::kModeId, 1);
        host.set(Arpeggiator::kClockId, 4);
        host.set(Arpeggiator::kSpanId, 16);
        Arpeggiator arp(&host, 0);
        SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
        loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);
        // Five seconds are 10 beats at 120 BPM and 7.5 at 90, so at least 30 sixteenths begin.
        // That runs past the 16 steps of the pattern and covers its repeat as well.
        run(host, loop, 44100 * 5);
        const double stepFrames = 0.25 * 60.0 / tempo * 44100.0;
        ASSERT_GE(host.queued.size(), 30u) << tempo;
        for (size_t k = 0; k < host.queued.size(); ++k)
        {
            // Step starts often fall between frames, such as 5512.5 for step 1 at 120 BPM, so one
            // frame either way is allowed. The error must not add up over later steps, since k is
            // multiplied rather than summed.
            EXPECT_NEAR(host.queued[k].frame, std::llround(k * stepFrames), 1) << tempo << " step " << k;
            // The note list runs on when the pattern repeats: 16 % 3 is 1, so the first step of
            // the second round plays 64 and not 60.
            EXPECT_EQ(host.queued[k].pitch, (std::vector<int>{60, 64, 67})[k % 3]);
            EXPECT_NEAR(host.queued[k].length, stepFrames, 1.0);
        }
    }

    // A pattern at a resolution whose span needs more than 32 bits of ticks keeps its steps in place.
    PlaybackHost host;
    host.keys = {60};
    host.set(Arpeggiator::kModeId, 1);
    host.set(Arpeggiator::kClockId, 0); // whole notes
    host.set(Arpeggiator::kSpanId, 32);
    Arpeggiator arp(&host, 0);
    // Each whole note is 400,000,000 ticks, so 32 of them reach 12.8 billion, while 32 bits end
    // near 4.3 billion. The LL suffixes here and below keep the test's own products from
    // overflowing int.
    ArpPattern pattern = ArpPattern::plain(32, 4LL * 100000000, 100);
    pattern.ticksPerQuarter = 100000000;
    arp.setPattern(pattern);
    ArpPattern::Step step;
    ASSERT_TRUE(arp.getStep(31, step));
    EXPECT_EQ(step.begin, 31LL * 400000000);
    EXPECT_EQ(step.end, 32LL * 400000000);
    SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
    loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);
    // A whole note lasts 88200 frames at 120 BPM and 32 of them 64 seconds. Stopping 10 frames
    // short keeps the pattern from starting again and queuing a 33rd note. It is one large block
    // from blockStart 0, so the offsets are already full frames.
    loop.advance(44100 * 64 - 10, 120.0); // up to just before the end of the pattern
    ASSERT_EQ(host.queued.size(), 32u);
    EXPECT_NEAR(host.queued[31].frame, 31 * 88200, 1);
}

TEST(ArpeggiatorPlayback, GrooveMovesStepsToTheFramesOfItsTicks)
{
    // Eighths over a span of 8 (one bar); the played steps' ticks at 480 per quarter. Even steps lie on
    // the beat and stay; the groove moves the odd ones.
    struct Case
    {
        const char* name;
        float swing;
        float strength;
        bool feel;
        int oddShift;
    };
    // The grid is 240 ticks, so full swing delays an odd step by 120. The template puts the
    // off-beat onset at 320, which is 80 later than 240. A strength of 0.75 stands for v = 0.5,
    // since (0.5 + 1) / 2 = 0.75, and half of 80 is 40.
    const Case cases[] = {
        {"straight", 0.0f, 1.0f, false, 0},
        {"full swing: half a grid late", 1.0f, 1.0f, false, 120},
        {"half swing", 0.5f, 1.0f, false, 60},
        {"feel groove: the template's onset two thirds into the beat", 0.0f, 1.0f, true, 80},
        {"feel groove at half strength", 0.0f, 0.75f, true, 40},
    };
    // Swung eighths at 480 ticks per quarter: each beat's onsets at 0 and 320 ticks.
    std::vector<int> begins, ends, indexes;
    for (int k = 0; k < 8; ++k)
    {
        // Two onsets for each beat: 0, 320, 480, 800 and so on up to 1760.
        begins.push_back(480 * (k / 2) + (k % 2 == 0 ? 0 : 320));
        indexes.push_back(0);
    }
    for (size_t k = 0; k < begins.size(); ++k)
        ends.push_back(k + 1 < begins.size() ? begins[k + 1] : 1920);
    // The begins need one more entry than there are steps, which closes the bar at 1920. It is
    // added only after the loop above, which would otherwise make a ninth end out of it.
    begins.push_back(1920);
    const auto feel = SliceSequence::fromArrays(begins.data(), ends.data(), indexes.data(), 8, 480, 120.0f, 4, 4);
    ASSERT_NE(feel, nullptr);

    for (const Case& c : cases)
        for (float tempo : {120.0f, 90.0f})
        {
            PlaybackHost host;
            host.tempo = tempo;
            host.keys = {60};
            host.set(Arpeggiator::kModeId, 1);
            host.set(Arpeggiator::kClockId, 3);
            host.set(Arpeggiator::kSpanId, 8);
            Arpeggiator arp(&host, 0);
            arp.setPattern(ArpPattern::plain(8, 240, 100));
            if (c.feel) arp.setFeelGroove(feel.get(), "Shuffle");
            // The part sets these from ArpSwing, ArpSnapToGridOnOff and ArpSnpGrvty (stored as (v + 1) / 2).
            arp.getGrooveState().swing = c.swing;
            // Snapping to the grid and following the feel groove are alternatives here, so one is
            // off whenever the other is on. This host only stores parameters, so the test has to
            // set the groove state itself.
            arp.getGrooveState().snapToGrid = !c.feel;
            arp.getGrooveState().snapStrength = c.strength;

            SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
            loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);
            // Counting starts once the pattern, the groove and the loop are set up. Only the
            // playing itself has to get by without allocating.
            AllocationCounter counter;
            run(host, loop, 44100 * 4); // two bars at 120 BPM, 1.5 at 90
            EXPECT_EQ(counter.allocations(), 0) << c.name;
            ASSERT_GE(host.queued.size(), 12u) << c.name;
            for (size_t k = 0; k < host.queued.size(); ++k)
            {
                // For example, step 3 with a shift of 80 is tick 800. That is 1.667 beats, or
                // 0.833 seconds at 120 BPM, and so frame 36750.
                const int tick = 240 * static_cast<int>(k) + (k % 2 == 1 ? c.oddShift : 0);
                const double frame = tick / 480.0 * 60.0 / tempo * 44100.0;
                EXPECT_NEAR(host.queued[k].frame, frame, 1.0) << c.name << " at " << tempo << " BPM, step " << k;
            }
        }

    // Removing the feel groove puts the steps back on the grid.
    PlaybackHost host;
    host.keys = {60};
    host.set(Arpeggiator::kModeId, 1);
    host.set(Arpeggiator::kClockId, 3);
    host.set(Arpeggiator::kSpanId, 8);
    Arpeggiator arp(&host, 0);
    arp.setFeelGroove(feel.get(), "Shuffle");
    ArpPattern::Step step;
    // getStep() answers the moved ticks without a loop running, so the groove must already be
    // worked in when setFeelGroove() returns. Taking it away must likewise restore both ends of
    // the step.
    ASSERT_TRUE(arp.getStep(1, step));
    EXPECT_EQ(step.begin, 320);
    arp.setFeelGroove(nullptr, nullptr);
    ASSERT_TRUE(arp.getStep(1, step));
    EXPECT_EQ(step.begin, 240);
    EXPECT_EQ(step.end, 480);
}

TEST(ArpeggiatorPlayback, WorstStepQueuesWithoutAllocating)
{
    PlaybackHost host;
    for (int k = 0; k < 14; ++k)
        host.keys.push_back(40 + 3 * k);
    Arpeggiator arp(&host, 0);
    // The longest note list (14 keys over five octaves, up and down) and the fullest steps of the chord order.
    const int cases[][3] = {{4, 7, 0}, {0, 0, 109}, {0, 0, 110}, {0, 0, 57}, {17, 6, 94}};
    for (const auto& c : cases)
    {
        // The choices are set before the counter exists, because a new id in the host's map
        // allocates. Clearing queued keeps its capacity, so the room reserved at the start serves
        // each case.
        host.set(Arpeggiator::kModeId, c[0]);
        host.set(Arpeggiator::kOctaveId, c[1]);
        host.queued.clear();
        AllocationCounter counter;
        // The up-and-down list has at most 14 x 5 x 2 = 140 entries, so 150 steps pass through all
        // of it and begin again.
        for (int i = 0; i < 150; ++i)
            arp.onSequenceEvent(c[2], 100, 20000, 0, 0);
        EXPECT_EQ(counter.allocations(), 0) << c[0] << " " << c[2];
        EXPECT_FALSE(host.queued.empty());
    }
}

//==============================================================================
namespace
{
/** Keeps what a recording tells its editor. */
class RecordingClient : public ArpeggiatorRecordingClient_API
{
public:
    void recordingStateChanged(int s) override { states.push_back(s); }
    void showRecordingText(const char* text) override { texts.push_back(text); }
    void setRecordingName(const char* name) override { names.push_back(name); }
    // The sequence for display is ignored; the tests judge a recording by its file.
    void showRecordedSequence(const void*, float, float) override {}
    void setRecordingFile(const char* path) override { file = path; }
    std::vector<int> states;
    std::vector<std::string> texts;
    std::vector<std::string> names;
    std::string file;
};

/** A fresh cache folder for the recording, removed afterwards. */
struct CacheFolder
{
    std::filesystem::path path;
    // Make this before recording starts, as the environment variable has to point at the new
    // folder by then. mkdtemp writes the final name over the X's, which is why it gets the
    // string's own buffer.
    CacheFolder()
    {
        std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-arp-XXXXXX").string();
        if (mkdtemp(pattern.data()) != nullptr) path = pattern;
        setenv("XDG_CACHE_HOME", path.c_str(), 1);
    }
    ~CacheFolder()
    {
        std::error_code ignored;
        // The error_code form reports failure without throwing, which matters in a destructor that
        // may run while a failed test unwinds.
        std::filesystem::remove_all(path, ignored);
    }
};

std::vector<std::string> midiCsv(const std::string& path, int& exitCode)
{
    std::string out;
    // Error output is merged into the listing, so the lines also hold any complaint of midicsv. If
    // the pipe cannot be opened, exitCode keeps the caller's value, which is why callers start it
    // at -1.
    FILE* pipe = popen(("midicsv '" + path + "' 2>&1").c_str(), "r");
    if (pipe == nullptr) return {};
    char buffer[4096];
    for (size_t n; (n = fread(buffer, 1, sizeof buffer, pipe)) > 0;)
        out.append(buffer, n);
    const int status = pclose(pipe);
    // A shell that cannot find the program exits with 127, so a missing midicsv fails the caller's
    // check for 0 and shows its hint about the package.
    exitCode = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::vector<std::string> lines;
    std::istringstream text(out);
    for (std::string line; std::getline(text, line);)
        lines.push_back(line);
    return lines;
}
/** C E G held, played up in sixteenths over a span of 16 steps. */
void holdRecordingChord(PlaybackHost& host)
{
    host.keys = {60, 64, 67};
    host.set(Arpeggiator::kModeId, 1);
    host.set(Arpeggiator::kClockId, 4);
    // 16 sixteenths make 4 beats, one bar, so a recording of two bars holds 32 notes.
    host.set(Arpeggiator::kSpanId, 16);
}

/** Plays 9 beats at 120 BPM through arp, the editor's idle polling between blocks. */
void playRecording(PlaybackHost& host, Arpeggiator& arp)
{
    SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
    loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);
    float position = 0.0f;
    // 198450 frames are 4.5 seconds, or 9 beats. That is one beat more than two bars, because a
    // recording ends only when the position has passed its last bar.
    for (int done = 0; done < 44100 * 9 / 2; done += 128)
    {
        loop.advance(128, host.tempo);
        host.blockStart += 128;
        arp.pollState(position);
    }
}
} // namespace

TEST(ArpeggiatorRecording, TwoBarsWriteAMidiFileThatMidicsvLists)
{
    CacheFolder cache;
    PlaybackHost host;
    holdRecordingChord(host);
    Arpeggiator arp(&host, 0);
    RecordingClient client;

    // A switched-off arpeggiator refuses to record: the client gets a text and the recorder stays
    // idle. The same client can then start again once the switch is on.
    host.values[Arpeggiator::kOnOffId] = 0.0f;
    arp.startRecording(&client, 2);
    EXPECT_EQ(client.texts, std::vector<std::string>({"Cannot record: Arp is Off."}));
    EXPECT_EQ(arp.getRecorder().getState(), ArpeggiatorRecorder::kIdle);
    host.values[Arpeggiator::kOnOffId] = 1.0f;

    arp.startRecording(&client, 2);
    EXPECT_EQ(arp.getRecorder().getState(), ArpeggiatorRecorder::kWaiting);
    playRecording(host, arp);
    ASSERT_EQ(arp.getRecorder().getState(), ArpeggiatorRecorder::kFinished);
    EXPECT_EQ(arp.getRecorder().getNoteCount(), 32);
    // The state turns to finished before the file is sure to be there. The path and the last text
    // may be read only after the writer is done.
    arp.getRecorder().waitForWriter();
    ASSERT_FALSE(client.file.empty());
    EXPECT_EQ(client.texts.back(), "Recording finished");
    // The name shown while waiting carries one count, the file the next.
    ASSERT_EQ(client.names.size(), 2u);
    const std::string shown = client.names[0], written = client.names[1];
    // The last three characters of a name are its count, so a name shown with 007 is followed by a
    // file with 008.
    EXPECT_EQ(std::stoi(written.substr(written.size() - 3)), std::stoi(shown.substr(shown.size() - 3)) + 1);
    EXPECT_EQ(std::filesystem::path(client.file).filename().string(), client.names[1] + ".mid");

    int exitCode = -1;
    const std::vector<std::string> lines = midiCsv(client.file, exitCode);
    ASSERT_EQ(exitCode, 0) << "midicsv is needed (Debian package midicsv)";
    int ons = 0, offs = 0, tempoRecords = 0;
    std::map<int, int> onTicks;
    for (const std::string& line : lines)
    {
        int track = 0, tick = 0, channel = 0, key = 0, velocity = 0;
        char kind[32] = {};
        // Three fields are the least asked for, because a Tempo record has no key or velocity and
        // would be lost with a stricter test. The width 31 leaves the last byte of kind for the
        // terminating zero.
        if (std::sscanf(line.c_str(), "%d, %d, %31[A-Za-z_], %d, %d, %d", &track, &tick, kind, &channel, &key,
                        &velocity) < 3)
            continue;
        const std::string k = kind;
        if (k == "Tempo") ++tempoRecords;
        if (k == "Note_on_c" && velocity > 0)
        {
            // Sixteenth k at tick 120 k exactly (480 per quarter), keys C E G in turn, velocity 100.
            const int step = (tick + 1) / 120;
            EXPECT_EQ(tick, 120 * step) << line;
            EXPECT_EQ(key, (std::vector<int>{60, 64, 67})[step % 3]) << line;
            EXPECT_EQ(velocity, 100);
            onTicks[step] = tick;
            ++ons;
        }
        else if (k == "Note_off_c" || (k == "Note_on_c" && velocity == 0))
            ++offs;
    }
    EXPECT_EQ(tempoRecords, 1);
    EXPECT_EQ(ons, 32);
    EXPECT_EQ(offs, 32);
    // 32 different steps with 31 as the highest mean that 0 to 31 each occur; the count of notes
    // alone would not show a doubled step.
    EXPECT_EQ(onTicks.size(), 32u);
    EXPECT_EQ(onTicks.rbegin()->first, 31);
}

TEST(ArpeggiatorRecording, ATakeNeverReplacesAFileThatHoldsItsName)
{
    // A later process counts from the start again: the names its next takes would carry are held by
    // earlier takes, which stay as they were; the recording goes to the next free name.
    CacheFolder cache;
    PlaybackHost host;
    holdRecordingChord(host);
    host.values[Arpeggiator::kOnOffId] = 1.0f;
    Arpeggiator arp(&host, 0);
    RecordingClient client;
    arp.startRecording(&client, 2);
    ASSERT_EQ(client.names.size(), 1u);
    const std::string shown = client.names[0];
    // The name is cut into stem and count so that the names of the following takes can be made up
    // before the recording asks for them.
    const std::string stem = shown.substr(0, shown.size() - 3);
    const int number = std::stoi(shown.substr(shown.size() - 3));
    XjString folderText("");
    getLocalAppDataPath(folderText, nullptr);
    const std::filesystem::path folder = folderText.getText();
    std::vector<std::filesystem::path> earlier;
    for (int k = 1; k <= 2; ++k)
    {
        char digits[16];
        // The three-digit form has to match the recorder's own names, or the files would block
        // nothing. From a shown 004 the blocked counts are 005 and 006.
        std::snprintf(digits, sizeof digits, "%03d", number + k);
        earlier.push_back(folder / (stem + digits + ".mid"));
        // The stream is a temporary and closes at the end of the statement, so the text is on disk
        // before the recording runs.
        std::ofstream(earlier.back()) << "an earlier take";
    }

    playRecording(host, arp);
    arp.getRecorder().waitForWriter();
    ASSERT_FALSE(client.file.empty()) << (client.texts.empty() ? "" : client.texts.back());
    for (const std::filesystem::path& file : earlier)
    {
        std::ifstream in(file);
        const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        EXPECT_EQ(text, "an earlier take") << file;
        EXPECT_NE(std::filesystem::path(client.file), file);
    }
    EXPECT_EQ(std::filesystem::path(client.file).parent_path(), folder);
    // A MIDI header chunk takes 14 bytes: 4 for its tag, 4 for its length and 6 of data. A larger
    // file therefore has something after it.
    EXPECT_GT(std::filesystem::file_size(client.file), 14u); // a header and a track
    EXPECT_EQ(std::filesystem::path(client.file).filename().string(), client.names.back() + ".mid");
}

TEST(ArpeggiatorPlayback, SlideStepsGlideIntoTheirTranspositionWithABendRamp)
{
    // Sixteenths at 120 BPM (F = 5512.5 frames): step 1 slides +7 over the given part of the step.
    struct Case
    {
        float slide, gate;
    };
    // The cases vary one thing at a time: half a step, a quarter of a step, then a full slide
    // under a gate that halves the note.
    for (const Case c : {Case{0.5f, 1.0f}, Case{0.25f, 1.0f}, Case{1.0f, 0.5f}})
    {
        PlaybackHost host;
        host.keys = {60};
        host.set(Arpeggiator::kModeId, 1);
        host.set(Arpeggiator::kClockId, 4);
        host.set(Arpeggiator::kSpanId, 2);
        host.values[Arpeggiator::kLengthId] = c.gate;
        Arpeggiator arp(&host, 0);
        ArpPattern pattern = ArpPattern::plain(2, 120, 100);
        pattern.steps[1].code = 7;
        pattern.steps[1].slide = c.slide;
        arp.setPattern(pattern);
        SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
        loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);

        // Rounded up to blocks this is 5760 frames, past the start of step 1 at 5512.5 but well
        // before the next step at 11025.
        run(host, loop, 5512 + 128); // through the start of step 1
        ASSERT_EQ(host.queued.size(), 2u);
        EXPECT_EQ(host.queued[1].pitch, 67);
        EXPECT_EQ(host.rampsStarted, 1);
        // The note still sounding is stopped as the slide begins; the glide is carried by the new
        // note alone.
        EXPECT_EQ(host.notesStopped, 1);
        EXPECT_TRUE(arp.isSlideActive());
        EXPECT_EQ(paramToInt(host.values[Arpeggiator::kBendUpId]), 24);
        EXPECT_EQ(paramToInt(host.values[Arpeggiator::kBendDownId]), 24);
        // The note starts bent down by 7 semitones (8192 / 24 a semitone), so it sounds the key before it,
        // and glides to the centre over slide x F frames (scaled by the gate), then holds.
        const double semitone = 8192.0 / 24.0;
        // With a range of 24 a semitone is 341.33, so 7 of them start the bend at 5802.67, where
        // the new key 67 sounds like 60.
        EXPECT_NEAR(host.rampBend, 8192.0 - 7 * semitone, 0.01);
        ASSERT_EQ(host.ramp.size(), 3u);
        const double framesPerStep = 5512.5;
        EXPECT_NEAR(host.ramp[0].frame, 0.0, 1e-3);
        EXPECT_NEAR(host.ramp[0].value, 8192.0 - 7 * semitone, 0.01);
        // The glide ends at 2756.25 frames in the first case and 1378.125 in the second. In the
        // third the gate shortens it to 2756.25, which is also the end of the note, so the last
        // two points coincide.
        EXPECT_NEAR(host.ramp[1].frame, c.gate * c.slide * framesPerStep, 0.01);
        EXPECT_NEAR(host.ramp[1].value, 8192.0, 0.01);
        EXPECT_NEAR(host.ramp[2].frame, c.gate * framesPerStep, 0.01);
        EXPECT_NEAR(host.ramp[2].value, 8192.0, 0.01);
        // The gate enters twice, before and after the fraction is dropped. A full slide at gate
        // 0.5 gives 2756 x 0.5 = 1378, and a quarter slide at gate 1 gives 1378 too.
        EXPECT_EQ(host.rampFirstFrames,
                  static_cast<int>(std::trunc(c.gate * c.slide * framesPerStep) * c.gate));

        // The next step has no slide: the glide ends.
        run(host, loop, 5512);
        EXPECT_EQ(host.rampsEnded, 1);
        EXPECT_FALSE(arp.isSlideActive());
    }
}

TEST(ArpeggiatorPlayback, KeyPressedEarlyInTheFirstStepJoinsIt)
{
    // Chord order over a one-step pattern of a whole step: C E play at the start; G comes later.
    struct Case
    {
        double fraction; // of the step elapsed when G is pressed
        int code;        // the first step's code
        int mode;
        bool joins;
    };
    // A plain step takes in a late key only in chord order and only early on. Codes 110 and 57
    // play several keys at once and so take it in under mode 1 as well, where a plain step plays a
    // single key and leaves the newcomer for later.
    const Case cases[] = {
        {0.3, 0, 0, true},    {0.5, 0, 0, false},   {0.3, 110, 1, true},
        {0.3, 57, 1, true},   {0.3, 0, 1, false},   {0.3, 110, 0, true},
    };
    for (const Case& c : cases)
    {
        PlaybackHost host;
        host.keys = {60, 64};
        host.set(Arpeggiator::kModeId, c.mode);
        host.set(Arpeggiator::kClockId, 4);
        host.set(Arpeggiator::kSpanId, 2);
        Arpeggiator arp(&host, 0);
        ArpPattern pattern = ArpPattern::plain(2, 120, 100);
        pattern.steps[0].code = c.code;
        pattern.steps[0].strength = 0.0f;
        arp.setPattern(pattern);
        SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
        // The arpeggiator learns how much of the step has gone from the loop's position, which the
        // host can give only once it knows the loop.
        host.loop = &loop;
        loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);
        // Rounded down to whole blocks, 0.3 gives 1536 frames and 0.5 gives 2688, just under half
        // the step.
        const int elapsed = static_cast<int>(c.fraction * 5512.5) / 128 * 128;
        run(host, loop, elapsed);
        const size_t before = host.queued.size();
        ASSERT_GE(before, 1u);
        // The keys already playing are reported as sounding, so that only the new one is left to
        // add.
        for (const Queued& q : host.queued)
            host.soundingKeys.push_back(q.pitch);

        host.keys = {60, 64, 67};
        arp.retriggerOnKey();
        const std::string label = "code " + std::to_string(c.code) + " mode " + std::to_string(c.mode) + " at " +
                                  std::to_string(c.fraction);
        if (!c.joins)
        {
            EXPECT_EQ(host.queued.size(), before) << label;
            continue;
        }
        // Only the new key plays, for what is left of the step's note.
        ASSERT_EQ(host.queued.size(), before + 1) << label;
        EXPECT_EQ(host.queued.back().pitch, 67) << label;
        // A key that joins at frame 1536 gets 5512 - 1536 = 3976 frames, so it ends together with
        // the rest of the chord.
        EXPECT_NEAR(host.queued.back().length, 5512 - elapsed, 2) << label;
    }
}

TEST(ArpeggiatorRecording, SlideGlidesAreWrittenAsPitchBendsInHundredthsOfTheRange)
{
    // A 1-bar recording at 480 ticks a quarter that begins at beat 8.
    CacheFolder cache;
    RecordingClient client;
    ArpeggiatorRecorder recorder;
    recorder.start(&client, 1, 480, 120.0, XjString("Glide"), true);
    // The recorder is driven by hand, without an arpeggiator. This update begins the take at beat
    // 8, so later beats are written relative to it: beat 9.5 becomes tick 720.
    recorder.update(8.0, true);
    recorder.notePlayed(8.0, 1.0, 1.0, -1.0, 60, 100);
    // 8192 -> 12288 over one beat (+12 semitones at a range of 24): 50 steps, 51 events from 0 to 0.5.
    recorder.bendPoint(8.0, 8192.0, true);
    recorder.bendPoint(9.0, 12288.0, false);
    // Past the 14-bit range: said once, and clamped to the top.
    recorder.bendPoint(9.5, 20000.0, true);
    // One bar from beat 8 ends at beat 12, and 12.5 lies past it, which finishes the take.
    recorder.update(12.5, false);
    ASSERT_EQ(recorder.getState(), ArpeggiatorRecorder::kFinished);
    recorder.waitForWriter();
    ASSERT_FALSE(client.file.empty());
    // The leading space is part of the text, and the comparison is exact.
    EXPECT_EQ(std::count(client.texts.begin(), client.texts.end(), " Bend too large for MIDI file"), 1);

    int exitCode = -1;
    const std::vector<std::string> lines = midiCsv(client.file, exitCode);
    ASSERT_EQ(exitCode, 0) << "midicsv is needed (Debian package midicsv)";
    std::vector<std::pair<int, int>> bends; // tick, 14-bit value
    for (const std::string& line : lines)
    {
        int track = 0, tick = 0, channel = 0, value = 0;
        if (std::sscanf(line.c_str(), "%d, %d, Pitch_bend_c, %d, %d", &track, &tick, &channel, &value) == 4)
            bends.emplace_back(tick, value);
    }
    // One centred bend opens the file, then come the 51 events of the glide and the single clamped
    // one. The first two therefore share tick 0 and the value 8192.
    ASSERT_EQ(bends.size(), 1u + 51u + 1u);
    EXPECT_EQ(bends[0], std::make_pair(0, 8192));
    for (int j = 0; j <= 50; ++j)
    {
        // Ticks drop their fraction: event 1 would fall on 9.6 and is written at 9. Its value is
        // about 8192 + 81, and event 50 ends exactly on tick 480 with 12288.
        EXPECT_EQ(bends[1 + j].first, j * 480 / 50) << j;
        EXPECT_NEAR(bends[1 + j].second, 8192 + j * 4096 / 50, 1) << j;
    }
    EXPECT_EQ(bends.back().first, 720);
    EXPECT_EQ(bends.back().second, 16383);
}

TEST(ArpeggiatorRecording, PollingFollowsTheStepsAndAResetEndsARecording)
{
    CacheFolder cache;
    PlaybackHost host;
    host.keys = {60};
    host.set(Arpeggiator::kClockId, 4); // sixteenths: a step every 0.25 beats
    host.set(Arpeggiator::kSpanId, 16);
    Arpeggiator arp(&host, 0);
    RecordingClient client;
    // The recorder is armed before the loop starts, so it can begin with the first bar.
    arp.startRecording(&client, 1);
    SlicedLoopOsc loop(440.0f, 44100.0f, 0, 1);
    loop.startLoop(44100.0f, &arp, 0.0, arp.getPatternBeats(), 1.0f, nullptr, 0);

    // Every 128-frame block at 120 BPM: the polled position is the beat of the last step begun.
    float position = -1.0f;
    for (int done = 0; done < 44100; done += 128)
    {
        loop.advance(128, host.tempo);
        host.blockStart += 128;
        EXPECT_EQ(arp.pollState(position), 1);
        const double beatsDone = (done + 128) / 44100.0 * host.tempo / 60.0;
        // Taking off 1e-9 keeps a block that ends exactly on a step's start from counting that
        // step as begun. After 5632 frames 0.2554 beats are done, so step 1 has begun and 0.25 is
        // expected.
        const double expected = std::fmod(std::floor((beatsDone - 1e-9) / 0.25) * 0.25, arp.getPatternBeats());
        ASSERT_NEAR(position, expected, 1e-3) << done;
    }
    // About 2 of the bar's 4 beats have been played, so the reset below meets a take that is still
    // running and must leave no file behind.
    EXPECT_EQ(arp.getRecorder().getState(), ArpeggiatorRecorder::kRecording);

    arp.resetRecording();
    EXPECT_EQ(arp.getRecorder().getState(), ArpeggiatorRecorder::kIdle);
    EXPECT_EQ(client.texts.back(), "Reset done");
    EXPECT_EQ(client.states.back(), ArpeggiatorRecorder::kIdle);
    EXPECT_TRUE(client.file.empty());
}

TEST(ArpeggiatorRecording, NotesEndWithinTheBarsAndLateKeysJoinTheChordInTheFile)
{
    CacheFolder cache;
    ArpeggiatorRecorder recorder;
    RecordingClient client;
    recorder.start(&client, 1, 480, 120.0, XjString("Keys"), true);
    recorder.update(8.0, true); // one bar from beat 8 to beat 12
    ASSERT_EQ(recorder.getState(), ArpeggiatorRecorder::kRecording);

    // {start beat, length in beats, key, late, strum}; the expected ticks at 480 per quarter.
    struct Note
    {
        double start, length;
        int key;
        bool late, strum;
    };
    const Note notes[] = {
        {8.0, 0.5, 60, false, false},  // 0 .. 240
        {8.25, 0.25, 64, true, false}, // joins the chord: 0 .. 240
        {8.25, 0.25, 67, true, true},  // on a strum keeps its own start: 120 .. 240
        {11.5, 1.0, 62, false, false}, // held up to just before the bar's end: 1680 .. 1919
        {11.995, 0.5, 65, false, false}, // less than 0.01 beats left: dropped
    };
    for (const Note& n : notes)
    {
        // Late notes have their own entry point because their start may be moved back to the chord
        // they join; the strum flag keeps it where it was played.
        if (n.late)
            recorder.lateNotePlayed(n.start, n.length, 1.0, -1.0, n.key, 100, n.strum);
        else
            recorder.notePlayed(n.start, n.length, 1.0, -1.0, n.key, 100);
    }
    // The last of the five notes begins 0.005 beats before the end and is not counted.
    EXPECT_EQ(recorder.getNoteCount(), 4);
    recorder.update(12.0, false);
    EXPECT_EQ(recorder.getState(), ArpeggiatorRecorder::kRecording) << "ends only once the position passes the end";
    recorder.update(12.001, false);
    ASSERT_EQ(recorder.getState(), ArpeggiatorRecorder::kFinished);
    recorder.waitForWriter();
    ASSERT_FALSE(client.file.empty());

    int exitCode = -1;
    const std::vector<std::string> lines = midiCsv(client.file, exitCode);
    ASSERT_EQ(exitCode, 0) << "midicsv is needed (Debian package midicsv)";
    // Multisets compare the notes whatever their order in the file, and would still show a note
    // that was written twice.
    std::multiset<std::pair<int, int>> ons, offs;
    for (const std::string& line : lines)
    {
        int track = 0, tick = 0, channel = 0, key = 0, velocity = 0;
        char kind[32] = {};
        // Only note records matter here, so all six fields are required, unlike in the two-bar
        // test, which also counts tempo records.
        if (std::sscanf(line.c_str(), "%d, %d, %31[A-Za-z_], %d, %d, %d", &track, &tick, kind, &channel, &key,
                        &velocity) < 6)
            continue;
        const std::string k = kind;
        if (k == "Note_on_c" && velocity > 0)
            ons.insert({tick, key});
        else if (k == "Note_off_c" || k == "Note_on_c")
            offs.insert({tick, key});
    }
    // Ticks count from beat 8, so beat 11.5 is 3.5 x 480 = 1680. Key 64 was played at tick 120 but
    // stands at 0 with the chord, while 67 stays at 120.
    EXPECT_EQ(ons, (std::multiset<std::pair<int, int>>{{0, 60}, {0, 64}, {120, 67}, {1680, 62}}));
    // Key 62 would last until beat 12.5 and is cut to 1919, one tick before the bar ends at 1920.
    EXPECT_EQ(offs, (std::multiset<std::pair<int, int>>{{240, 60}, {240, 64}, {240, 67}, {1919, 62}}));
}
