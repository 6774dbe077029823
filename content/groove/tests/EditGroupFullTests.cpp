/*
 * Checks the full edit group, which adds a modal filter, insert and send effect racks, level and
 * pan to the slices of a loop. The sound tests play a two-tone loop through a SlicedLoopOsc that
 * uses the groups of an EditGroupBundle, and compare spectrum peaks with those of a plain bundle,
 * so that the chain's own gain is what gets measured. A one-pole low-pass with a known response
 * serves as the rack effect. The other tests set a group directly and read its fields, or feed it
 * blocks by hand.
 */
#include "content/groove/AudioClip.h"
#include "content/groove/EditGroup.h"
#include "content/groove/EditGroupFull.h"
#include "content/groove/SlicedLoopOsc.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/TempFolder.h"
#include "LoopTestFixtures.h"

#include <fftw3.h>
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <memory>
#include <vector>

namespace
{
constexpr int kRate = 48000;
constexpr double kPi = 3.14159265358979323846;
// Both tones complete whole cycles in the measured windows: over 8192 frames at 48 kHz, 375 Hz
// falls on bin 64 and 6000 Hz on bin 1024, so neither peak lies between bins.
constexpr double kLowHz = 375.0;
constexpr double kHighHz = 6000.0;
/** A type id the test gives its own unit. */
constexpr int kLowpassType = 1;

/** A one-pole low-pass y += a (x - y) on both channels, so the rack's effect has a formula. */
class OnePoleLowpass : public EffModule
{
public:
    static constexpr float kCoefficient = 0.2f;

    OnePoleLowpass() : EffModule(kMaxParameters) {}
    void processBuffers(XjAudioBuffer& block) override
    {
        // The block is filtered in place: each sample is read before its slot is overwritten.
        // state carries the last output into the next block, so block boundaries leave no trace in
        // the sound.
        float* channels[2] = {block.left(), block.right()};
        for (int c = 0; c < 2; ++c)
            for (uint32_t i = 0; i < block.frameCount; ++i)
                channels[c][i] = state[c] += kCoefficient * (channels[c][i] - state[c]);
    }
    void reset() override { state[0] = state[1] = 0.0f; }
    bool getEffectName(char* text) override
    {
        std::snprintf(text, 64, "OnePole");
        return true;
    }

private:
    float state[2] = {};
};

/** The one-pole's response at hz. */
std::complex<double> onePole(double hz)
{
    // From the recurrence, H = a / (1 - (1 - a) e^(-jw)) with w = 2 pi hz / rate. With a = 0.2 its
    // magnitude is about 0.977 at 375 Hz and 0.280 at 6 kHz. It stays complex because the send
    // test adds it to the dry signal, where phase counts.
    const double a = OnePoleLowpass::kCoefficient;
    return a / (1.0 - (1.0 - a) * std::polar(1.0, -2.0 * kPi * hz / kRate));
}

/** A loop of one slice of two tones (375 Hz and 6 kHz, 0.25 each) held for four bars. */
class ToneLoopTest : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        const int frames = 4 * kRate;
        std::vector<float> samples(static_cast<size_t>(frames));
        for (int i = 0; i < frames; ++i)
            samples[static_cast<size_t>(i)] = static_cast<float>(0.25 * std::sin(2 * kPi * kLowHz * i / kRate) +
                                                                 0.25 * std::sin(2 * kPi * kHighHz * i / kRate));
        writeWav(folder + "/tones.wav", samples, kRate);
        int result = -1;
        clip = std::make_unique<AudioClip>(XjString((folder + "/tones.wav").c_str()), XjString("Tones"), &result);
        ASSERT_EQ(result, 0);
        clip->loadAllChannels();
        loop.clip = clip.get();
        loop.stop = frames;
        LoopSlice slice;
        slice.begin = 0;
        slice.end = frames;
        loop.slices.push_back(slice);
        // One more begin than there are steps: the last entry closes the pattern. 16 x 4608 ticks
        // are four bars of four quarters, 8 seconds at 120 bpm.
        const int begins[] = {0, 16 * 4608};
        const int ends[] = {16 * 4608};
        const int slices[] = {0};
        loop.sequence = SliceSequence::fromArrays(begins, ends, slices, 1, 4608, 120.0f, 4, 4);
        registerEffectUnitClass(kLowpassType, [](int) -> EffModule* { return new OnePoleLowpass(); });
    }
    void TearDown() override
    {
        // The registration is not tied to the fixture's lifetime, so the factory is withdrawn
        // here.
        registerEffectUnitClass(kLowpassType, nullptr);
        TempFolderTest::TearDown();
    }

    /** frames of the loop through the bundle's groups, left and right. */
    std::pair<std::vector<float>, std::vector<float>> play(EditGroupBundle& bundle, int frames)
    {
        // The rates and the bundle are set before startLoop, so the first slice starts with them
        // in place. A new oscillator per call lets two calls start from the same point.
        FixedTempo host(120.0f);
        SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
        osc.setSampleRates(440.0f, kRate);
        bundle.setSampleRate(kRate);
        osc.setEditGroupBundle(&bundle);
        EXPECT_TRUE(osc.startLoop(loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
        std::vector<float> left(static_cast<size_t>(frames), 0.0f), right(static_cast<size_t>(frames), 0.0f);
        for (int at = 0; at < frames; at += 256)
            osc.renderBlock(left.data() + at, right.data() + at, std::min(256, frames - at), 0);
        return {left, right};
    }

    // The loop holds a plain pointer to this clip, so the clip is declared first and outlives it.
    std::unique_ptr<AudioClip> clip;
    Loop loop;
};

/** Magnitude of x's spectrum at hz (Hann window), over n frames from start. */
double magnitudeAt(const std::vector<float>& x, int start, int n, double hz)
{
    // The Hann window keeps one tone's leakage out of the other's bins. A tone of amplitude A
    // peaks near A n / 4, for instance 0.25 x 8192 / 4 = 512.
    std::vector<double> in(static_cast<size_t>(n));
    for (int i = 0; i < n; ++i)
        in[static_cast<size_t>(i)] = x[static_cast<size_t>(start + i)] * (0.5 - 0.5 * std::cos(2 * kPi * i / (n - 1)));
    fftw_complex* out = fftw_alloc_complex(static_cast<size_t>(n / 2 + 1));
    // FFTW_ESTIMATE plans without touching the input, which is already filled; a measuring plan
    // would overwrite it.
    fftw_plan plan = fftw_plan_dft_r2c_1d(n, in.data(), out, FFTW_ESTIMATE);
    fftw_execute(plan);
    // The nearest bin and two on either side are searched, held within 0 and n / 2, the last bin
    // of a real transform.
    const int k = static_cast<int>(std::lround(hz * n / kRate));
    double peak = 0.0;
    for (int j = std::max(k - 2, 0); j <= std::min(k + 2, n / 2); ++j)
        peak = std::max(peak, std::hypot(out[j][0], out[j][1]));
    fftw_destroy_plan(plan);
    fftw_free(out);
    return peak;
}

/** The cutoff knob whose frequency (50 + 20050 x^2 Hz) is hz. */
float knobFor(double hz)
{
    // Inverts the cutoff curve: 6000 Hz gives sqrt(5950 / 20050), about 0.545. Below 50 Hz the
    // root has no real value, so hz must be at least 50.
    return static_cast<float>(std::sqrt((hz - 50.0) / 20050.0));
}
} // namespace

TEST(EditGroupFull, BundleMakesFullGroupsWithTheirMatrixWired)
{
    EditGroupBundle plain(2);
    EditGroupBundle full(2, true);
    EXPECT_EQ(dynamic_cast<EditGroupFull*>(plain.getGroup(0)), nullptr);
    auto* group = dynamic_cast<EditGroupFull*>(full.getGroup(1));
    ASSERT_NE(group, nullptr);

    const ModMatrix& m = group->modMatrix;
    ASSERT_EQ(m.getSourceCount(), 3);
    ASSERT_EQ(m.getTargetCount(), 3);
    EXPECT_EQ(m.isSourceBipolar(2), 1);
    EXPECT_EQ(m.isSourceBipolar(0), 0);
    EXPECT_EQ(m.getSlotSource(0), 0);
    EXPECT_EQ(m.getSlotTarget(0), 0);
    EXPECT_EQ(m.getSlotSource(2), 2);
    EXPECT_EQ(m.getSlotTarget(2), 1);
    EXPECT_EQ(m.getSlotSource(3), -1);
    EXPECT_EQ(m.getSlotTarget(3), 2);
    EXPECT_FLOAT_EQ(group->modTargets[1].base, 0.75f);
    EXPECT_FLOAT_EQ(group->modTargets[2].base, 0.5f);
    EXPECT_EQ(group->modTargets[1].dirty, 1);
    EXPECT_EQ(group->insertRack.getSlotCount(), 4);
    EXPECT_EQ(group->sendRack.getSlotCount(), 4);
    EXPECT_TRUE(group->insertRack.isEmpty());
}

TEST(EditGroupFull, LevelTargetClampsAndChoosesTheFilterMode)
{
    struct Case
    {
        float value, filter;
        int flag;
        float base;
        int mode;
        float filterKept;
    };
    // Value and filter are held to 0..1, with NaN taken as 0; flag 0 gives mode 2 and flag 1 mode
    // 4. In the third row -2 becomes 0 and 1.5 becomes 1, so the cutoff is 50 + 20050 = 20100 Hz.
    const Case cases[] = {{10.0f, 0.5f, 0, 1.0f, 2, 0.5f},
                          {0.3f, 0.8f, 1, 0.3f, 4, 0.8f},
                          {-2.0f, 1.5f, 0, 0.0f, 2, 1.0f},
                          {NAN, NAN, 1, 0.0f, 4, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.value);
        EditGroupFull group;
        // Cleared first, so the 1 checked below can only come from setLevelTarget.
        group.modTargets[0].dirty = 0;
        group.setLevelTarget(c.value, c.filter, c.flag);
        EXPECT_FLOAT_EQ(group.modTargets[0].base, c.base);
        EXPECT_EQ(group.modTargets[0].dirty, 1);
        EXPECT_EQ(group.modalFilter.getMode(), c.mode);
        EXPECT_FLOAT_EQ(group.getFilterValue(), c.filterKept);
        EXPECT_FLOAT_EQ(group.modalFilter.cutoffHz, 50.0f + 20050.0f * c.filterKept * c.filterKept);
    }
}

// With its chain at rest (filter off, racks empty, tone neutral, centre pan) a full group
// sounds exactly like a plain one; in particular an empty send rack adds nothing.
TEST_F(ToneLoopTest, FullGroupAtRestSoundsLikeAPlainGroup)
{
    EditGroupBundle plain(1);
    EditGroupBundle full(1, true);
    const auto a = play(plain, 8192);
    const auto b = play(full, 8192);
    // Exact equality, not a tolerance: a stage at rest may not even change the rounding.
    EXPECT_EQ(a.first, b.first);
    EXPECT_EQ(a.second, b.second);
    EXPECT_NEAR(magnitudeAt(b.first, 4096, 4096, kLowHz), magnitudeAt(b.first, 4096, 4096, kHighHz), 0.02 * 512);
}

TEST_F(ToneLoopTest, ModalFilterOfTheLevelTargetShapesTheSlices)
{
    // Measurement starts at frame 8192, once the start of the slice and the filter's settling have
    // passed.
    const double plainLow = [&] {
        EditGroupBundle plain(1);
        return magnitudeAt(play(plain, 16384).first, 8192, 8192, kLowHz);
    }();

    // The notch sits on the cutoff: a notch on the high tone removes it and keeps the low one.
    {
        EditGroupBundle full(1, true);
        auto& group = static_cast<EditGroupFull&>(*full.getGroup(0));
        group.setLevelTarget(1.0f, knobFor(kHighHz), 1);
        const auto out = play(full, 16384).first;
        const double low = magnitudeAt(out, 8192, 8192, kLowHz);
        const double high = magnitudeAt(out, 8192, 8192, kHighHz);
        EXPECT_GT(low, 0.9 * plainLow);
        EXPECT_LT(high, 0.05 * low);
    }
    // Mode 2 at the groove envelope's cutoff (0.5: 5062.5 Hz): the level target scales what passes.
    double passed[2] = {};
    // The filter is set alike in both runs, so its attenuation at 6 kHz cancels in the ratio and
    // only the level change from 1 to 0.5 remains.
    for (int k = 0; k < 2; ++k)
    {
        EditGroupBundle full(1, true);
        auto& group = static_cast<EditGroupFull&>(*full.getGroup(0));
        group.setLevelTarget(k == 0 ? 1.0f : 0.5f, 0.5f, 0);
        const auto out = play(full, 16384).first;
        passed[k] = magnitudeAt(out, 8192, 8192, kHighHz);
        EXPECT_NEAR(group.getChainLevel(), k == 0 ? 1.0f : 0.5f, 1e-6f);
        EXPECT_GT(passed[k], 0.0);
    }
    EXPECT_NEAR(passed[1] / passed[0], 0.5, 0.01);
}

TEST_F(ToneLoopTest, InsertAndSendRacksAreHeardOnTheSlices)
{
    EditGroupBundle plain(1);
    const auto dry = play(plain, 16384).first;
    const double dryLow = magnitudeAt(dry, 8192, 8192, kLowHz);
    const double dryHigh = magnitudeAt(dry, 8192, 8192, kHighHz);

    // Insert: the one-pole's response at each tone.
    {
        EditGroupBundle full(1, true);
        auto& group = static_cast<EditGroupFull&>(*full.getGroup(0));
        ASSERT_TRUE(group.insertRack.setUnitType(0, kLowpassType));
        group.insertRack.setSlotActive(0, true);
        const auto out = play(full, 16384).first;
        EXPECT_NEAR(magnitudeAt(out, 8192, 8192, kLowHz) / dryLow, std::abs(onePole(kLowHz)), 0.01);
        EXPECT_NEAR(magnitudeAt(out, 8192, 8192, kHighHz) / dryHigh, std::abs(onePole(kHighHz)), 0.01);
    }
    // Send: the block plus the send rack's output of a copy at sendA x 4/3, returned at sendB x 4/3.
    {
        EditGroupBundle full(1, true);
        auto& group = static_cast<EditGroupFull&>(*full.getGroup(0));
        // The sum is complex, so the one-pole's phase counts: |1 + 0.5 H| is about 1.48 at 375 Hz
        // and 1.09 at 6 kHz, where adding magnitudes would give 1.14.
        group.sendA = 0.75f;
        group.sendB = 0.375f;
        ASSERT_TRUE(group.sendRack.setUnitType(0, kLowpassType));
        group.sendRack.setSlotActive(0, true);
        const auto out = play(full, 16384).first;
        // sendA x 4/3 = 1 and sendB x 4/3 = 0.5: the block plus half the one-pole's output.
        for (double hz : {kLowHz, kHighHz})
            EXPECT_NEAR(magnitudeAt(out, 8192, 8192, hz) / (hz == kLowHz ? dryLow : dryHigh),
                        std::abs(1.0 + 0.5 * onePole(hz)), 0.01)
                << hz;
    }
}

TEST_F(ToneLoopTest, LevelAndPanOfTheChain)
{
    struct Case
    {
        float level, pan;
        double left, right; // gains of the left (and right) tone
    };
    // The gains fit level x 4/3 times 2 (1 - pan) on the left and 2 pan on the right: 0.375 at the
    // centre gives 0.5 x 1, and 0.75 at pan 0 gives 1 x 2 left and 0 right.
    const Case cases[] = {{0.75f, 0.5f, 1.0, 1.0}, {0.375f, 0.5f, 0.5, 0.5}, {0.75f, 0.0f, 2.0, 0.0},
                          {0.75f, 1.0f, 0.0, 2.0}};
    EditGroupBundle plain(1);
    const double dry = magnitudeAt(play(plain, 16384).first, 8192, 8192, kLowHz);
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.pan);
        EditGroupBundle full(1, true);
        auto& group = static_cast<EditGroupFull&>(*full.getGroup(0));
        group.level = c.level;
        group.pan = c.pan;
        const auto out = play(full, 16384);
        EXPECT_NEAR(magnitudeAt(out.first, 8192, 8192, kLowHz) / dry, c.left, 1e-3);
        EXPECT_NEAR(magnitudeAt(out.second, 8192, 8192, kLowHz) / dry, c.right, 1e-3);
        float lastBlockPeak = 0.0f;
        // peakLeft covers the last 128-frame block alone, not the whole run. 16384 is a multiple
        // of 128, so the tail of the output is exactly that block.
        for (size_t i = out.first.size() - 128; i < out.first.size(); ++i)
            lastBlockPeak = std::max(lastBlockPeak, std::fabs(out.first[i]));
        EXPECT_FLOAT_EQ(group.peakLeft, lastBlockPeak);
    }
}

TEST_F(ToneLoopTest, TwelveSlicePlayersRenderThroughFullGroupsWithoutAllocation)
{
    // Twelve steps share begin 0 and end 2304, so twelve slices sound at once; the thirteenth
    // begin closes the pattern after half a quarter.
    std::vector<int> begins(12, 0);
    begins.push_back(2304);
    std::vector<int> ends(12, 2304);
    std::vector<int> slices(12, 0);
    loop.sequence = SliceSequence::fromArrays(begins.data(), ends.data(), slices.data(), 12, 4608, 120.0f, 4, 4);
    loop.slices[0].pitch = 0.6f;
    FixedTempo host(120.0f);
    EditGroupBundle bundle(1, true);
    auto& group = static_cast<EditGroupFull&>(*bundle.getGroup(0));
    bundle.setSampleRate(kRate);
    group.setLevelTarget(0.8f, 0.5f, 0);
    group.tone = 0.3f;
    group.lfoOn[0] = group.lfoOn[1] = 1;
    ASSERT_TRUE(group.insertRack.setUnitType(0, kLowpassType));
    group.insertRack.setSlotActive(0, true);
    ASSERT_TRUE(group.sendRack.setUnitType(0, kLowpassType));
    group.sendRack.setSlotActive(0, true);
    SlicedLoopOsc osc(440.0f, 44100.0f, 0, 1);
    osc.setSampleRates(440.0f, kRate);
    osc.setEditGroupBundle(&bundle);
    // Has to run before the counter starts, so that what it allocates is not charged to startLoop
    // or renderBlock.
    osc.reserve(loop);
    std::vector<float> left(512, 0.0f), right(512, 0.0f);
    long allocations = 0;
    {
        // 64 x 512 = 32768 frames are more than two lengths of the 12000-frame pattern, so the
        // count reaches well beyond the first step. It is taken inside the scope and compared
        // after it, which keeps the comparison itself out of the count.
        AllocationCounter counter;
        ASSERT_TRUE(osc.startLoop(loop, 1.0f, 0, nullptr, &host, 0, 1.0f, nullptr, 0));
        for (int block = 0; block < 64; ++block)
            osc.renderBlock(left.data(), right.data(), 512, 0);
        allocations = counter.allocations();
    }
    EXPECT_EQ(allocations, 0);
    // Guards against a silent run, which could allocate nothing and prove nothing.
    EXPECT_GT(group.peakLeft + group.peakRight, 0.0f);
}

TEST(EditGroupFull, ActivatingClearsTheChainsFilterState)
{
    // The run without activate is the control: it shows that a tail exists, so the silence of the
    // other run is due to activate.
    for (bool activate : {false, true})
    {
        SCOPED_TRACE(activate);
        EditGroupFull group;
        group.setSampleRate(kRate);
        group.setLevelTarget(1.0f, 0.5f, 0);
        std::vector<float> left(128, 0.0f), right(128, 0.0f);
        // A block is fed by hand in this order: clear, fill left and right, set framePos to the
        // number of frames filled, then mix into the outputs.
        group.clearBlock(128);
        for (int i = 0; i < 128; ++i)
            group.left[i] = group.right[i] = (i % 7) * 0.1f - 0.3f;
        group.framePos = 128;
        group.mixBlock(left.data(), right.data());

        // A silent block after the loud one: the filter's delayed tail sounds unless the group was activated.
        if (activate) group.activate();
        group.clearBlock(128);
        group.framePos = 128;
        std::fill(left.begin(), left.end(), 0.0f);
        group.mixBlock(left.data(), right.data());
        float tail = 0.0f;
        for (float x : left)
            tail = std::max(tail, std::fabs(x));
        if (activate)
            EXPECT_EQ(tail, 0.0f);
        else
            EXPECT_GT(tail, 0.0f);
    }
}

// Semitones turn into a ratio of 2^(semitones / 12), so +-24 give 4 and 0.25. NaN belongs to
// neither end and gives 1, which leaves the pitch alone.
TEST(SliceSemitoneRatio, ValuesOutsideTheRangeAreHeldToItsEnds)
{
    // A document may hold any float: the ratio stays within the range's +-24 semitones.
    EXPECT_FLOAT_EQ(sliceSemitoneRatio(1.0e11f), sliceSemitoneRatio(1.0f));
    EXPECT_FLOAT_EQ(sliceSemitoneRatio(-1.0e11f), sliceSemitoneRatio(0.0f));
    EXPECT_FLOAT_EQ(sliceSemitoneRatio(std::nanf("")), 1.0f);
    EXPECT_NEAR(sliceSemitoneRatio(1.0f), 4.0f, 1e-3f);
    EXPECT_NEAR(sliceSemitoneRatio(0.0f), 0.25f, 1e-4f);
}
