/*
 * Plays a looped 441 Hz sine through the sampled oscillator's multi-voice paths and judges the
 * result by spectrum, stereo correlation, voice state and allocation counts. A typical test starts
 * the zone, fills a set of handles with pointers to local modulation targets, binds them, and then
 * renders in blocks. Binding comes after the start, and the targets must outlive the rendering
 * because the handles hold only their addresses. Other tests replace the zone with organ wheels,
 * read single samples, or play a sample stream shared by two oscillators.
 */
#include "engine/voice/tests/SineSampleFixtures.h"
#include "engine/voice/tests/SpectrumHelpers.h"

#include "content/samples/SampleWaveform.h"
#include "engine/modulation/ModMatrix.h"
#include "dsp/FastMath.h"
#include "engine/voice/SampledWaveOsc.h"
#include "engine/voice/TSSC.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/VoiceMixerSettings.h"
#include "foundation/ChoiceValues.h"
#include "foundation/testing/AllocationCounter.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <vector>

using namespace sinefixture;

namespace
{
constexpr float kRate = 44100.0f;
constexpr int kBlock = 128;
/** 441 Hz: 100 frames a cycle; the loop holds whole cycles. */
constexpr double kHz = 441.0;
// The stream is opened with this key as its root and notes start at the same key's frequency, so
// the sample plays untransposed. The expected peak is therefore the recorded 441 Hz, not the 440
// Hz of the note.
constexpr int kRoot = 69;

// Builds a target with a fixed base value, as a stand-alone parameter with no further setup.
ModTarget handle(float value)
{
    ModTarget t;
    t.base = value;
    return t;
}

/** Pearson correlation of two channels. */
double correlation(const std::vector<float>& a, const std::vector<float>& b)
{
    double sa = 0, sb = 0, sab = 0, saa = 0, sbb = 0;
    const double n = double(a.size());
    for (size_t i = 0; i < a.size(); ++i)
    {
        sa += a[i];
        sb += b[i];
        sab += double(a[i]) * b[i];
        saa += double(a[i]) * a[i];
        sbb += double(b[i]) * b[i];
    }
    const double cov = sab / n - sa / n * sb / n;
    const double va = saa / n - sa / n * sa / n;
    const double vb = sbb / n - sb / n * sb / n;
    // The floor avoids dividing by zero when a channel is silent or constant; the covariance is
    // then zero as well, so the result is about 0. Identical varying channels give 1.
    return cov / std::sqrt(std::max(va * vb, 1e-30));
}

/** Power within +-halfWidth Hz of hz, from a power spectrum of n frames. */
double bandPower(const std::vector<double>& power, int n, double hz, double halfWidth)
{
    // For 32768 frames a bin is about 1.346 Hz wide, so 441 Hz with a half width of 3 covers bins
    // 325 to 329.
    const double binHz = kRate / n;
    double sum = 0;
    // Starting at bin 1 or higher keeps a constant offset out of the sum, and the second condition
    // stops at the end of the spectrum.
    for (int k = std::max(1, int((hz - halfWidth) / binHz));
         k <= int((hz + halfWidth) / binHz) && k < int(power.size()); ++k)
        sum += power[size_t(k)];
    return sum;
}

/** The looped 441 Hz sine (written by sox), played on zone 0 of a sampled oscillator with a voice bank. */
class SampledMultiVoice : public TempFolderTest
{
protected:
    void SetUp() override
    {
        TempFolderTest::SetUp();
        // Frames 10000 to 39999, both counted, make 30000 frames or 300 whole cycles, so the wave
        // meets itself at the loop seam without a phase jump.
        writeSineWav(folder + "/looped.wav", kHz, 1.0, kRoot, 10000, 39999);
        openStream(stream, folder + "/looped.wav", kRoot);
        wave.spigot = &stream;
        // The voice bank is reserved before any note starts; tests later look into it through
        // getVoiceBank().
        osc.reserveVoiceBank();
    }
    void TearDown() override
    {
        // The oscillator stops before the base class cleans up, since its readers use a stream
        // opened from a file in the temporary folder.
        osc.stop();
        TempFolderTest::TearDown();
    }

    // Can be called repeatedly within a test to begin a new note without the earlier bindings in
    // effect. The step mode matters to the texture voices: 0 permits upward steps and 1 downward
    // steps.
    void start(int stepMode = 2)
    {
        SampledLayerStart s;
        s.frequency = noteToHz(kRoot);
        s.sampleRate = kRate;
        s.key = kRoot;
        s.velocity = 100;
        s.releaseRule = 0;
        s.granularDirection = stepMode;
        s.subLayerSamples[0] = &wave;
        osc.startZones(s);
    }

    /** Renders frames in blocks into left and right. */
    void render(int frames, std::vector<float>& left, std::vector<float>& right)
    {
        left.assign(size_t(frames), 0.0f);
        right.assign(size_t(frames), 0.0f);
        // The last block may be shorter: 300 frames are rendered as 128, 128 and 44.
        for (int at = 0; at < frames; at += kBlock)
            osc.render(left.data() + at, right.data() + at, std::min(kBlock, frames - at), 0, 0, 0, 0,
                       nullptr);
    }

    /** Voice units whose reader on zone 0 is attached. */
    int attachedUnits() const
    {
        // Looks at every unit, whichever of the multi-voice paths attached its reader.
        int n = 0;
        for (int v = 0; v < SampledWaveOsc::kUnits; ++v)
            n += osc.voiceReader(v, 0)->getSpigot() != nullptr ? 1 : 0;
        return n;
    }

    // The declaration order matters: members are destroyed in reverse, so the oscillator goes
    // before the waveform and stream it refers to.
    SampleFileSpigot stream;
    SampleWaveform wave;
    SampledWaveOsc osc;
};

//==============================================================================
TEST_F(SampledMultiVoice, DetuneUnisonPutsPeaksAtTheDetunedPitches)
{
    // Eight voices at full detune: the outer pair sits a whole tone scaled by the spread base
    // B = 0.4473 s + 0.005 above and below the note (narrow law); the note itself keeps its peak.
    ModTarget voices = handle(1.0f), spread = handle(1.0f), width = handle(0.0f),
              octave = handle(intToParam(2));
    start();
    SampledMultiVoiceHandles h;
    h.detune.voices = &voices;
    h.detune.spread = &spread;
    h.detune.width = &width;
    h.detune.octave = &octave;
    osc.bindMultiVoiceParameters(h, 0);
    std::vector<float> left, right;
    render(32768, left, right);
    const std::vector<double> power = windowedPowerSpectrum(left);
    const double B = 0.4473 + 0.005;
    // The spread is 1, so B is 0.4523. Going up, a whole tone adds 12.25 % and gives about 465.4
    // Hz; going down it removes 10.91 % and gives about 419.2 Hz. The two offsets differ because
    // they are scaled in frequency, not in semitones.
    const double up = kHz * (1.0 + (std::pow(2.0, 2.0 / 12.0) - 1.0) * B);
    const double down = kHz * (1.0 - (1.0 - std::pow(2.0, -2.0 / 12.0)) * B);
    // The reference band runs from 241 to 641 Hz, wide enough for the whole unison, which makes
    // the checks shares of power that do not depend on output gain.
    const double total = bandPower(power, 32768, kHz, 200.0);
    EXPECT_GT(bandPower(power, 32768, up, 3.0) / total, 0.04) << up;
    EXPECT_GT(bandPower(power, 32768, down, 3.0) / total, 0.04) << down;
    EXPECT_GT(bandPower(power, 32768, kHz, 3.0) / total, 0.04);
    // Nothing strays beyond the outer pair.
    EXPECT_LT(bandPower(power, 32768, up + 30.0, 20.0) / total, 0.01);
    // Both outer bands begin 10 Hz beyond the expected peaks, at 475.4 Hz above and 409.2 Hz
    // below, so the spread of a peak by the analysis window is not counted as a stray voice.
    EXPECT_LT(bandPower(power, 32768, down - 30.0, 20.0) / total, 0.01);

    // Without the unison the note is one peak.
    start();
    // No handles are bound after this start, so it also shows that the earlier unison does not
    // carry over into a new note.
    render(32768, left, right);
    const std::vector<double> plain = windowedPowerSpectrum(left);
    EXPECT_GT(bandPower(plain, 32768, kHz, 3.0) / bandPower(plain, 32768, kHz, 200.0), 0.99);
}

TEST_F(SampledMultiVoice, UnisonWidthAndSpreadPansWidenTheStereoImage)
{
    struct Case
    {
        const char* name;
        std::function<void()> setUp;
    };
    ModTarget voices = handle(1.0f), spread = handle(0.6f), octave = handle(intToParam(2));
    ModTarget widths[3] = {handle(0.0f), handle(0.5f), handle(1.0f)};
    VoiceMixerSettings spreads[3];
    // With the alternating sign below, these amounts put the voices at 0.5, then at 0.25 and 0.75,
    // then at the extremes 0 and 1.
    const float pans[3] = {0.0f, 0.5f, 1.0f};
    for (int k = 0; k < 3; ++k)
        for (int v = 0; v < VoiceMixerSettings::kVoices; ++v)
        {
            spreads[k].enabled[v] = 1;
            spreads[k].level[v] = 0.75f;
            // Voices alternate left and right of the centre by the case's amount, slightly detuned.
            spreads[k].pan[v] = 0.5f + (v % 2 == 0 ? -0.5f : 0.5f) * pans[k];
            // The ratios run 1.01, 0.98, 1.03 and so on. They have to differ: voices with the same
            // pitch and phase would make left and right scaled copies of one wave, and the
            // correlation would stay at 1 however they were panned.
            spreads[k].ratioA[v] = 1.0f + 0.01f * float(v + 1) * (v % 2 == 0 ? 1.0f : -1.0f);
        }
    std::vector<double> unison, spreadUnit;
    for (int k = 0; k < 3; ++k)
    {
        std::vector<float> left, right;
        start();
        SampledMultiVoiceHandles h;
        h.detune.voices = &voices;
        h.detune.spread = &spread;
        h.detune.width = &widths[k];
        h.detune.octave = &octave;
        osc.bindMultiVoiceParameters(h, 0);
        render(16384, left, right);
        unison.push_back(correlation(left, right));

        start();
        // Set by pointer after the start. The settings are declared outside the loop, so they stay
        // valid for the whole render.
        osc.voiceMixerSettings = &spreads[k];
        render(16384, left, right);
        spreadUnit.push_back(correlation(left, right));
    }
    EXPECT_GT(unison[0], 0.999);
    // Each step has to lower the correlation by at least 0.05, so a width control with no effect,
    // or with two equal settings, fails.
    EXPECT_LT(unison[1], unison[0] - 0.05);
    EXPECT_LT(unison[2], unison[1] - 0.05);
    EXPECT_GT(spreadUnit[0], 0.999);
    EXPECT_LT(spreadUnit[1], spreadUnit[0] - 0.05);
    EXPECT_LT(spreadUnit[2], spreadUnit[1] - 0.05);
}

TEST_F(SampledMultiVoice, VoiceMultiplierPlaysTheCountOfVoicesOnTheLoudestZone)
{
    // int(23.5 c + 1) voices: 1 at count 0, 12 at 0.5, 24 at 1.
    const struct
    {
        float count;
        int voices;
    } cases[] = {{0.0f, 1}, {0.5f, 12}, {1.0f, 24}};
    // The count is truncated, not rounded: 0.5 gives 12.75 and therefore 12 voices, and 1 gives
    // 24.5 and therefore 24.
    for (const auto& c : cases)
    {
        ModTarget depth = handle(0.3f), count = handle(c.count), gain = handle(0.5f);
        start();
        SampledMultiVoiceHandles h;
        h.multiplier.depth = &depth;
        h.multiplier.count = &count;
        h.multiplier.gain = &gain;
        osc.bindMultiVoiceParameters(h, 0);
        std::vector<float> left, right;
        // A single block is enough to apply the count, and the segments are examined before a
        // longer render can change their states.
        render(kBlock, left, right);
        // The first render keeps that many of the laid-out segments; each plays its own reader.
        const VoiceMultiplier& multiplier = osc.getVoiceBank()->multipliers[0];
        const int kept =
            int(std::count_if(std::begin(multiplier.voices), std::end(multiplier.voices),
                              [](const MultiplierVoice& v) { return v.state != MultiplierVoice::free; }));
        EXPECT_EQ(kept, c.voices) << c.count;
        render(kBlock * 40, left, right);
        // After 40 more blocks, or 5120 frames, the check is a lower bound, so additional attached
        // readers are accepted.
        EXPECT_GE(attachedUnits(), c.voices) << c.count;
        double energy = 0;
        for (float x : left)
            energy += double(x) * x;
        EXPECT_GT(energy, 1.0) << c.count;
        EXPECT_EQ(osc.getPlayState(), 0);
    }
}

//==============================================================================
TEST(SampledTextureVoicesRules, CountAndLayout)
{
    // The count runs from 2 to 8 voices while the output gain falls from 0.625 to 0.497, so more
    // voices are mixed at a lower level.
    EXPECT_EQ(SampledTextureVoices::voiceCountFor(0.0f), 2);
    EXPECT_FLOAT_EQ(SampledTextureVoices::outputGainFor(0.0f), 0.625f);
    EXPECT_EQ(SampledTextureVoices::voiceCountFor(1.0f), 8);
    EXPECT_FLOAT_EQ(SampledTextureVoices::outputGainFor(1.0f), 0.497f);
    SampledTextureVoices t;
    t.layout(44100.0f);
    for (int i = 0; i < SampledTextureVoices::kVoices; ++i)
    {
        // 50 samples of delay per voice (+-10 %) and 40,000 + 10,000 i samples of base length.
        EXPECT_GE(t.voices[i].delay, int(45 * i)) << i;
        // Voice 3, for example, may be delayed by 135 to 166 samples and has a base length of
        // 70000, give or take one. Voice 0 is allowed a delay of 0 or 1.
        EXPECT_LE(t.voices[i].delay, int(55 * i) + 1) << i;
        EXPECT_NEAR(t.voices[i].baseLength, 40000 + 10000 * i, 1) << i;
        EXPECT_FLOAT_EQ(t.voices[i].drift, i % 2 == 0 ? 0.2f : -0.2f);
        EXPECT_EQ(t.voices[i].state, TextureVoice::triggered);
    }
}

TEST_F(SampledMultiVoice, TextureVoicesFollowTheirTimingAndPitchRules)
{
    // Step chance 1 with a 12-semitone interval: each segment steps an octave where the mode allows.
    struct Case
    {
        int stepMode;
        float count;
        int voices;
        double above, below; // expected share of power near 882 Hz and near 220.5 Hz
    };
    // The first case has two voices that may only step up, the second eight that may only step
    // down. A zero in the last two columns means that the octave must be practically absent, not
    // that it is left unchecked.
    const Case cases[] = {{0, 0.0f, 2, 0.005, 0.0}, {1, 1.0f, 8, 0.0, 0.005}};
    for (const Case& c : cases)
    {
        // Walk, glide and fade are held at zero so that octave steps are the pitch change under
        // test, and a chance of 1 leaves no step to luck.
        ModTarget depth = handle(0.0f), count = handle(c.count), chance = handle(1.0f), walk = handle(0.0f),
                  glide = handle(0.0f), fade = handle(0.0f), gain = handle(0.5f), interval = handle(1.0f),
                  phase = handle(0.0f);
        start(c.stepMode);
        SampledMultiVoiceHandles h;
        h.multiplier.depth = &depth;
        h.multiplier.count = &count;
        h.multiplier.stepChance = &chance;
        h.multiplier.walk = &walk;
        h.multiplier.glide = &glide;
        h.multiplier.fade = &fade;
        h.multiplier.gain = &gain;
        h.multiplier.interval = &interval;
        h.multiplier.phase = &phase;
        // Engine choice 1 selects the texture voices, whose state is read from the bank's texture
        // member below.
        h.engineChoice = 1;
        osc.bindMultiVoiceParameters(h, 0);
        const SampledVoiceBank* bank = osc.getVoiceBank();
        ASSERT_NE(bank, nullptr);
        std::vector<float> left, right, all;
        // The minima start far above any real length. The steps start at 0, the unshifted pitch,
        // so they record only departures from it.
        int shortest = 1 << 30, lowestBase = 1 << 30, lowestStep = 0, highestStep = 0;
        for (int block = 0; block < 20; ++block)
        {
            // Each pass renders 16384 frames and then samples the voice states once. Twenty passes
            // give 327680 frames, about 7.4 seconds, collected for one long spectrum.
            render(kBlock * 128, left, right);
            all.insert(all.end(), left.begin(), left.end());
            for (int i = 0; i < SampledTextureVoices::kVoices; ++i)
            {
                const TextureVoice& v = bank->texture.voices[i];
                if (i >= c.voices)
                {
                    // Voices beyond the count never start.
                    EXPECT_EQ(v.state, TextureVoice::triggered) << i;
                    continue;
                }
                // A length of zero means that the voice has no segment yet, so neither its length
                // nor its base length counts towards the minima.
                if (v.length > 0) shortest = std::min(shortest, v.length);
                if (v.length > 0) lowestBase = std::min(lowestBase, v.baseLength);
                lowestStep = std::min(lowestStep, v.octaveSteps);
                highestStep = std::max(highestStep, v.octaveSteps);
            }
        }
        // Amount 0 at 44100 Hz: base lengths reflect above 20,000, segments last at least 13,230.
        EXPECT_GE(shortest, 13230) << c.stepMode;
        EXPECT_GE(lowestBase, 20000) << c.stepMode;
        // Mode 0 must stay within 0 to +1 octave and mode 1 within -1 to 0, whichever voice made
        // the step.
        EXPECT_GE(lowestStep, c.stepMode == 0 ? 0 : -1);
        EXPECT_LE(highestStep, c.stepMode == 1 ? 0 : 1);
        const std::vector<double> power = windowedPowerSpectrum(all);
        const int n = int(all.size());
        // The band from 10 to 1190 Hz holds the note and both of its octaves, at 220.5, 441 and
        // 882 Hz.
        const double total = bandPower(power, n, 600.0, 590.0);
        const double above = bandPower(power, n, 2 * kHz, 10.0) / total;
        const double below = bandPower(power, n, kHz / 2, 10.0) / total;
        EXPECT_TRUE(c.above > 0 ? above > c.above : above < 0.001) << "mode " << c.stepMode << ": " << above;
        EXPECT_TRUE(c.below > 0 ? below > c.below : below < 0.001) << "mode " << c.stepMode << ": " << below;
    }
}

/** A wheel that writes its key as a constant, so the output names the wheels that play. */
class KeyWheel : public TonewheelWheelReader
{
public:
    explicit KeyWheel(int keyIn) : key(keyIn) {}
    // Fills the block with one value, so a level read from the oscillator's output is proportional
    // to the wheel's key.
    void render(float* left, float* right, int frames) override
    {
        for (int k = 0; k < frames; ++k)
            left[k] = right[k] = float(key);
    }
    int key;
};

TEST_F(SampledMultiVoice, OrganPlaysTheWheelsOfTheNoteInPlaceOfTheZones)
{
    TuningTable tuning;
    TSSC cache;
    cache.build(
        "Organ", [](int key, float, float) { return new KeyWheel(key); }, kRate, &tuning);
    // Only the 8' drawbar (ratio 1), no percussion: one wheel, the note's own.
    float values[TonewheelParams::kCount] = {};
    values[2] = 1.0f;
    values[10] = values[11] = 0.5f;
    double levels[2] = {};
    const int keys[2] = {60, 72};
    for (int k = 0; k < 2; ++k)
    {
        start();
        osc.setFrequency(tuning.frequency(keys[k], 0.0f, 1));
        // Copied back from the oscillator instead of the tuning table, because setFrequency() may
        // limit the value it is given.
        osc.baseFrequency = osc.getFrequency();
        osc.startOrgan(values, &cache, &tuning, 0);
        std::vector<float> left, right;
        render(kBlock, left, right); // activates the wheel
        // The order matters: the first render registers the wheel as in use, advancing the cache
        // then produces its block, and the second render picks that block up.
        cache.advAll(kBlock);
        render(kBlock, left, right);
        // The wheel's block is constant, so its ends are equal. In the 441 Hz sine, frames 0 and
        // 127 lie 27 hundredths of a cycle apart, apart from whole cycles.
        EXPECT_EQ(left[0], left[kBlock - 1]) << "a wheel block, not the sine of the zone";
        levels[k] = left[kBlock / 2];
    }
    // Guards the division below. The ratio cancels whatever gain the organ path applies, leaving
    // 72 / 60 = 1.2.
    ASSERT_GT(levels[0], 0.0);
    // The wheel of the note's key: keys 60 and 72 play wheels whose values are 60 and 72.
    EXPECT_NEAR(levels[1] / levels[0], 72.0 / 60.0, 1e-4);
}

//==============================================================================
TEST_F(SampledMultiVoice, NextSampleWritesSilenceWhileMultiVoiceAndTheZoneOtherwise)
{
    start();
    // The non-zero starting values show that nextSample() really writes zeros and does not just
    // leave its arguments alone.
    float left = 7.0f, right = 7.0f;
    osc.nextSample(left, right); // every start is in multi-voice mode
    EXPECT_EQ(left, 0.0f);
    EXPECT_EQ(right, 0.0f);
    ModTarget depth = handle(0.0f), count = handle(0.0f);
    SampledMultiVoiceHandles h;
    h.multiplier.depth = &depth;
    h.multiplier.count = &count;
    // Binding a multiplier with depth and count at zero leaves no multi-voice effect to play, so
    // the oscillator drops to plain mode and nextSample() reads the zone.
    osc.bindMultiVoiceParameters(h, 0);
    ASSERT_EQ(osc.getModeIndicator(), SampledWaveOsc::kModePlain);
    double energy = 0;
    for (int i = 0; i < 400; ++i)
    {
        osc.nextSample(left, right);
        energy += double(left) * left;
        ASSERT_EQ(left, right);
    }
    // The 400 frames are four cycles. An energy of 10 is a mean square of 0.025, which a sine
    // reaches at an amplitude of about 0.22.
    EXPECT_GT(energy, 10.0);
}

TEST(SampledSharedSample, EachOscillatorPlaysTheSharedStreamOnItsOwn)
{
    SampledWaveOsc a, b;
    a.startFromSharedBuffer(noteToHz(57), kRate, 0, nullptr);
    b.startFromSharedBuffer(noteToHz(64), kRate, 5, nullptr);
    // Checked first, so that the equality below cannot be satisfied by two null pointers.
    ASSERT_NE(a.zoneReader(0).getSpigot(), nullptr);
    EXPECT_EQ(a.zoneReader(0).getSpigot(), b.zoneReader(0).getSpigot());
    // Stopped before the other one renders, to show that stopping releases only its own use of the
    // common stream.
    a.stop();
    std::vector<float> left(16384), right(16384);
    for (int at = 0; at < 16384; at += kBlock)
        b.render(left.data() + at, right.data() + at, kBlock, 0, 0, 0, 0, nullptr);
    // The stopped one leaves the other sounding at its own pitch (the built-in sample is loop-held).
    EXPECT_NEAR(dominantFrequency(left, kRate), noteToHz(64), noteToHz(64) * 0.01);
    EXPECT_EQ(b.getPlayState(), 0);
}

TEST_F(SampledMultiVoice, MultiVoicePathsAllocateNothingWhileRendering)
{
    ModTarget voices = handle(1.0f), spread = handle(0.5f), depth = handle(0.4f), count = handle(1.0f),
              gain = handle(0.5f), phase = handle(0.5f), walk = handle(0.5f), chance = handle(0.5f);
    VoiceMixerSettings settings;
    settings.enabled[0] = settings.enabled[1] = 1;
    settings.level[0] = settings.level[1] = 0.75f;
    // Path 0 takes the voice mixer settings, path 1 the detune unison, and paths 2 and 3 the
    // multiplier handles with engine choices 0 and 1.
    for (int path = 0; path < 4; ++path)
    {
        start();
        SampledMultiVoiceHandles h;
        if (path == 0) osc.voiceMixerSettings = &settings;
        if (path == 1) h.detune.voices = &voices, h.detune.spread = &spread;
        if (path >= 2)
        {
            h.multiplier.depth = &depth, h.multiplier.count = &count, h.multiplier.gain = &gain, h.multiplier.phase = &phase, h.multiplier.walk = &walk;
            h.multiplier.stepChance = &chance, h.engineChoice = path - 2;
        }
        // Path 0 binds an empty set of handles, so the mixer settings alone decide what it plays.
        osc.bindMultiVoiceParameters(h, 0);
        std::vector<float> left(kBlock), right(kBlock);
        // Created after the buffers, the start and the binding, so only the 300 render calls are
        // counted. They cover 38400 frames, about 0.87 seconds.
        AllocationCounter counter;
        for (int i = 0; i < 300; ++i)
            osc.render(left.data(), right.data(), kBlock, 0, 0, 0, 0, nullptr);
        EXPECT_EQ(counter.allocations(), 0) << "path " << path;
    }
}
} // namespace
