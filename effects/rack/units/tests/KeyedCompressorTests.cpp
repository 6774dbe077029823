// Keyed compressors: a compressor given a key through processKeyed detects on the key, not on the
// signal it shapes; without a key it detects on its own input, and a plain call never reads more than
// the two channels it was handed.

#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/SolidStateBussUnits.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr float kKeyedRate = 48000.0f;
constexpr int kKeyedBlock = 128;

std::vector<float> keyedSine(size_t frames, float amplitude)
{
    std::vector<float> x(frames);
    for (size_t n = 0; n < frames; ++n)
        x[n] = amplitude * float(std::sin(2.0 * M_PI * 997.0 * double(n) / double(kKeyedRate)));
    return x;
}

double rmsOf(const std::vector<float>& x, size_t from)
{
    double sum = 0.0;
    for (size_t n = from; n < x.size(); ++n)
        sum += double(x[n]) * double(x[n]);
    return std::sqrt(sum / double(x.size() - from));
}

/** How the key reaches the unit. */
enum class KeyKind
{
    none,        // plain process with two channel pointers: the unit's own input keys it
    silent,      // a key of silence
    copy,        // a key equal to the input
    loud,        // a key 6 dB above the input
};

struct KeyedUnitCase
{
    const char* name;
    std::function<std::unique_ptr<EffModule>()> make;
    std::vector<std::pair<int, float>> settings;
    bool bands = false;
};

std::vector<KeyedUnitCase> keyedUnitCases()
{
    return {
        {"Solid State Buss Comp", [] { return std::make_unique<EffSolidStateBussComp>(); },
         {{1, 1.0f}, {2, 1.0f}, {3, 0.0f}}},
        {"2-Band Compressor", [] { return std::make_unique<TwoBandComp>(); }, {{3, 1.0f}, {4, 1.0f}, {8, 1.0f}, {9, 1.0f}}, true},
        {"Multiband Compressor", [] { return std::make_unique<MultibandComp>(); },
         {{2, 1.0f}, {3, 1.0f}, {6, 1.0f}, {9, 1.0f}, {12, 1.0f}}, true},
    };
}

/** The unit's gain in dB on a 997 Hz tone of amplitude 0.25 over its last half second, keyed as kind says;
    mono runs the call with one channel. */
double keyedGainDb(const KeyedUnitCase& c, KeyKind kind, bool mono = false)
{
    std::unique_ptr<EffModule> unit = c.make();
    unit->setSampleRate(kKeyedRate);
    unit->setSideChainChannels(2);
    for (const auto& [index, value] : c.settings)
        unit->setParameter(index, value);
    unit->reset();

    const size_t frames = size_t(kKeyedRate);
    const std::vector<float> input = keyedSine(frames, 0.25f);
    std::vector<float> left = input, right = input;
    std::vector<float> key = kind == KeyKind::silent ? std::vector<float>(frames, 0.0f)
                             : kind == KeyKind::loud ? keyedSine(frames, 0.5f)
                                                     : input;
    for (size_t at = 0; at < frames; at += kKeyedBlock)
    {
        const int n = int(std::min(size_t(kKeyedBlock), frames - at));
        float* io[2] = {left.data() + at, mono ? nullptr : right.data() + at};
        // The key's second channel is left out: it repeats the first.
        float* keys[2] = {key.data() + at, nullptr};
        if (kind == KeyKind::none)
            unit->process(io, io, n);
        else
            unit->processKeyed(io, io, keys, n);
    }
    return 20.0 * std::log10(rmsOf(left, frames / 2) / rmsOf(input, frames / 2));
}
} // namespace

TEST(KeyedCompressors, DetectOnTheKeyTheyAreHandedAndOnTheirInputWithoutOne)
{
    for (const KeyedUnitCase& c : keyedUnitCases())
    {
        SCOPED_TRACE(c.name);
        const double unkeyed = keyedGainDb(c, KeyKind::none);
        const double silent = keyedGainDb(c, KeyKind::silent);
        const double copy = keyedGainDb(c, KeyKind::copy);
        const double loud = keyedGainDb(c, KeyKind::loud);
        // A loud tone under a silent key is not pulled down by itself...
        EXPECT_GT(silent, unkeyed + 3.0) << unkeyed << " " << silent;
        // ...a key equal to the input compresses about as the input did alone (the band units hear the
        // whole key, unscaled, where alone they hear their band after the input gain)...
        EXPECT_NEAR(copy, unkeyed, c.bands ? 0.5 : 0.05);
        // ...and a louder key compresses harder.
        EXPECT_LT(loud, copy - 1.0) << copy << " " << loud;
    }
}

TEST(KeyedCompressors, AOneChannelCallIsKeyedToo)
{
    const KeyedUnitCase c = keyedUnitCases()[0];
    EXPECT_GT(keyedGainDb(c, KeyKind::silent, true), keyedGainDb(c, KeyKind::none, true) + 3.0);
    EXPECT_LT(keyedGainDb(c, KeyKind::loud, true), keyedGainDb(c, KeyKind::copy, true) - 1.0);
}

TEST(KeyedCompressors, UnitsWithoutADetectorIgnoreTheKey)
{
    // A unit that detects on nothing passes a keyed call through its plain process.
    EffModule passThrough(1);
    std::vector<float> left = keyedSine(128, 0.25f), right = left, key(128, 1.0f);
    const std::vector<float> input = left;
    float* io[2] = {left.data(), right.data()};
    float* keys[2] = {key.data(), key.data()};
    passThrough.processKeyed(io, io, keys, 128);
    EXPECT_EQ(left, input);
    EXPECT_EQ(right, input);
}
