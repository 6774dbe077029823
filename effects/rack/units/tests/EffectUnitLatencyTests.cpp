// Every built effect unit at the host rates and block sizes a user meets: its output stays finite, and the
// latency it reports is the delay its output really has, so that a rack can line its slots up.

#include "effects/rack/units/tests/DelayMeasurement.h"

#include <gtest/gtest.h>

#include <cctype>
#include <cmath>
#include <string>

namespace
{
struct HostSetting
{
    float rate;
    int block;
};
constexpr HostSetting kHostSettings[] = {{44100.0f, 1},   {44100.0f, 33}, {44100.0f, 128}, {96000.0f, 1},   {96000.0f, 33},
                                         {96000.0f, 128}, {192000.0f, 1}, {192000.0f, 33}, {192000.0f, 128}};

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

std::unique_ptr<EffModule> makeUnit(int type, const HostSetting& host)
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setSampleRate(host.rate);
    unit->setBlockSize(host.block);
    unit->setTempo(120.0f);
    return unit;
}

/** Below this share of the output the cross-correlation shows no path that carries the input through. */
constexpr double kClearPath = 0.3;
constexpr size_t kFrames = 16384;
/** The measurement starts after the units' start-up fades have ended. */
constexpr size_t kFrom = 8192;
constexpr int kMaxLag = 4096;
} // namespace

// A unit with a "Mix" is measured with it at 0: its dry path must keep the reported delay, or dry and
// wet part when mixed. Others are measured at their defaults, where a clear path of the input shows.
// The reported latency may not lie beyond the correlation's peak (the rack would pull the output ahead
// of the input), nor before its first rise to a tenth of the peak by more than a smoothing filter's
// rise takes: 3 frames at 48 kHz, more in proportion at higher rates.
TEST(EffectUnitLatency, OutputIsFiniteAndTheReportedLatencyIsTheMeasuredDelay)
{
    const std::vector<int> types = builtEffectTypes();
    ASSERT_FALSE(types.empty());
    const StereoSignal input = makeNoise(kFrames, 0.25f);
    for (const HostSetting& host : kHostSettings)
        for (int type : types)
        {
            SCOPED_TRACE(std::string(getEffectTypeDisplayName(type)) + " (" + std::to_string(type) + ") at " +
                         std::to_string(int(host.rate)) + " Hz, blocks of " + std::to_string(host.block));
            MeasuredDelay measured;
            int reported = 0;
            for (int attempt = 0; attempt < 2; ++attempt)
            {
                auto unit = makeUnit(type, host);
                const int mix = findParameter(*unit, "Mix");
                if (attempt == 0 && mix >= 0) unit->setParameter(mix, 0.0f);
                if (attempt == 1 && mix >= 0) break;
                StereoSignal output = input;
                runUnit(*unit, output, host.block);
                ASSERT_TRUE(allFinite(output));
                measured = measureDelay(input, output, kFrom, kMaxLag, 0.1);
                reported = unit->getLatency();
                if (measured.peakShare >= kClearPath) break;
            }
            if (measured.peakShare < kClearPath) continue;
            const int slack = int(std::ceil(3.0f * host.rate / 48000.0f));
            EXPECT_TRUE(reported >= measured.onsetLag - slack && reported <= measured.peakLag)
                << "REPORT " << type << " " << int(host.rate) << " " << host.block << ": reports " << reported
                << ", rises at " << measured.onsetLag << ", peaks at " << measured.peakLag;
        }
}
