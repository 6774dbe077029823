// The Lumora DSP blocks against their formulas: the clipper's curves, gain glide, latency and
// 2x path; the biquad block against the analog prototype; the follower's RMS; the looper's reads
// and the bounds it puts on loops from files and on the resampling ratio.

#include "content/groove/AudioClip.h"
#include "content/samples/SampleFileWAV_Archive.h"
#include "effects/composite/LumoraBlocks.h"
#include "effects/composite/LumoraSampleFileLooper.h"
#include "effects/composite/tests/CompositeTestSupport.h"
#include "effects/composite/tests/LumoraTestSupport.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cstdio>

using namespace lumoratest;

namespace
{
// Gives every curve slot of the clipper the same settings, so both channels follow one formula.
void configure(LumoraClipper& clipper, const Curve& k)
{
    for (Clipper& c : clipper.curves)
        c.configure(k.mode, float(k.a), float(k.b), float(k.c), float(k.d));
}

/** Runs x (a multiple of 32 frames, both channels alike) through the block in 32-frame blocks. */
std::vector<float> runStereo(DizudodaDSPWrapper& block, std::vector<float> x)
{
    // x is a copy that is processed in place and returned as the left output; the caller's input
    // stays as it was. Frames after the last whole block would come back unprocessed, hence the
    // multiple of 32.
    std::vector<float> right = x;
    for (size_t at = 0; at + kBlockSize <= x.size(); at += kBlockSize)
    {
        float* pair[2] = {x.data() + at, right.data() + at};
        block.processStereo(pair);
    }
    return x;
}

/** Power of x[from, from + n) outside the harmonics of hz (below half the rate) over the power on them, in dB. */
double inharmonicDb(const std::vector<float>& x, size_t from, size_t n, double hz)
{
    double total = 0.0, harmonic = 0.0;
    // Mean power over the window, to match the power of a sine of amplitude a, which is half of a
    // squared. The window should hold whole periods of hz, or leakage would count as inharmonic.
    for (size_t i = from; i < from + n; ++i)
        total += double(x[i]) * double(x[i]) / double(n);
    for (double f = hz; f < kRate / 2.0; f += hz)
        harmonic += 0.5 * std::pow(toneAmplitude(x, from, from + n, f), 2.0);
    return 10.0 * std::log10((total - harmonic) / harmonic);
}
} // namespace

TEST(LumoraClipper, FollowsEachCurveOnceItsGainHasRisen)
{
    for (const Curve& k : kSaturationCurves)
    {
        SCOPED_TRACE(k.a);
        LumoraClipper clipper;
        configure(clipper, k);
        // A ramp from -4 up to almost 4 over 2048 frames takes the curve through its middle and
        // far into both ends.
        std::vector<float> x(64 * kBlockSize);
        for (size_t i = 0; i < x.size(); ++i)
            x[i] = float(-4.0 + 8.0 * double(i) / double(x.size()));
        std::vector<float> first(x.begin(), x.begin() + kBlockSize);
        const std::vector<float> y = runStereo(clipper, x);
        // A new clipper's gain starts at 0 and rises by 0.08 of the rest per frame.
        for (size_t i = 0; i < kBlockSize; ++i)
            ASSERT_NEAR(y[i], curveValue(k, (1.0 - std::pow(0.92, double(i + 1))) * first[i]), 1e-5) << i;
        // By frame 256 the missing part of the gain is 0.92^257, about 5e-10, so the curve can be
        // compared with the plain input.
        for (size_t i = 256; i < y.size(); ++i)
            ASSERT_NEAR(y[i], curveValue(k, x[i]), 2e-5) << "input " << x[i];
    }
}

TEST(LumoraClipper, BypassLeavesTheBlockAsItCame)
{
    LumoraClipper clipper;
    configure(clipper, kSaturationCurves[0]);
    // The gain of a new clipper starts at 0, so unchanged samples prove that bypass skips the gain
    // as well as the curve.
    clipper.bypass = true;
    std::vector<float> left = sine(440.0, kBlockSize, 3.0), right = sine(100.0, kBlockSize, -2.0);
    std::vector<float> l = left, r = right;
    clipper.process(l.data(), r.data(), kBlockSize);
    EXPECT_EQ(l, left);
    EXPECT_EQ(r, right);
}

TEST(LumoraClipper, TwiceTheRateAliasesLessAndReportsItsDelay)
{
    std::vector<float> x(12288);
    // 1229 periods fit the 8192 measured frames exactly. The fourth harmonic, near 28.8 kHz, folds
    // back to about 19.2 kHz, which is no multiple of the tone and so counts as inharmonic.
    const double hz = 1229.0 * kRate / 8192.0; // about 7.2 kHz, whole periods in the window
    for (size_t i = 0; i < x.size(); ++i)
        x[i] = float(0.5 * std::sin(2.0 * M_PI * hz * double(i) / kRate));
    double db[2];
    for (bool oversample : {false, true})
    {
        LumoraClipper clipper;
        configure(clipper, kSaturationCurves[2]);
        clipper.oversample = oversample;
        clipper.drive = 4.0f;
        // The drive is a plain field; this call carries the new value over to the target that the
        // gain glides to.
        clipper.updateGainTarget();
        EXPECT_EQ(clipper.getLatency(), oversample ? 3 : 0);
        // The flag doubles as the index: 0 holds the result at the plain rate, 1 the one at twice
        // the rate. Measuring from frame 4096 leaves the gain glide out.
        db[oversample] = inharmonicDb(runStereo(clipper, x), 4096, 8192, hz);
    }
    EXPECT_LT(db[1], db[0] - 10.0) << "1x " << db[0] << " dB, 2x " << db[1] << " dB";

    // The 2x path delays a small (linear) impulse by its reported latency.
    LumoraClipper clipper;
    configure(clipper, kSaturationCurves[2]);
    clipper.oversample = true;
    // Puts the gain at its end value, so the impulse is not scaled by a glide still under way.
    clipper.gain.current = 1.0f;
    std::vector<float> h = runStereo(clipper, impulseAt(256, 64));
    for (float& s : h)
        s *= 10.0f;
    EXPECT_EQ(peakIndex(h), size_t(64 + clipper.getLatency()));
}

TEST(LumoraClipper, ShortBlocksGiveTheSameSoundAsWholeOnes)
{
    const std::vector<float> x = sine(3000.0, 40 * kBlockSize, 0.9);
    std::vector<float> whole[2] = {x, x}, pieces[2] = {x, x};
    LumoraClipper a, b;
    for (LumoraClipper* c : {&a, &b})
    {
        configure(*c, kSaturationCurves[3]);
        c->oversample = true;
    }
    for (size_t at = 0; at < x.size(); at += kBlockSize)
        a.process(whole[0].data() + at, whole[1].data() + at, kBlockSize);
    // Pieces of 7 frames never line up with the 32-frame blocks, so the gain glide and the 2x path
    // have to carry their state over from call to call.
    for (size_t at = 0; at < x.size(); at += 7)
    {
        // 1280 frames are 182 pieces of 7 and a last one of 6.
        const int n = int(std::min<size_t>(7, x.size() - at));
        b.process(pieces[0].data() + at, pieces[1].data() + at, n);
    }
    for (size_t i = 0; i < x.size(); ++i)
        ASSERT_NEAR(pieces[0][i], whole[0][i], 1e-6) << i;
}

TEST(LumoraBiquadFilter, MatchesItsAnalogPrototypeAcrossBlocks)
{
    const double fs = 48000.0, f0 = 1000.0, damping = 0.5;
    LumoraBiquadFilter filter;
    filter.setSampleRate(float(fs));
    filter.section.setHighPass(float(f0), float(damping));
    std::vector<float> h = impulseAt(16384);
    // Input and output are the same buffer, so this also shows that the filter can work in place.
    for (size_t at = 0; at < h.size(); at += kBlockSize)
        filter.processMono(h.data() + at, h.data() + at);
    // The corner is not prewarped here: the bilinear transform puts it at about 998.6 Hz, and the
    // expected response includes that shift.
    const double w = 2.0 * M_PI * f0;
    // The damping is 1 / Q, so 0.5 means a Q of 2 and a rise of 6 dB at the corner.
    const Analog highPass{1.0, 0.0, 0.0, 1.0, damping * w, w * w};
    for (double f : {100.0, 700.0, 1000.0, 1400.0, 8000.0, 20000.0})
        EXPECT_NEAR(decibels(responseMagnitude(h, f, fs)), decibels(bilinearMagnitude(highPass, f, fs)), 0.01) << f;

    filter.reset();
    std::vector<float> silence(kBlockSize, 0.0f);
    filter.processMono(silence.data(), silence.data());
    EXPECT_LT(blockPeak(silence.data()), 1e-8f) << "reset clears the state";
}

TEST(LumoraEnvelopeFollower, ReadsTheRmsOfTheHighPassedMonoSum)
{
    struct Case
    {
        const char* name;
        double amplitude, hz;
        double expected;
    };
    // The reading is 50 times the RMS: the sine of amplitude 0.4 gives 50 x 0.283, about 14.14. DC
    // must read 0 because the high-pass removes it.
    const Case cases[] = {
        {"silence", 0.0, 0.0, 0.0},
        {"DC", 0.5, 0.0, 0.0},
        {"1 kHz sine", 0.4, 1000.0, 50.0 * 0.4 / std::sqrt(2.0)},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.name);
        LumoraEnvelopeFollower follower;
        // The one second of input is 20 time constants long, so the last reading has settled.
        follower.timeConstant = 0.05f;
        follower.setSampleRate(48000.0f);
        std::vector<float> x(48000, float(c.amplitude));
        if (c.hz > 0.0) x = sine(c.hz, x.size(), c.amplitude);
        float value = 0.0f;
        for (size_t at = 0; at < x.size(); at += kBlockSize)
        {
            const float* pair[2] = {x.data() + at, x.data() + at};
            value = follower.measure(pair, kBlockSize);
        }
        // The small absolute part leaves some room where the expected value is 0 and the relative
        // part vanishes.
        EXPECT_NEAR(value, c.expected, 0.01 * c.expected + 1e-4);
    }
}

class LumoraLooper : public TempFolderTest
{
protected:
    /** A clip of frames (value i / 1000 at frame i) from a WAV file written with the given loop. */
    std::unique_ptr<AudioClip> clipFile(int frames, int channels, int loopStart, int loopEnd)
    {
        std::vector<float> data(static_cast<size_t>(frames), 0.0f);
        // The ramp makes each sample tell its own frame number: 0.099 is frame 99. Clips need to
        // stay within 1000 frames to remain below full scale.
        for (int i = 0; i < frames; ++i)
            data[size_t(i)] = float(i) / 1000.0f;
        const float* arrays[2] = {data.data(), data.data()};
        const std::string path = folder + "/loop.wav";
        FILE* f = std::fopen(path.c_str(), "wb");
        // An EXPECT, since a failing ASSERT returns without a value and cannot be used in a
        // function that returns one.
        EXPECT_TRUE(writeWav24(f, frames, channels, 24, 44100, arrays, 60, loopStart, loopEnd));
        // Closing flushes the file, which has to be complete before the clip loads it from the
        // same path.
        std::fclose(f);
        auto clip = std::make_unique<AudioClip>(path.c_str(), "loop");
        clip->load(path.c_str(), true);
        return clip;
    }

    /** blocks of 32 frames from the looper. */
    static Stereo play(LumoraSampleFileLooper& looper, int blocks)
    {
        Stereo out{std::vector<float>(size_t(blocks) * kBlockSize), std::vector<float>(size_t(blocks) * kBlockSize)};
        for (size_t at = 0; at < out.left.size(); at += kBlockSize)
        {
            float* pair[2] = {out.left.data() + at, out.right.data() + at};
            looper.processInPlace(pair);
        }
        return out;
    }
};

TEST_F(LumoraLooper, PlaysTheLoopSeamlesslyAtTheClipRateOnBothChannels)
{
    LumoraSampleFileLooper looper;
    looper.setSampleRate(44100.0f);
    looper.installClip(clipFile(100, 1, 0, 0)); // no loop: the whole clip
    ASSERT_EQ(looper.getLoopEnd(), 100);
    // Skips the glide of the gain, so the samples can be compared from the start.
    looper.gain.current = 1.0f;
    const Stereo out = play(looper, 20);
    EXPECT_EQ(out.left, out.right);
    // At ratio 1 the resampler passes samples through, one source sample behind its history.
    const size_t lag = 3;
    // With the lag of 3, output frame 102 is clip frame 99 and frame 103 is frame 0 again. The 640
    // frames go round the loop more than six times, so a gap or a repeated sample at the jump
    // would show.
    for (size_t i = lag; i < out.left.size(); ++i)
        ASSERT_NEAR(out.left[i], float((i - lag) % 100) / 1000.0f, 1e-6f) << i;
}

TEST_F(LumoraLooper, BoundsLoopsFromFilesAndTheRatio)
{
    struct Case
    {
        const char* name;
        int loopStart, loopEnd;
        int expectedStart, expectedEnd;
    };
    // A loop that does not fit is dropped as a whole and not trimmed: with its end past the 200
    // frames, its start goes back to 0 as well.
    const Case cases[] = {
        {"loop inside the clip", 20, 150, 20, 150},
        {"loop end past the frames", 20, 100000, 0, 200},
        {"loop reversed", 150, 20, 0, 200},
    };
    for (const Case& c : cases)
        for (float rate : {44100.0f, 48000.0f, 8000.0f})
        {
            SCOPED_TRACE(std::string(c.name) + " at " + std::to_string(rate));
            LumoraSampleFileLooper looper;
            looper.setSampleRate(rate);
            // At 8 kHz the plain ratio would be 44100 / 8000 = 5.5125, so this rate is the one
            // that meets the limit of 5.
            EXPECT_LE(looper.getRatio(), 5.0f);
            looper.installClip(clipFile(200, 2, c.loopStart, c.loopEnd));
            EXPECT_EQ(looper.getLoopStart(), c.expectedStart);
            EXPECT_EQ(looper.getLoopEnd(), c.expectedEnd);
            looper.reset();
            // 6400 output frames pass the end of the loop many times at each of the three rates.
            const Stereo out = play(looper, 200);
            // Only the cubic kernel (rates above 44.1 kHz) overshoots, and only slightly, at the jump
            // back to the loop start: nothing comes from past the loop.
            const float last = float(c.expectedEnd - 1) / 1000.0f;
            for (float s : out.left)
                ASSERT_TRUE(s >= -0.05f && s <= last + 0.05f) << s;
            // Silence would pass the range check above, so the peak must lie somewhere after the
            // first frame.
            EXPECT_GT(peakIndex(out.left), 0u);
        }
}

TEST(LumoraTubeStage, VoicingsOneAndTwoRunOnIntoThePowerStage)
{
    const std::vector<float> x = sine(220.0, 64 * kBlockSize, 0.3);
    // Each voicing gets a new stage, so no state from one run reaches the next and outputs can be
    // compared exactly.
    auto render = [&](int voicing)
    {
        LumoraTubeStage stage;
        stage.setSampleRate(48000.0f);
        stage.setVoicing(voicing);
        // The getter returns the number as it was given, 7 included, although that one sounds like
        // voicing 0.
        EXPECT_EQ(stage.getVoicing(), voicing);
        return runStereo(stage, x);
    };
    const std::vector<float> power = render(3), preamp = render(0);
    // The two reference sounds must differ, or the equalities below would prove nothing.
    EXPECT_NE(power, preamp);
    EXPECT_EQ(render(1), power);
    EXPECT_EQ(render(2), power);
    EXPECT_EQ(render(7), preamp) << "a voicing past the list takes voicing 0";
}
