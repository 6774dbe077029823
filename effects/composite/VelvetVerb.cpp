/*
 * Turns fourteen host parameters into settings for two matrix reverbs, a network reverb and a tape
 * stage, and renders the wet signal through them in place. The constructor fills the curve tables
 * and registers the ramps before it applies the defaults, because the parameter handler reads
 * those tables. Parameter changes write to the inner units, pick the chain or set ramp targets;
 * processWet() later moves the ramps and runs the units. The room type and "Time" meet in one
 * level compensation, so a change of either computes both channel gains again.
 */
#include "effects/composite/VelvetVerb.h"

#include "effects/composite/MatrixReverbs.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/zuzir/ZuzirTapeSlammer.h"
#include "dsp/FaderTaper.h"
#include "foundation/BufferArithmetic.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The order is shared: an item's position is the room type that indexes kLevelCurves and the
// columns of kRoomTables. Reordering the menu means reordering both.
const char* const kRoomItems[] = {"Ambience", "Chamber", "Hall 1", "Hall 2", "Plate",
                                  "Room 1",   "Room 2",  "Room 3", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, ""},
    {"Size", 0, 0.5f, ""},
    {"Decay", 0, 0.5f, ""},
    {"Density", 2, 0.5f, ""},
    {"Mod", 0, 0.5f, "%"},
    {"Damping", 0, 0.5f, ""},
    {"Quality", 2, 0.5f, ""},
    {" ", 3, 0.5f, ""},
    {"Blend", 0, 0.5f, "%"},
    {"Time", 0, 0.5f, ""},
    {"Type", 1, 0.5f, "", kRoomItems},
    {"Lows", 0, 0.5f, ""},
    {"Highs", 0, 0.5f, ""},
    {"Output", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Velvet Verb", 14, kParams};

enum Param
{
    kMix,
    kSize,
    kDecay,
    kDensity,
    kMod,
    kDamping,
    kQuality,
    // Index 7 is the blank entry in kParams, so the numbering jumps from 6 to 8 to stay in step
    // with the table.
    kBlend = 8,
    kTime,
    kType,
    kLows,
    kHighs,
    kOutput
};

// Inner parameter indexes.
constexpr int kMatrixSize = 2, kMatrixDecay = 3, kMatrixDamping = 6, kMatrixQuality = 7;
constexpr int kAmbienceTime = 2;

constexpr float kUnset = -1.0f;
// Eight values are written out for fifteen slots; the language fills the other seven with 0.0f,
// not with kUnset.
const float kMatrixSeeds[15] = {1.0f, 0.0f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kAmbienceSeeds[15] = {kUnset, kUnset, kUnset, 0.0f,   1.0f, kUnset, kUnset, kUnset,
                                  kUnset, kUnset, kUnset, kUnset, 1.0f, kUnset, 0.0f};
// The tape stage as a gentle limiter: no saturation, a threshold near -6 dB, the limiter core on.
const float kTapeSeeds[15] = {0.0f, kUnset, 0.183358f, 0.79f, 0.1547f, 0.113625f, 0.0f, 1.0f, 0.0f};
constexpr int kTapeAge = 1;

// Curves 0-3 drive the matrix reverbs' modulation, 4 the network's mix, 5 and 6 its shelves.
const int kCurveTargets[7] = {4, 5, 4, 5, 0, 6, 7};
// The seven curves lie end to end with 2, 3, 5, 3, 2, 3 and 3 points, in the order of
// kCurveTargets. Only the total is passed on, not these counts, so keep a curve's run going from x
// = 0 to x = 1.
const Point2D kCurvePoints[] = {
    {0.0f, 0.26f},          {1.0f, 1.0f},                              // small "Mod Freq"
    {0.0f, 1.0f},           {0.786096f, 1.0f},      {1.0f, 0.647059f}, // small "Mod Depth"
    {0.0f, 0.311497f},      {0.117647f, 0.550802f}, {0.358289f, 0.727273f},
    {0.770053f, 0.812834f}, {1.0f, 1.0f},                              // large "Mod Freq"
    {0.0f, 1.0f},           {0.818182f, 1.0f},      {1.0f, 0.705882f}, // large "Mod Depth"
    {0.0f, 0.25f},          {1.0f, 1.0f},                              // network "Mix"
    {0.0f, 0.0f},           {0.5f, 0.75f},          {1.0f, 1.0f},      // "Lowshelf Cut"
    {0.0f, 0.0f},           {0.5f, 0.75f},          {1.0f, 1.0f},      // "Highshelf Cut"
};

// The network's room parameters for each room type.
const ChoiceTable kRoomTables[] = {
    {1, {0.43f, 0.69f, 0.61f, 0.13f, 0.68f, 0.22f, 0.22f, 0.22f}},
    {5, {0.415f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {8, {1.0f, 0.35f, 0.805f, 0.11f, 0.24f, 0.555f, 0.555f, 0.555f}},
    {9, {0.245f, 0.565f, 0.785f, 0.565f, 0.58f, 0.565f, 0.565f, 0.565f}},
    {10, {0.01f, 0.865f, 0.605f, 0.63f, 0.845f, 0.49f, 0.78f, 0.78f}},
    {11, {0.2f, 0.18f, 0.36f, 0.18f, 0.385f, 0.215f, 0.215f, 0.57f}},
    {13, {0.21f, 0.6f, 1.0f, 0.6f, 0.6f, 0.0f, 0.0f, 1.0f}},
};

/** A room type's level in dB over "Time". */
struct LevelCurve
{
    // How many of the seven slots are filled; the rest are zero points that must not reach the
    // polyline.
    int count;
    Point2D points[7];
};

const LevelCurve kLevelCurves[EffVelvetVerb::kRoomTypes] = {
    {7,
     {{0.0f, -2.5f},
      {0.125f, -1.8f},
      {0.375f, -1.2f},
      {0.5f, -1.0f},
      {0.75f, 0.0f},
      {0.875f, 0.0f},
      {1.0f, 0.0f}}},
    {4, {{0.0f, -3.5f}, {0.125f, -2.1f}, {0.5f, -0.3f}, {1.0f, 0.0f}}},
    {3, {{0.0f, -1.5f}, {0.25f, 0.0f}, {1.0f, 0.0f}}},
    {3, {{0.0f, -0.4f}, {0.18f, 0.0f}, {1.0f, 0.0f}}},
    {3, {{0.0f, -2.5f}, {0.3f, 0.0f}, {1.0f, 0.0f}}},
    {5, {{0.0f, -2.0f}, {0.125f, -0.6f}, {0.25f, -0.6f}, {0.5f, 0.0f}, {1.0f, 0.0f}}},
    {3, {{0.0f, -0.25f}, {0.18f, 0.0f}, {1.0f, 0.0f}}},
    {4, {{0.0f, -1.07f}, {0.3f, -1.07f}, {0.5f, 0.0f}, {1.0f, 0.0f}}},
};

constexpr float kTapePreGain = 0.31623f;  // -10 dB into the tape stage
constexpr float kTapePostGain = 3.16228f; // +10 dB after it
// Together with the make-up gain this gives +6 dB, a factor of about 1.995, on the bypass path;
// the tape path nets +5 dB around the stage.
constexpr float kNoTapeGain = 1.12202f;   // +1 dB when the tape stage is bypassed
constexpr float kMakeUpGain = 1.77828f;   // +5 dB
constexpr float kAmbienceBoostDb = 6.5f;  // room type 0

} // namespace

const DizurezezDescription& EffVelvetVerb::description()
{
    return kDescription;
}

EffVelvetVerb::EffVelvetVerb()
    : MacroComposite(kDescription, true),
      smallMatrix(addInner<EffDizurezezMatrixReverb4x4>(
          kMatrixSeeds, [](int k) { return EffDizurezezMatrixReverb4x4::description().defaultAt(k); })),
      largeMatrix(addInner<EffDizurezezMatrixReverb8x8>(
          kMatrixSeeds, [](int k) { return EffDizurezezMatrixReverb8x8::description().defaultAt(k); })),
      // The inner-use variant: no self-reset on loud output, no worker smoothing.
      ambience(addInner<Ambience>(kAmbienceSeeds, Ambience::paramDefault, true)),
      tape(addInner<CZuzir_TapeSlammer>(kTapeSeeds,
                                        [](int k) { return CZuzir_TapeSlammer::description().defaultAt(k); }))
{
    buildMacroCurves(curves, 7, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    // Size, decay, damping and quality go to both matrices with the same value, so the small one
    // can supply the text whichever of them is in the chain.
    forwardText(kSize, smallMatrix, kMatrixSize);
    forwardText(kDecay, smallMatrix, kMatrixDecay);
    forwardText(kDamping, smallMatrix, kMatrixDamping);
    forwardText(kQuality, smallMatrix, kMatrixQuality);
    forwardText(kTime, ambience, kAmbienceTime);
    forwardText(kLows, ambience, 6);
    forwardText(kHighs, ambience, 7);
    for (int r = 0; r < kRoomTypes; ++r)
        for (int p = 0; p < kLevelCurves[r].count; ++p)
            levelCurves[r].addPoint(kLevelCurves[r].points[p].x, kLevelCurves[r].points[p].y);
    // The ramps, the chain and the curves are in place before applyDefaults(), since the handlers
    // for "Time" and "Type" evaluate levelCurves and set the level targets.
    addRamp(leftLevel);
    addRamp(rightLevel);
    addRamp(output);
    updateChain();
    applyDefaults();
}

void EffVelvetVerb::applyParameter(int index, float x)
{
    switch (index)
    {
    case kSize:
        setBothMatrices(kMatrixSize, x);
        break;
    case kDecay:
        setBothMatrices(kMatrixDecay, x);
        break;
    case kDensity:
        // The default of 0.5 picks the small matrix; only values up to 0.01 pick the large one.
        useSmallMatrix = x > 0.01f;
        updateChain();
        break;
    case kMod:
        applyCurve(smallMatrix, curves[0], x);
        applyCurve(smallMatrix, curves[1], x);
        applyCurve(largeMatrix, curves[2], x);
        applyCurve(largeMatrix, curves[3], x);
        break;
    case kDamping:
        setBothMatrices(kMatrixDamping, x);
        break;
    case kQuality:
        // At the default of 0.5 this becomes true, so the tape stage is bypassed until "Quality"
        // is turned down to 0.01 or less.
        qualityOn = x > 0.01f;
        setBothMatrices(kMatrixQuality, x);
        break;
    case kBlend:
        applyCurve(ambience, curves[4], x);
        break;
    case kTime:
        // The compensation takes the time from getParameter(), not from x, so it depends on the
        // new value being stored before this handler runs.
        ambience.setParameter(kAmbienceTime, x);
        updateLevelCompensation();
        break;
    case kType:
        // The clamp keeps the value a valid index for both tables. Type 2, "Hall 1", for example,
        // selects 0.61 for network parameter 1 and 0.805 for parameter 8.
        roomType = std::clamp(paramToInt(x), 0, kRoomTypes - 1);
        applyChoice(ambience, kRoomTables, int(std::size(kRoomTables)), roomType);
        updateLevelCompensation();
        break;
    case kLows:
        applyCurve(ambience, curves[5], x);
        break;
    case kHighs:
        applyCurve(ambience, curves[6], x);
        // Duller highs age the tape: "Age" 1 at "Highs" 0, down to 0 from the middle up.
        tape.setParameter(kTapeAge, std::max(0.0f, 1.0f - 2.0f * x));
        break;
    case kOutput:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffVelvetVerb::setBothMatrices(int innerIndex, float x)
{
    // The idle matrix is kept up to date too, so a "Density" switch needs no parameters sent
    // again.
    smallMatrix.setParameter(innerIndex, x);
    largeMatrix.setParameter(innerIndex, x);
}

void EffVelvetVerb::updateChain()
{
    if (useSmallMatrix)
        setChain({&smallMatrix, &ambience});
    else
        setChain({&largeMatrix, &ambience});
}

// Sets targets only; the audible gains follow as processWet() advances the ramps.
void EffVelvetVerb::updateLevelCompensation()
{
    const float t = std::clamp(getParameter(kTime), 0.0f, 1.0f);
    roomType = std::clamp(roomType, 0, kRoomTypes - 1);
    const float d = levelCurves[roomType].valueAt(t);
    // The right channel takes the inverse of the left's compensation, as stored sounds expect.
    float left = std::pow(10.0f, 0.05f * d);
    // At room type 0 and "Time" 0.5 the curve gives -1 dB: left 0.891, right 1.122. The 6.5 dB
    // boost below multiplies both by 2.113, for about 1.88 and 2.37.
    float right = std::pow(10.0f, -0.05f * d);
    if (roomType == 0)
    {
        // The boost climbs from 3.25 dB at time 0 to 6.5 dB at 0.5 and then stays there; the two
        // branches meet at 0.5, so there is no step.
        const float e = t >= 0.5f ? kAmbienceBoostDb : kAmbienceBoostDb * (t + 0.5f);
        const float boost = std::pow(10.0f, 0.05f * e);
        left *= boost;
        right *= boost;
    }
    leftLevel.setTarget(left);
    rightLevel.setTarget(right);
}

// Works in place: reverb chain, channel compensation, output level, then either the tape stage or
// a plain gain. The output level comes before the tape, so turning it up also drives the limiter
// harder.
void EffVelvetVerb::processWet(float* const* channels, int frames)
{
    runChain(channels, frames);
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < frames; ++i)
    {
        left[i] *= leftLevel.advance();
        right[i] *= rightLevel.advance();
    }
    // Read in a statement of its own, because C++ does not fix the order in which arguments are
    // evaluated and advanceBlock() moves the ramp on.
    const float before = output.current();
    applyGainRampStereo(left, right, before, output.advanceBlock(frames), frames);
    if (qualityOn)
        applyGainStereo(left, right, kNoTapeGain * kMakeUpGain, frames);
    else
    {
        // The tape stage sees the signal 10 dB down, so only loud tails reach its limiter and clipper.
        applyGainStereo(left, right, kTapePreGain, frames);
        // Runs only while "Quality" is off, so the tape stage receives no audio during the bypass.
        runInner(tape, channels, frames);
        applyGainStereo(left, right, kTapePostGain * kMakeUpGain, frames);
    }
}

int EffVelvetVerb::getTailKind() const
{
    // The comparisons are strict: with all three at their default of 0.5 the result is 1.
    return getParameter(kSize) > 0.5f || getParameter(kTime) > 0.5f || getParameter(kDecay) > 0.5f ? 2 : 1;
}

bool EffVelvetVerb::displayText(int index, float x, char* text)
{
    return percentOrFaderText(index, x, text, {kMod, kBlend}, kOutput);
}
