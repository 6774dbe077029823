// A layer's FM and ring modulators and its voice multipliers (unison, harmony, granular,
// organ), heard through the part: spectra by FFTW, independent of the engine's own synthesis.

#include "engine/part/tests/NoteTestPart.h"
#include "engine/voice/tests/SpectrumHelpers.h"
#include "foundation/ChoiceValues.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <vector>

namespace
{
constexpr int kA = kLayerBase; // layer A's parameter base
constexpr int kWindow = 16384;
constexpr double kUnbounded = std::numeric_limits<double>::infinity();

class LayerSetup : public NoteFixture
{
protected:
    /** Plays key 69 on layer A, skips `settle` frames and answers the spectrum of the next window. */
    std::vector<double> playAndAnalyse(int settle = 4096)
    {
        queue(0x90, 69, 100, 0);
        render(settle);
        std::vector<float> out;
        for (int done = 0; done < kWindow; done += 512)
            render(512, &out);
        samples = out;
        return windowedPowerSpectrum(out);
    }

    /** The bin of hz in a spectrum of n / 2 + 1 bins. */
    static int binOf(const std::vector<double>& spectrum, double hz)
    {
        return int(std::lround(hz * double(2 * (spectrum.size() - 1)) / kRate));
    }
    /** The strongest power within three bins of hz. */
    static double powerAt(const std::vector<double>& spectrum, double hz)
    {
        const int k = binOf(spectrum, hz);
        double p = 0.0;
        for (int i = std::max(0, k - 3); i <= k + 3 && i < int(spectrum.size()); ++i)
            p = std::max(p, spectrum[size_t(i)]);
        return p;
    }
    /** Power within band (a fraction) of hz but outside its own three bins, over the whole band's power. */
    static double sideEnergy(const std::vector<double>& spectrum, double hz, double band = 0.1)
    {
        double side = 0.0, total = 0.0;
        const int k = binOf(spectrum, hz);
        for (int i = binOf(spectrum, hz * (1.0 - band)); i <= binOf(spectrum, hz * (1.0 + band)); ++i)
        {
            total += spectrum[size_t(i)];
            if (std::abs(i - k) > 3) side += spectrum[size_t(i)];
        }
        return side / total;
    }
    /** The frequency of the strongest bin. */
    static double peakFrequency(const std::vector<double>& spectrum)
    {
        const auto top = std::max_element(spectrum.begin() + 1, spectrum.end());
        return double(top - spectrum.begin()) * kRate / double(2 * (spectrum.size() - 1));
    }
    /** Mean square of samples [from, from + count). */
    static double meanSquare(const std::vector<float>& x, size_t from, size_t count)
    {
        double sum = 0.0;
        for (size_t i = from; i < from + count; ++i)
            sum += double(x[i]) * x[i];
        return sum / double(count);
    }
    /** Layer A's plain sine at key 69, measured so the tests follow the tuning; then a fresh part. */
    double carrier()
    {
        const double hz = peakFrequency(playAndAnalyse());
        SetUp();
        return hz;
    }
    void multiplier(int type)
    {
        set(kA + 26, 1.0f);
        set(kA + 25, intToParam(type));
    }

    std::vector<float> samples;
};

struct ModulatorCase
{
    const char* name;
    int onId, waveformId, ratioId, depthId, keyTrackId, scaleId;
    float depth;
    int scale;
    bool keyTrack;
    /** The sideband's power relative to the carrier's: below and above these bounds. */
    double minRatio, maxRatio;
};
} // namespace

TEST_F(LayerSetup, ModulatorsAddSidebandsAtTheModulatorSpacing)
{
    const double c = carrier();
    ASSERT_NEAR(c, 440.0, 3.0);
    // The modulator runs at ratio x 2 x the carrier when key-tracked, else at ratio x 2000 Hz.
    // FM index = 0.606 (sine peak) x range/2 x depth x carrier / modulator: about 0.5 at scale 0
    // (J1^2/J0^2 = 0.067) and 2 at scale 1 (the first sidebands pass the carrier). Ring
    // modulation at full depth removes the carrier.
    const ModulatorCase cases[] = {
        {"fm", kA + 79, kA + 81, kA + 16, kA + 17, kA + 80, kA + 82, 0.5f, 0, true, 0.03, 0.15},
        {"fm scale 8", kA + 79, kA + 81, kA + 16, kA + 17, kA + 80, kA + 82, 0.5f, 1, true, 2.0, kUnbounded},
        {"fm fixed", kA + 79, kA + 81, kA + 16, kA + 17, kA + 80, kA + 82, 0.5f, 0, false, 0.01, 1.0},
        {"ring", kA + 86, kA + 93, kA + 90, kA + 91, kA + 92, kA + 94, 1.0f, 0, true, 1e3, kUnbounded},
    };
    for (const ModulatorCase& m : cases)
    {
        SCOPED_TRACE(m.name);
        SetUp();
        set(m.onId, 1.0f);
        set(m.waveformId, intToParam(0)); // sine
        set(m.ratioId, 0.3f);
        set(m.depthId, m.depth);
        set(m.keyTrackId, m.keyTrack ? 1.0f : 0.0f);
        set(m.scaleId, intToParam(m.scale));
        const auto spectrum = playAndAnalyse();
        const double modulator = m.keyTrack ? 0.3 * 2.0 * c : 0.3 * 2000.0 * (c / 440.0);
        const double carrierPower = powerAt(spectrum, c);
        const double upper = powerAt(spectrum, c + modulator);
        const double lower = powerAt(spectrum, std::fabs(c - modulator));
        EXPECT_GT(upper / carrierPower, m.minRatio);
        EXPECT_LT(upper / carrierPower, m.maxRatio);
        EXPECT_GT(lower / carrierPower, m.minRatio * 0.5);
        // Nothing between the carrier and its first sideband.
        EXPECT_LT(powerAt(spectrum, c + modulator * 0.5) / std::max(upper, carrierPower), 1e-3);
    }
}

TEST_F(LayerSetup, PlainLayerHasNoSidebands)
{
    const double c = carrier();
    set(kA + 16, 0.3f);
    set(kA + 17, 0.5f); // depth set, but the FM section is off
    const auto spectrum = playAndAnalyse();
    EXPECT_LT(powerAt(spectrum, 1.6 * c) / powerAt(spectrum, c), 1e-5);
    EXPECT_LT(powerAt(spectrum, 0.4 * c) / powerAt(spectrum, c), 1e-5);
}

TEST_F(LayerSetup, CrashModulatorWobblesThePitch)
{
    const double c = carrier();
    set(kA + 79, 1.0f);
    set(kA + 81, intToParam(3)); // the crash noise
    set(kA + 16, 0.3f);
    set(kA + 17, 0.3f);
    const auto spectrum = playAndAnalyse();
    for (float x : samples)
        ASSERT_TRUE(std::isfinite(x));
    // A slow irregular frequency swing: energy around the carrier, the carrier still the centre.
    EXPECT_GT(sideEnergy(spectrum, c), 0.01);
    EXPECT_NEAR(peakFrequency(spectrum), c, 0.1 * c);
}

TEST_F(LayerSetup, HarmonyVoicesSoundAtTheirIntervals)
{
    const double c = carrier();
    struct Case
    {
        const char* name;
        int intervals[2]; // semitones of voices 1 and 2
        int mode;         // 0 chromatic, 1 the major scale from C
        int heard[2];     // semitones from the key where the voices sound
        int silent;       // an interval where nothing may sound
    };
    const Case cases[] = {
        {"chromatic", {7, -12}, 0, {7, -12}, 4},
        // Key 69 (A) in C major: two degrees up is C (+3), four degrees up is E (+7).
        {"c major", {2, 4}, 1, {3, 7}, 2},
    };
    for (const Case& k : cases)
    {
        SCOPED_TRACE(k.name);
        SetUp();
        multiplier(1);
        for (int v = 0; v < 2; ++v)
        {
            set(kA + 102 + v, 1.0f);                            // on
            set(kA + 122 + v, intToParam(24 + k.intervals[v])); // interval
            set(kA + 107 + v, 0.75f);                           // unity level
            set(kA + 112 + v, 0.5f);                            // centred
            set(kA + 117 + v, 0.5f);                            // no fine tune
        }
        set(kA + 147, intToParam(k.mode));
        set(kA + 148, 0.5f); // mix
        const auto spectrum = playAndAnalyse();
        const double main = powerAt(spectrum, c);
        for (int semitones : k.heard)
        {
            const double voice = powerAt(spectrum, c * std::pow(2.0, semitones / 12.0));
            EXPECT_GT(voice / main, 0.3) << semitones;
            EXPECT_LT(voice / main, 3.0) << semitones;
        }
        EXPECT_LT(powerAt(spectrum, c * std::pow(2.0, k.silent / 12.0)) / main, 1e-3);
    }
}

TEST_F(LayerSetup, ModulatedHarmonyLevelReachesSoundingNotes)
{
    const double c = carrier();
    multiplier(1);
    set(kA + 102, 1.0f);
    set(kA + 122, intToParam(24 + 7));
    set(kA + 107, 0.75f);
    set(kA + 117, 0.5f);
    set(kA + 148, 0.5f);
    const auto before = playAndAnalyse();
    const double fifth = c * std::pow(2.0, 7.0 / 12.0);
    ASSERT_GT(powerAt(before, fifth) / powerAt(before, c), 0.3);

    // A modulation of voice 1's level down to nothing silences it in the held note.
    ModTarget* level = part->findParameterTarget(kA + 107);
    ASSERT_NE(level, nullptr);
    level->globalSum = -1.0f;
    level->lastVoiceSum = 0.0f;
    part->getModMatrix().targetsChanged(); // as the matrix reports the sums it writes
    render(2048);
    std::vector<float> out;
    for (int done = 0; done < kWindow; done += 512)
        render(512, &out);
    const auto after = windowedPowerSpectrum(out);
    EXPECT_LT(powerAt(after, fifth) / powerAt(after, c), 1e-4);
    EXPECT_FLOAT_EQ(part->getHarmonia(0).level[0], 0.0f);

    // A tune modulation moves the voice by up to a semitone: full tune is a semitone up.
    level->globalSum = 0.0f;
    ModTarget* tune = part->findParameterTarget(kA + 117);
    ASSERT_NE(tune, nullptr);
    tune->globalSum = 0.5f;
    part->getModMatrix().targetsChanged();
    render(2048);
    out.clear();
    for (int done = 0; done < kWindow; done += 512)
        render(512, &out);
    const auto tuned = windowedPowerSpectrum(out);
    const double fifthUp = c * std::pow(2.0, 8.0 / 12.0);
    EXPECT_GT(powerAt(tuned, fifthUp) / powerAt(tuned, fifth), 100.0);
}

TEST_F(LayerSetup, UnisonSpreadsEnergyAroundTheFundamental)
{
    const double c = carrier();
    const auto plain = playAndAnalyse();
    EXPECT_LT(sideEnergy(plain, c), 1e-3);

    SetUp();
    multiplier(0);
    set(kA + 95, 0.0f);          // two voices
    set(kA + 96, 1.0f);          // full detune
    set(kA + 98, 0.0f);          // narrow law: about 5 % either way
    set(kA + 97, 0.0f);          // no width
    set(kA + 99, intToParam(2)); // no octave shift
    const auto thick = playAndAnalyse();
    EXPECT_GT(sideEnergy(thick, c), 0.2);
    // The upper voice of the pair sits at 1 + 0.12246 x (0.4473 + 0.005).
    const double upper = c * (1.0 + 0.12246 * 0.4523);
    EXPECT_GT(powerAt(thick, upper) / powerAt(thick, c), 0.1);
}

TEST_F(LayerSetup, UnisonSoundsInFullFromTheNoteStart)
{
    const double c = carrier();
    multiplier(0);
    set(kA + 95, 0.0f);          // two voices
    set(kA + 96, 0.5f);          // detune
    set(kA + 98, 1.0f);          // wide law: about 12 % either way, several beats per 100 ms
    set(kA + 97, 0.0f);          // no width
    set(kA + 99, intToParam(2)); // no octave shift
    set(kA + 101, 1.0f);         // every voice starts at phase 0: the beats, and so the level, repeat each run
    queue(0x90, 69, 100, 0);
    std::vector<float> out;
    for (int done = 0; done < 2 * int(kRate); done += 4096)
        render(4096, &out);

    // The detuned pair is there from the note start: in the first 8192 frames, with the main voice three
    // equal voices, two thirds of the energy lie beside the fundamental.
    const auto first = windowedPowerSpectrum(std::vector<float>(out.begin(), out.begin() + 8192));
    EXPECT_GT(sideEnergy(first, c, 0.2), 0.5);
    // And the level holds: the first 100 ms are as loud as a later stretch.
    const size_t tenth = size_t(kRate / 10);
    const double start = meanSquare(out, 0, tenth);
    const double later = meanSquare(out, size_t(kRate), 5 * tenth);
    EXPECT_NEAR(10.0 * std::log10(start / later), 0.0, 0.5);
}

TEST_F(LayerSetup, GranularMultiplierStepsByItsInterval)
{
    const double c = carrier();
    multiplier(2);
    set(kA + 150, 0.5f);          // depth
    set(kA + 151, 0.3f);          // count
    set(kA + 155, 1.0f);          // smooth fades
    set(kA + 153, 1.0f);          // pitch steps on (10 % per segment)
    set(kA + 157, 0.5f);          // interval: a fifth
    set(kA + 158, intToParam(0)); // upwards only
    set(kA + 164, 1.0f);          // phases follow
    const auto spectrum = playAndAnalyse(22050);
    double energy = 0.0;
    for (float x : samples)
        energy += double(x) * x;
    EXPECT_GT(energy / double(samples.size()), 1e-4);
    for (float x : samples)
        ASSERT_TRUE(std::isfinite(x));
    const double fifth = powerAt(spectrum, c * std::pow(2.0, 7.0 / 12.0));
    EXPECT_GT(fifth / powerAt(spectrum, c), 0.01);
    // Upwards only: a fifth below holds no more than the segments' own envelope spread.
    EXPECT_LT(powerAt(spectrum, c / std::pow(2.0, 7.0 / 12.0)), 0.1 * fifth);
}

TEST_F(LayerSetup, OrganPlaysTheDrawbarsOfTheSnapshot)
{
    const double c = carrier();
    multiplier(3);
    for (int k = 32; k <= 60; ++k)
        set(kA + k, 0.0f);
    set(kA + 32, 0.75f); // drawbar 1: the sub-octave
    const auto sub = playAndAnalyse();
    EXPECT_NEAR(peakFrequency(sub), c * 0.5, 3.0);
    EXPECT_LT(powerAt(sub, c) / powerAt(sub, c * 0.5), 1e-3);
    EXPECT_FLOAT_EQ(part->getTonewheelSnapshot(0)[0], 0.75f);

    // Drawbar 3 (the fundamental) raised by modulation reaches the held note through the snapshot.
    ModTarget* drawbar3 = part->findParameterTarget(kA + 34);
    ASSERT_NE(drawbar3, nullptr);
    drawbar3->globalSum = 0.75f;
    part->getModMatrix().targetsChanged(); // as the matrix reports the sums it writes
    render(2048);
    EXPECT_FLOAT_EQ(part->getTonewheelSnapshot(0)[2], 0.75f);
    std::vector<float> out;
    for (int done = 0; done < kWindow; done += 512)
        render(512, &out);
    const auto both = windowedPowerSpectrum(out);
    EXPECT_GT(powerAt(both, c) / powerAt(both, c * 0.5), 0.3);
}

TEST_F(LayerSetup, NoteOnsAndRendersWithEveryMultiplierDoNotAllocate)
{
    // Layer A unison, B harmony, C granular, D organ, with FM on A and ring modulation on B.
    const int types[4] = {0, 1, 2, 3};
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        set(b + 196, 1.0f);
        set(b + 26, 1.0f);
        set(b + 25, intToParam(types[layer]));
    }
    set(kA + 79, 1.0f);
    set(kA + 17, 0.5f);
    set(kA + kLayerStride + 86, 1.0f);
    set(kA + kLayerStride + 91, 1.0f);
    set(kA + kLayerStride + 102, 1.0f);
    set(kA + 2 * kLayerStride + 150, 0.5f);
    set(kA + 3 * kLayerStride + 32, 0.75f);
    for (int k = 60; k < 64; ++k)
        queue(0x90, k, 100, 0);
    render(512);
    render(512);
    AllocationCounter counter;
    for (int i = 0; i < 40; ++i)
    {
        if (i % 8 == 0) queue(0x90, 64 + i / 8, 90, 30);
        if (i % 8 == 4) queue(0x80, 60 + i / 8, 0, 0);
        render(512);
    }
    EXPECT_EQ(counter.allocations(), 0);
    EXPECT_GT(part->countSoundingNotes(), 0);
}

TEST_F(LayerSetup, ShapeSymmetryAndHardSyncReachTheSource)
{
    // Each control bends the plain sine, so harmonics above the fundamental appear.
    const double f = carrier();
    auto harmonicShare = [&](const std::vector<double>& spectrum)
    {
        double upper = 0.0;
        for (int h = 2; h <= 6; ++h)
            upper += powerAt(spectrum, f * h);
        return upper / powerAt(spectrum, f);
    };
    const double plain = harmonicShare(playAndAnalyse());
    for (int offset : {14, 15, 18}) // shape, symmetry, hard sync
    {
        SetUp();
        set(kA + offset, 0.7f);
        const double bent = harmonicShare(playAndAnalyse());
        EXPECT_GT(bent, std::max(plain * 1000.0, 1e-6)) << offset << ": " << bent << " vs " << plain;
    }
}
