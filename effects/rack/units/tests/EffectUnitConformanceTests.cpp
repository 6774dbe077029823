// What every built effect unit must show, whatever its family: the registry's answers are the unit's own,
// process never allocates, hostile values never reach the output, silence follows the tail, and a unit's
// settings come back exactly (in its values and in its sound) through a patch document.

#include "effects/rack/EffRack.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/tests/PartTestSupport.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/testing/AllocationCounter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <limits>
#include <string>

namespace
{
/** Named settings that every unit must take: all parameters at one value, or the registry's defaults. */
struct Settings
{
    const char* name;
    float value; // < 0: the registry's defaults
};
constexpr Settings kSettings[] = {{"defaults", -1.0f}, {"all 0", 0.0f}, {"all 1", 1.0f}, {"all 0.5", 0.5f}};

void applySettings(EffModule& unit, int type, const Settings& settings)
{
    for (int k = 0; k < unit.getNumParams(); ++k)
        unit.setParameter(k, settings.value < 0.0f ? getEffectParamDefault(type, k) : settings.value);
}

/** A value for parameter k that differs from its neighbours' and from the usual defaults. */
float variedValue(int k) { return std::fmod(0.13f + 0.29f * float(k + 1), 1.0f); }

std::unique_ptr<EffModule> makeConformanceUnit(int type, float rate = 48000.0f)
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    if (unit)
    {
        unit->setSampleRate(rate);
        unit->setBlockSize(128);
        unit->setTempo(120.0f);
    }
    return unit;
}

class EffectUnitConformance : public ::testing::Test
{
protected:
    void SetUp() override
    {
        types = builtEffectTypes();
        if (types.empty()) GTEST_SKIP() << "no effect unit class is built";
    }
    std::vector<int> types;
};
} // namespace

// The checks below cover the built types only; every type of the list must be among them.
TEST_F(EffectUnitConformance, EveryTypeOfTheListIsBuilt)
{
    std::vector<int> all;
    for (int t = 1; t < kEffectTypeCount; ++t)
        all.push_back(t);
    EXPECT_EQ(types, all);
}

TEST_F(EffectUnitConformance, RegistryAnswersAreTheUnitsOwn)
{
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        auto unit = makeConformanceUnit(type);
        ASSERT_EQ(unit->getNumParams(), getEffectParamCount(type));
        ASSERT_LE(unit->getNumParams(), EffModule::kMaxParameters);
        for (int k = 0; k < unit->getNumParams(); ++k)
        {
            EXPECT_EQ(unit->getParameter(k), getEffectParamDefault(type, k)) << "default of parameter " << k;
            char name[256] = {};
            unit->getParameterName(k, name);
            EXPECT_NE(name[0], 0) << "parameter " << k << " has no name";
        }
        char name[256] = {};
        unit->getEffectName(name);
        EXPECT_NE(name[0], 0) << "the unit has no name";
    }
}

TEST_F(EffectUnitConformance, ProcessingAndAudioThreadCallsNeverAllocate)
{
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        auto unit = makeConformanceUnit(type);
        StereoSignal signal = makeNoise(9600, 0.5f);
        long allocations = 0;
        {
            AllocationCounter counter;
            for (const Settings& settings : kSettings)
            {
                applySettings(*unit, type, settings);
                unit->setTempo(140.0f);
                runUnit(*unit, signal, 128);
                unit->reset();
                runUnit(*unit, signal, 37);
            }
            allocations = counter.allocations();
        }
        EXPECT_EQ(allocations, 0);
    }
}

TEST_F(EffectUnitConformance, HostileValuesNeverReachTheOutput)
{
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Hostile
    {
        float rate;
        float value;
        const char* hex;
        float tempo;
        int block;
    };
    const Hostile cases[] = {
        {8000.0f, nan, "7fc00000", 0.0f, 1},        {22050.0f, inf, "7f800000", nan, 7},
        {44100.0f, -inf, "ff800000", -5.0f, 128},    {48000.0f, -1.0f, "c2c80000", 1e9f, 8192},
        {96000.0f, 2.0f, "7f7fffff", 999.0f, 32},    {192000.0f, 1e30f, "00000001", 20.0f, 64},
        {384000.0f, 1.0f, "3f800000", 300.0f, 128},  {48000.0f, 0.0f, "zz", inf, 100},
    };
    for (int type : types)
        for (const Hostile& c : cases)
        {
            SCOPED_TRACE(std::string(getEffectTypeDisplayName(type)) + " at " + std::to_string(c.rate) + " Hz, value " +
                         std::to_string(c.value) + ", tempo " + std::to_string(c.tempo));
            std::unique_ptr<EffModule> unit(createEffectUnit(type));
            unit->setSampleRate(c.rate);
            unit->setBlockSize(c.block);
            unit->setTempo(c.tempo);
            for (int k = 0; k < unit->getNumParams(); ++k)
            {
                unit->setParameter(k, c.value);
                unit->setParameterFromHex(k, c.hex);
                EXPECT_TRUE(std::isfinite(unit->getParameter(k))) << "parameter " << k;
            }
            StereoSignal signal = makeNoise(size_t(c.rate / 20.0f), 1.0f);
            signal.left[10] = signal.right[10] = 8.0f; // a hot sample beyond full scale
            runUnit(*unit, signal, c.block);
            EXPECT_TRUE(allFinite(signal));
            EXPECT_LT(peakBetween(signal, 0, signal.size()), 1000.0f);
        }
}

TEST_F(EffectUnitConformance, SilenceFollowsTheTail)
{
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        auto unit = makeConformanceUnit(type);
        applySettings(*unit, type, kSettings[0]);
        StereoSignal burst = makeNoise(12000, 0.5f);
        runUnit(*unit, burst);
        if (unit->getTailKind() >= 2) continue; // endless by the unit's own account
        StereoSignal silence(480000);
        runUnit(*unit, silence);
        EXPECT_TRUE(allFinite(silence));
        EXPECT_LT(peakBetween(silence, silence.size() - 4800, silence.size()), 1e-4f)
            << "still sounding 10 s after its input stopped";
    }
}

TEST_F(EffectUnitConformance, SettingsComeBackExactlyThroughAPatch)
{
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        auto original = makeTestPart();
        original->setParameter(kPartRackBase, intToParam(type));
        original->setParameter(kPartRackBase + 1, 1.0f);
        const int count = getEffectParamCount(type);
        for (int k = 0; k < count; ++k)
            original->setParameter(kPartRackBase + 2 + k, variedValue(k));
        settlePart(*original);
        ASSERT_NE(original->getPartRack().getUnit(0), nullptr);

        const std::string text = writePatch(*original);
        auto restored = makeTestPart();
        ASSERT_TRUE(readPatchText(*restored, text, static_cast<int>(0xdfffffff)));
        settlePart(*restored);
        EffModule* unit = restored->getPartRack().getUnit(0);
        ASSERT_NE(unit, nullptr);
        for (int k = 0; k < count; ++k)
            EXPECT_EQ(unit->getParameter(k), original->getPartRack().getUnit(0)->getParameter(k)) << k;
        EXPECT_EQ(firstDifference(writePatch(*restored), text), "");

        // The same input through both racks sounds the same, sample for sample.
        StereoSignal input = makeNoise(24000, 0.5f);
        std::vector<float> outputs[2];
        int which = 0;
        for (SynthEngine* part : {original.get(), restored.get()})
        {
            XjAudioBuffer block(2);
            for (size_t at = 0; at + 128 <= input.size(); at += 128)
            {
                block.clear(128);
                std::memcpy(block.left(), input.left.data() + at, 128 * sizeof(float));
                std::memcpy(block.right(), input.right.data() + at, 128 * sizeof(float));
                part->getPartRack().process(block, 1);
                outputs[which].insert(outputs[which].end(), block.left(), block.left() + 128);
            }
            ++which;
        }
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}

TEST_F(EffectUnitConformance, ASettingHandedAgainChangesNothingHeard)
{
    // A rack may hand a new unit its settings once or twice (the worker that builds it and the thread that
    // sets them can both reach it): a value set again to what it is must not move the unit's state.
    for (int type : types)
    {
        SCOPED_TRACE(getEffectTypeDisplayName(type));
        const int count = getEffectParamCount(type);
        std::vector<float> outputs[2];
        for (int times = 1; times <= 2; ++times)
        {
            std::unique_ptr<EffModule> unit = makeConformanceUnit(type);
            unit->reset();
            for (int pass = 0; pass < times; ++pass)
                for (int k = 0; k < count; ++k)
                    unit->setParameter(k, variedValue(k));
            StereoSignal signal = makeNoise(24000, 0.5f);
            runUnit(*unit, signal, 32);
            outputs[times - 1] = signal.left;
            outputs[times - 1].insert(outputs[times - 1].end(), signal.right.begin(), signal.right.end());
        }
        EXPECT_EQ(outputs[0], outputs[1]);
    }
}
