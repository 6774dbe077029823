#include "effects/composite/TolmereVerb.h"

#include "effects/composite/InnerDefaults.h"
#include "effects/composite/SolarShimmer.h"
#include "effects/composite/VelvetVerb.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>

namespace
{
const char* const kPresetItems[] = {"Lively Room",   "Natural Room",  "Sweet Room",       "Bright Chamber",
                                    "Warm Chamber",  "Natural Hall",  "Expensive Hall",   "Cathedral",
                                    "Super Shimmer", "Octave Grains", "Gloamish Sub Oct", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},   {"Decay", 0, 0.5f, "%"},
    {"Sauce", 0, 0.5f, "%"}, {"Type", 1, 0.0f, "", kPresetItems},
    {" ", 8, 0.5f, ""},      {"Lo Cut", 0, 0.0f, ""},
    {"Hi Cut", 0, 1.0f, ""}, {"Output", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"T-Verb", 8, kParams};

enum Param
{
    kMix,
    kDecay,
    kSauce,
    kType,
    kLoCut = 5,
    kHiCut,
    kOutput
};

constexpr int kTubeFiltersType = 83;

// Inner parameter indexes.
constexpr int kVelvetDecay = 2, kVelvetMod = 4;
constexpr int kShimmerDecay = 1, kShimmerTrails = 2, kShimmerShimmer = 4;
constexpr int kFiltersLowCut = 3, kFiltersHiCut = 4;

constexpr float kUnset = -1.0f;
// Both reverbs run fully wet: the outer mixer mixes.
const float kVelvetSeeds[15] = {1.0f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
                                0.0f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kShimmerSeeds[15] = {1.0f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
                                 0.0f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kFiltersSeeds[15] = {0.5f, 0.0f, 0.0f, kUnset, kUnset, 0.5f};

// Curve 0 shapes the velvet decay, 1 the low cut; 2 drives nothing and only shows the mix.
const int kCurveTargets[3] = {kVelvetDecay, kFiltersLowCut, 0};
const Point2D kCurvePoints[] = {
    {0.0f, 0.0f}, {0.5f, 0.252f}, {1.0f, 1.0f}, // velvet "Decay"
    {0.0f, 0.0f}, {1.0f, 0.8f},                 // filters "Low Cut"
    {0.0f, 0.0f}, {0.5f, 0.17f},  {1.0f, 1.0f}, // "Mix" as shown
};
enum Curve
{
    kDecayCurve,
    kLowCutCurve,
    kMixShownCurve
};

constexpr int kVelvetPresets = 8;

// The velvet reverb's parameters for presets 0 to 7: the rooms, chambers, halls and cathedral.
const ChoiceTable kVelvetTables[] = {
    {1, {0.385f, 0.5f, 0.5f, 0.665f, 0.385f, 0.5f, 0.385f, 1.0f}},        // "Size"
    {3, {1.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f}},                // "Density"
    {5, {0.31f, 0.315f, 0.37f, 0.38f, 0.24f, 0.425f, 0.24f, 0.18f}},      // "Damping"
    {6, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f}},                // "Quality"
    {8, {1.0f, 1.0f, 0.82f, 1.0f, 1.0f, 1.0f, 1.0f, 0.77f}},              // "Blend"
    {9, {0.31f, 0.37f, 0.425f, 0.3f, 0.53f, 0.535f, 0.72f, 0.635f}},      // "Time"
    {10, {0.12f, 0.06f, 0.12f, 0.04f, 0.04f, 0.04f, 0.06f, 0.04f}},       // "Type"
    {11, {0.5f, 0.23f, 0.725f, 0.35f, 0.645f, 0.335f, 0.805f, 0.495f}},   // "Lows"
    {12, {0.5f, 0.265f, 0.93f, 0.5f, 0.93f, 0.425f, 0.42f, 0.04f}},       // "Highs"
    {13, {0.525f, 0.495f, 0.515f, 0.57f, 0.52f, 0.515f, 0.485f, 0.555f}}, // "Output"
};

// The shimmer's parameters for presets 8 to 10.
const ChoiceTable kShimmerTables[] = {
    {3, {1.0f, 1.0f, 1.0f}},       // "Distance"
    {5, {0.5f, 1.0f, 0.0f}},       // "Pitch"
    {6, {0.18f, 0.165f, 0.175f}},  // "Detune"
    {8, {0.4f, 0.08f, 0.63f}},     // "Density"
    {9, {0.0f, 0.0f, 0.0f}},       // "Lo Cut"
    {10, {0.585f, 1.0f, 1.0f}},    // "Drive"
    {11, {0.0f, 0.0f, 0.0f}},      // "Tone"
    {12, {1.0f, 1.0f, 1.0f}},      // "Quality"
    {13, {0.815f, 0.75f, 0.805f}}, // "Output"
};

// Each preset's level: 0, 0, -2.5, 0, -1.5, 0, -2, -1, -6, -12 and -9 dB.
const float kPresetGains[EffTolmereVerb::kPresets] = {1.0f,       1.0f,       0.7498942f, 1.0f,
                                                      0.841395f,  1.0f,       0.7943282f, 0.8912509f,
                                                      0.5011872f, 0.2511886f, 0.3548134f};
} // namespace

const DizurezezDescription& EffTolmereVerb::description()
{
    return kDescription;
}

EffTolmereVerb::EffTolmereVerb()
    : MacroComposite(kDescription, true),
      velvet(addInner<EffVelvetVerb>(kVelvetSeeds,
                                     [](int k) { return EffVelvetVerb::description().defaultAt(k); })),
      shimmer(addInner<EffSolarShimmer>(kShimmerSeeds,
                                        [](int k) { return EffSolarShimmer::description().defaultAt(k); })),
      filters(addInner<EffClassicTubeFilters>(kFiltersSeeds,
                                              [](int k) { return builtTypeDefault(kTubeFiltersType, k); }))
{
    buildMacroCurves(curves, 3, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    forwardText(kLoCut, filters, kFiltersLowCut);
    forwardText(kHiCut, filters, kFiltersHiCut);
    addRamp(output);
    // The chain names the running units for the latency; processWet runs them with the preset level between.
    setChain({&velvet, &filters});
    applyDefaults();
}

void EffTolmereVerb::applyParameter(int index, float x)
{
    switch (index)
    {
    case kDecay:
        applyCurve(velvet, curves[kDecayCurve], x);
        shimmer.setParameter(kShimmerDecay, x);
        shimmer.setParameter(kShimmerTrails, x);
        break;
    case kSauce:
        velvet.setParameter(kVelvetMod, x);
        shimmer.setParameter(kShimmerShimmer, x);
        break;
    case kType:
        applyPreset(x);
        break;
    case kLoCut:
        applyCurve(filters, curves[kLowCutCurve], x);
        break;
    case kHiCut:
        filters.setParameter(kFiltersHiCut, x);
        break;
    case kOutput:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffTolmereVerb::applyPreset(float x)
{
    // Items past the list (0.5 decodes to 25) take the last preset. A preset never writes the
    // parameters "Decay" and "Sauce" drive, so those keep acting across preset changes.
    presetIndex = std::clamp(paramToInt(x), 0, kPresets - 1);
    useVelvet = presetIndex < kVelvetPresets;
    if (useVelvet)
        applyChoice(velvet, kVelvetTables, int(std::size(kVelvetTables)), presetIndex);
    else
        applyChoice(shimmer, kShimmerTables, int(std::size(kShimmerTables)), presetIndex - kVelvetPresets);
    // The reverb that is not chosen keeps its settings and its state.
    setChain({useVelvet ? static_cast<EffModule*>(&velvet) : &shimmer, &filters});
}

void EffTolmereVerb::processWet(float* const* channels, int frames)
{
    runInner(useVelvet ? static_cast<EffModule&>(velvet) : shimmer, channels, frames);
    applyGainStereo(channels[0], channels[1], kPresetGains[presetIndex], frames);
    runInner(filters, channels, frames);
    // The output level scales the wet path only, as a gain ramp on the mixer's wet side would.
    for (int i = 0; i < frames; ++i)
    {
        const float g = output.advance();
        channels[0][i] *= g;
        channels[1][i] *= g;
    }
}

int EffTolmereVerb::getTailKind() const
{
    return std::max(velvet.getTailKind(), shimmer.getTailKind());
}

bool EffTolmereVerb::displayText(int index, float x, char* text)
{
    switch (index)
    {
    case kMix:
        formatFixed(text, 100.0 * double(curves[kMixShownCurve].valueAt(x)), 1);
        return true;
    case kDecay:
    case kSauce:
        formatFixed(text, 100.0 * double(x), 1);
        return true;
    case kOutput:
        faderToDbText(x, text);
        return true;
    default:
        return false;
    }
}
