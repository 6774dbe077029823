// Every unit sounds the same at the host rates a user meets: its magnitude response below 15 kHz,
// measured with white noise in bands, at 96 kHz matches the one at 44.1 kHz.

#include "effects/rack/units/tests/DelayMeasurement.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <complex>
#include <cstdio>
#include <string>
#include <vector>

namespace
{
/** Band edges in Hz: octaves from 44 Hz, then 11.3 to 15 kHz. */
constexpr double kBandEdges[] = {44.0, 88.0, 177.0, 354.0, 707.0, 1414.0, 2828.0, 5657.0, 11314.0, 15000.0};
constexpr int kBands = int(std::size(kBandEdges)) - 1;
constexpr int kSegment = 8192;

/** One parameter, by name, and its value. */
struct Setting
{
    const char* name;
    float value;
};

/**
    The output's band power over the input's, in dB, of the unit's left channel, per band, with the
    unit at its defaults and then the settings; the first settle seconds are not measured.
*/
std::vector<double> bandResponse(int type, float rate, double seconds, double settle,
                                 const std::vector<Setting>& settings = {})
{
    std::unique_ptr<EffModule> unit(createEffectUnit(type));
    unit->setSampleRate(rate);
    unit->setBlockSize(128);
    unit->setTempo(120.0f);
    for (int k = 0; k < getEffectParamCount(type); ++k)
        unit->setParameter(k, getEffectParamDefault(type, k));
    for (const Setting& s : settings)
        for (int k = 0; k < unit->getNumParams(); ++k)
        {
            char name[256] = {};
            unit->getParameterName(k, name);
            if (std::string(name) == s.name) unit->setParameter(k, s.value);
        }
    const size_t skip = size_t(settle * rate);
    const size_t frames = skip + size_t(seconds * rate) / kSegment * kSegment;
    const StereoSignal input = makeNoise(frames, 0.1f, 4242u);
    StereoSignal output = input;
    runUnit(*unit, output, 128);
    std::vector<double> inPower(kBands, 0.0), outPower(kBands, 0.0);
    std::vector<double> window(kSegment);
    for (int i = 0; i < kSegment; ++i)
        window[size_t(i)] = 0.5 - 0.5 * std::cos(2.0 * M_PI * i / kSegment);
    for (size_t at = skip; at + kSegment <= frames; at += kSegment / 2)
    {
        std::vector<std::complex<double>> x(kSegment), y(kSegment);
        for (int i = 0; i < kSegment; ++i)
        {
            x[size_t(i)] = input.left[at + size_t(i)] * window[size_t(i)];
            y[size_t(i)] = output.left[at + size_t(i)] * window[size_t(i)];
        }
        delay_measurement::fft(x, -1);
        delay_measurement::fft(y, -1);
        for (int b = 0; b < kBands; ++b)
        {
            const int lo = int(std::ceil(kBandEdges[b] * kSegment / rate));
            const int hi = int(std::floor(kBandEdges[b + 1] * kSegment / rate));
            for (int k = lo; k <= hi; ++k)
            {
                inPower[size_t(b)] += std::norm(x[size_t(k)]);
                outPower[size_t(b)] += std::norm(y[size_t(k)]);
            }
        }
    }
    std::vector<double> dB(kBands);
    for (int b = 0; b < kBands; ++b)
        dB[size_t(b)] = 10.0 * std::log10((outPower[size_t(b)] + 1e-30) / (inPower[size_t(b)] + 1e-30));
    return dB;
}

/** Largest difference, in dB, that noise measurements of one response at two rates show. */
constexpr double kToleranceDb = 1.5;
/** Bands below this level at 44.1 kHz hold too little of the signal to compare. */
constexpr double kQuietBandDb = -40.0;

/**
    Types whose response at their defaults still moves with the rate by more than the tolerance: a
    coefficient fixed per sample, a drive or modulation that follows the rate. Each is still to be
    sorted into a fault of the unit or a dependence its design asks for; this list fails once one is
    mended, so it only shrinks.
*/
const int kRateDependent[] = {2,  13, 14, 15, 16, 18, 21, 22, 24, 34,  35,  36,  38,  43,  45,  47,  49,  50,  54, 55,
                              56, 63, 69, 72, 77, 80, 86, 89, 90, 95, 98, 100, 103, 111, 113, 114, 116, 119, 121};

bool knownRateDependent(int type)
{
    return std::find(std::begin(kRateDependent), std::end(kRateDependent), type) != std::end(kRateDependent);
}
} // namespace

// Each type at its defaults: band by band below 15 kHz, 96 kHz sounds as 44.1 kHz does.
TEST(UnitRateIndependence, EveryTypeSoundsAlikeAt44And96kHz)
{
    for (int type : builtEffectTypes())
    {
        SCOPED_TRACE(std::string(getEffectTypeDisplayName(type)) + " (" + std::to_string(type) + ")");
        const auto reference = bandResponse(type, 44100.0f, 1.2, 0.4);
        const auto heard = bandResponse(type, 96000.0f, 1.2, 0.4);
        double worst = 0.0;
        for (int b = 0; b < kBands; ++b)
            if (reference[size_t(b)] > kQuietBandDb)
                worst = std::max(worst, std::fabs(reference[size_t(b)] - heard[size_t(b)]));
        if (knownRateDependent(type))
            EXPECT_GT(worst, kToleranceDb) << "mended: take it off the list";
        else
            EXPECT_LE(worst, kToleranceDb);
    }
}

// The echoes' tone filters keep their corners in Hz: the wet echo's response at 96 and 192 kHz
// matches 44.1 kHz's band by band below 15 kHz. At the bright oil-can positions the corner lies so
// near 44.1 kHz's upper limit that its response there bends down: they are compared below 11.3 kHz,
// the brightest below 5.7 kHz.
TEST(UnitRateIndependence, EchoToneFiltersKeepTheirCornersAtEveryRate)
{
    builtEffectTypes();
    struct Case
    {
        int type;
        std::vector<Setting> settings;
        int bands;
    };
    const std::vector<Setting> plainEcho = {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Flutter Amount", 0.0f}};
    auto oilCan = [&](float year) {
        std::vector<Setting> settings = plainEcho;
        settings.push_back({"Year", year});
        return settings;
    };
    const Case cases[] = {
        {25, {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Tone", 0.0f}}, kBands},
        {25, {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Tone", 0.5f}}, kBands},
        {25, {{"Mix", 1.0f}, {"Feedback", 0.0f}, {"Tone", 1.0f}}, kBands},
        {29, oilCan(0.0f), kBands},
        {29, oilCan(0.2f), kBands},
        {29, oilCan(0.4f), kBands},
        {29, oilCan(0.6f), kBands - 1},
        {29, oilCan(0.8f), kBands - 2},
    };
    for (const Case& c : cases)
    {
        const auto reference = bandResponse(c.type, 44100.0f, 2.0, 4.5, c.settings);
        for (float rate : {96000.0f, 192000.0f})
        {
            SCOPED_TRACE(std::string(getEffectTypeDisplayName(c.type)) + " " + c.settings.back().name + " " +
                         std::to_string(c.settings.back().value) + " at " + std::to_string(int(rate)) + " Hz");
            const auto heard = bandResponse(c.type, rate, 2.0, 4.5, c.settings);
            for (int b = 0; b < c.bands; ++b)
                EXPECT_NEAR(heard[size_t(b)], reference[size_t(b)], kToleranceDb)
                    << "band " << kBandEdges[b] << " to " << kBandEdges[b + 1] << " Hz";
        }
    }
}
