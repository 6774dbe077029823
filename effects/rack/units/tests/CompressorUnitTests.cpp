// "Precision Compressor" and the two multiband compressors: value texts, the input trim and sustain
// mapping, the bands summing back to the (equalised) input over whole blocks, and the crossover rules.

#include "effects/models/BiquadSection.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "effects/rack/ProcessingClientCallback.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float kCompressorRate = 48000.0f;

/** The post-equaliser every band compressor applies: shelves of 0.85 at 100 Hz and 18 kHz. */
double postEqualiserMagnitude(float hz)
{
    BiquadSection shelf;
    shelf.fs = kCompressorRate;
    shelf.setShelfRatio(100.0f, 0.85f, 18000.0f, 0.85f);
    return shelf.magnitudeAt(hz);
}

/** Magnitude of the DFT of x at hz, evaluated directly in double precision. */
double magnitudeAt(const std::vector<float>& x, double hz)
{
    std::complex<double> sum = 0.0;
    for (size_t n = 0; n < x.size(); ++n)
        sum += double(x[n]) * std::polar(1.0, -2.0 * M_PI * hz * double(n) / kCompressorRate);
    return std::abs(sum);
}

/** The unit's response to a small impulse after a settling pause, in calls of block frames. */
std::vector<float> impulseResponse(EffModule& unit, int block)
{
    constexpr size_t kPause = 4096, kLength = 8192;
    StereoSignal signal(kPause + kLength);
    signal.left[kPause] = signal.right[kPause] = 1e-3f;
    runUnit(unit, signal, block);
    std::vector<float> response(signal.left.begin() + kPause, signal.left.end());
    for (float& v : response)
        v *= 1000.0f;
    return response;
}

/** Sets every band compressor to 0 dB in and out: a quiet signal then only meets the post-equaliser. */
void setUnityBands(EffModule& unit, std::initializer_list<int> sustains, std::initializer_list<int> levels)
{
    for (int k : sustains)
        unit.setParameter(k, 0.0f);
    for (int k : levels)
        unit.setParameter(k, 1.0f);
}

class RecordingCallback : public ProcessingClientCallback
{
public:
    void clientParameterChanged(int index, float value, int base) override { reports.push_back({index + base, value}); }
    void addClient(void*) override {}
    void removeClient(void*) override {}
    int getSongPositionSamples() override { return 0; }
    bool isPlaying() override { return false; }
    std::vector<std::pair<int, float>> reports;
};
} // namespace

TEST(PrecisionCompressor, TextsAndRegistryDefaults)
{
    registerBuiltEffectUnits();
    EffVariMUCompressor unit;
    char text[64] = {};
    unit.setParameter(1, 0.0f);
    unit.getParameterDisplay(1, text, 0.7f);
    EXPECT_STREQ(text, "1.0");
    unit.setParameter(1, 1.0f);
    unit.getParameterDisplay(1, text, 0.2f);
    EXPECT_STREQ(text, "10.0");
    unit.getParameterLabel(4, text);
    EXPECT_STREQ(text, "dB");
    EXPECT_EQ(getEffectParamDefault(40, 4), 1.0f);
    EXPECT_EQ(getEffectParamDefault(40, 2), 0.5f);
    EXPECT_STREQ(getEffectTypeDisplayName(40), "Precision Compressor");
}

TEST(PrecisionCompressor, InputTrimAndSustainSetTheGainOfAQuietTone)
{
    // Sustain 0.5 is 18 dB into the compressor; the trim runs -12..+12 dB; Level 1.0 is 0 dB.
    const struct { float input, sustain; double expectedDb; } cases[] = {
        {0.5f, 0.0f, 0.0}, {0.5f, 0.5f, 18.0}, {1.0f, 0.0f, 12.0}, {0.0f, 0.5f, 6.0},
    };
    for (const auto& c : cases)
    {
        EffVariMUCompressor unit;
        unit.setSampleRate(kCompressorRate);
        unit.setParameter(0, c.input);
        unit.setParameter(2, c.sustain);
        unit.reset();
        StereoSignal tone(24000);
        for (size_t i = 0; i < tone.size(); ++i)
            tone.left[i] = tone.right[i] = 1e-4f * float(std::sin(2.0 * M_PI * 1000.0 * double(i) / kCompressorRate));
        runUnit(unit, tone);
        const double gainDb = 20.0 * std::log10(peakBetween(tone, 12000, 24000) / 1e-4);
        EXPECT_NEAR(gainDb, c.expectedDb + 20.0 * std::log10(postEqualiserMagnitude(1000.0f)), 0.05)
            << "input " << c.input << " sustain " << c.sustain;
    }
}

TEST(MultibandCompressors, BandsSumBackToTheInputOverWholeBlocks)
{
    const float frequencies[] = {30.0f, 150.0f, 700.0f, 3000.0f, 5000.0f, 9500.0f, 14000.0f, 20000.0f};
    for (int block : {128, 96, 37, 1})
        for (int type : {60, 61})
            for (float mix : {1.0f, 0.0f})
            {
                SCOPED_TRACE(std::string(type == 60 ? "2-band" : "4-band") + ", block " + std::to_string(block) +
                             ", mix " + std::to_string(mix));
                std::unique_ptr<EffModule> unit(type == 60 ? static_cast<EffModule*>(new TwoBandComp())
                                                           : new MultibandComp());
                unit->setSampleRate(kCompressorRate);
                if (type == 60)
                    setUnityBands(*unit, {4, 9}, {6, 11});
                else
                    setUnityBands(*unit, {3, 6, 9, 12}, {4, 7, 10, 13});
                unit->setParameter(0, mix);
                const std::vector<float> response = impulseResponse(*unit, block);
                for (float hz : frequencies)
                {
                    // The wet sum is the all-passed input through the post-equaliser; the dry path is the all-pass alone.
                    const double expected = mix > 0.5f ? postEqualiserMagnitude(hz) : 1.0;
                    EXPECT_NEAR(20.0 * std::log10(magnitudeAt(response, hz)), 20.0 * std::log10(expected), 0.05)
                        << hz << " Hz";
                }
            }
}

TEST(MultibandCompressors, CrossoverMenusAndTheirDefaults)
{
    TwoBandComp two;
    EXPECT_EQ(two.getCrossover(0), 5000.0f);
    two.setParameter(2, intToParam(0));
    EXPECT_EQ(two.getCrossover(0), 20.0f);
    two.setParameter(2, intToParam(51));
    EXPECT_EQ(two.getCrossover(0), 18000.0f);
    two.setParameter(2, intToParam(52)); // past the table: unchanged
    EXPECT_EQ(two.getCrossover(0), 18000.0f);

    MultibandComp four;
    // The lowest menu's default lies past its table; the band still starts at a real frequency.
    EXPECT_EQ(four.getCrossover(0), 200.0f);
    EXPECT_EQ(four.getCrossover(1), 9000.0f);
    EXPECT_EQ(four.getCrossover(2), 11000.0f);

    registerBuiltEffectUnits();
    char text[64] = {};
    getEffectMenuItemText(60, 2, 16, text);
    EXPECT_STREQ(text, "900");
    getEffectMenuItemText(61, 5, 19, text);
    EXPECT_STREQ(text, "2000");
    getEffectMenuItemText(61, 5, 20, text);
    EXPECT_STREQ(text, "");
    getEffectMenuItemText(61, 11, 39, text);
    EXPECT_STREQ(text, "18000");
}

TEST(MultibandCompressors, CrossoverMovedPastANeighbourReportsTheNeighbour)
{
    struct Case
    {
        const char* what;
        std::vector<std::pair<int, int>> before; // parameter, menu item
        int param, item;
        std::vector<std::pair<int, float>> expected;
    };
    const Case cases[] = {
        {"f1 to 1500 over f2 at 1000", {{8, 9}}, 5, 18, {{108, intToParam(11)}}},
        {"f3 to 600 under f1 at 1000 and f2 at 9000", {{5, 17}}, 11, 1, {{105, intToParam(12)}, {108, intToParam(4)}}},
        {"f2 to 100 onto f1 at 100", {{5, 8}}, 8, 0, {{105, intToParam(7)}}},
        {"f2 to 100 above f1 at 20", {{5, 0}}, 8, 0, {}},
        {"f1 to 50 is in no table of f2", {{8, 0}, {11, 0}}, 5, 3, {}},
    };
    for (const Case& c : cases)
    {
        SCOPED_TRACE(c.what);
        MultibandComp unit;
        for (const auto& [param, item] : c.before)
            unit.setParameter(param, intToParam(item));
        RecordingCallback callback;
        unit.setEngineCallback(&callback, 100);
        unit.setParameter(c.param, intToParam(c.item));
        EXPECT_EQ(callback.reports, c.expected);
    }
}
