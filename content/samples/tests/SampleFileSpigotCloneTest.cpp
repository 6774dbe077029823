#include "SpigotTestSupport.h"

#include "dsp/FastMath.h"

#include <fftw3.h>

using namespace spigottest;

namespace
{
/** Frames of the head that a streamed spigot keeps at 44100 Hz without a larger preload. */
constexpr int kDefaultHeadFrames = 22044;

/** The frequency of the strongest partial: Hann window, FFT, parabolic peak interpolation. */
double peakFrequency(const std::vector<float>& samples, double rate)
{
    const int n = int(samples.size());
    std::vector<double> in(static_cast<size_t>(n), 0.0);
    for (int i = 0; i < n; ++i)
        in[size_t(i)] = double(samples[size_t(i)]) * (0.5 - 0.5 * std::cos(2.0 * M_PI * i / (n - 1)));
    fftw_complex* out = fftw_alloc_complex(size_t(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    std::vector<double> magnitude(size_t(n / 2 + 1));
    for (int k = 0; k <= n / 2; ++k)
        magnitude[size_t(k)] = std::log(std::hypot(out[k][0], out[k][1]) + 1e-30);
    fftw_destroy_plan(plan);
    fftw_free(out);
    int peak = 1;
    for (int k = 2; k < n / 2; ++k)
        if (magnitude[size_t(k)] > magnitude[size_t(peak)]) peak = k;
    const double a = magnitude[size_t(peak - 1)], b = magnitude[size_t(peak)],
                 c = magnitude[size_t(peak + 1)];
    const double offset = 0.5 * (a - c) / (a - 2.0 * b + c);
    return (peak + offset) * rate / n;
}

/** Renders `blocks` blocks of 128 frames of the left channel. */
std::vector<float> renderLeft(SampleFileSpigotClone& reader, int blocks, std::vector<int>* results = nullptr)
{
    std::vector<float> out;
    float left[128], right[128];
    for (int b = 0; b < blocks; ++b)
    {
        const int result = reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f);
        if (results != nullptr) results->push_back(result);
        out.insert(out.end(), left, left + 128);
    }
    return out;
}

/** The Catmull-Rom spline through four points, written in its textbook form. */
float catmullRom(float xm1, float x0, float x1, float x2, float t)
{
    return 0.5f * (2.0f * x0 + (x1 - xm1) * t + (2.0f * xm1 - 5.0f * x0 + 4.0f * x1 - x2) * t * t +
                   (3.0f * x0 - xm1 - 3.0f * x1 + x2) * t * t * t);
}

/** An in-memory spigot of one channel. */
void openSamples(SampleFileSpigot& spigot, const std::vector<float>& samples, int loopStart, int loopEnd,
                 int rootNote)
{
    ASSERT_EQ(spigot.openFromSamples(samples.data(), 0, int(samples.size()), loopStart, loopEnd, rootNote,
                                     440.0f, 44100.0f),
              kSampleFileOk);
}
} // namespace

// A sine written by sox, played 12 semitones (and a ratio of 1.37) above its root, measures
// that much above its own measured pitch.
TEST(SampleFileSpigotClone, PitchFollowsTheNote)
{
    REQUIRE_TOOL("sox");
    TempFolder temp;
    const std::string path = temp.file("sine.wav");
    ASSERT_TRUE(run("sox -n -r 44100 -c 1 -b 16 " + path + " synth 1.5 sine 441 vol 0.5"));
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, path, kSpigotWhole, 0, 60), kSampleFileOk);

    const float* data = nullptr;
    ASSERT_GT(spanAt(spigot, 0, &data), 16384);
    const double sourcePitch = peakFrequency(std::vector<float>(data, data + 16384), 44100.0);
    EXPECT_NEAR(sourcePitch, 441.0, 0.5);

    const float root = noteToHzFromReference(60, 440.0f);
    struct Case
    {
        float noteFrequency;
        double ratio;
    };
    for (const Case c :
         {Case{noteToHzFromReference(72, 440.0f), 2.0}, Case{root * 1.37f, 1.37}, Case{root, 1.0}})
    {
        SCOPED_TRACE(c.ratio);
        SampleFileSpigotClone reader;
        ASSERT_EQ(reader.attach(&spigot, c.noteFrequency, 44100.0f, 0), 1);
        EXPECT_NEAR(reader.increment, c.ratio, 1e-5);
        const std::vector<float> out = renderLeft(reader, 64);
        EXPECT_NEAR(peakFrequency(out, 44100.0) / sourcePitch, c.ratio, 0.002);
    }

    // The output rate counts too: the same note at 88200 Hz reads half as fast.
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, noteToHzFromReference(72, 440.0f), 88200.0f, 0), 1);
    EXPECT_NEAR(reader.increment, 1.0, 1e-5);
}

// Note frequencies are clamped to 10..20000 Hz; an unpitched sample plays at its own rate.
TEST(SampleFileSpigotClone, IncrementsForNoteFrequencies)
{
    std::vector<float> samples(1000, 0.5f);
    SampleFileSpigot pitched, unpitched;
    openSamples(pitched, samples, 999, 999, 69);
    openSamples(unpitched, samples, 999, 999, -1);
    auto incrementAt = [](SampleFileSpigot& s, float f)
    {
        SampleFileSpigotClone reader;
        EXPECT_EQ(reader.attach(&s, f, 44100.0f, 0), 1);
        return reader.increment;
    };
    const float a4 = noteToHzFromReference(69, 440.0f);
    EXPECT_NEAR(incrementAt(pitched, a4), 1.0, 1e-6);
    EXPECT_EQ(incrementAt(pitched, 5.0f), incrementAt(pitched, 10.0f));
    EXPECT_EQ(incrementAt(pitched, 30000.0f), incrementAt(pitched, 20000.0f));
    EXPECT_EQ(incrementAt(pitched, std::nanf("")), incrementAt(pitched, 10.0f));
    for (float f : {5.0f, 261.6f, 30000.0f})
        EXPECT_EQ(incrementAt(unpitched, f), 1.0) << f;

    SampleFileSpigotClone reader;
    EXPECT_EQ(reader.attach(&pitched, a4, 0.0f, 0), 0); // no output rate
    EXPECT_EQ(reader.attach(nullptr, a4, 44100.0f, 0), 0);
}

// Start positions are limited to the start window unless unlimited; starts away from the
// beginning fade in by kind.
TEST(SampleFileSpigotClone, RestartPositionsAndFades)
{
    std::vector<float> samples(441000, 0.5f); // ten seconds
    SampleFileSpigot spigot;
    openSamples(spigot, samples, 440999, 440999, -1);
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, 100.0f, 44100.0f, 0), 1);
    reader.restart(0.9f, 0, 0);
    EXPECT_NEAR(reader.position, 0.9 * 22050.0, 0.01);
    reader.restart(0.9f, 0, 1);
    EXPECT_NEAR(reader.position, 0.9 * 440999.0, 0.1);
    reader.restart(1.5f, 0, 1);
    EXPECT_NEAR(reader.position, 440999.0, 0.1);

    const int n = int(44100.0 * 0.0029024943);
    struct Case
    {
        float fraction;
        int kind;
        int rampFrames; // 0: no fade
        float step;
    };
    const float whole = 1.0f / float(n), half = 2.0f / float(n);
    for (const Case c : {Case{0.5f, 2, n, whole}, Case{0.5f, 1, n / 2, half}, Case{0.5f, 0, 0, 0.0f},
                         Case{0.0f, 2, 0, 0.0f}})
    {
        SCOPED_TRACE(testing::Message() << c.fraction << " kind " << c.kind);
        reader.restart(c.fraction, c.kind, 0);
        reader.gainRamp.reset();
        const std::vector<float> out = renderLeft(reader, 2);
        for (int k = 0; k < 256; ++k)
        {
            const float gain =
                c.rampFrames > 0 && k <= c.rampFrames ? std::min(float(k) * c.step, 1.0f) : 1.0f;
            ASSERT_NEAR(out[size_t(k)], 0.5f * gain, 1e-4) << k;
        }
    }
}

// A loop of whole sine periods plays on without a seam: every output frame matches the sine
// at the unwrapped position within the interpolation's error, and data after the loop end
// (zeros here) is never heard.
TEST(SampleFileSpigotClone, LoopsWrapSeamlessly)
{
    const int period = 100;
    std::vector<float> samples(3000, 0.0f);
    for (int i = 0; i < 2000; ++i)
        samples[size_t(i)] = float(std::sin(2.0 * M_PI * i / period));
    SampleFileSpigot spigot;
    openSamples(spigot, samples, 1000, 1999, 69);
    SampleFileSpigotClone reader;
    const float a4 = noteToHzFromReference(69, 440.0f);
    ASSERT_EQ(reader.attach(&spigot, a4 * 1.37f, 44100.0f, 0), 1);
    const double increment = reader.increment;
    const std::vector<float> out = renderLeft(reader, 200); // about twenty passes of the loop
    double worst = 0.0;
    for (size_t k = 0; k < out.size(); ++k)
    {
        const double ideal = std::sin(2.0 * M_PI * double(k) * increment / period);
        worst = std::max(worst, std::fabs(double(out[k]) - ideal));
    }
    EXPECT_LT(worst, 1e-4);

    // Crossing the loop end keeps the fraction.
    reader.position = 1999.5;
    reader.increment = 1.0;
    float left[1], right[1];
    reader.render(left, right, 1, 0, nullptr, 0, 1.0f, 1.0f);
    EXPECT_DOUBLE_EQ(reader.position, 1000.5);
    EXPECT_NEAR(left[0], std::sin(2.0 * M_PI * 1999.5 / period), 1e-4);
}

// Before the first frame the interpolation takes the negated mirror of frame 1.
TEST(SampleFileSpigotClone, FirstFrameUsesTheNegatedMirror)
{
    const std::vector<float> samples = {0.1f, 0.4f, 0.2f, 0.7f, -0.3f, 0.0f};
    SampleFileSpigot spigot;
    openSamples(spigot, samples, 5, 5, -1);
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, 100.0f, 44100.0f, 0), 1);
    reader.position = 0.25;
    float left[2], right[2];
    EXPECT_EQ(reader.render(left, right, 2, 0, nullptr, 0, 1.0f, 1.0f), 0);
    EXPECT_NEAR(left[0], catmullRom(-0.4f, 0.1f, 0.4f, 0.2f, 0.25f), 1e-6);
    EXPECT_NEAR(left[1], catmullRom(0.1f, 0.4f, 0.2f, 0.7f, 0.25f), 1e-6);
    EXPECT_EQ(right[0], left[0]); // mono into both sides
}

// A one-shot ends at its last frame: the rest of that block is silent, the next call reports
// the end and clears (or, accumulating, leaves) the output.
TEST(SampleFileSpigotClone, OneShotEnds)
{
    std::vector<float> samples(500, 0.5f);
    SampleFileSpigot spigot;
    openSamples(spigot, samples, 499, 499, -1);
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, 100.0f, 44100.0f, 0), 1);
    std::vector<int> results;
    const std::vector<float> out = renderLeft(reader, 5, &results);
    EXPECT_EQ(results, (std::vector<int>{0, 0, 0, 0, 1}));
    const auto sounding = std::count_if(out.begin(), out.end(), [](float v) { return v != 0.0f; });
    EXPECT_GE(sounding, 499);
    EXPECT_LE(sounding, 501);
    float left[128], right[128];
    std::fill(left, left + 128, 2.0f);
    std::fill(right, right + 128, 2.0f);
    EXPECT_EQ(reader.render(left, right, 128, 0, nullptr, 1, 1.0f, 1.0f), 1);
    EXPECT_EQ(left[0], 2.0f);
    EXPECT_NEAR(reader.playFraction(), 1.0f, 0.01f);
}

// The spigot's level and the channel gains scale the output; accumulating adds; changed
// gains ramp across the block.
TEST(SampleFileSpigotClone, LevelGainsAndAccumulation)
{
    setUpThreadPool();
    TempFolder temp;
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "g.wav", 4000, 8), kSpigotWhole, 0, -1, 0.5f),
              kSampleFileOk);
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, 100.0f, 44100.0f, 0), 1);
    reader.position = 10.0;
    float left[128], right[128];
    std::fill(left, left + 128, 1.0f);
    std::fill(right, right + 128, 1.0f);
    ASSERT_EQ(reader.render(left, right, 128, 0, nullptr, 1, 1.0f, 0.25f), 0);
    for (int k = 0; k < 128; ++k)
    {
        // Stereo data at its own rate and phase is copied exactly.
        ASSERT_FLOAT_EQ(left[k], 1.0f + 0.5f * patternLeft(8, 10 + k)) << k;
        ASSERT_FLOAT_EQ(right[k], 1.0f - 0.125f * patternLeft(8, 10 + k)) << k;
    }
    // A new gain ramps from the previous one over the block.
    ASSERT_EQ(reader.render(left, right, 128, 0, nullptr, 0, 0.0f, 0.25f), 0);
    EXPECT_FLOAT_EQ(left[0], 0.5f * patternLeft(8, 138));
    EXPECT_NEAR(left[64], 0.5f * 0.5f * patternLeft(8, 202), 1e-6);
    EXPECT_FLOAT_EQ(right[127], -0.125f * patternLeft(8, 265));
}

// A per-frame frequency list sets the increment frame by frame.
TEST(SampleFileSpigotClone, FrequencyList)
{
    std::vector<float> samples(20000);
    for (size_t i = 0; i < samples.size(); ++i)
        samples[i] = float(i) / 20000.0f;
    SampleFileSpigot spigot;
    openSamples(spigot, samples, 19999, 19999, 69);
    SampleFileSpigotClone reader;
    const float a4 = noteToHzFromReference(69, 440.0f);
    ASSERT_EQ(reader.attach(&spigot, a4, 44100.0f, 0), 1);
    reader.position = 100.0;
    float frequencies[128], left[128], right[128];
    for (int k = 0; k < 128; ++k)
        frequencies[k] = k < 64 ? a4 : 2.0f * a4;
    ASSERT_EQ(reader.render(left, right, 128, 1, frequencies, 0, 1.0f, 1.0f), 0);
    EXPECT_NEAR(reader.position, 100.0 + 64.0 + 128.0, 1e-3);
    EXPECT_NEAR(left[10], samples[110], 1e-6); // linear data: the cubic is exact
}

// Frames that are not resident give silence: a missing later span silences the rest of the
// block and the position waits there; a missing first span ends the block with 1.
TEST(SampleFileSpigotClone, UnderrunsAreSilent)
{
    TempFolder temp;
    std::vector<unsigned char> bytes;
    for (int i = 0; i < 30000; ++i)
    {
        const int16_t v = 1000;
        unsigned char b[2];
        std::memcpy(b, &v, 2);
        bytes.insert(bytes.end(), b, b + 2);
    }
    writeBytes(temp.file("head.bin"), bytes);
    SampleFileSpigot spigot; // a streamed raw region preloads its 22044-frame head
    ASSERT_EQ(spigot.openFromRawRegion(temp.file("head.bin").c_str(), 0, bytes.size(), 0, 30000, 29999, 29999,
                                       -1, 440.0f, 44100.0f, kSpigotRawPcm16, kSpigotStreamed, 0, 1.0f),
              kSampleFileOk);
    // The file is cut after the head, so no fill can bring the later frames.
    fs::resize_file(temp.file("head.bin"), 2 * 22044);
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, 100.0f, 44100.0f, 0), 1);
    reader.position = 22000.0;
    float left[128], right[128];
    EXPECT_EQ(reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f), 0);
    EXPECT_NEAR(left[0], 1000.0f / 32767.0f, 1e-6);
    EXPECT_EQ(left[127], 0.0f);
    const double waiting = reader.position;
    EXPECT_LT(waiting, 22044.0);
    EXPECT_EQ(reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f), 0);
    EXPECT_EQ(reader.position, waiting);
    reader.position = 25000.0;
    std::fill(left, left + 128, 3.0f);
    EXPECT_EQ(reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f), 1);
    EXPECT_EQ(left[0], 0.0f);
}

// A reversed reader on a spigot with a reversed copy plays the sample backwards, once.
TEST(SampleFileSpigotClone, ReversedPlayback)
{
    setUpThreadPool();
    TempFolder temp;
    SampleFileSpigot spigot;
    ASSERT_EQ(openSpigot(spigot, makePatternWav(temp, "r.wav", 300, 9), kSpigotWholeAndReversed, 0, -1),
              kSampleFileOk);
    SampleFileSpigotClone reader;
    ASSERT_EQ(reader.attach(&spigot, 100.0f, 44100.0f, 1), 1);
    EXPECT_EQ(reader.loopStart, 300u);
    EXPECT_EQ(reader.loopEnd, 300u);
    reader.position = 1.0;
    float left[128], right[128];
    ASSERT_EQ(reader.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f), 0);
    EXPECT_EQ(left[0], patternLeft(9, 298));
    EXPECT_EQ(right[5], -patternLeft(9, 293));
    std::vector<int> results;
    renderLeft(reader, 3, &results);
    EXPECT_EQ(results.back(), 1);

    // Without a reversed copy a reversed reader hears nothing.
    SampleFileSpigot forward;
    ASSERT_EQ(openSpigot(forward, makePatternWav(temp, "f.wav", 300, 9), kSpigotWhole, 0, -1), kSampleFileOk);
    SampleFileSpigotClone backwards;
    ASSERT_EQ(backwards.attach(&forward, 100.0f, 44100.0f, 1), 1);
    EXPECT_EQ(backwards.render(left, right, 128, 0, nullptr, 0, 1.0f, 1.0f), 1);
}

// Raw 16-bit regions opened streamed (as SoundFont samples are) play past their head: the
// background fill reads the rest from the file, and a reader at the data's own rate hands
// out every frame of the file, for a mono region and for a pair of regions at separate
// offsets opened as the two channels of one spigot.
TEST(SampleFileSpigotClone, StreamedRawRegionsPlayWholeFromTheFile)
{
    setUpThreadPool();
    TempFolder temp;
    const int frames = 4 * 44100;
    // Channel c's sample at frame f, as the file holds it.
    auto value = [](int c, int f) { return int16_t((c == 0 ? 1 : -1) * (500 + (f * 13 + c * 977) % 30000)); };
    const uint64_t offsets[2] = {100, 100 + uint64_t(frames) * 2 + 58};
    std::vector<unsigned char> bytes(size_t(offsets[1]) + size_t(frames) * 2 + 30, 0xA5);
    for (int c = 0; c < 2; ++c)
        for (int f = 0; f < frames; ++f)
        {
            const int16_t v = value(c, f);
            std::memcpy(bytes.data() + offsets[c] + uint64_t(f) * 2, &v, 2);
        }
    const std::string path = temp.file("regions.bin");
    writeBytes(path, bytes);

    for (const int channels : {1, 2})
    {
        SCOPED_TRACE(channels == 1 ? "mono region" : "pair of regions");
        SampleFileSpigot spigot;
        for (int c = 0; c < channels; ++c)
            ASSERT_EQ(spigot.openFromRawRegion(path.c_str(), offsets[c], uint64_t(frames) * 2, c, frames,
                                               frames - 1, frames - 1, -1, 440.0f, 44100.0f, kSpigotRawPcm16,
                                               kSpigotStreamed, 0, 1.0f),
                      kSampleFileOk);
        ASSERT_EQ(spanAt(spigot, 0), kDefaultHeadFrames);

        SampleFileSpigotClone reader;
        ASSERT_EQ(attachSoon(reader, &spigot, 100.0f, 44100.0f, 0), 1);
        std::vector<float> left, right;
        auto play = [&](int blocks)
        {
            float l[128], r[128];
            for (int b = 0; b < blocks; ++b)
            {
                reader.render(l, r, 128, 0, nullptr, 0, 1.0f, 1.0f);
                left.insert(left.end(), l, l + 128);
                right.insert(right.end(), r, r + 128);
            }
        };
        const int32_t before = SampleFileSpigot::underrunCount();
        play(kDefaultHeadFrames / 128 / 2); // the first half of the head while the fill runs
        EXPECT_EQ(SampleFileSpigot::underrunCount(), before);
        ASSERT_TRUE(waitUntil([&] { return spanAt(spigot, frames - 1) == 1; })) << "the fill never completed";
        const int32_t filled = SampleFileSpigot::underrunCount();
        play(frames / 128 + 1 - int(left.size()) / 128);
        EXPECT_EQ(SampleFileSpigot::underrunCount(), filled) << "a read past the head underran";

        int wrong = 0;
        for (int f = 0; f < frames - 1; ++f)
        {
            const float wantLeft = float(value(0, f)) / 32767.0f;
            const float wantRight = channels == 2 ? float(value(1, f)) / 32767.0f : wantLeft;
            // Within float rounding of the interpolation: far below one 16-bit step (3e-5).
            if (std::fabs(left[size_t(f)] - wantLeft) > 1e-6f ||
                std::fabs(right[size_t(f)] - wantRight) > 1e-6f)
            {
                if (wrong++ == 0)
                    ADD_FAILURE() << "frame " << f << ": " << left[size_t(f)] << " " << right[size_t(f)]
                                  << " instead of " << wantLeft << " " << wantRight;
            }
        }
        EXPECT_EQ(wrong, 0);
    }
}
