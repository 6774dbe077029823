/*
 * Builds a shimmer reverb from a pitch shifter, an echo, a granular reverb and a matrix reverb in
 * series, with an optional tube saturator after them. applyParameter spreads each outer value over
 * the inner units, partly through macro curves. Decay, density and tone also change a compensation
 * gain, which updateLevelCompensation works out from the stored parameters. processWet applies
 * that gain between the chain and the saturator, and the output level last.
 */
#include "effects/composite/SolarShimmer.h"

#include "effects/composite/GranularReverb.h"
#include "effects/composite/InnerDefaults.h"
#include "effects/composite/MatrixReverbs.h"
#include "effects/rack/units/MagneticEchoUnit.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/BufferArithmetic.h"

#include <cmath>

namespace
{
// The position in this table is the parameter index, so the order must match the Param enum. Index
// 7 is the blank entry, and the enum steps over it.
const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, ""},      {"Decay", 0, 0.0f, "%"},  {"Trails", 0, 0.0f, "%"}, {"Distance", 2, 0.0f, ""},
    {"Shimmer", 0, 0.0f, "%"}, {"Pitch", 0, 0.5f, ""},   {"Detune", 0, 0.0f, ""},  {" ", 3, 0.0f, ""},
    {"Density", 0, 0.0f, "%"}, {"Lo Cut", 0, 0.0f, ""},  {"Drive", 0, 0.0f, "%"},  {"Tone", 0, 0.5f, ""},
    {"Quality", 2, 0.0f, ""},  {"Output", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Solar Shimmer", 14, kParams};

enum Param
{
    kMix,
    kDecay,
    kTrails,
    kDistance,
    kShimmer,
    kPitch,
    kDetune,
    kDensity = 8,
    kLoCut,
    kDrive,
    kTone,
    kQuality,
    kOutput
};

// Effect types of the inner units that give their defaults through the registry.
constexpr int kPitchShifterType = 78, kMagneticEchoType = 77, kTubeSaturatorType = 76;

// Inner parameter indexes.
constexpr int kShifterMix = 0;
constexpr int kEchoMix = 0, kEchoTone = 2, kEchoLoCut = 9;
constexpr int kGrainDetune = 3, kGrainPitch = 4, kGrainQuality = 8;
constexpr int kMatrixQuality = 7;

// Marks a seed without a value of its own. Apart from the echo's index 13, these are the inner
// parameters that applyParameter drives.
constexpr float kUnset = -1.0f;
// The shifter an octave up with a slow, slight wobble, mixed in by "Shimmer".
const float kShifterSeeds[15] = {kUnset, 1.0f, 0.5f, 0.5f, 0.51f, 0.295f, 0.5961f};
// The echo as three spread heads, no noise, some wow.
const float kEchoSeeds[15] = {kUnset, kUnset, kUnset, 0.555f, 0.0f, kUnset, 0.0f,
                              1.0f,   0.58f,  kUnset, 1.0f,   1.0f, 1.0f,   kUnset};
// Long reversed grains, half wet.
const float kGrainSeeds[15] = {0.5f, kUnset, 1.0f, kUnset, kUnset, kUnset, 1.0f, 0.79f, kUnset};
const float kMatrixSeeds[15] = {1.0f, 0.0f, 0.67f, kUnset, 0.515f, 1.0f, 0.51f, kUnset};
const float kSaturatorSeeds[15] = {1.0f, 0.45f, 0.0f, 0.02f, 0.0f, kUnset, kUnset};

// Curve 0 drives the echo's drive, 1 its feedback, 2 and 3 the grains' count and feedback, 4 the
// matrix decay, 5 and 6 the saturator's high cut and output.
const int kCurveTargets[7] = {1, 5, 1, 5, 3, 5, 6};
// The points of the seven curves lie one after the other in the order of kCurveTargets and of the
// Curve enum. Adding or moving a curve means changing all three, and the count passed to
// buildMacroCurves.
const Point2D kCurvePoints[] = {
    {0.0f, 0.162269f}, {1.0f, 0.606266f},                    // echo "Drive"
    {0.0f, 0.0f},      {0.5f, 0.64255f},  {1.0f, 0.853446f}, // echo "Feedback"
    {0.0f, 0.0f},      {1.0f, 0.485f},                       // granular "Grain Count"
    {0.0f, 0.0f},      {1.0f, 0.823529f},                    // granular "Feedback"
    {0.0f, 0.22f},     {1.0f, 0.8635f},                      // matrix "Decay"
    {0.0f, 0.685f},    {1.0f, 1.0f},                         // saturator "Hi Cut"
    {0.0f, 0.43f},     {1.0f, 0.405f},                       // saturator "Output"
};
enum Curve
{
    kEchoDriveCurve,
    kEchoFeedbackCurve,
    kGrainCountCurve,
    kGrainFeedbackCurve,
    kMatrixDecayCurve,
    kHiCutCurve,
    kSaturatorOutputCurve
};

// The level with "Tone" at its middle and "Decay" and "Density" at 0, where the other factors are
// all 1.
constexpr double kLevelBaseGain = 1.5849; // +4 dB
} // namespace

const DizurezezDescription& EffSolarShimmer::description()
{
    return kDescription;
}

EffSolarShimmer::EffSolarShimmer()
    : MacroComposite(kDescription, true),
      pitchShifter(addInner<EffPitchShifter>(kShifterSeeds,
                                             [](int k) { return builtTypeDefault(kPitchShifterType, k); })),
      echo(addInner<EffMagneticEcho>(kEchoSeeds,
                                     [](int k) { return builtTypeDefault(kMagneticEchoType, k); })),
      granular(addInner<EffDizurezezGranularReverb>(
          kGrainSeeds, [](int k) { return EffDizurezezGranularReverb::description().defaultAt(k); })),
      matrix(addInner<EffDizurezezMatrixReverb4x4>(
          kMatrixSeeds, [](int k) { return EffDizurezezMatrixReverb4x4::description().defaultAt(k); })),
      saturator(addInner<EffTubeSaturator>(kSaturatorSeeds,
                                           [](int k) { return builtTypeDefault(kTubeSaturatorType, k); }))
{
    buildMacroCurves(curves, 7, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    // These five outer parameters are passed to their inner unit unchanged, so the inner unit can
    // write their value text. Those bent by a curve are shown by displayText as plain percentages.
    forwardText(kPitch, granular, kGrainPitch);
    forwardText(kDetune, granular, kGrainDetune);
    forwardText(kLoCut, echo, kEchoLoCut);
    forwardText(kTone, echo, kEchoTone);
    forwardText(kQuality, matrix, kMatrixQuality);
    addRamp(level);
    addRamp(output);
    // The saturator is left out of the chain because the compensation gain has to come before it
    // and because it can be switched off.
    setChain({&pitchShifter, &echo, &granular, &matrix});
    // The defaults come last, since applying a parameter needs the curves and the ramps.
    applyDefaults();
}

void EffSolarShimmer::applyParameter(int index, float x)
{
    switch (index)
    {
    case kDecay:
        // One knob lengthens both reverbs, each over its own range: the granular feedback ends at
        // 0.823529 and the matrix decay at 0.8635.
        applyCurve(granular, curves[kGrainFeedbackCurve], x);
        applyCurve(matrix, curves[kMatrixDecayCurve], x);
        // The compensation reads the stored "Decay" rather than x, so the new value must be stored
        // before this method is called. The same holds for "Density" and "Tone".
        updateLevelCompensation();
        break;
    case kTrails:
        applyCurve(echo, curves[kEchoFeedbackCurve], x);
        break;
    case kDistance:
        // A two-way switch: above 0.01 the echo's mix is full, otherwise it is 0.57.
        echo.setParameter(kEchoMix, x > 0.01f ? 1.0f : 0.57f);
        break;
    case kShimmer:
        pitchShifter.setParameter(kShifterMix, x);
        break;
    case kPitch:
        granular.setParameter(kGrainPitch, x);
        break;
    case kDetune:
        granular.setParameter(kGrainDetune, x);
        break;
    case kDensity:
        applyCurve(granular, curves[kGrainCountCurve], x);
        updateLevelCompensation();
        break;
    case kLoCut:
        echo.setParameter(kEchoLoCut, x);
        break;
    case kDrive:
        applyCurve(echo, curves[kEchoDriveCurve], x);
        break;
    case kTone:
        echo.setParameter(kEchoTone, x);
        // The saturator is kept up to date even while it is off, so that it has the right tone as
        // soon as "Quality" turns it on.
        applyCurve(saturator, curves[kHiCutCurve], x);
        applyCurve(saturator, curves[kSaturatorOutputCurve], x);
        updateLevelCompensation();
        break;
    case kQuality:
        // The saturator runs in place of the reverbs' finer interpolation.
        saturatorOn = x > 0.01f;
        // At the default of 0 the saturator is off and both reverbs get quality 1. Switching on
        // reverses all three together.
        granular.setParameter(kGrainQuality, saturatorOn ? 0.0f : 1.0f);
        matrix.setParameter(kMatrixQuality, saturatorOn ? 0.0f : 1.0f);
        break;
    case kOutput:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffSolarShimmer::updateLevelCompensation()
{
    // From +4 dB at "Tone" 0 to -3 dB at "Tone" 1; denser and longer tails are turned down.
    const double tone = double(getParameter(kTone));
    // Both branches give 0 dB at 0.5, so the level does not jump at the middle. A tone of 0.25
    // gives +2 dB and 0.75 gives -1.5 dB.
    const double toneDb = tone >= 0.5 ? -3.0 * (2.0 * tone - 1.0) : 4.0 * (1.0 - 2.0 * tone);
    const double decayDb = -4.0 * double(getParameter(kDecay));
    const double densityDb = -6.5 * double(getParameter(kDensity));
    // Multiplying the factors adds their decibels. With tone 1, decay 0.5 and density 0.5 the sum
    // is -3 - 2 - 3.25 + 4 = -4.25 dB, a gain of about 0.613.
    const double gain = std::pow(10.0, 0.05 * densityDb) * std::pow(10.0, 0.05 * decayDb) *
                        std::pow(10.0, 0.05 * toneDb) * kLevelBaseGain;
    // This sets a target that processWet approaches through the ramp, so moving a knob does not
    // step the level.
    level.setTarget(float(gain));
}

void EffSolarShimmer::processWet(float* const* channels, int frames)
{
    runChain(channels, frames);
    // The compensation comes before the saturator and so also changes how hard it is driven. The
    // output gain follows the saturator and leaves its colour alone.
    applyGainStereo(channels[0], channels[1], level.advanceBlock(frames), frames);
    if (saturatorOn) runInner(saturator, channels, frames);
    applyGainStereo(channels[0], channels[1], output.advanceBlock(frames), frames);
}

int EffSolarShimmer::getTailKind() const
{
    // Either a long decay or long echo trails is enough for the answer 2; a value of exactly 0.5
    // still counts as short.
    return getParameter(kDecay) > 0.5f || getParameter(kTrails) > 0.5f ? 2 : 1;
}

bool EffSolarShimmer::displayText(int index, float x, char* text)
{
    switch (index)
    {
    case kDecay:
    case kTrails:
    case kShimmer:
    case kDensity:
    case kDrive:
        formatFixed(text, 100.0 * double(x), 2);
        return true;
    case kOutput:
        faderToDbText(x, text);
        return true;
    default:
        // False means that no text was written here, as for the parameters given to forwardText in
        // the constructor.
        return false;
    }
}
