#include "content/groove/AudioClip.h"
#include "content/groove/EditGroup.h"
#include "content/groove/Loop.h"
#include "content/groove/SlicedLoopOsc.h"
#include "foundation/testing/AllocationCounter.h"
#include "LoopTestFixtures.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr int kSliceFrames = 8192;
constexpr double kPi = 3.14159265358979323846;

/**
    A clip of six slices: 0..3 a single click at their first frame (heights 1,
    0.95, 0.9 and 0.85, so a click tells its slice), 4 a 375 Hz
    sine, 5 a rising ramp, and a loop whose sequence plays them one per quarter.
*/
struct ClickLoop
{
    std::filesystem::path folder;
    std::unique_ptr<AudioClip> clip;
    Loop loop;

    ClickLoop()
    {
        folder = std::filesystem::temp_directory_path() / ("nimbra-loop-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::vector<float> samples(6 * kSliceFrames, 0.0f);
        for (int s = 0; s < 4; ++s)
            samples[static_cast<size_t>(s * kSliceFrames)] = 1.0f - 0.05f * static_cast<float>(s);
        for (int i = 0; i < kSliceFrames; ++i)
        {
            samples[static_cast<size_t>(4 * kSliceFrames + i)] = 0.5f * static_cast<float>(std::sin(2 * kPi * 375.0 * i / kRate));
            samples[static_cast<size_t>(5 * kSliceFrames + i)] = static_cast<float>(i) / kSliceFrames;
        }
        writeWav(folder / "clicks.wav", samples, kRate);
        int result = -1;
        clip = std::make_unique<AudioClip>(XjString((folder / "clicks.wav").c_str()), XjString("Clicks"), &result);
        EXPECT_EQ(result, 0);
        clip->loadAllChannels();
        loop.clip = clip.get();
        loop.stop = clip->getFrameCount();
        for (int s = 0; s < 6; ++s)
        {
            LoopSlice slice;
            slice.begin = s * kSliceFrames;
            slice.end = (s + 1) * kSliceFrames;
            loop.slices.push_back(slice);
        }
    }
    ~ClickLoop() { std::filesystem::remove_all(folder); }

    /** Steps at the given ticks (4608 per quarter) on the given slices, closed after lengthTicks. */
    void setSteps(const std::vector<int>& begins, const std::vector<int>& slices, int lengthTicks)
    {
        std::vector<int> b = begins;
        std::vector<int> e;
        for (size_t i = 0; i < begins.size(); ++i)
            e.push_back(i + 1 < begins.size() ? begins[i + 1] : lengthTicks);
        b.push_back(lengthTicks);
        loop.sequence = SliceSequence::fromArrays(b.data(), e.data(), slices.data(), static_cast<int>(slices.size()),
                                                  4608, 120.0f, 4, 4);
    }
};

double dominantFrequency(const float* x, int n, double rate)
{
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = x[i] * (0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1)));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    int best = 1;
    for (int k = 1; k <= n / 2; ++k)
        if (std::hypot(out[k][0], out[k][1]) > std::hypot(out[best][0], out[best][1])) best = k;
    fftw_destroy_plan(plan);
    fftw_free(out);
    return best * rate / n;
}
} // namespace

TEST(LoopPlayback, SliceOnsetsLandOnTheirStepsAtTheHostTempo)
{
    ClickLoop fixture;
    // Quarters and an eighth in between, so the intervals differ.
    fixture.setSteps({0, 4608, 6912, 13824}, {0, 1, 2, 3}, 18432);
    for (float bpm : {120.0f, 90.0f})
    {
        SCOPED_TRACE(bpm);
        FixedTempo host(bpm);
        EditGroupBundle bundle(1);
        SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
        osc.setSampleRates(440.0f, kRate);
        osc.setEditGroupBundle(&bundle);
        ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
        const double framesPerTick = kRate * 60.0 / (bpm * 4608.0);
        const int loopFrames = static_cast<int>(std::lround(18432 * framesPerTick));
        const std::vector<float> out = render(osc, loopFrames + loopFrames / 2);

        std::vector<int> onsets;
        for (int i = 0; i < static_cast<int>(out.size()); ++i)
            if (out[static_cast<size_t>(i)] > 0.5f) onsets.push_back(i);
        std::vector<int> expected;
        for (int pass = 0; pass < 2; ++pass)
            for (int tick : {0, 4608, 6912, 13824})
            {
                const int frame = pass * loopFrames + static_cast<int>(std::lround(tick * framesPerTick));
                if (frame < static_cast<int>(out.size())) expected.push_back(frame);
            }
        EXPECT_EQ(onsets, expected);
    }
}

// A group that humanizes moves each step but the first by at most 0.4 of the shorter
// interval around it, in the bias's direction, and never past a neighbour; the loop's
// start never moves.
TEST(LoopPlayback, HumanizedStepsStayWithinTheirShare)
{
    ClickLoop fixture;
    const std::vector<int> ticks = {0, 4608, 6912, 13824};
    fixture.setSteps(ticks, {0, 1, 2, 3}, 18432);
    const double framesPerTick = kRate * 60.0 / (120.0 * 4608.0);
    const int loopFrames = static_cast<int>(std::lround(18432 * framesPerTick));
    for (float bias : {1.0f, 0.0f})
    {
        SCOPED_TRACE(bias);
        FixedTempo host(120.0f);
        EditGroupBundle bundle(1);
        EditGroup& group = *bundle.getGroup(0);
        group.randomize = 1.0f;
        group.shiftChance = 1.0f;
        group.shiftRange = 1.0f;
        group.shiftBias = bias;
        SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
        osc.setSampleRates(440.0f, kRate);
        osc.setEditGroupBundle(&bundle);
        ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
        const auto clicks = clicksOf(render(osc, 3 * loopFrames));
        ASSERT_EQ(clicks.size(), 12u);
        int moved = 0;
        for (size_t c = 0; c < clicks.size(); ++c)
        {
            const int pass = static_cast<int>(c / 4), step = static_cast<int>(c % 4);
            auto frameOf = [&](int i) { return i < 4 ? std::lround(ticks[static_cast<size_t>(i)] * framesPerTick) : loopFrames; };
            const long nominal = pass * loopFrames + frameOf(step);
            EXPECT_EQ(clicks[c].second, step);
            if (step == 0)
            {
                EXPECT_EQ(clicks[c].first, nominal);
                continue;
            }
            // The share is of the time since the previous step actually sounded and the time to the next.
            const long sincePrevious = nominal - clicks[c - 1].first;
            const long share = static_cast<long>(0.4 * std::min(sincePrevious, frameOf(step + 1) - frameOf(step))) + 1;
            const long shift = clicks[c].first - nominal;
            EXPECT_LE(std::labs(shift), share) << c;
            EXPECT_GE(bias > 0.5f ? shift : -shift, 0) << c;
            moved += shift != 0 ? 1 : 0;
        }
        EXPECT_GT(moved, 6);
    }
}

// A group may play another step's audio in a step's place: here always the previous one.
TEST(LoopPlayback, StepsPlayThePreviousSliceWhenTheGroupSwapsThem)
{
    ClickLoop fixture;
    fixture.setSteps({0, 4608, 9216, 13824}, {0, 1, 2, 3}, 18432);
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1);
    bundle.getGroup(0)->randomize = 1.0f;
    bundle.getGroup(0)->previousSliceChance = 2.0f;
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
    const auto clicks = clicksOf(render(osc, 96000));
    ASSERT_EQ(clicks.size(), 4u);
    for (int step = 0; step < 4; ++step)
    {
        EXPECT_EQ(clicks[static_cast<size_t>(step)].first, step * 24000);
        EXPECT_EQ(clicks[static_cast<size_t>(step)].second, (step + 3) % 4);
    }

    // A slice that allows no variation keeps its own audio.
    for (auto& slice : fixture.loop.slices)
        slice.allowVariation = 0;
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
    const auto own = clicksOf(render(osc, 96000));
    ASSERT_EQ(own.size(), 4u);
    for (int step = 0; step < 4; ++step)
        EXPECT_EQ(own[static_cast<size_t>(step)].second, step);
}

// Random order: the first pass plays in order, then each step is drawn, never the
// last drawn one again, each on the step grid.
TEST(LoopPlayback, RandomOrderDrawsStepsAfterTheFirstPass)
{
    ClickLoop fixture;
    fixture.setSteps({0, 4608, 9216, 13824}, {0, 1, 2, 3}, 18432);
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 1));
    const auto clicks = clicksOf(render(osc, 24 * 24000));
    ASSERT_EQ(clicks.size(), 24u);
    const int first = clicks[0].second;
    int seen[4] = {};
    bool cyclic = true;
    for (size_t c = 0; c < clicks.size(); ++c)
    {
        EXPECT_EQ(clicks[c].first, static_cast<int>(c) * 24000);
        ++seen[clicks[c].second];
        if (c == 0) continue;
        const int before = clicks[c - 1].second;
        // The first draw may repeat the step before it; later draws never repeat the last draw.
        if (static_cast<int>(c) < 4 - first)
        {
            EXPECT_EQ(clicks[c].second, before + 1) << "in order until the end of the first pass";
        }
        else if (static_cast<int>(c) > 4 - first)
        {
            EXPECT_NE(clicks[c].second, before) << c;
        }
        cyclic = cyclic && clicks[c].second == (before + 1) % 4;
    }
    EXPECT_FALSE(cyclic);
    for (int n : seen)
        EXPECT_GT(n, 0);
}

TEST(LoopPlayback, PitchedSlicesSoundAtTheirRatio)
{
    ClickLoop fixture;
    fixture.setSteps({0}, {4}, 4 * 18432);
    struct Case
    {
        float slicePitch;
        float coarseTune;
        double ratio;
    };
    const Case cases[] = {{0.5f, 0.5f, 1.0}, {0.75f, 0.5f, 2.0}, {0.25f, 0.5f, 0.5}, {0.5f, 0.5f + 7.0f / 48.0f,
                                                                                      std::pow(2.0, 7.0 / 12.0)}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.slicePitch);
        fixture.loop.slices[4].pitch = c.slicePitch;
        FixedTempo host(120.0f);
        EditGroupBundle bundle(1);
        bundle.getGroup(0)->coarseTune = c.coarseTune;
        SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
        osc.setSampleRates(440.0f, kRate);
        osc.setEditGroupBundle(&bundle);
        ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
        const std::vector<float> out = render(osc, 4096);
        const double hz = dominantFrequency(out.data(), 2048, kRate);
        EXPECT_NEAR(hz, 375.0 * c.ratio, kRate / 2048.0);
    }
}

TEST(LoopPlayback, ReversedSlicesPlayBackwards)
{
    ClickLoop fixture;
    fixture.setSteps({0}, {5}, 4 * 18432);
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1);
    bundle.getGroup(0)->setAlwaysReverse(1);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
    const std::vector<float> out = render(osc, kSliceFrames);
    ASSERT_TRUE(osc.getVoice(0).isReversed());

    // The played region is the slice less two frames, read from its last frame down, under the default
    // amplitude envelope: full level falling to 0 over 100000 frames at 44.1 kHz.
    const float* data = fixture.clip->getChannel(0) + 5 * kSliceFrames;
    const int length = kSliceFrames - 2;
    const double decayFrames = 100000.0 * kRate / 44100.0;
    for (int k = 0; k < length - 1; k += 97)
        ASSERT_NEAR(out[static_cast<size_t>(k)], data[length - 1 - k] * (1.0 - k / decayFrames), 2e-3) << k;
    EXPECT_GT(out[10], out[4000]);
    EXPECT_GT(out[4000], out[8000]);
}

TEST(LoopPlayback, RefusesLoopsThatCannotPlay)
{
    ClickLoop fixture;
    EditGroupBundle bundle(1);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);

    fixture.setSteps({0, 4608}, {0, 9}, 18432);
    EXPECT_FALSE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0)) << "missing slice";
    EXPECT_EQ(osc.getState(), -1);

    fixture.setSteps({0, 0}, {0, 1}, 0);
    EXPECT_FALSE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0)) << "no length";
    std::vector<float> out(512, 0.0f);
    EXPECT_EQ(osc.renderBlock(out.data(), out.data(), 512, 0), 1);

    // Slice bounds past the clip are kept inside it.
    fixture.setSteps({0}, {0}, 18432);
    fixture.loop.slices[0].begin = -500;
    fixture.loop.slices[0].end = 10 * 6 * kSliceFrames;
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0));
    EXPECT_EQ(osc.getEntry(0)->leftData, fixture.clip->getChannel(0));
    EXPECT_EQ(osc.getEntry(0)->frameCount, 6 * kSliceFrames - 1 - 2);
    render(osc, 18432 * 2);

    SlicedLoopOsc noBundle(440.0f, 44100.0f, 0, 1);
    EXPECT_FALSE(noBundle.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0));
}

TEST(LoopPlayback, TwelveSlicePlayersRenderWithoutAllocation)
{
    ClickLoop fixture;
    // Twelve steps in the same frame keep all twelve voices busy; the pitch makes them interpolate.
    std::vector<int> begins(12, 0);
    std::vector<int> slices = {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5};
    fixture.setSteps(begins, slices, 2304);
    fixture.loop.slices[4].pitch = 0.6f;
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
    std::vector<float> left(512, 0.0f);
    std::vector<float> right(512, 0.0f);
    long allocations = 0;
    {
        AllocationCounter counter;
        for (int block = 0; block < 64; ++block)
            osc.renderBlock(left.data(), right.data(), 512, 0);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
}

TEST(LoopPlayback, StartsOnTheAudioThreadWithoutAllocatingOrLoading)
{
    ClickLoop fixture;
    fixture.setSteps({4608, 0, 9216, 13824}, {1, 0, 2, 3}, 18432);
    GrooveSettings grooves;
    grooves.grooveOn = 1.0f;
    grooves.thinning = 0.5f;
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    osc.reserve(fixture.loop);
    long allocations = 0;
    bool started = false;
    {
        AllocationCounter counter;
        started = osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, &grooves, 0);
        allocations = counter.allocations();
    }
    EXPECT_TRUE(started);
    EXPECT_EQ(allocations, 0);
    EXPECT_EQ(osc.getEntry(1)->time, 24000.0f) << "the unsorted steps were put in order";

    // A clip whose audio is not loaded stays silent: the audio thread never reads the file.
    fixture.clip->unload();
    EXPECT_FALSE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, &grooves, 0));
    EXPECT_FALSE(fixture.clip->isLoaded());
    EXPECT_EQ(osc.getPlayState(), 1);
}
