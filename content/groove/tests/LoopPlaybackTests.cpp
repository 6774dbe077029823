/*
 * Plays loops through the sliced-loop oscillator and checks the sound and the schedule frame by
 * frame. A fixture builds a clip whose slices can be told apart by ear or by peak height, a test
 * gives it a step pattern, and the oscillator is set to 48 kHz, handed an edit group bundle and
 * started before it renders. Clicks then reveal which slice sounded at which frame. At 120 bpm a
 * quarter is 4608 ticks or 24000 frames, the conversion behind most expected numbers. Other tests
 * read the scheduled entries, log host events or count allocations.
 */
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
// At 120 bpm a slice of 8192 frames is shorter than an eighth, which is 12000 frames, so
// neighbouring steps on different slices don't overlap at normal pitch.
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

    // Sets no sequence, so a test has to call setSteps or assign one before it starts the loop.
    ClickLoop()
    {
        folder = std::filesystem::temp_directory_path() / ("nimbra-loop-" + std::to_string(::getpid()));
        std::filesystem::create_directories(folder);
        std::vector<float> samples(6 * kSliceFrames, 0.0f);
        for (int s = 0; s < 4; ++s)
            samples[static_cast<size_t>(s * kSliceFrames)] = 1.0f - 0.05f * static_cast<float>(s);
        for (int i = 0; i < kSliceFrames; ++i)
        {
            // At 48 kHz a 375 Hz cycle is 128 frames, so the slice holds exactly 64 cycles.
            samples[static_cast<size_t>(4 * kSliceFrames + i)] = 0.5f * static_cast<float>(std::sin(2 * kPi * 375.0 * i / kRate));
            samples[static_cast<size_t>(5 * kSliceFrames + i)] = static_cast<float>(i) / kSliceFrames;
        }
        writeWav(folder / "clicks.wav", samples, kRate);
        int result = -1;
        clip = std::make_unique<AudioClip>(XjString((folder / "clicks.wav").c_str()), XjString("Clicks"), &result);
        EXPECT_EQ(result, 0);
        // The oscillator refuses a clip whose audio isn't in memory, so the samples are loaded up
        // front.
        clip->loadAllChannels();
        // The loop only borrows the clip. As a member declared after it, the loop is also
        // destroyed first.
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
        // Each step ends where the next entry begins, and the last at lengthTicks. Begins 0, 4608,
        // 6912, 13824 with length 18432 give ends 4608, 6912, 13824, 18432. The begins get one
        // extra closing entry. Both vectors must have the same size, since the step count is taken
        // from slices alone.
        std::vector<int> b = begins;
        std::vector<int> e;
        for (size_t i = 0; i < begins.size(); ++i)
            e.push_back(i + 1 < begins.size() ? begins[i + 1] : lengthTicks);
        b.push_back(lengthTicks);
        loop.sequence = SliceSequence::fromArrays(b.data(), e.data(), slices.data(), static_cast<int>(slices.size()),
                                                  4608, 120.0f, 4, 4);
    }
};

/** An oscillator at 48 kHz on its own one-group bundle. */
struct LoopRig
{
    // Declared before the oscillator, which is given a pointer to it, so that the bundle is
    // destroyed last.
    EditGroupBundle bundle{1};
    SlicedLoopOsc osc{440.0f, 44100.0f, 0, 1};
    LoopRig()
    {
        osc.setSampleRates(440.0f, kRate);
        osc.setEditGroupBundle(&bundle);
    }
};

// Finds the strongest frequency by a Fourier transform under a Hann window, which keeps a tone
// that falls between bins from smearing widely. The answer is a multiple of rate / n, so it can be
// off by about half of that: 2048 frames at 48 kHz give steps of 23.4 Hz.
double dominantFrequency(const float* x, int n, double rate)
{
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = x[i] * (0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1)));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // The input is already filled when the plan is made. FFTW_ESTIMATE leaves the arrays
    // untouched, while the measuring modes would overwrite them.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    // Bin 0 is the constant part of the signal and is skipped.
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
        // 5.2083 frames per tick at 120 bpm and 6.9444 at 90, so a quarter is 24000 or 32000
        // frames.
        const double framesPerTick = kRate * 60.0 / (bpm * 4608.0);
        const int loopFrames = static_cast<int>(std::lround(18432 * framesPerTick));
        // One and a half passes take the test across the loop point, where a drift in the length
        // of a pass would show.
        const std::vector<float> out = render(osc, loopFrames + loopFrames / 2);

        std::vector<int> onsets;
        // The lowest click is 0.85 high, so half scale separates clicks from the silence around
        // them.
        for (int i = 0; i < static_cast<int>(out.size()); ++i)
            if (out[static_cast<size_t>(i)] > 0.5f) onsets.push_back(i);
        std::vector<int> expected;
        for (int pass = 0; pass < 2; ++pass)
            for (int tick : {0, 4608, 6912, 13824})
            {
                // Tick 6912 falls on frame 36000 at 120 bpm and on 48000 at 90. The end of the
                // second pass is not rendered, so steps beyond the output are left out.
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
        // The overall amount, the chance and the range are all at full, which makes the largest
        // shifts possible; the bias alone picks the direction.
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
            // Index 4 stands for the end of the pass, so the last step also has an interval after
            // it.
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
            // Step 1 is due at 24000, with the next at 36000: the shorter gap is 12000, so it may
            // move 4800 frames. If it sounded at 28800, step 2 has only 7200 frames behind it and
            // may move 2880. The extra frame allows for rounding.
            const long share = static_cast<long>(0.4 * std::min(sincePrevious, frameOf(step + 1) - frameOf(step))) + 1;
            const long shift = clicks[c].first - nominal;
            EXPECT_LE(std::labs(shift), share) << c;
            // A bias of 1 may only delay a step and a bias of 0 may only bring it forward.
            EXPECT_GE(bias > 0.5f ? shift : -shift, 0) << c;
            moved += shift != 0 ? 1 : 0;
        }
        // Of the twelve clicks, nine are not at the loop's start and may move. At least seven
        // must, so that an oscillator that ignores the group can't pass.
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
        // Step 0 has no step before it in the pattern and wraps round to slice 3. The onsets
        // checked above stay on the grid: only the audio is swapped.
        EXPECT_EQ(clicks[static_cast<size_t>(step)].second, (step + 3) % 4);
    }

    // A slice that allows no variation keeps its own audio.
    for (auto& slice : fixture.loop.slices)
        slice.allowVariation = 0;
    // The group still asks for a swap on each step, so the original order heard now is due to the
    // slices alone.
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
    // The first pass may start at any step. If it starts at slice 1, clicks 1 and 2 must be slices
    // 2 and 3, click 3 is the first free draw and may be anything, and from click 4 on no slice
    // may follow itself.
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
    // Playing the steps round in order would pass the no-repeat check as well, so the order has to
    // break somewhere.
    EXPECT_FALSE(cyclic);
    for (int n : seen)
        EXPECT_GT(n, 0);
}

TEST(LoopPlayback, PitchedSlicesSoundAtTheirRatio)
{
    ClickLoop fixture;
    // The step lasts 16 quarters, or 384000 frames at 120 bpm, so no second onset disturbs the
    // part that is analysed.
    fixture.setSteps({0}, {4}, 4 * 18432);
    struct Case
    {
        float slicePitch;
        float coarseTune;
        double ratio;
    };
    // Slice pitch and coarse tuning both span 48 semitones around 0.5: 0.75 is 12 up and doubles
    // the frequency, 0.25 halves it. The last case raises the group by 7 semitones, a ratio of
    // 1.498 that no whole-frame step could give.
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
        // The margin is one bin of the transform, about 23.4 Hz. The unpitched 375 Hz sits exactly
        // on bin 16.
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
    // The envelope is defined at 44.1 kHz, so at 48 kHz the fall takes about 108843.5 frames.
    const double decayFrames = 100000.0 * kRate / 44100.0;
    // At k = 0 the expected value is 8189 / 8192. At k = 97 it is 8092 / 8192 times 0.99911, about
    // 0.9869. Steps of 97 frames sample the whole region without checking each frame.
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

    // The fixture has slices 0 to 5, so one step that names slice 9 makes the oscillator refuse
    // the whole loop.
    fixture.setSteps({0, 4608}, {0, 9}, 18432);
    EXPECT_FALSE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0)) << "missing slice";
    EXPECT_EQ(osc.getState(), -1);

    fixture.setSteps({0, 0}, {0, 1}, 0);
    EXPECT_FALSE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0)) << "no length";
    std::vector<float> out(512, 0.0f);
    // After the refusals nothing plays, and a render call returns 1 at once.
    EXPECT_EQ(osc.renderBlock(out.data(), out.data(), 512, 0), 1);

    // Slice bounds past the clip are kept inside it.
    fixture.setSteps({0}, {0}, 18432);
    fixture.loop.slices[0].begin = -500;
    fixture.loop.slices[0].end = 10 * 6 * kSliceFrames;
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0));
    EXPECT_EQ(osc.getEntry(0)->leftData, fixture.clip->getChannel(0));
    // The end is far past the clip's 49152 frames. It is pulled back to the last frame, 49151, and
    // the two frames kept back from each slice leave 49149.
    EXPECT_EQ(osc.getEntry(0)->frameCount, 6 * kSliceFrames - 1 - 2);
    render(osc, 18432 * 2);

    // The same loop has just played on the other oscillator; the missing call to
    // setEditGroupBundle is the only difference.
    SlicedLoopOsc noBundle(440.0f, 44100.0f, 0, 1);
    EXPECT_FALSE(noBundle.startLoop(fixture.loop, 1.0f, 0, nullptr, nullptr, 0, 1.0f, nullptr, 0));
}

TEST(LoopPlayback, TwelveSlicePlayersRenderWithoutAllocation)
{
    ClickLoop fixture;
    // Twelve steps in the same frame keep all twelve voices busy; the pitch makes them interpolate.
    std::vector<int> begins(12, 0);
    std::vector<int> slices = {4, 5, 4, 5, 4, 5, 4, 5, 4, 5, 4, 5};
    // The pattern is 2304 ticks, or 12000 frames, long. The 32768 frames rendered below cross its
    // end twice, so restarting the voices is measured along with playing them.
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
        // Counts only inside this block. The buffers above and the start of the loop are kept out
        // of the measurement.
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
    // The first two steps are out of order on purpose; the check of entry 1 below depends on it.
    fixture.setSteps({4608, 0, 9216, 13824}, {1, 0, 2, 3}, 18432);
    GrooveSettings grooves;
    grooves.grooveOn = 1.0f;
    grooves.thinning = 0.5f;
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    // Has to come before startLoop: it sets aside what this loop needs, so that the start itself
    // can do without allocating.
    osc.reserve(fixture.loop);
    long allocations = 0;
    bool started = false;
    {
        AllocationCounter counter;
        // The result is only stored here and checked after the block, since a test macro could
        // allocate and spoil the count.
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

TEST(LoopPlayback, SliceVoicesAreMadeOnlyForAnOscillatorThatPlaysALoop)
{
    // Must be built before the counter starts, or the one-time work would be counted against the
    // second oscillator.
    const SlicedLoopOsc first(440.0f, 44100.0f, 0, 1); // makes the shared default bundle, once
    long allocations = 0;
    {
        AllocationCounter counter;
        // Every note carries one of these for the arpeggiator's pattern and never plays a loop on it.
        const SlicedLoopOsc pattern(440.0f, 44100.0f, 0, 1);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
    // No loop was ever started on this oscillator, yet asking for its first and last voice must
    // still give a valid answer.
    EXPECT_FALSE(first.getVoice(0).isReversed());
    EXPECT_FALSE(first.getVoice(SlicedLoopOsc::kVoices - 1).isReversed());
}

TEST(LoopPlayback, LegatoStartLetsStepsSoundUpToTheNextOnset)
{
    ClickLoop fixture;
    const int begins[] = {0, 4608, 9216, 18432};
    // Each step ends 1000 ticks after it begins, well short of the next onset, so a legato start
    // has gaps to fill.
    const int ends[] = {1000, 5608, 10216};
    const int slices[] = {0, 1, 2};
    GrooveSettings grooves;
    const double framesPerTick = kRate * 60.0 / (120.0 * 4608.0);
    struct Case
    {
        float grooveOn;
        bool legato;
        int lengths[3]; // ticks each step sounds
    };
    // Legato only works with the groove on; the last step reaches the pattern's end.
    const Case cases[] = {{1.0f, true, {4607, 4607, 9215}}, {1.0f, false, {1000, 1000, 1000}},
                          {0.0f, true, {1000, 1000, 1000}}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.grooveOn << " " << c.legato);
        fixture.loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 3, 4608, 120.0f, 4, 4);
        grooves.grooveOn = c.grooveOn;
        FixedTempo host(120.0f);
        LoopRig rig;
        SlicedLoopOsc& osc = rig.osc;
        ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, &grooves, 0, false, c.legato));
        for (int i = 0; i < 3; ++i)
        {
            EXPECT_NEAR(osc.getEntry(i)->duration, c.lengths[i] * framesPerTick, 0.01) << i;
            // An entry's time can lie before its onset by the lead-in, so only the sum of the two
            // must fall on the step.
            EXPECT_NEAR(osc.getEntry(i)->time + osc.getEntry(i)->leadIn, begins[i] * framesPerTick, 0.01) << i;
        }
        EXPECT_EQ(fixture.loop.sequence->steps[0].end, 1000) << "the caller's loop is left as it was";
    }
}

TEST(LoopPlayback, ReverseStartPlaysTheStepsInMirroredOrder)
{
    ClickLoop fixture;
    fixture.setSteps({0, 4608, 6912, 13824}, {0, 1, 2, 3}, 18432);
    FixedTempo host(120.0f);
    LoopRig rig;
    SlicedLoopOsc& osc = rig.osc;
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0, true, false));
    // A step at t lasting d starts at 18432 - t - d ticks: slice 3 first, slice 0 last; each keeps its length.
    const double framesPerTick = kRate * 60.0 / (120.0 * 4608.0);
    // Slice 2 begins at tick 6912 and lasts 6912, so it moves to 18432 - 13824 = 4608, which is
    // frame 24000. In the same way slice 1 moves to tick 11520, frame 60000.
    const std::vector<std::pair<int, int>> expected = {{0, 3}, {24000, 2}, {60000, 1}, {72000, 0}};
    std::vector<std::pair<int, int>> clicks = clicksOf(render(osc, static_cast<int>(18432 * framesPerTick)));
    EXPECT_EQ(clicks, expected);
    // Entries are in playing order, so entry 1 is slice 2 with its 6912 ticks, or 36000 frames.
    EXPECT_NEAR(osc.getEntry(1)->duration, 6912 * framesPerTick, 0.01);
}

TEST(SlicePlayer, StartsAtItsStartFrameOrTheSlicesAndGroupsOffset)
{
    // A ramp that never repeats a value, so the first output tells which frame it was read from:
    // 0.35 is frame 250.
    std::vector<float> data(1000);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0.001f * static_cast<float>(i) + 0.1f;
    struct Case
    {
        int startFrame;
        float sliceOffset, groupOffset;
        float first; // the first frame's value; 0 = silence
    };
    // An offset is a share of the 1000 frames and replaces the start frame, as 0.25 does with 100.
    // The slice's and the group's offsets add up: 0.25 + 0.25 starts at 500. An offset of 0.0005
    // is half a frame and counts as frame 0, and 0.6 + 0.5 lies past the end and gives silence.
    const Case cases[] = {{0, 0.0f, 0.0f, data[0]},     {100, 0.0f, 0.0f, data[100]},  {100, 0.25f, 0.0f, data[250]},
                          {0, 0.25f, 0.25f, data[500]}, {0, 0.0005f, 0.0f, data[0]}, {0, 0.6f, 0.5f, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(testing::Message() << c.startFrame << " " << c.sliceOffset << " " << c.groupOffset);
        EditGroup group;
        group.startOffset = c.groupOffset;
        LoopSlice slice;
        slice.startOffset = c.sliceOffset;
        SlicePlayer player;
        group.clearBlock(1);
        player.start(data.data(), nullptr, 1000, 5000, &group, 1.0f, c.startFrame, 0, 1.0f, slice);
        int status = 0;
        std::vector<float> out;
        // Each frame is a block of its own: clear the group, let the player render at index 0,
        // then read the sum from the group that was passed to start.
        for (int k = 0; k < 4; ++k)
        {
            group.clearBlock(1);
            player.render(0, status);
            float l = 0.0f, r = 0.0f;
            group.readFrame(l, r);
            out.push_back(l);
        }
        EXPECT_NEAR(out[0], c.first, 1e-4f);
        if (c.first != 0.0f)
        {
            EXPECT_NEAR(out[3] - out[0], 0.003f, 1e-4f) << "the slice then plays on from there";
        }
        else
            EXPECT_EQ(out[3], 0.0f);
    }
}

namespace
{
/** Keeps every event with its arguments. */
struct EventLog : FixedTempo
{
    struct Event
    {
        int kind, a, b;
        float f, g;
    };
    std::vector<Event> events;
    // Events don't all carry their frame, so the test sets this before each render call and the
    // handler copies it. Entry i of frames belongs to entry i of events.
    int frame = 0;
    std::vector<int> frames;
    EventLog() : FixedTempo(120.0f) {}
    int onSequenceEvent(int kind, int a, int b, int, int, int, float f, float g, float, const Loop*) override
    {
        events.push_back({kind, a, b, f, g});
        frames.push_back(frame);
        return 0;
    }
};
} // namespace

TEST(LoopPlayback, ReportsRestsPositionsInBeatsAndTheEndOfAFill)
{
    ClickLoop fixture;
    // Slice index -1 marks a step as a rest: it is reported when due but plays nothing.
    fixture.setSteps({0, 4608, 9216}, {0, -1, 2}, 18432);
    fixture.loop.fill = 1;
    EventLog log;
    LoopRig rig;
    SlicedLoopOsc& osc = rig.osc;
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &log, 0, 1.0f, nullptr, 0));
    float left = 0.0f, right = 0.0f;
    // Rendering single frames ties each event to the exact frame it came from. The 96000 frames
    // are one full pass.
    for (log.frame = 0; log.frame < 96000; ++log.frame)
        osc.renderBlock(&left, &right, 1, 0);

    std::vector<int> kinds;
    // Kind 5 covers both steps that fall due and position reports; a negative b marks a report,
    // and those are checked separately below.
    for (const auto& e : log.events)
        if (e.kind != 5 || e.b >= 0) kinds.push_back(e.kind);
    // Loop start (a fill's), step 0, the rest, step 2 and the fill's last step.
    EXPECT_EQ(kinds, (std::vector<int>{0, 5, 2, 5, 4}));
    std::vector<int> reports;
    for (size_t i = 0; i < log.events.size(); ++i)
    {
        const auto& e = log.events[i];
        if (e.kind == 2)
        {
            EXPECT_EQ(log.frames[i], 24000);
            EXPECT_FLOAT_EQ(e.f, 24000.0f);
            EXPECT_FLOAT_EQ(e.g, 1.0f) << "the rest's time in beats";
        }
        if (e.kind == 5 && e.b >= 0)
        {
            // The field a is the step index here. Step 2 begins at tick 9216, which is beat 2.
            EXPECT_FLOAT_EQ(e.f, e.a == 0 ? 0.0f : 2.0f) << "a due step's time in beats";
        }
        if (e.kind == 5 && e.b < 0)
        {
            // While the rest is ahead, the position every 4411 frames.
            reports.push_back(log.frames[i]);
            // The step index in a report is that of the step still ahead, here the rest.
            EXPECT_EQ(e.a, 1);
            EXPECT_FLOAT_EQ(e.f, log.frames[i] / 24000.0f);
        }
    }
    // Multiples of 4411. The sixth would be 26466, after the rest has fallen due at 24000, so five
    // are all there are.
    EXPECT_EQ(reports, (std::vector<int>{4411, 8822, 13233, 17644, 22055}));
}

TEST(LoopPlayback, ReapplyingTheGrooveCarriesOnAtTheSamePosition)
{
    ClickLoop fixture;
    fixture.setSteps({0, 4608, 9216, 13824}, {0, 1, 2, 3}, 18432);
    FixedTempo host(120.0f);
    LoopRig rig;
    SlicedLoopOsc& osc = rig.osc;
    EXPECT_FALSE(osc.reapplyGroove(nullptr, 0, 0.0f, false)) << "nothing plays yet";
    ASSERT_TRUE(osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
    // The position is that of the frame rendered last; the next step is due 18001 frames after it.
    render(osc, 30000, 250);
    EXPECT_EQ(osc.getFramesIntoLoop(), 29999);
    SlicedLoopOsc::PlayEntry previous;
    int duration = 0, countdown = 0;
    // Frame 29999 lies inside step 1, which began at 24000 and lasts to 48000, so 48000 - 29999 =
    // 18001 frames remain.
    EXPECT_EQ(osc.getPreviousEntry(previous, duration, countdown), 0);
    EXPECT_EQ(previous.sliceIndex, 1);
    EXPECT_EQ(duration, 24000);
    EXPECT_EQ(countdown, 18001);

    ASSERT_TRUE(osc.reapplyGroove(nullptr, 0, 0.0f, false));
    EXPECT_EQ(osc.getFramesIntoLoop(), 29999);
    // Frames count from the new render call, which starts at loop frame 30000. The steps at 48000
    // and 72000 therefore appear at 18000 and 42000, and the next pass at 96000 - 30000 = 66000.
    const std::vector<std::pair<int, int>> expected = {{18000, 2}, {42000, 3}, {66000, 0}};
    EXPECT_EQ(clicksOf(render(osc, 70000, 250)), expected);
}

TEST(LoopPlayback, AMergedStepPlaysThroughItsContinuation)
{
    ClickLoop fixture;
    fixture.setSteps({0, 4608, 9216}, {0, 1, 2}, 18432);
    // Set after setSteps, which builds a new sequence and would lose the mark.
    fixture.loop.sequence->steps[0].merge = 1;
    FixedTempo host(120.0f);
    LoopRig rig;
    ASSERT_TRUE(rig.osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
    // Step 0 sounds to the end of step 1 over slices 0 and 1 of the clip; step 1 itself is silent.
    const SlicedLoopOsc::PlayEntry* first = rig.osc.getEntry(0);
    const SlicedLoopOsc::PlayEntry* continuation = rig.osc.getEntry(1);
    EXPECT_FLOAT_EQ(first->duration, 48000.0f);
    // The two slices lie next to each other in the clip and are read as one region, so the two
    // frames are held back once and not per slice.
    EXPECT_EQ(first->frameCount, 2 * kSliceFrames - 2);
    EXPECT_EQ(continuation->leftData, nullptr);
    EXPECT_EQ(continuation->active, 0);
    EXPECT_FLOAT_EQ(continuation->time, 24000.0f);
    // Slice 1's click sounds inside step 0's voice (lower, under its envelope), none at step 1's own frame.
    std::vector<int> frames;
    for (const auto& click : clicksOf(render(rig.osc, 96000)))
        frames.push_back(click.first);
    EXPECT_EQ(frames, (std::vector<int>{0, kSliceFrames, 48000}));
}

namespace
{
/** Counts the sounding steps that fall due. */
struct StepCounter : FixedTempo
{
    StepCounter() : FixedTempo(120.0f) {}
    int onSequenceEvent(int kind, int, int, int, int, int, float, float, float, const Loop*) override
    {
        // Position reports are kind 5 too and would be counted, but the test below stops after 16
        // frames, long before a report at 4411.
        if (kind == 5) ++due;
        return 0;
    }
    int due = 0;
};
} // namespace

TEST(LoopPlayback, AFrameStartsABoundedNumberOfStepsAndTheRestFollow)
{
    // Sixty steps at the same tick: a frame starts at most kMaxStepsPerFrame of them, the next frames the rest.
    ClickLoop fixture;
    std::vector<int> begins(60, 0);
    std::vector<int> slices(60);
    for (size_t i = 0; i < slices.size(); ++i)
        slices[i] = static_cast<int>(i % 4);
    fixture.setSteps(begins, slices, 18432);
    StepCounter counter;
    LoopRig rig;
    ASSERT_TRUE(rig.osc.startLoop(fixture.loop, 1.0f, 0, nullptr, &counter, 0, 1.0f, nullptr, 0));
    float left = 0.0f;
    float right = 0.0f;
    int most = 0;
    for (int frame = 0; frame < 16; ++frame)
    {
        const int before = counter.due;
        left = right = 0.0f;
        rig.osc.renderBlock(&left, &right, 1, 0);
        // The difference between the counts before and after a frame is the number of steps which
        // that frame started.
        most = std::max(most, counter.due - before);
    }
    EXPECT_LE(most, SlicedLoopOsc::kMaxStepsPerFrame);
    // The limit only delays steps and drops none: all 60 have to arrive within the 16 frames.
    EXPECT_EQ(counter.due, 60);
}
