// The "Plate Reverb" unit's tail, octave band by octave band, played through a one-slot rack: its
// Schroeder decay times (T30 and the early decay time) against the Time it is set to and against what its
// tank's one-pole low-pass ("Filter Freq", inside the loop) takes from each pass.

#include "effects/rack/EffRack.h"
#include "effects/rack/units/tests/EffectUnitTestSupport.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace
{
constexpr int kPlateType = 106;
constexpr int kMix = 0, kTime = 1, kSize = 2, kFilterFreq = 11, kPreDelay = 13, kRegen = 14;
constexpr int kRackBlock = 128;

/** The left output of a one-slot rack holding the plate at its defaults, wet only, with the settings,
    to an impulse at frame 0. */
std::vector<float> plateImpulseResponse(float rate, double seconds, const std::vector<std::pair<int, float>>& settings)
{
    EffRack rack(1);
    rack.setSampleRate(rate);
    rack.setUnitType(0, kPlateType);
    for (int k = 0; k < getEffectParamCount(kPlateType); ++k)
        rack.setUnitParameter(0, k, getEffectParamDefault(kPlateType, k));
    // Wet only, and without the predelay's echoes (Regen), which would repeat the input into the tank.
    rack.setUnitParameter(0, kMix, 1.0f);
    rack.setUnitParameter(0, kPreDelay, 0.0f);
    rack.setUnitParameter(0, kRegen, 0.0f);
    for (const auto& [index, value] : settings)
        rack.setUnitParameter(0, index, value);
    rack.setSlotActive(0, true);
    const size_t frames = size_t(seconds * rate) / kRackBlock * kRackBlock;
    std::vector<float> out(frames, 0.0f), right(kRackBlock, 0.0f);
    XjAudioBuffer block(2);
    for (size_t at = 0; at < frames; at += kRackBlock)
    {
        std::vector<float> left(kRackBlock, 0.0f);
        if (at == 0) left[0] = right[0] = 1.0f;
        const float* in[2] = {left.data(), right.data()};
        block.copyFromChannels(in, 2, kRackBlock);
        rack.process(block, 1);
        std::copy(block.left(), block.left() + kRackBlock, out.begin() + long(at));
        right[0] = 0.0f;
    }
    return out;
}

/** The signal through a fourth-order octave band-pass at f Hz (two RBJ band-passes of Q 1.41 in series). */
std::vector<double> octaveBand(const std::vector<float>& x, double f, double rate)
{
    const double w = 2.0 * M_PI * f / rate, alpha = std::sin(w) / (2.0 * 1.41), a0 = 1.0 + alpha;
    const double b0 = alpha / a0, a1 = -2.0 * std::cos(w) / a0, a2 = (1.0 - alpha) / a0;
    std::vector<double> y(x.begin(), x.end());
    for (int pass = 0; pass < 2; ++pass)
    {
        double x1 = 0, x2 = 0, y1 = 0, y2 = 0;
        for (double& v : y)
        {
            const double out = b0 * (v - x2) - a1 * y1 - a2 * y2;
            x2 = x1;
            x1 = v;
            y2 = y1;
            y1 = out;
            v = out;
        }
    }
    return y;
}

/** The 60 dB decay time in seconds from the least-squares slope of the Schroeder curve between fromDb
    and toDb. */
double schroederDecay(const std::vector<double>& h, double rate, double fromDb, double toDb)
{
    std::vector<double> energy(h.size() + 1, 0.0);
    for (size_t i = h.size(); i-- > 0;)
        energy[i] = energy[i + 1] + h[i] * h[i];
    double sx = 0, sy = 0, sxx = 0, sxy = 0;
    double n = 0;
    for (size_t i = 0; i < h.size(); ++i)
    {
        const double db = 10.0 * std::log10(energy[i] / energy[0] + 1e-300);
        if (db > fromDb || db < toDb) continue;
        const double t = double(i) / rate;
        sx += t, sy += db, sxx += t * t, sxy += t * db, n += 1;
    }
    return -60.0 / ((n * sxy - sx * sy) / (n * sxx - sx * sx));
}

double t30(const std::vector<double>& band, double rate) { return schroederDecay(band, rate, -5.0, -35.0); }
double earlyDecay(const std::vector<double>& band, double rate) { return schroederDecay(band, rate, -1.0, -10.0); }

/** What the tank's one-pole low-pass at cutoff Hz, made by the plain bilinear transform at rate, takes from
    a tone of f Hz, in dB. */
double lowPassLossDb(double f, double cutoff, double rate)
{
    const double analog = rate / M_PI * std::tan(M_PI * f / rate); // where the bilinear map takes f
    return 10.0 * std::log10(1.0 + (analog / cutoff) * (analog / cutoff));
}

/** A normalised value on an exponential range. */
double exponential(double x, double lo, double hi) { return lo * std::pow(hi / lo, x); }

constexpr double kOctaves[] = {250.0, 500.0, 1000.0, 2000.0, 4000.0};
} // namespace

// With the tank's low-pass open ("Filter Freq" at the top, 18 kHz) every octave band rings for the Time set,
// as the mids do: the tank loses 60 dB per 0.3 s of half loop at the reference size, its half loops last
// 0.95 to 0.98 of that, and its all-passes ring a little longer.
TEST(PlateReverbDecay, WithTheTankLowPassOpenEveryOctaveDecaysInTheTimeSet)
{
    builtEffectTypes();
    const double time = exponential(getEffectParamDefault(kPlateType, kTime), 0.5, 20.0);
    for (float rate : {44100.0f, 96000.0f})
    {
        const auto h = plateImpulseResponse(rate, time * 1.3, {{kFilterFreq, 1.0f}});
        for (double f : kOctaves)
        {
            SCOPED_TRACE(std::to_string(int(f)) + " Hz at " + std::to_string(int(rate)) + " Hz");
            const auto band = octaveBand(h, f, rate);
            EXPECT_NEAR(t30(band, rate) / time, 1.0, 0.06);
            EXPECT_NEAR(earlyDecay(band, rate) / time, 1.0, 0.12);
        }
    }
}

// At the defaults the tank's low-pass sits at 7.35 kHz ("Filter Freq" 0.5 on its 3 to 18 kHz range) inside
// the loop, so the highs decay faster by design: each band's T30 is the open tank's times the loop's loss
// per half loop over that loss plus what the low-pass takes from the band's centre on each half loop.
TEST(PlateReverbDecay, AtTheDefaultsTheHighsDecayAsTheTankLowPassAsks)
{
    builtEffectTypes();
    const double time = exponential(getEffectParamDefault(kPlateType, kTime), 0.5, 20.0);
    const double size = getEffectParamDefault(kPlateType, kSize) * 0.77 + 0.36;
    const double cutoff = exponential(getEffectParamDefault(kPlateType, kFilterFreq), 3000.0, 18000.0);
    const double loopLossDb = 60.0 * 0.3 / (time * 0.8 / size);
    for (float rate : {44100.0f, 96000.0f})
    {
        const auto open = plateImpulseResponse(rate, time * 1.3, {{kFilterFreq, 1.0f}});
        const auto heard = plateImpulseResponse(rate, time * 1.3, {});
        for (double f : kOctaves)
        {
            SCOPED_TRACE(std::to_string(int(f)) + " Hz at " + std::to_string(int(rate)) + " Hz");
            const double expected = loopLossDb / (loopLossDb + lowPassLossDb(f, cutoff, rate));
            const double measured = t30(octaveBand(heard, f, rate), rate) / t30(octaveBand(open, f, rate), rate);
            EXPECT_NEAR(measured, expected, 0.03);
        }
    }
}
