/*
 * Plays sine files through a SampledWaveOsc and checks what comes out by pitch, peak level and
 * reported state. The fixture writes a looped, an unlooped and a release sine, opens them as
 * streams and points the wave objects and the release holder at them. A test then calls start()
 * and render(), and successive render() calls continue the same note. Note-off is a flag set on
 * the oscillator, which the next render() acts on; that is when the holder is asked for the
 * release sample.
 */
#include "engine/voice/tests/SineSampleFixtures.h"

#include "content/samples/InstrumentMultisample.h"
#include "content/samples/MultisampleWithSegues.h"
#include "content/samples/SampleWaveform.h"
#include "dsp/FaderTaper.h"
#include "dsp/FastMath.h"
#include "engine/voice/SampledWaveOsc.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <memory>
#include <vector>

using namespace sinefixture;

namespace
{
// Equals the rate the files are written at, so an untransposed sample advances one file frame per
// output frame and the frame counts in the tests can be read as positions in the file.
constexpr float kRate = 44100.0f;
constexpr int kBlock = 128;
/** 441 Hz: exactly 100 frames a cycle, so a loop over whole cycles joins without a step. */
constexpr double kSustainHz = 441.0;
// An octave above the sustain, so the dominant frequency alone tells which of the two samples is
// sounding.
constexpr double kReleaseHz = 882.0;
constexpr int kRoot = 69;

/** A release soundsource that always answers its one sample. */
class ReleaseHolder : public MultisampleWithSegues
{
public:
    ReleaseHolder() { setMultisample(&releaseRecord, kReleaseSlot, -1, -1); }
    // Notes the request, then answers through pairs, which is emptied first so that a repeated
    // request still yields exactly one entry. The return value is null in every case.
    SampleFileSpigot* findZones(int key, int velocity, int, int*, PlayInfoCrossfadePairsPerLayer* pairs, int slot,
                                bool, bool, bool) override
    {
        lastKey = key;
        lastVelocity = velocity;
        lastSlot = slot;
        if (pairs == nullptr) return nullptr;
        pairs->clear();
        PlayInfoCrossfadePair pair;
        pair.primary.waveform = wave;
        pairs->append(pair);
        return nullptr;
    }
    SampleWaveform* wave = nullptr;
    InstrumentMultisample releaseRecord{"release"};
    // -1 stands for "not asked yet", which lets a test prove that no release was requested while
    // the note was held.
    int lastKey = -1, lastVelocity = -1, lastSlot = -1;
};

/** A sustained sine (looped or not) and a release sine, written by sox, opened whole. */
class SampledWaveOscTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // The inclusive loop holds 39999 - 10000 + 1 = 30000 frames, which is 300 cycles of 100
        // frames.
        writeSineWav(folder + "/looped.wav", kSustainHz, 1.0, kRoot, 10000, 39999);
        // 0.2 s is 8820 frames without a loop, short enough for a test to run past the end.
        writeSineWav(folder + "/oneshot.wav", kSustainHz, 0.2, kRoot, -1, -1);
        writeSineWav(folder + "/release.wav", kReleaseHz, 1.0, kRoot, -1, -1);
        openStream(looped, folder + "/looped.wav", kRoot);
        openStream(oneShot, folder + "/oneshot.wav", kRoot);
        openStream(release, folder + "/release.wav", kRoot);
        loopedWave.spigot = &looped;
        oneShotWave.spigot = &oneShot;
        releaseWave.spigot = &release;
        holder.wave = &releaseWave;
    }
    void TearDown() override
    {
        // Stopped while the streams and waves it plays are still alive; they are destroyed only
        // after the tear-down.
        osc.stop();
        TempFolderTest::TearDown();
    }

    /** Starts zone 0 on the wave at the frequency of key (other zones empty). */
    void start(SampleWaveform& wave, int key, int pitchMode = 2)
    {
        SampledLayerStart s;
        s.frequency = noteToHz(key);
        s.sampleRate = kRate;
        s.key = key;
        s.velocity = 100;
        s.holder = &holder;
        // Mode 2 follows the key, while modes 0 and 1 stay at the root pitch.
        s.keyTrack = pitchMode;
        // Rule 0 and a crossfade of 0 give the plainest release: velocity and gain ignore the time
        // held, and the fade is the minimum of 256 frames.
        s.releaseRule = 0;
        s.releaseCrossfade = 0.0f;
        for (int z = 0; z < SampledLayerStart::kSubLayers; ++z)
            s.subLayerSamples[z] = z == 0 ? &wave : nullptr;
        osc.startZones(s);
    }
    /** Renders frames in blocks; the left channel. */
    std::vector<float> render(int frames)
    {
        std::vector<float> out(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        for (int at = 0; at < frames; at += kBlock)
        {
            // The last block may be short: 22050 frames are 172 blocks of 128 and one of 34.
            const int n = std::min(kBlock, frames - at);
            osc.render(out.data() + at, right.data() + at, n, 0, 0, 0, 0, nullptr);
        }
        return out;
    }

    // Members are destroyed in reverse order, so the oscillator goes first, then the holder, the
    // waves and the streams they point to.
    SampleFileSpigot looped, oneShot, release;
    SampleWaveform loopedWave, oneShotWave, releaseWave;
    ReleaseHolder holder;
    SampledWaveOsc osc;
};
} // namespace

TEST_F(SampledWaveOscTest, PitchIsTheRootTransposedToThePlayedKey)
{
    struct Case
    {
        int key, pitchMode;
        double expected;
    };
    const Case cases[] = {
        {kRoot, 2, kSustainHz},
        {kRoot - 12, 2, kSustainHz / 2},
        {kRoot + 7, 2, transposed(kSustainHz, kRoot, kRoot + 7)},
        {kRoot - 5, 2, transposed(kSustainHz, kRoot, kRoot - 5)},
        {kRoot + 12, 0, kSustainHz}, // pitch mode 0: the root pitch whatever the key
        {kRoot - 7, 1, kSustainHz},
    };
    for (const Case& c : cases)
    {
        start(loopedWave, c.key, c.pitchMode);
        // 16384 frames give bins 2.7 Hz apart, while 0.2 % of 441 Hz is 0.88 Hz, so the check
        // leans on the interpolation between bins.
        const std::vector<float> out = render(16384);
        EXPECT_NEAR(dominantFrequency(out, kRate), c.expected, c.expected * 0.002)
            << "key " << c.key << " pitch mode " << c.pitchMode;
        EXPECT_NEAR(*std::max_element(out.begin() + 2000, out.end()), 0.5f, 0.02f) << "the sample's own level";
    }
}

TEST_F(SampledWaveOscTest, LoopRepeatsWithoutAStepAndAOneShotEnds)
{
    start(loopedWave, kRoot);
    // Three seconds: the loop [10000, 39999] of a one-second sample is crossed about eight times.
    const std::vector<float> out = render(3 * 44100);
    // The steepest slope of the sine: 2 pi x 441 / 44100 x 0.5 = 0.0314 per frame. Frame 10000
    // lies on a zero crossing, where the slope is greatest, so a loop that dropped one frame would
    // step by about 0.063 and exceed the 10 % margin.
    const float cycleStep = float(2.0 * M_PI * kSustainHz / kRate * 0.5);
    float largestStep = 0.0f;
    // The loop point is first passed at frame 40000 and then every 30000 frames, at 70000, 100000
    // and 130000, all inside the 132300 frames compared.
    for (size_t i = 1000; i < out.size(); ++i)
        largestStep = std::max(largestStep, std::fabs(out[i] - out[i - 1]));
    EXPECT_LT(largestStep, cycleStep * 1.1f) << "a step at the loop point";
    EXPECT_NEAR(*std::max_element(out.end() - 4410, out.end()), 0.5f, 0.02f) << "still sounding after 3 s";
    EXPECT_EQ(osc.getPlayState(), 0);
    EXPECT_EQ(osc.isReady(), 1);

    start(oneShotWave, kRoot);
    EXPECT_EQ(osc.isReady(), 0) << "a sample without loop";
    // The sample ends near frame 8820, well before the last 4410 of these 22050 frames, which must
    // be silent.
    const std::vector<float> shot = render(44100 / 2);
    EXPECT_EQ(osc.getPlayState(), 1) << "the one-shot reached its end";
    EXPECT_FLOAT_EQ(*std::max_element(shot.end() - 4410, shot.end()), 0.0f);
}

TEST_F(SampledWaveOscTest, NoteOffStartsTheReleaseSampleUnderAFadingSustain)
{
    start(loopedWave, kRoot);
    const std::vector<float> held = render(8192);
    EXPECT_NEAR(dominantFrequency(held, kRate), kSustainHz, 1.0);
    EXPECT_EQ(osc.getReleaseStage(), 0);
    EXPECT_EQ(holder.lastSlot, -1) << "no release is asked for while the note is held";

    // Setting the flag does nothing by itself; the following render() asks the holder and begins
    // the fade. One block of 128 frames is only half of that fade.
    osc.releaseState = 1;
    render(kBlock);
    EXPECT_EQ(holder.lastSlot, MultisampleWithSegues::kReleaseSlot);
    EXPECT_EQ(holder.lastKey, kRoot);
    EXPECT_EQ(osc.getReleaseStage(), 2);
    EXPECT_EQ(osc.getReleaseFadeLength(), 256) << "length factor 0";
    // After the 256-frame fade only the release sample sounds, at the note's pitch.
    render(512);
    const std::vector<float> after = render(8192);
    EXPECT_NEAR(dominantFrequency(after, kRate), kReleaseHz, 2.0);
    // The release sample's own amplitude of 0.5, scaled by the gain of a fader at 0.75.
    EXPECT_NEAR(*std::max_element(after.begin(), after.end()), 0.5f * faderToGain(0.75f), 0.03f);
}

TEST_F(SampledWaveOscTest, ReleaseRulesOfTheTimeHeld)
{
    struct Case
    {
        int type, velocity;
        float seconds;
        int expectedVelocity;
        float expectedGain;
    };
    // Velocity and gain follow separate curves: type 2 after 2.5 s halves velocity 100 to 50, yet
    // its gain is (1 - 2.5 / 15.1)^3, about 0.58. Type 7 after 4 s keeps the velocity and has gain
    // 0.
    const Case cases[] = {
        {2, 100, 2.5f, 50, std::pow(1.0f - 2.5f / 15.1f, 3.0f)}, // 1 - 1.7 / 3.4 halves the velocity
        {2, 100, 0.5f, 100, std::pow(1.0f - 0.5f / 15.1f, 3.0f)}, // not yet past 0.8 s
        {3, 1, 4.0f, 1, std::pow(1.0f - 4.0f / 20.0f, 3.0f)},     // never below 1
        {0, 90, 9.0f, 90, 1.0f},
        {7, 64, 4.0f, 64, 0.0f},
        {9, 64, 2.0f, 64, std::pow(0.75f, 3.0f)},
    };
    for (const Case& c : cases)
    {
        EXPECT_EQ(SampledWaveOsc::releaseVelocityFor(c.type, c.velocity, c.seconds), c.expectedVelocity)
            << "type " << c.type;
        EXPECT_NEAR(SampledWaveOsc::releaseGainFor(c.type, c.seconds), c.expectedGain, 1e-5f) << "type " << c.type;
    }
    EXPECT_EQ(SampledWaveOsc::releaseFadeFrames(0.0f, 44100.0f), 256);
    // The length is not linear in the factor. Factor 1 adds 441000 frames (ten seconds) to the
    // fixed 256, while factor 0.5 adds only 11025 (a quarter of a second).
    EXPECT_EQ(SampledWaveOsc::releaseFadeFrames(1.0f, 44100.0f), 441256);
    EXPECT_EQ(SampledWaveOsc::releaseFadeFrames(0.5f, 44100.0f), 11281);

    // The oscillator asks its release soundsource with the lowered velocity.
    start(loopedWave, kRoot);
    // Takes back the record of the running note and changes only the rule, so the restart keeps
    // the wave, key, velocity 100 and holder.
    SampledLayerStart s = osc.getZoneStart();
    s.releaseRule = 2;
    osc.startZones(s);
    render(int(2.5f * kRate));
    osc.releaseState = 1;
    render(kBlock);
    EXPECT_EQ(holder.lastVelocity, 50);
}

TEST_F(SampledWaveOscTest, RenderingAllocatesNothing)
{
    start(loopedWave, kRoot + 3);
    std::vector<float> left(kBlock), right(kBlock);
    // The first block is rendered before counting begins, so one-time work at the note's start is
    // not counted.
    osc.render(left.data(), right.data(), kBlock, 0, 0, 0, 0, nullptr);
    AllocationCounter counter;
    for (int i = 0; i < 400; ++i)
    {
        // Note-off halfway brings the release request, the start of the second sample and the fade
        // under the count; the stage checked at the end proves that they ran.
        if (i == 200) osc.releaseState = 1;
        osc.setFrequency(noteToHz(kRoot + 3) * (1.0f + 0.001f * float(i % 7)));
        osc.render(left.data(), right.data(), kBlock, 0, 0, 0, 0, nullptr);
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_EQ(osc.getReleaseStage(), 2);
}

TEST_F(SampledWaveOscTest, AZonesStreamPlaysAtItsRootFrequencyAndLoop)
{
    // The one-second sine played a semitone up by its zone; its loop ends at note-off or not.
    for (int endsAtRelease : {0, 1})
    {
        SCOPED_TRACE(endsAtRelease);
        SampledLayerStart s;
        s.frequency = noteToHz(kRoot);
        s.sampleRate = kRate;
        s.key = kRoot;
        s.velocity = 100;
        s.stream = &looped;
        // The root is declared a semitone below the played frequency, so the stream runs 2^(1/12)
        // times faster and 441 Hz sounds at about 467.2 Hz.
        s.streamRootFrequency = float(noteToHz(kRoot) * std::exp2(-1.0 / 12.0));
        s.streamLoopStart = 10000;
        s.streamLoopEnd = 19999;
        s.streamLoopEndsAtRelease = endsAtRelease;
        osc.startZones(s);
        // Two seconds at this speed consume about 93400 file frames, more than twice the file, so
        // sound at the end proves the loop.
        const std::vector<float> held = render(2 * 44100);
        EXPECT_NEAR(dominantFrequency(held, kRate), kSustainHz * std::exp2(1.0 / 12.0), 0.5);
        EXPECT_GT(*std::max_element(held.end() - 4410, held.end()), 0.4f) << "looping while held";
        osc.releaseState = 1;
        const std::vector<float> released = render(44100);
        // A loop that ends at release leaves at most 34100 file frames, about 32200 output frames,
        // so one second reaches the end and the state is 1. Otherwise it loops on and the state
        // stays 0, which is why the flag itself is the expected value.
        EXPECT_EQ(osc.getPlayState(), endsAtRelease) << "the sample plays out to its end";
        const float tail = *std::max_element(released.end() - 4410, released.end());
        if (endsAtRelease != 0)
            EXPECT_EQ(tail, 0.0f);
        else
            EXPECT_GT(tail, 0.4f);
        // The test set this flag by hand, so it clears it for the next pass to begin with a held
        // note.
        osc.releaseState = 0;
    }
}
