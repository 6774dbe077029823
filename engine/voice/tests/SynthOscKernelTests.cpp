/*
 * Checks the oscillator kernel sample by sample against references computed here from the same
 * wavetables. The usual path is to start a kernel, render blocks with renderBlock, and replay the
 * phase in the test to predict the output. Phase, smoothing, fades and table choice persist from
 * block to block, so several tests depend on the order of their calls, and the first block after a
 * start takes its controls without a glide. Some tests also read or overwrite the kernel's state
 * fields directly, so renaming or redefining those fields affects the expectations here.
 */
#include "engine/voice/SynthOscKernel.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/UserWaveformTable.h"

#include "SpectrumHelpers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

namespace
{

constexpr int kSize = SynthOscKernel::kTableSize;

/** Linear interpolation in a 4096-sample table, the reference for plain reads. */
float interpolate(const float* t, double p)
{
    // p must lie in 0 to just under 4096. The modulo joins the table's ends: p = 4095.5 blends
    // t[4095] and t[0] equally.
    const int i = int(p);
    return float(t[i] + (t[(i + 1) % kSize] - t[i]) * (p - i));
}

/** A kernel started without fade-in, analog 0, phase 0. */
struct Kernel : SynthOscKernel
{
    Kernel(int waveform, float f, float sr = 44100.0f, const UserWaveformBundle* bundle = nullptr)
    {
        start(f, sr, waveform, bundle, 0.0f, 0.0f, 0, 0.05f);
    }
    // Consecutive calls continue the same note, because phase and smoothed controls carry over.
    // Both channels must match exactly, which is why the left one alone is returned.
    std::vector<float> run(int frames, float shape = 0, float symmetry = 0, float sync = 0)
    {
        std::vector<float> left(static_cast<size_t>(frames)), right(static_cast<size_t>(frames));
        lastWrapped = renderBlock(left.data(), right.data(), frames, shape, symmetry, sync, 0, nullptr);
        EXPECT_EQ(left, right);
        return left;
    }
    int32_t lastWrapped = 0;
};

} // namespace

TEST(SynthOscKernel, IncrementAndTableAt440)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 440.0f);
    // The increment is frequency * 2048 / sample rate, here 440 * 2048 / 44100 = 20.43 table steps
    // per sample. A cycle of 4096 steps then lasts 200.45 samples, so a frequency value of 440
    // sounds at 220 Hz.
    EXPECT_NEAR(k.increment, 20.43f, 0.005f);
    EXPECT_NEAR(4096.0f / k.increment, 200.45f, 0.01f);
    EXPECT_EQ(k.tableNumber, 29);
    EXPECT_EQ(k.currentTable, SynthWaveforms::get().table(1, 29));
    // The value returned by start is 128 samples scaled from 44100 to the actual rate, about 139.3
    // at 48000.
    EXPECT_NEAR(k.start(440.0f, 48000.0f, 1, nullptr, 0, 0, 0, 0.05f), 48000.0f * 128.0f / 44100.0f, 1e-3f);

    // Low values count as 1 for the increment and 10 for the stored frequency; increments cap at 1024.
    k.start(440.0f, 44100.0f, 1, nullptr, 0, 0, 0, 0.05f);
    k.setFrequency(0.2f);
    EXPECT_EQ(k.getFrequency(), 10.0f);
    EXPECT_NEAR(k.increment, 2048.0f / 44100.0f, 1e-7f);
    k.setFrequency(1e7f);
    // Uncapped, 1e7 would give an increment of about 464399. The cap limits a step to a quarter of
    // the table.
    EXPECT_EQ(k.increment, 1024.0f);
    EXPECT_EQ(k.tableNumber, 57);
}

TEST(SynthOscKernel, BareReadIsTheInterpolatedTable)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 523.25f);
    const float* table = k.currentTable;
    const double inc = k.increment;
    const std::vector<float> out = k.run(128);
    double p = 0.0;
    for (int i = 0; i < 128; ++i)
    {
        EXPECT_NEAR(out[size_t(i)], interpolate(table, p), 1e-5f) << i;
        // The reference phase is kept in double and wrapped by fmod. Over 128 samples its drift
        // from the kernel's own phase has to stay within the 1e-5 tolerance.
        p = std::fmod(p + inc, double(kSize));
    }
}

TEST(SynthOscKernel, SineIgnoresTheMap)
{
    // At 440 the saw picks table 29, but the sine stays on table 0 from low to high frequencies.
    for (float f : {20.0f, 440.0f, 9000.0f})
    {
        Kernel k(SynthWaveforms::kSine, f);
        EXPECT_EQ(k.currentTable, SynthWaveforms::get().table(SynthWaveforms::kSine, 0));
        EXPECT_EQ(k.tableNumber, 0);
    }
}

TEST(SynthOscKernel, RenderedSawHasTheRightPitch)
{
    // Frequency value 2 f sounds at f; the spectrum's peak lies at f.
    for (float sampleRate : {44100.0f, 48000.0f})
        for (float pitch : {30.0f, 110.0f, 440.0f, 1000.0f, 3520.0f, 8000.0f})
        {
            Kernel k(SynthWaveforms::kSawsquareFat, 2.0f * pitch, sampleRate);
            std::vector<float> out;
            // 128 blocks of 128 give 16384 samples, so a bin is about 2.7 Hz wide at 44100 and 2.9
            // Hz at 48000. That is fine enough to place even the 30 Hz tone, near bin 11.
            for (int b = 0; b < 128; ++b)
            {
                const std::vector<float> block = k.run(128);
                out.insert(out.end(), block.begin(), block.end());
            }
            const std::vector<double> power = windowedPowerSpectrum(out);
            // The search starts at bin 1, so a constant offset in the signal cannot be taken for
            // the pitch.
            const size_t peak = size_t(std::max_element(power.begin() + 1, power.end()) - power.begin());
            const double binHz = sampleRate / double(out.size());
            EXPECT_NEAR(peak * binHz, pitch, binHz) << sampleRate << " " << pitch;
        }
}

TEST(SynthOscKernel, ShapeOneGivesTheSquare)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 440.0f);
    const float* t = k.currentTable;
    const double inc = k.increment;
    // Shape 1 applies in full from the first sample because this is the first block after start.
    // On a later block it would glide and the comparison would fail.
    const std::vector<float> out = k.run(128, 1.0f);
    float p = 0.0f; // accumulated as the kernel does
    for (int i = 0; i < 128; ++i)
    {
        const int j = int(p);
        const double f = p - j;
        // The square is the saw minus the same saw half a cycle back. The mask wraps negative
        // indices: j = 100 gives -1948, which becomes 2148. The offset is a whole number of
        // entries, so both reads share the fraction f.
        const int s = (j - 2048) & (kSize - 1);
        const double expected = interpolate(t, p) - (t[s] + (t[(s + 1) % kSize] - t[s]) * f);
        EXPECT_NEAR(out[size_t(i)], expected, 1e-5) << i;
        p += float(inc);
        if (p >= 4096.0f) p -= 4096.0f;
    }
    // Its level equals the saw's peak.
    Kernel square(SynthWaveforms::kSawsquareFat, 100.0f);
    std::vector<float> all;
    // At 100 the increment is about 4.64 and a cycle lasts 882 samples, so these 1024 samples hold
    // a complete cycle and its peak.
    for (int b = 0; b < 8; ++b)
    {
        const std::vector<float> block = square.run(128, 1.0f);
        all.insert(all.end(), block.begin(), block.end());
    }
    const float* saw = square.currentTable;
    EXPECT_NEAR(*std::max_element(all.begin(), all.end()), *std::max_element(saw, saw + kSize), 0.06f);
}

TEST(SynthOscKernel, ShapeGlidesBetweenBlocks)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 440.0f);
    // This block uses up the first-block exception, so the change to shape 1 that follows has to
    // glide.
    k.run(16, 0.0f);
    EXPECT_EQ(k.shapeSmoothing.current, 0.0f);
    // Smoothing speed 0.05: each block moves 1/28 of the remaining distance.
    k.run(16, 1.0f);
    EXPECT_NEAR(k.shapeSmoothing.current, 1.0f / 28.0f, 1e-6f);
    for (int b = 0; b < 40; ++b)
        k.run(16, 1.0f);
    // The single block plus these 40 make 41 steps, leaving (27/28)^41, about 0.225, of the
    // distance. The smoothed shape is then near 0.775.
    EXPECT_NEAR(k.shapeSmoothing.current, 1.0 - std::pow(27.0 / 28.0, 41.0), 1e-4);
    // A change on the first block after start is taken as it is.
    k.start(440.0f, 44100.0f, 1, nullptr, 0, 0, 0, 0.05f);
    k.run(16, 0.6f);
    EXPECT_EQ(k.shapeSmoothing.current, 0.6f);
}

TEST(SynthOscKernel, SymmetryAddsTheMirroredCopy)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 440.0f);
    const float* t = k.currentTable;
    const double inc = k.increment;
    const std::vector<float> out = k.run(64, 0.0f, 1.0f);
    double p = 0.0;
    for (int i = 0; i < 64; ++i)
    {
        // Full level, mirror offset half a cycle.
        int r = int(float(int(4097.0 - p)) + 2048.0f);
        if (r >= 4097) r -= 4097;
        // The second reduction catches a sum of exactly 4096, which the first lets through. With p
        // = 2049 the sum is 2048 + 2048, and the entry read must be 0, not one past the end of the
        // table.
        if (r >= 4096) r -= 4096;
        EXPECT_NEAR(out[size_t(i)], interpolate(t, p) + t[r], 1e-5) << i;
        p = std::fmod(p + inc, double(kSize));
    }
    // A later change ramps over one block: the first sample still has the old level and offset.
    const double rampStart = p;
    const std::vector<float> ramp = k.run(64, 0.0f, 0.5f);
    int r = int(float(int(4097.0 - rampStart)) + 2048.0f);
    if (r >= 4097) r -= 4097;
    if (r >= 4096) r -= 4096;
    EXPECT_NEAR(ramp[0], interpolate(t, rampStart) + t[r], 1e-4);
    // Symmetry 0 is the bare table at once.
    const std::vector<float> after = k.run(4, 0.0f, 0.0f);
    // The ramp block advanced the phase by 64 more increments, so the bare read resumes from
    // there.
    const double q = std::fmod(rampStart + 64 * inc, double(kSize));
    EXPECT_NEAR(after[0], interpolate(t, q), 1e-3f);
}

TEST(SynthOscKernel, HardSyncRestartsAndCrossfadesOver31Samples)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 2000.0f);
    // Full sync runs the audible slave phase ten times as fast as the master. At 2000 the master
    // moves 92.88 per sample and wraps about every 44 samples, which leaves room for the 31-sample
    // crossfade to finish before the next wrap.
    const float slaveRatio = 1.0f / 0.1f;
    float master = 0.0f;
    int wraps = 0;
    int fadingAfterWrap = -1;
    for (int i = 0; i < 600; ++i)
    {
        float out[1];
        const float slaveBefore = k.phase;
        // Rendering one sample per call lets the test inspect the phases and the crossfade after
        // each sample. A nonzero result reports that the master wrapped.
        const int32_t wrapped = k.renderBlock(out, out, 1, 0.0f, 0.0f, 1.0f, 0, nullptr);
        master += k.increment;
        if (wrapped != 0)
        {
            ++wraps;
            master -= 4096.0f;
            EXPECT_NEAR(k.masterPhase, master, 0.05f);
            // The slave restarts at the master's leftover times the ratio, not at zero, which
            // keeps the timing finer than a sample. The first wrap comes at sample 45: 4179.59 -
            // 4096 = 83.59, so the slave lands near 835.9.
            EXPECT_NEAR(k.phase, std::fmod(master * slaveRatio, 4096.0f), 0.5f);
            // The old phase carries on where the slave would have gone without the restart.
            EXPECT_NEAR(k.oldPhase, std::fmod(slaveBefore + k.increment * slaveRatio, 4096.0f), 0.5f);
            EXPECT_EQ(k.crossfader.pending, 31);
            fadingAfterWrap = 0;
        }
        else if (fadingAfterWrap >= 0 && k.crossfader.pending > 0)
            ++fadingAfterWrap;
        else if (fadingAfterWrap >= 0 && fadingAfterWrap < 100)
        {
            // Pending falls from 31 to 1 over 30 counted samples, and the sample that brings it to
            // 0 arrives in this branch. Setting 100 afterwards keeps the check from repeating
            // until the next wrap.
            EXPECT_EQ(fadingAfterWrap, 30); // 31 corrections in all: one per sample
            fadingAfterWrap = 100;
        }
    }
    EXPECT_GE(wraps, 2);
}

TEST(SynthOscKernel, FadeInModes)
{
    struct Case
    {
        int waveform;
        int mode;
        int length; // samples faded, -1 none
    };
    // Mode 0 leaves waveform 1 unfaded but still fades waveforms 2 and 3 over 64 samples. Mode 7
    // behaves like mode 2 for waveform 1.
    const Case cases[] = {{1, 0, -1}, {1, 1, 64}, {1, 2, 128}, {1, 7, 128},
                          {2, 0, 64}, {3, 0, 64}, {3, 1, 128}};
    for (const Case& c : cases)
    {
        SynthOscKernel faded, plain;
        faded.start(440.0f, 44100.0f, c.waveform, nullptr, 0.0f, 0.0f, c.mode, 0.05f);
        plain.start(440.0f, 44100.0f, c.waveform, nullptr, 0.0f, 0.0f, 0, 0.05f);
        // Cancels the fade that start may have set up, so this kernel gives the unfaded reference
        // for waveforms 2 and 3 too.
        plain.fadeSamplesLeft = -1;
        plain.fadeGain = 1.0f;
        float a[256], b[256], r[256];
        // Splitting at 100 puts the block boundary inside the 128-sample fades, so the gain has to
        // carry over from one block to the next.
        faded.renderBlock(a, r, 100, 0, 0, 0, 0, nullptr);
        faded.renderBlock(a + 100, r, 156, 0, 0, 0, 0, nullptr);
        plain.renderBlock(b, r, 256, 0, 0, 0, 0, nullptr);
        for (int i = 0; i < 256; ++i)
        {
            // The gain is linear from silence: sample 0 is 0, sample 32 of a 64-sample fade is
            // 0.5, and sample 64 is at full level.
            const float gain = c.length < 0 || i >= c.length ? 1.0f : float(i) / float(c.length);
            EXPECT_NEAR(a[i], b[i] * gain, 1e-5f) << c.waveform << " mode " << c.mode << " sample " << i;
        }
    }
}

TEST(SynthOscKernel, SineSaturationStaysWithinItsCeiling)
{
    Kernel k(SynthWaveforms::kSine, 440.0f);
    for (int b = 0; b < 4; ++b)
    {
        const std::vector<float> out = k.run(128, 0.8f, 1.0f);
        for (float v : out)
            EXPECT_LE(std::fabs(v), 1.0f + 1e-6f);
    }
    // Symmetry 0 leaves the sine unclipped: ceiling 3.
    Kernel plain(SynthWaveforms::kSine, 440.0f);
    // A cycle at 440 lasts about 200 samples, so 256 samples contain a whole one.
    const std::vector<float> out = plain.run(256);
    EXPECT_NEAR(*std::max_element(out.begin(), out.end()), 0.606f, 0.002f);
}

TEST(SynthOscKernel, UserBundleMorphsWithThin)
{
    // The buffer holds all the tables back to back, kSize samples apiece. Filling them with the
    // same quiet sine makes user output easy to tell from the built-in set.
    std::vector<float> data(size_t(UserWaveformTable::kTableCount) * kSize);
    for (size_t i = 0; i < data.size(); ++i)
        data[i] = 0.25f * std::sin(float(2.0 * M_PI * double(i % kSize) / kSize));
    UserWaveformTable loaded;
    ASSERT_EQ(loaded.setTables(data.data()), 1);
    loaded.setName("One");
    UserWaveformBundle bundle;
    bundle.count = 1;
    // The kernel later points straight into this table's samples, as the pointer check below
    // shows, so the table must outlive the kernel.
    bundle.entries[0] = &loaded;

    Kernel k(SynthWaveforms::kUserBundle, 440.0f, 44100.0f, &bundle);
    // One user table plus the built-in thin saw appended as the last morph target makes two. Shape
    // 0 reads the first and shape 1 the last.
    EXPECT_EQ(k.userTableCount, 2);
    EXPECT_EQ(k.userTables[0], loaded.table(29));
    EXPECT_EQ(k.userTables[1], SynthWaveforms::get().table(0, 29));
    const std::vector<float> atZero = k.run(32, 0.0f);
    double p = 0.0;
    // No wrap is needed in this loop: 32 steps of 20.43 reach only about 654.
    for (int i = 0; i < 32; ++i, p += k.increment)
        EXPECT_NEAR(atZero[size_t(i)], interpolate(loaded.table(29), p), 1e-5f);

    Kernel thin(SynthWaveforms::kUserBundle, 440.0f, 44100.0f, &bundle);
    const std::vector<float> atOne = thin.run(32, 1.0f);
    p = 0.0;
    for (int i = 0; i < 32; ++i, p += thin.increment)
        EXPECT_NEAR(atOne[size_t(i)], interpolate(SynthWaveforms::get().table(0, 29), p), 1e-5f);

    // An empty or unloaded bundle falls back: empty -> "Sawsquare Fat", unloaded -> "Sawsquare Thin".
    UserWaveformBundle empty;
    Kernel fat(SynthWaveforms::kUserBundle, 440.0f, 44100.0f, &empty);
    EXPECT_EQ(fat.waveformId, SynthWaveforms::kSawsquareFat);
    Kernel none(SynthWaveforms::kUserBundle, 440.0f);
    EXPECT_EQ(none.waveformId, SynthWaveforms::kSawsquareFat);
    UserWaveformTable unloaded;
    UserWaveformBundle notLoaded;
    notLoaded.count = 1;
    notLoaded.entries[0] = &unloaded;
    Kernel fallback(SynthWaveforms::kUserBundle, 440.0f, 44100.0f, &notLoaded);
    EXPECT_EQ(fallback.currentTable, SynthWaveforms::get().table(0, 29));
    // The unloaded entry still counts, so the morph keeps two positions. The run at shape 0.5
    // exercises a read between them.
    EXPECT_EQ(fallback.userTableCount, 2);
    fallback.run(64, 0.5f);
}

TEST(SynthOscKernel, GenerateWrapsAtTheTableEnd)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 440.0f);
    // An increment of 1 from 4095 lands exactly on 4096, the edge where a strict greater-than test
    // would read past the table.
    k.increment = 1.0f;
    k.phase = 4095.0f;
    const float last = k.generate();
    EXPECT_EQ(last, k.currentTable[4095]);
    EXPECT_EQ(k.phase, 0.0f); // exactly 4096 wraps too
    EXPECT_EQ(k.generate(), k.currentTable[0]);

    // Odd phases set from outside are brought back into the table.
    for (float bad : {4096.0f, -3.0f, 1e9f, NAN})
    {
        k.phase = bad;
        float out[8];
        k.renderBlock(out, out, 8, 0.3f, 0.2f, 0.5f, 0, nullptr);
        // Comparisons with NaN are false, so these range checks also fail if a NaN phase survives
        // the block.
        EXPECT_GE(k.phase, 0.0f);
        EXPECT_LT(k.phase, 4096.0f);
        k.phase = bad;
        k.generatePulse(0.5f);
        EXPECT_LT(k.phase, 4096.0f);
    }
}

TEST(SynthOscKernel, FrequencyListSetsEachIncrement)
{
    Kernel k(SynthWaveforms::kSawsquareFat, 440.0f);
    const float* t = k.currentTable;
    float list[16], out[16];
    for (int i = 0; i < 16; ++i)
        list[i] = 200.0f + 100.0f * float(i);
    // The 1 makes renderBlock take its increments from the list instead of the stored frequency.
    // The table chosen for 440 stays in use for the whole block.
    k.renderBlock(out, out, 16, 0, 0, 0, 1, list);
    double p = 0.0;
    for (int i = 0; i < 16; ++i)
    {
        EXPECT_NEAR(out[i], interpolate(t, p), 1e-5f);
        // Entry i moves the phase after sample i is read, so list[0] first shows in sample 1. The
        // steps total about 706, so the reference needs no wrap.
        p += list[i] * 2048.0 / 44100.0;
    }
}

TEST(SynthOscKernel, OddControlValuesStayFinite)
{
    // A bounded sweep of extreme and invalid controls over every waveform.
    const float values[] = {0.0f, 1.0f, -5.0f, 7.0f, NAN, INFINITY, -INFINITY, 0.5f};
    const float frequencies[] = {440.0f, -300.0f, 0.0f, 1e9f, -1e9f, NAN, INFINITY, -INFINITY, 5.0f};
    for (int waveform = 0; waveform <= 4; ++waveform)
        for (float v : values)
        {
            Kernel k(waveform, 440.0f);
            float list[64], out[64];
            for (int i = 0; i < 64; ++i)
                list[i] = frequencies[i % 9];
            for (int block = 0; block < 3; ++block)
            {
                // Shape and sync take the same value while symmetry runs through 7, NaN and
                // infinity over the three blocks. The middle block alone uses the frequency list,
                // so the last one also shows whether bad frequencies left damage in the phase.
                k.renderBlock(out, out, 64, v, values[(block + 3) % 8], v, block == 1 ? 1 : 0, list);
                for (float x : out)
                    ASSERT_TRUE(std::isfinite(x)) << waveform << " " << v;
                ASSERT_GE(k.phase, 0.0f);
                ASSERT_LT(k.phase, 4096.0f);
            }
        }
}

TEST(SynthOscKernel, KeptTableChoiceGivesWhatChoosingEveryBlockGives)
{
    // A held note asks for its frequency every block and keeps the table it chose; the reference forgets
    // its choice before every block and chooses again. Mid-note the frequency moves (across table
    // ranges), the waveform is switched from outside (as a spread voice's own waveform is), and a user
    // bundle without tables falls back to a built-in set; blocks of odd lengths.
    struct Step
    {
        float frequency;
        int waveform;
    };
    const Step steps[] = {{440.0f, SynthWaveforms::kSawsquareThin}, {440.0f, SynthWaveforms::kSawsquareThin},
                          {1250.5f, SynthWaveforms::kSawsquareThin}, {1250.5f, SynthWaveforms::kTriangle},
                          {97.25f, SynthWaveforms::kTriangle},       {97.25f, SynthWaveforms::kSine},
                          {3000.0f, SynthWaveforms::kSawsquareFat},  {3000.0f, SynthWaveforms::kUserBundle}};
    const int sizes[] = {37, 5, 128, 19, 64};
    Kernel kept(SynthWaveforms::kSawsquareThin, 440.0f), reference(SynthWaveforms::kSawsquareThin, 440.0f);
    int keptChoices = 0;
    int block = 0;
    for (const Step& step : steps)
        for (int k = 0; k < 6; ++k, ++block)
        {
            for (Kernel* kernel : {&kept, &reference})
            {
                // No frequency used here equals -1, so the reference cannot match its stored
                // choice and has to choose again.
                if (kernel == &reference) kernel->chosenFrequency = -1.0f;
                // The waveform is set before the frequency so that setFrequency sees the switch.
                // It is written again each block because a fallback may replace it.
                kernel->waveformId = step.waveform;
                kernel->setFrequency(step.frequency);
            }
            if (kept.chosenFrequency == step.frequency) ++keptChoices;
            EXPECT_EQ(kept.currentTable, reference.currentTable) << "block " << block;
            EXPECT_EQ(kept.tableNumber, reference.tableNumber) << "block " << block;
            EXPECT_EQ(kept.waveformId, reference.waveformId) << "block " << block;
            const int n = sizes[block % 5];
            // Both kernels have the same history, so the samples must be equal bit for bit, with
            // no tolerance.
            ASSERT_EQ(kept.run(n, 0.3f), reference.run(n, 0.3f)) << "block " << block;
        }
    // The recorded frequency must match in more than half of the 48 blocks, so a kernel that never
    // records its choice cannot pass.
    EXPECT_GT(keptChoices, block / 2);
}
