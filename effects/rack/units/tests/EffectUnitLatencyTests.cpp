// Every built effect unit at the host rates and block sizes a user meets: its output stays finite, and the
// latency it reports is the delay its output really has, so that a rack can line its slots up.

#include "effects/rack/units/tests/DelayMeasurement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <vector>
#include <cmath>
#include <string>

namespace
{
struct HostSetting
{
    float rate;
    int block;
    /** The block size the unit is told before it runs: 0 the size it is called with, -1 none (it keeps its
        own), else the host's largest block. */
    int told = 0;
};
constexpr HostSetting kHostSettings[] = {{44100.0f, 1},   {44100.0f, 33},         {44100.0f, 128},       {96000.0f, 1},
                                         {96000.0f, 33},  {96000.0f, 128},        {192000.0f, 1},        {192000.0f, 33},
                                         {192000.0f, 128}, {44100.0f, 128, -1},    {88200.0f, 128, 512}};

/** The unit's parameter named exactly name (any case), or -1. */
int findParameter(EffModule& unit, const char* name)
{
    for (int k = 0; k < unit.getNumParams(); ++k)
    {
        char text[256] = {};
        unit.getParameterName(k, text);
        std::string a(text), b(name);
        if (a.size() == b.size() && std::equal(a.begin(), a.end(), b.begin(), [](char x, char y) {
                return std::tolower(static_cast<unsigned char>(x)) == std::tolower(static_cast<unsigned char>(y));
            }))
            return k;
    }
    return -1;
}

std::unique_ptr<EffModule> makeLatencyUnit(int type, const HostSetting& host)
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setSampleRate(host.rate);
    if (host.told >= 0) unit->setBlockSize(host.told == 0 ? host.block : host.told);
    unit->setTempo(120.0f);
    return unit;
}

/** Below this share of the output the cross-correlation shows no path that carries the input through. */
constexpr double kClearPath = 0.3;
constexpr size_t kFrames = 16384;
/** The measurement starts after the units' start-up fades have ended. */
constexpr size_t kFrom = 8192;
constexpr int kMaxLag = 4096;

/** One parameter set by name to a value before the measurement. */
struct Setting
{
    const char* name;
    float value;
};

/**
    Measures the unit's delay after the settings are applied and checks the reported latency against
    it. A unit with a "Mix" that the settings leave alone is measured with it at 0 first: its dry path
    must keep the reported delay, or dry and wet part when mixed; without a clear path there, or
    without a "Mix", it is measured as set. The reported latency may not lie beyond the correlation's
    peak (the rack would pull the output ahead of the input), nor before its first rise to a tenth of
    the peak by more than a smoothing filter's rise takes: 3 frames at 48 kHz, more in proportion at
    higher rates. Answers the reported latency (-1 when the output was not finite).
*/
int checkReportedLatency(int type, const HostSetting& host, const StereoSignal& input, DelayMeter& meter,
                         const std::vector<Setting>& settings = {})
{
    MeasuredDelay measured;
    int reported = 0;
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        auto unit = makeLatencyUnit(type, host);
        bool mixSet = false;
        for (const Setting& s : settings)
        {
            const int k = findParameter(*unit, s.name);
            EXPECT_GE(k, 0) << s.name;
            if (k >= 0) unit->setParameter(k, s.value);
            mixSet = mixSet || std::string(s.name) == "Mix";
        }
        const int mix = mixSet ? -1 : findParameter(*unit, "Mix");
        if (attempt == 0 && mix >= 0) unit->setParameter(mix, 0.0f);
        if (attempt == 1 && mix < 0) break;
        StereoSignal output = input;
        runUnit(*unit, output, host.block);
        EXPECT_TRUE(allFinite(output));
        if (!allFinite(output)) return -1;
        measured = meter.measure(output, 0.1);
        reported = unit->getLatency();
        if (measured.peakShare >= kClearPath) break;
    }
    if (measured.peakShare < kClearPath) return reported;
    const int slack = int(std::ceil(3.0f * host.rate / 48000.0f));
    EXPECT_TRUE(reported >= measured.onsetLag - slack && reported <= measured.peakLag)
        << "REPORT " << type << " " << int(host.rate) << " " << host.block << ": reports " << reported
        << ", rises at " << measured.onsetLag << ", peaks at " << measured.peakLag;
    return reported;
}
} // namespace

TEST(EffectUnitLatency, OutputIsFiniteAndTheReportedLatencyIsTheMeasuredDelay)
{
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    const StereoSignal input = makeNoise(kFrames, 0.25f);
    DelayMeter meter(input, kFrom, kMaxLag);
    for (const HostSetting& host : kHostSettings)
        for (int type : types)
        {
            SCOPED_TRACE(std::string(getEffectTypeDisplayName(type)) + " (" + std::to_string(type) + ") at " +
                         std::to_string(int(host.rate)) + " Hz, blocks of " + std::to_string(host.block) +
                         (host.told < 0 ? " it was not told" : host.told > 0 ? " of 512 at most" : ""));
            checkReportedLatency(type, host, input, meter);
        }
}

// Settings away from the defaults that change a unit's signal path: the reported latency follows
// the delay there too. Where the unit keeps one latency whatever the setting (the distortion
// stages, so that a rack's alignment never jumps), every setting reports the same.
TEST(EffectUnitLatency, TheReportedLatencyHoldsAwayFromTheDefaults)
{
    builtEffectTypes();
    struct Case
    {
        int type;
        std::vector<std::vector<Setting>> settings;
        bool fixed;
    };
    auto menuItems = [](std::initializer_list<const char*> names, int count) {
        std::vector<std::vector<Setting>> all;
        for (int j = 0; j < count; ++j)
        {
            std::vector<Setting> one;
            for (const char* name : names)
                one.push_back({name, float(j) / float(count - 1)});
            all.push_back(one);
        }
        return all;
    };
    const std::vector<Case> cases = {
        {62, menuItems({"Type Lo", "Type Mid", "Type Hi"}, 18), true},
        {62, {{{"Type Lo", 0.0f}, {"Type Mid", 2.0f / 17.0f}, {"Type Hi", 15.0f / 17.0f}}}, true},
        {89, menuItems({"Dist Type"}, 16), true},
        {78, {{{"Mix", 0.0f}}, {{"Mix", 0.5f}}, {{"Mix", 1.0f}}, {{"Mix", 1.0f}, {"Pitch Coarse", 0.75f}}}, false},
        {55, {{{"Amp On/Off", 0.0f}}, {{"Gain On/Off", 0.0f}}, {{"Cabinet", 1.0f}}}, false},
        {58, {{{"Gain On/Off", 0.0f}}, {{"Cabinet", 0.5f}}}, false},
    };
    const StereoSignal input = makeNoise(kFrames, 0.25f);
    DelayMeter meter(input, kFrom, kMaxLag);
    for (const HostSetting& host : {HostSetting{44100.0f, 128}, HostSetting{96000.0f, 33}, HostSetting{192000.0f, 128}})
        for (const Case& c : cases)
        {
            int first = -1;
            for (size_t k = 0; k < c.settings.size(); ++k)
            {
                std::string trace = std::string(getEffectTypeDisplayName(c.type)) + " at " +
                                    std::to_string(int(host.rate)) + " Hz:";
                for (const Setting& s : c.settings[k])
                    trace += std::string(" ") + s.name + "=" + std::to_string(s.value);
                SCOPED_TRACE(trace);
                const int reported = checkReportedLatency(c.type, host, input, meter, c.settings[k]);
                if (!c.fixed || reported < 0) continue;
                if (first < 0) first = reported;
                EXPECT_EQ(reported, first) << "the latency moves with the setting";
            }
        }
}
