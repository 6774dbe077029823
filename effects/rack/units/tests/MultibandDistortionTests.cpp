// "Multiband Distortion": clean bands sum back flat over whole blocks, a driven band adds harmonics
// only to tones in its own band, and the type and crossover menus.

#include "effects/rack/units/MultibandDistortion.h"
#include "effects/circuits/DistortionStomp.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "effects/rack/ProcessingClientCallback.h"
#include "foundation/ChoiceValues.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

namespace
{
constexpr float kMultibandRate = 96000.0f;
constexpr int kLevels[3] = {6, 10, 14};
constexpr int kTypes[3] = {5, 9, 13};
constexpr int kDrives[3] = {4, 8, 12};

/** Magnitude of the DFT of x at hz (Hann window), evaluated directly in double precision. */
double bandMagnitudeAt(const std::vector<float>& x, double hz, bool window)
{
    std::complex<double> sum = 0.0;
    const double n1 = double(x.size() - 1);
    for (size_t n = 0; n < x.size(); ++n)
    {
        const double w = window ? 0.5 - 0.5 * std::cos(2.0 * M_PI * double(n) / n1) : 1.0;
        sum += w * double(x[n]) * std::polar(1.0, -2.0 * M_PI * hz * double(n) / kMultibandRate);
    }
    return std::abs(sum);
}

/** A unit at 96 kHz with crossovers at 300 Hz and 2500 Hz and every band at level 1 (unit weight). */
std::unique_ptr<MultibandDistortion> makeMultibandUnit()
{
    auto unit = std::make_unique<MultibandDistortion>();
    unit->setSampleRate(kMultibandRate);
    unit->setParameter(7, intToParam(10)); // 300 Hz
    unit->setParameter(11, intToParam(12)); // 2500 Hz
    for (int k : kLevels)
        unit->setParameter(k, 1.0f);
    return unit;
}

class BandRecordingCallback : public ProcessingClientCallback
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

TEST(MultibandDistortion, CleanBandsSumBackFlatOverWholeBlocks)
{
    const float frequencies[] = {30.0f, 200.0f, 300.0f, 1500.0f, 2500.0f, 9000.0f, 30000.0f};
    for (int block : {128, 100, 37, 1})
        for (float mix : {1.0f, 0.0f})
        {
            SCOPED_TRACE("block " + std::to_string(block) + ", mix " + std::to_string(mix));
            auto unit = makeMultibandUnit();
            unit->setParameter(0, mix);
            unit->reset();
            constexpr size_t kPause = 4096, kLength = 8192;
            StereoSignal signal(kPause + kLength);
            signal.left[kPause] = signal.right[kPause] = 1e-3f;
            runUnit(*unit, signal, block);
            std::vector<float> response(signal.left.begin() + kPause, signal.left.end());
            for (float& v : response)
                v *= 1000.0f;
            for (float hz : frequencies)
                EXPECT_NEAR(20.0 * std::log10(bandMagnitudeAt(response, hz, false)), 0.0, 0.05) << hz << " Hz";
        }
}

TEST(MultibandDistortion, DrivenBandAddsHarmonicsOnlyToItsOwnTones)
{
    // The stage clips whatever reaches its band, so each tone sits about two octaves from the
    // driven band's edges, where the splitter's skirts leave too little of it to distort.
    struct Case
    {
        int driven;
        int type;
        int crossoverItems[2];
        double tones[3];
    };
    const Case cases[] = {
        {0, 4, {10, 17}, {75.0, 1225.0, 20000.0}}, // "Fuzz"; 300 Hz, 5000 Hz
        {1, 4, {10, 17}, {75.0, 1225.0, 20000.0}},
        {2, 4, {8, 12}, {25.0, 600.0, 10000.0}}, // 100 Hz, 2500 Hz
        {1, 16, {9, 17}, {40.0, 1000.0, 20000.0}}, // "Pentode", the valve model; 200 Hz, 5000 Hz
        // A diode or tube stage with the pedal after it as a tone filter only.
        {1, 2, {10, 17}, {75.0, 1225.0, 20000.0}}, // "Diode"
        {1, 6, {10, 17}, {75.0, 1225.0, 20000.0}}, // "Preamp"
        {1, 7, {10, 17}, {75.0, 1225.0, 20000.0}}, // "Power"
    };
    for (const Case& c : cases)
        for (int toneBand = 0; toneBand < 3; ++toneBand)
        {
            SCOPED_TRACE("type " + std::to_string(c.type) + " in band " + std::to_string(c.driven) + ", tone in band " + std::to_string(toneBand));
            auto unit = makeMultibandUnit();
            unit->setParameter(7, intToParam(c.crossoverItems[0]));
            unit->setParameter(11, intToParam(c.crossoverItems[1]));
            unit->setParameter(kTypes[c.driven], intToParam(c.type));
            unit->setParameter(kDrives[c.driven], 1.0f);
            const double f = c.tones[toneBand];
            StereoSignal signal(48000);
            for (size_t i = 0; i < signal.size(); ++i)
                signal.left[i] = signal.right[i] = 0.3f * float(std::sin(2.0 * M_PI * f * double(i) / kMultibandRate));
            runUnit(*unit, signal);
            const std::vector<float> tail(signal.left.begin() + 16000, signal.left.end());
            const double fundamental = bandMagnitudeAt(tail, f, true);
            double harmonics = 0.0;
            for (int h = 2; h <= 3; ++h)
                harmonics = std::max(harmonics, bandMagnitudeAt(tail, h * f, true));
            const double db = 20.0 * std::log10(harmonics / fundamental + 1e-12);
            if (c.driven == toneBand)
                EXPECT_GT(db, -30.0);
            else
                EXPECT_LT(db, -60.0);
        }
}

TEST(MultibandDistortion, TypeMenuPicksPedalsAndCrossoversStayOrdered)
{
    MultibandDistortion unit;
    EXPECT_EQ(unit.getCrossover(0), 5000.0f);
    EXPECT_EQ(unit.getCrossover(1), 9000.0f);
    EXPECT_EQ(unit.getBandPedal(0), -1);
    unit.setParameter(5, intToParam(9)); // "Rat"
    EXPECT_EQ(unit.getBandPedal(0), 7);
    unit.setParameter(5, intToParam(17)); // "Special"
    EXPECT_EQ(unit.getBandPedal(0), MultibandDistortion::kValveModel);
    unit.setParameter(5, intToParam(0)); // "Off"
    EXPECT_EQ(unit.getBandPedal(0), -1);

    BandRecordingCallback callback;
    unit.setEngineCallback(&callback, 100);
    unit.setParameter(7, intToParam(35)); // 10000 Hz over f2 at 9000 Hz
    EXPECT_EQ(unit.getCrossover(1), 10500.0f);
    const std::vector<std::pair<int, float>> expected = {{111, intToParam(28)}};
    EXPECT_EQ(callback.reports, expected);

    registerBuiltEffectUnits();
    char text[64] = {};
    getEffectMenuItemText(62, 13, 17, text);
    EXPECT_STREQ(text, "Special");
    getEffectMenuItemText(62, 7, 35, text);
    EXPECT_STREQ(text, "10000");
    getEffectMenuItemText(62, 11, 43, text);
    EXPECT_STREQ(text, "18000");
    getEffectMenuItemText(62, 11, 44, text);
    EXPECT_STREQ(text, "");
}

TEST(MultibandDistortion, StagesInFrontUseThePedalAsAToneFilterOnly)
{
    MultibandDistortion unit;
    auto stomp = [&unit](int model) { return dynamic_cast<DistortionStomp*>(unit.getPedalModel(1, model)); };
    auto stages = [&](int model)
    {
        const DistortionStomp* s = stomp(model);
        return s == nullptr ? std::string("none")
                            : std::to_string(s->isStageOn(0)) + std::to_string(s->isStageOn(1)) + std::to_string(s->isStageOn(2));
    };
    struct Step
    {
        int item, path, pedal;
        const char* stages;
    };
    const Step steps[] = {
        {2, MultibandDistortion::kPathDiode, 1, "001"},  // "Diode"
        {1, MultibandDistortion::kPathPedal, 0, "111"},  // "Blues" switches the stages back in
        {6, MultibandDistortion::kPathPreamp, 4, "001"}, // "Preamp"
        {15, MultibandDistortion::kPathValve, 4, "001"}, // "Triode" leaves the pedal as it was
        {7, MultibandDistortion::kPathPower, 7, "001"},  // "Power"
        {0, MultibandDistortion::kPathClean, 7, "001"},  // "Off" too
        {9, MultibandDistortion::kPathPedal, 7, "111"},  // "Rat"
    };
    for (const Step& step : steps)
    {
        SCOPED_TRACE("item " + std::to_string(step.item));
        unit.setParameter(9, intToParam(step.item));
        EXPECT_EQ(unit.getBandPath(1), step.path);
        EXPECT_EQ(stages(step.pedal), step.stages);
        EXPECT_EQ(stages(step.pedal == 0 ? 3 : 0), step.stages) << "every pedal model of the band";
    }
}

TEST(MultibandDistortion, EveryBandAndTheDryCopyLeaveAtTheReportedLatency)
{
    // Each band is delayed by what its own path lacks of getLatency(): all of it for a clean band,
    // less for a pedal or the valve model; the dry copy by all of it.
    ModelInfo valve;
    MultibandDistortion probe;
    probe.getPedalModel(0, MultibandDistortion::kValveModel)->getInfo(valve);
    struct Case
    {
        int types[3];
        int bandLatency[3]; // -1 the pedal's latency, -2 the valve model's
        bool cleanBandSounds;
        float mix;
    };
    const Case cases[] = {{{0, 0, 0}, {0, 0, 0}, true, 1.0f},
                          {{9, 9, 9}, {-1, -1, -1}, false, 1.0f},
                          {{15, 0, 0}, {-2, 0, 0}, true, 1.0f},
                          {{9, 2, 15}, {-1, -1, -2}, true, 0.0f}};
    for (const Case& c : cases)
    {
        SCOPED_TRACE("types " + std::to_string(c.types[0]) + " " + std::to_string(c.types[1]) + " " +
                     std::to_string(c.types[2]));
        auto unit = makeMultibandUnit();
        for (int b = 0; b < 3; ++b)
            unit->setParameter(kTypes[b], intToParam(c.types[b]));
        unit->setParameter(0, c.mix);
        unit->reset();
        const int latency = unit->getLatency();
        ASSERT_GT(latency, 0);

        StereoSignal signal(2048);
        signal.left[64] = signal.right[64] = 1e-4f;
        runUnit(*unit, signal, 128);
        for (int b = 0; b < 3; ++b)
        {
            const int own = c.bandLatency[b] == -1 ? latency : c.bandLatency[b] == -2 ? valve.latency : 0;
            EXPECT_EQ(unit->getAlignmentDelay(b), latency - own) << "band " << b;
        }
        if (!c.cleanBandSounds) continue;
        // The first sample out comes through a clean band or the dry copy: the impulse, delayed by
        // the latency.
        size_t first = 0;
        while (first < signal.size() && std::fabs(signal.left[first]) < 1e-9f)
            ++first;
        EXPECT_EQ(first, size_t(64 + latency));
    }
}
