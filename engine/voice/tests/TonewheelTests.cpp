#include "dsp/FaderTaper.h"
#include "engine/voice/TSSC.h"
#include "engine/voice/TonewheelVoice.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/VoiceMultiplierDataSource_Callback.h"
#include "engine/voice/tests/SineSampleFixtures.h"
#include "content/samples/SampleFileSpigot.h"
#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <set>
#include <thread>

namespace
{

/** A callback whose voice i writes the constant i + 1; voices listed in `silent` have no block. */
class RecordingVoices : public VoiceMultiplierDataSource_Callback
{
public:
    void setVoicePhase(int, float, int, int, int) override {}
    float getVoicePhase(int) override { return 0.0f; }
    void setVoiceFrequency(int voice, float f) override { frequencies[voice] = f; }
    int32_t renderVoice(int voice, XjAudioBuffer& block, int frames, int, float*, int, int) override
    {
        if (silent.count(voice) != 0) return 0;
        for (int k = 0; k < frames; ++k)
            block.left()[k] = block.right()[k] = float(voice + 1);
        return 1;
    }
    float getBaseFrequency(int) override { return base; }
    float getSampleRate(int) override { return 44100.0f; }

    float base = 440.0f;
    std::map<int, float> frequencies;
    std::set<int> silent;
};

/** Organ values with the given drawbars and switches. */
struct OrganValues
{
    OrganValues()
    {
        for (int i = 0; i < 9; ++i)
            v[i] = i < 4 ? 1.0f : 0.0f;
        v[10] = v[11] = 0.5f;
        v[25] = v[26] = v[27] = v[28] = 1.0f;
    }
    float v[TonewheelParams::kCount] = {};
};

/** The steady-state gain of a partial at drawbar level x. */
float partialGain(float x)
{
    return faderToGain(x) * 0.25f * 0.75f;
}

/** One wheel stream that writes its key as a constant. */
class ConstantWheel : public TonewheelWheelReader
{
public:
    explicit ConstantWheel(int keyIn) : key(keyIn) {}
    void render(float* left, float* right, int frames) override
    {
        for (int k = 0; k < frames; ++k)
            left[k] = right[k] = float(key);
    }
    int key;
};

} // namespace

TEST(TSSC, WheelsForKeysAndFolding)
{
    TuningTable tuning;
    TSSC cache;
    cache.build("", {}, 44100.0f, &tuning); // stores the tuning only
    EXPECT_FALSE(cache.isBuilt());
    EXPECT_EQ(cache.wheelForFrequency(tuning.frequency(60, 0.0f, 1)), 36);
    EXPECT_EQ(cache.wheelForFrequency(tuning.frequency(23, 0.0f, 1)), 11);
    EXPECT_EQ(cache.wheelForFrequency(tuning.frequency(24, 0.0f, 1)), 0);
    EXPECT_EQ(cache.wheelForFrequency(tuning.frequency(114, 0.0f, 1)), 90);
    EXPECT_EQ(cache.wheelForFrequency(tuning.frequency(115, 0.0f, 1)), 79);
    EXPECT_EQ(cache.wheelForFrequency(tuning.frequency(3, 0.0f, 1)), 3);

    cache.activateWheelsForKey(tuning.frequency(60, 0.0f, 1));
    const std::set<int> expected = {24, 43, 36, 48, 55, 60, 64, 67, 72};
    for (int w = 0; w < TSSC::kWheels; ++w)
        EXPECT_EQ(cache.isActive(w), expected.count(w) != 0) << w;
}

TEST(TSSC, BuildRenderAndCopyOut)
{
    TuningTable tuning;
    TSSC cache;
    int created = 0;
    auto factory = [&created](int key, float f, float) -> TonewheelWheelReader*
    {
        EXPECT_GT(f, 0.0f);
        if (key == 50) return nullptr; // no zone for this key
        ++created;
        return new ConstantWheel(key);
    };
    XjAudioBuffer out;
    EXPECT_EQ(cache.getWheelBlock(10, out), 0); // not built yet
    cache.build("Organ", factory, 44100.0f, &tuning);
    EXPECT_TRUE(cache.isBuilt());
    EXPECT_EQ(created, 90);
    cache.build("Organ", factory, 44100.0f, &tuning); // same name: kept
    EXPECT_EQ(created, 90);

    // Only active wheels render; a read activates a wheel for the next advAll.
    out.clear(64);
    EXPECT_EQ(cache.getWheelBlock(10, out), 1);
    EXPECT_TRUE(cache.isActive(10));
    cache.advAll(64);
    out.clear(64);
    ASSERT_EQ(cache.getWheelBlock(10, out), 1);
    EXPECT_EQ(out.frameCount, 64u);
    EXPECT_EQ(out.left()[63], 34.0f);
    EXPECT_EQ(cache.getWheelBlock(26, out), 0);  // key 50 has no block
    EXPECT_EQ(cache.getWheelBlock(500, out), 1); // limited to wheel 90
    EXPECT_TRUE(cache.isActive(90));

    cache.build("Other", factory, 44100.0f, &tuning);
    EXPECT_EQ(created, 180);
    EXPECT_FALSE(cache.isActive(10));
    cache.clear();
    EXPECT_FALSE(cache.isBuilt());
    EXPECT_EQ(cache.getWheelBlock(10, out), 0);
}

TEST(TSSC, AudioThreadNeverWaitsForALoader)
{
    TuningTable tuning;
    TSSC cache;
    auto factory = [](int key, float, float) -> TonewheelWheelReader* { return new ConstantWheel(key); };
    cache.build("A", factory, 44100.0f, &tuning);
    cache.activateWheelsForKey(440.0f);
    std::thread loader(
        [&]
        {
            for (int i = 0; i < 40; ++i)
                cache.build(i % 2 == 0 ? "B" : "A", factory, 44100.0f, &tuning);
        });
    XjAudioBuffer out;
    for (int i = 0; i < 4000; ++i)
    {
        cache.advAll(32);
        out.clear(32);
        // A fresh wheel is silent until the next advAll renders it.
        if (cache.getWheelBlock(36, out) != 0)
        {
            EXPECT_TRUE(out.left()[0] == 60.0f || out.left()[0] == 0.0f);
        }
    }
    loader.join();
}

using WheelReaderTest = TempFolderTest;

TEST_F(WheelReaderTest, AWheelOfASampleWithoutALoopKeepsTurningAtItsPitch)
{
    // A 0.2 s sine without a loop, read as a wheel an octave below the sample's root.
    sinefixture::writeSineWav(folder + "/oneshot.wav", 440.0, 0.2, 69, -1, -1);
    SampleFileSpigot stream;
    sinefixture::openStream(stream, folder + "/oneshot.wav", 69);
    SpigotWheelReader wheel(&stream, 220.0f, 44100.0f);
    ASSERT_TRUE(wheel.isAttached());
    std::vector<float> left(128 * 690), right(left.size());
    for (size_t at = 0; at < left.size(); at += 128)
        wheel.render(left.data() + at, right.data() + at, 128);
    // Every 0.1 s window of the two seconds, several passes of the sample, still sounds the first window's
    // pitch.
    const auto window = [&](size_t from)
    { return std::vector<float>(left.begin() + long(from), left.begin() + long(from + 4410)); };
    const double pitch = sinefixture::dominantFrequency(window(0), 44100.0);
    ASSERT_GT(pitch, 50.0);
    for (size_t from = 0; from + 4410 <= left.size(); from += 4410)
    {
        double energy = 0.0;
        for (float x : window(from))
            energy += double(x) * double(x);
        ASSERT_GT(std::sqrt(energy / 4410.0), 0.2) << "at " << from / 44.1 << " ms";
        EXPECT_NEAR(sinefixture::dominantFrequency(window(from), 44100.0), pitch, 2.0)
            << "at " << from / 44.1 << " ms";
    }
}

TEST(TonewheelVoice, ManualDrawbarsAndPercussion)
{
    TuningTable tuning;
    RecordingVoices voices;
    OrganValues organ;
    voices.base = tuning.frequency(60, 0.0f, 1);
    TonewheelVoice voice;
    voice.start(&voices, 1, organ.v, &tuning, voices.base);
    XjAudioBuffer block;
    block.clear(32);
    voice.render(block, 0, nullptr);
    EXPECT_EQ(voice.noteKey, 60);
    EXPECT_EQ(voice.pedal, 0);
    // Drawbars 1..4 sound (partials 0..3) at their ratios; no percussion.
    ASSERT_EQ(voices.frequencies.size(), 4u);
    EXPECT_NEAR(voices.frequencies[0], 0.5f * voices.base, 1e-3f);
    EXPECT_NEAR(voices.frequencies[1], 1.5f * voices.base, 1e-3f);
    EXPECT_NEAR(voices.frequencies[3], 2.0f * voices.base, 1e-3f);
    const float full = partialGain(1.0f);
    EXPECT_NEAR(block.left()[5], full * (1 + 2 + 3 + 4), 1e-5f);

    // The note's pitch modulated four octaves down (below key 36): the partials follow it (folded back up), the
    // manual drawbars still play.
    voices.frequencies.clear();
    voices.base /= 16.0f;
    block.clear(32);
    voice.render(block, 0, nullptr);
    EXPECT_EQ(voice.pedal, 0);
    ASSERT_EQ(voices.frequencies.size(), 4u);
    EXPECT_NEAR(voices.frequencies[0], TonewheelVoice::foldPartial(0.5f * voices.base, false), 1e-3f);
    EXPECT_NEAR(block.left()[5], full * (1 + 2 + 3 + 4), 1e-5f);
    voices.base *= 16.0f;

    // Percussion on, not soft, damp on: drawbars x 0.7; drawbar 9 muted; percussion at ratio 2.
    organ.v[16] = 1.0f;
    organ.v[8] = 1.0f;
    voices.frequencies.clear();
    voice.start(&voices, 1, organ.v, &tuning, voices.base);
    block.clear(32);
    voice.render(block, 0, nullptr);
    EXPECT_EQ(voices.frequencies.count(8), 0u);
    EXPECT_NEAR(voices.frequencies[9], 2.0f * voices.base, 1e-3f);
    const float percussion = 1.0f - 32.0f / 44100.0f * 0.5f;
    EXPECT_NEAR(block.left()[0],
                partialGain(0.7f) * (1 + 2 + 3 + 4) + partialGain(percussion * percussion * percussion) * 10,
                1e-5f);

    // Soft: not damped, percussion at half level; legato without trigger: no percussion.
    organ.v[17] = 1.0f;
    voice.start(&voices, 1, organ.v, &tuning, voices.base);
    block.clear(32);
    voice.render(block, 0, nullptr);
    EXPECT_NEAR(block.left()[0],
                full * (1 + 2 + 3 + 4) + partialGain(0.5f * percussion * percussion * percussion) * 10,
                1e-5f);
    voices.frequencies.clear();
    voice.start(&voices, 0, organ.v, &tuning, voices.base);
    block.clear(32);
    voice.render(block, 0, nullptr);
    EXPECT_EQ(voices.frequencies.count(9), 0u);
}

TEST(TonewheelVoice, PedalFoldbackAndMissingWheels)
{
    TuningTable tuning;
    RecordingVoices voices;
    OrganValues organ;
    organ.v[16] = 1.0f; // percussion is never used by pedal notes
    TonewheelVoice voice;
    voices.base = tuning.frequency(30, 0.0f, 1);
    voice.start(&voices, 1, organ.v, &tuning, voices.base);
    XjAudioBuffer block;
    block.clear(16);
    voice.render(block, 0, nullptr);
    EXPECT_EQ(voice.pedal, 1);
    ASSERT_EQ(voices.frequencies.size(), 8u);
    EXPECT_EQ(voices.frequencies.count(9), 0u);
    // Pedal drawbars: 0.5 for every partial; ratio 1 folded up above 62 Hz.
    EXPECT_GE(voices.frequencies[0], 62.0f);
    EXPECT_NEAR(block.left()[3], partialGain(0.5f) * (1 + 2 + 3 + 4 + 5 + 6 + 7 + 8), 1e-5f);

    EXPECT_NEAR(TonewheelVoice::foldPartial(16000.0f, false), 8000.0f, 1e-3f);
    EXPECT_NEAR(TonewheelVoice::foldPartial(100.0f, false), 200.0f, 1e-3f);
    EXPECT_NEAR(TonewheelVoice::foldPartial(100.0f, true), 100.0f, 1e-3f);

    // A partial whose voice has no block is skipped, not repeated from the scratch block.
    RecordingVoices gaps;
    gaps.base = 1000.0f;
    gaps.silent = {1, 3};
    OrganValues plain;
    voice.start(&gaps, 1, plain.v, &tuning, gaps.base);
    block.clear(16);
    voice.render(block, 0, nullptr);
    EXPECT_NEAR(block.left()[0], partialGain(1.0f) * (1 + 3), 1e-5f);

    // Without values nothing happens.
    voice.start(&gaps, 1, nullptr, &tuning, gaps.base);
    block.left()[0] = 5.0f;
    voice.render(block, 0, nullptr);
    EXPECT_EQ(block.left()[0], 5.0f);
}
