// The modulation LFO's timing, the synced note lengths, and the modulated delay engine: where its
// taps lie as the LFO moves them, and that no target leaves the ring.

#include "ModelMeasurements.h"
#include "effects/circuits/ChorusModels.h"
#include "effects/circuits/ModDelayCore.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

TEST (ModulationLfo, IncrementFollowsRateTempoAndSampleRate)
{
    DspLfo lfo;
    lfo.setModulationDefaults();
    // One cycle is 4294901760 phase units, so 1 Hz at 44100 Hz takes 4294901760 * 32 / 44100 =
    // 3116482 units per block of 32 frames; updateRate is that block rate, 44100 / 32.
    EXPECT_EQ (lfo.increment, 3116482);
    EXPECT_FLOAT_EQ (lfo.updateRate, 1378.125f);
    lfo.setSampleRate (44100.0f);
    EXPECT_EQ (lfo.increment, 3116482);

    struct Case
    {
        float rate;
        float hz;
        bool sync;
        float tempo;
        float wholeNotes;
        double expectedHz;
    };
    // A synced rate is tempo / 240 / wholeNotes, since a whole note is four beats: 120 / 240 /
    // 0.25 = 2 Hz. The 3 Hz in the synced cases must have no effect.
    for (const Case& c : {Case {48000.0f, 1.0f, false, 120.0f, 1.0f, 1.0},
                          Case {96000.0f, 7.5f, false, 120.0f, 1.0f, 7.5},
                          Case {44100.0f, 3.0f, true, 120.0f, 0.25f, 2.0},
                          Case {48000.0f, 3.0f, true, 90.0f, 0.375f, 1.0},
                          Case {192000.0f, 3.0f, true, 140.0f, 4.0f, 140.0 / 960.0}})
    {
        lfo.setSampleRate (c.rate);
        lfo.setRate (c.hz);
        lfo.setTempo (c.tempo);
        lfo.setSyncPeriod (c.wholeNotes);
        lfo.setSync (c.sync);
        EXPECT_NEAR (lfo.increment, measure::lfoIncrement (c.expectedHz, c.rate), 2) << c.rate << " " << c.expectedHz;
    }
    // Sync is still on from the last case, so the tempo counts here; a NaN stops the LFO.
    lfo.setTempo (std::numeric_limits<float>::quiet_NaN());
    EXPECT_EQ (lfo.increment, 0);
}

TEST (ModulationLfo, SongPositionRephasesOnlySyncedLfos)
{
    DspLfo lfo;
    lfo.setModulationDefaults();
    const int32_t freePhase = lfo.phase;
    lfo.setSongPosition (1.2);
    EXPECT_EQ (lfo.phase, freePhase);

    lfo.setSync (true);
    lfo.setSyncPeriod (0.5f);
    lfo.setSongPosition (1.75); // 3.5 cycles: half way through one
    // Phase runs from minus half a cycle to plus half, so the middle of a cycle is 0 and 0.2 of
    // one is -0.3 * 4294901760.
    EXPECT_EQ (lfo.phase, 0);
    lfo.setSyncPeriod (1.0f);
    lfo.setSongPosition (1.2);
    EXPECT_NEAR (double (lfo.phase), (0.2 - 0.5) * measure::kPhaseScale, 512.0);
}

TEST (ModulationLfo, SyncTablesGiveNoteLengths)
{
    // Lengths are in whole notes: 0.25 is a quarter note and 0.0208333 is 1/48, a thirty-second
    // triplet.
    EXPECT_FLOAT_EQ (syncPeriodA (0.0f), 4.0f);
    EXPECT_FLOAT_EQ (syncPeriodA (3.9f), 1.0f);
    EXPECT_FLOAT_EQ (syncPeriodA (8.0f), 0.25f);
    EXPECT_FLOAT_EQ (syncPeriodA (18.0f), 0.0208333f);
    EXPECT_FLOAT_EQ (syncPeriodB (0.0f), 1.0f);
    EXPECT_FLOAT_EQ (syncPeriodB (5.0f), 0.25f);
    EXPECT_FLOAT_EQ (syncPeriodB (15.0f), 0.0208333f);
    // Indexes from documents outside the tables land on their ends.
    EXPECT_FLOAT_EQ (syncPeriodA (40.0f), 0.0208333f);
    EXPECT_FLOAT_EQ (syncPeriodB (-2.0f), 1.0f);
    EXPECT_FLOAT_EQ (syncPeriodA (std::numeric_limits<float>::quiet_NaN()), 4.0f);
}

namespace
{
// Delay is in milliseconds and speed in Hz. The inverse flag picks the law in referenceDelay; with
// it depth must stay below 1, or the divisor v + 1 can reach zero.
struct TapCase
{
    bool inverse;
    float rate;
    float delayMs;
    float depth;
    float speed;
};

/** A core with plain lines (no loop filter, no feedback) and settled settings. */
void setUpPlainCore (ModDelayCore& core, const TapCase& c)
{
    core.setMode (true, c.inverse);
    core.setSampleRate (c.rate, 1, 2);
    core.setFeedback (0.0f);
    for (auto& line : core.lines)
        line.section.setIdentity();
    // A jump puts the setting at its value at once; a glide here would move the taps off
    // referenceDelay, which holds delay and depth fixed.
    core.delayMs.jump (c.delayMs);
    core.depth.jump (c.depth);
    core.baseRate = c.speed;
    for (auto& lfo : core.lfos)
        lfo.setRate (c.speed); // so that the restart's step is taken at the speed too
    // The reset comes last, so that the LFOs and lines restart from the settings made above.
    core.reset();
}

/** The line's delay at frame n as the modulation sets it: a straight glide across each block
    toward the target of the LFO's value in that block. */
double referenceDelay (const TapCase& c, double offset, double n)
{
    const int64_t increment = measure::lfoIncrement (c.speed, c.rate);
    // Block 0 glides from the unstepped LFO value to the value after one step, hence block + 1. At
    // 44100 Hz, 2 ms and v = 0 the base is 88.2 frames and the plain law gives 88.2 * 1.25 =
    // 110.25.
    const auto target = [&] (int block) {
        const double v = c.depth * measure::lfoSine (offset, increment, block + 1);
        const double base = double (c.rate) * double (c.delayMs) * 0.001;
        return c.inverse ? base / (v + 1.0) : base * (v + 1.25);
    };
    const int block = int (n) / kBlockSize;
    const double within = (n - block * kBlockSize) / kBlockSize;
    return target (block - 1) + (target (block) - target (block - 1)) * within;
}
} // namespace

TEST (ModDelayCore, TapsLieWhereTheModulationPutsThem)
{
    for (const TapCase& c : {TapCase {false, 44100.0f, 2.0f, 0.5f, 3.0f}, TapCase {true, 48000.0f, 4.0f, 0.3f, 2.0f},
                             TapCase {false, 96000.0f, 1.73f, 1.0f, 5.0f}})
    {
        ModDelayCore core;
        setUpPlainCore (core, c);
        // The spacing is a multiple of the block size, so impulses fall on frame 7 of every 32nd
        // block. It exceeds the longest delay here, 166.08 * 2.25 = 374 frames, so responses do
        // not overlap.
        constexpr int kSpacing = 1024;
        const int blocks = int (c.rate * 0.5f) / kBlockSize;
        std::vector<float> out[2];
        SampleBlock in[2], o[2];
        for (int b = 0; b < blocks; ++b)
        {
            in[0].fill (0);
            if ((b * kBlockSize) % kSpacing == 0) in[0][7] = 1.0f;
            core.process (o, in, 0);
            for (int ch = 0; ch < 2; ++ch)
                out[ch].insert (out[ch].end(), o[ch].data(), o[ch].data() + kBlockSize);
        }
        for (int ch = 0; ch < 2; ++ch)
        {
            const double offset = ch == 0 ? 0.0 : 0.25;
            for (int t = kSpacing + 7; t + kSpacing < int (out[ch].size()); t += kSpacing)
            {
                double sum = 0.0, moment = 0.0;
                // Interpolation spreads the tap over neighbouring frames; the centre of its weight
                // gives the delay in fractions of a frame.
                for (int n = t; n < t + kSpacing; ++n)
                {
                    sum += out[ch][size_t (n)];
                    moment += (n - t) * double (out[ch][size_t (n)]);
                }
                double expected = referenceDelay (c, offset, t);
                // An impulse written at t leaves at t + d, where d is the delay at that later
                // frame, so d is found by iteration. The delay moves by at most about 0.054 frames
                // per frame here, so four rounds suffice.
                for (int i = 0; i < 4; ++i)
                    expected = referenceDelay (c, offset, t + expected);
                ASSERT_NEAR (sum, 1.0, 0.1); // one tap, its weight stretched by the glide
                EXPECT_NEAR (moment / sum, expected, 0.1) << "rate " << c.rate << " channel " << ch << " at " << t;
            }
        }
    }
}

namespace
{
/** Centroids of the responses to impulses placed every spacing frames from frame 7 on. */
std::vector<double> tapCentroids (const std::vector<float>& out, int spacing)
{
    // Entry m belongs to the impulse at frame (m + 1) * spacing + 7, as the first one is skipped.
    std::vector<double> taps;
    for (int t = spacing + 7; t + spacing < int (out.size()); t += spacing)
    {
        double sum = 0.0, moment = 0.0;
        for (int n = t; n < t + spacing; ++n)
        {
            sum += out[size_t (n)];
            moment += (n - t) * double (out[size_t (n)]);
        }
        taps.push_back (moment / sum);
    }
    return taps;
}
} // namespace

TEST (ModDelayCore, StereoChorusTapsFollowItsSettings)
{
    // Chorus3 at Depth 100 %, Mix 100 %: the wet line alone, its 2300 Hz low-pass (damping 2)
    // adding its group delay at DC to the tap that the inverse modulation places.
    const double rate = 48000.0;
    // Only speed, depth and mix are set on the model; 4 ms and 0.6 are the delay and depth it must
    // use by itself at Depth 100 %.
    const TapCase c {true, float (rate), 4.0f, 0.6f, 1.2f};
    Chorus3 chorus;
    chorus.setSampleRate (c.rate, 1, 2);
    chorus.setNativeParameter (0, c.speed, 0);
    chorus.setNativeParameter (1, 100.0f, 0);
    chorus.setNativeParameter (2, 100.0f, 0);
    SampleBlock in[2], out[2];
    in[0].fill (0);
    in[1].fill (0);
    for (int b = 0; b < 400; ++b)
        chorus.process (out, in, 0); // the depth settles
    // The reset puts the LFOs at their known start phases and must keep the settled depth.
    chorus.reset();

    // The bilinear transform, with k for 2 * rate, turns w^2 / (s + w)^2 into b and a. The group
    // delay at DC is the weighted mean index of b less that of a, which comes to k / w = 96000 /
    // 14451 = 6.64 frames.
    const double k = 2.0 * rate, w = 2.0 * std::numbers::pi * 2300.0;
    const double b[3] = {w * w, 2.0 * w * w, w * w}, a[3] = {k * k + 2.0 * w * k + w * w, 2.0 * (w * w - k * k), k * k - 2.0 * w * k + w * w};
    const double lowPassDelay = (b[1] + 2.0 * b[2]) / (b[0] + b[1] + b[2]) - (a[1] + 2.0 * a[2]) / (a[0] + a[1] + a[2]);

    constexpr int kSpacing = 1024;
    std::vector<float> wet[2];
    for (int block = 0; block < int (rate * 0.9) / kBlockSize; ++block)
    {
        in[0].fill (0);
        if ((block * kBlockSize) % kSpacing == 0) in[0][7] = 1.0f;
        chorus.process (out, in, 0);
        for (int ch = 0; ch < 2; ++ch)
            wet[ch].insert (wet[ch].end(), out[ch].data(), out[ch].data() + kBlockSize);
    }
    for (int ch = 0; ch < 2; ++ch)
    {
        const std::vector<double> taps = tapCentroids (wet[ch], kSpacing);
        for (size_t m = 0; m < taps.size(); ++m)
        {
            const int t = int (m + 1) * kSpacing + 7;
            const double offset = ch == 0 ? 0.0 : 0.25;
            double expected = referenceDelay (c, offset, t);
            for (int i = 0; i < 4; ++i)
                expected = referenceDelay (c, offset, t + expected);
            EXPECT_NEAR (taps[m], expected + lowPassDelay, 0.1) << "channel " << ch << " at " << t;
        }
    }
}

TEST (ModDelayCore, MonoMakesBothChannelsFollowTheFirstLfo)
{
    const TapCase c {false, 44100.0f, 2.0f, 0.8f, 4.0f};
    // Mono is an argument of each process call. With it set the outputs must be identical, not
    // just close; without it the quarter-cycle offset between the LFOs parts the taps.
    for (int mono : {0, 1})
    {
        ModDelayCore core;
        setUpPlainCore (core, c);
        SampleBlock in[2], out[2];
        double difference = 0.0;
        for (int b = 0; b < 400; ++b)
        {
            in[0].fill (2);
            core.process (out, in, mono);
            for (int i = 0; i < kBlockSize; ++i)
                difference += std::fabs (out[0][i] - out[1][i]);
        }
        if (mono != 0)
            EXPECT_EQ (difference, 0.0);
        else
            EXPECT_GT (difference, 1.0);
    }
}

TEST (ModDelayCore, TargetsStayInsideTheRing)
{
    constexpr int kLongest = kModulatedLineLength - 36;
    // Targets are held between 1 frame and the ring length less 36, and a NaN falls to the lower
    // end.
    EXPECT_EQ (clampModulatedDelay (100.5f, kModulatedLineLength), 100.5f);
    EXPECT_EQ (clampModulatedDelay (0.25f, kModulatedLineLength), 1.0f);
    EXPECT_EQ (clampModulatedDelay (-4.0f, kModulatedLineLength), 1.0f);
    EXPECT_EQ (clampModulatedDelay (1.0e9f, kModulatedLineLength), float (kLongest));
    EXPECT_EQ (clampModulatedDelay (std::numeric_limits<float>::quiet_NaN(), kModulatedLineLength), 1.0f);

    // A delay far past the ring, and one that is not a number, through the engine itself.
    for (float delayMs : {1.0e6f, -50.0f, std::numeric_limits<float>::quiet_NaN()})
    {
        ModDelayCore core;
        setUpPlainCore (core, TapCase {false, 48000.0f, 1.0f, 1.0f, 3.0f});
        // The bad delay goes in after the reset, so the lines glide to it from a valid one. At 1e6
        // ms even the lowest factor, 0.25, leaves 12 million frames, so the modulation cannot
        // bring the target back into range.
        core.delayMs.jump (delayMs);
        SampleBlock in[2], out[2];
        bool finite = true;
        for (int b = 0; b < 50; ++b)
        {
            in[0].fill (2);
            core.process (out, in, 0);
            for (int i = 0; i < kBlockSize; ++i)
                finite = finite && std::isfinite (out[0][i]) && std::isfinite (out[1][i]);
            for (const auto& line : core.lines)
            {
                // The current delay is in units of 1/4096 frame.
                EXPECT_LE (line.current, kLongest * 4096);
                EXPECT_GE (line.current, 0);
            }
        }
        EXPECT_TRUE (finite);
        // A NaN fails the comparison and so expects 1, like the negative delay.
        const float expected = delayMs > 1.0f ? float (kLongest) : 1.0f;
        EXPECT_NEAR (core.lines[0].current / 4096.0, expected, 0.01) << delayMs;
    }
}

TEST (ModDelayCore, EnvelopeRecoversFromABlockThatIsNotANumber)
{
    EnvelopeFollower follower;
    follower.setSampleRate (48000.0f);
    SampleBlock in[2], scratch;
    // A NaN kept in the follower's state would spoil the values after it. The same follower takes
    // both bad blocks, so the second starts from a recovered state.
    for (float bad : {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity()})
    {
        in[0].fill (0);
        in[0][3] = bad;
        EXPECT_TRUE (std::isfinite (follower.follow (scratch, in, 1, 0.6f)));
        in[0].fill (0);
        float value = 0.0f;
        for (int b = 0; b < 20000; ++b)
            value = follower.follow (scratch, in, 1, 0.6f);
        // Silence settles on exactly 1e-6, a floor above zero; 20000 blocks are 13.3 s at 48 kHz.
        EXPECT_EQ (value, 1e-6f) << bad;
    }
}
