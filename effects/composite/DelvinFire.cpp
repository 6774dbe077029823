/*
 * Turns thirteen control values into settings for ten inner effect units and runs the chosen ones
 * in a fixed order, in place, on a stereo block. setParameter() forwards plain controls straight
 * to the units and ramps, while the two type menus go through changeType(), which either rewrites
 * the stages at once or leaves a request for fadeStep() to carry out. The stages bits link both
 * sides: the apply functions and the "EQ Path" control write them, and processWet(), the phase
 * compensation and the parameter texts read them. The constant tables hold the menu presets, and
 * the constructor resolves most of their parameter names to indexes once, so that no names are
 * compared while audio runs.
 */
#include "effects/composite/DelvinFire.h"

#include "effects/composite/DelvinUnits.h"
#include "effects/rack/units/DizudodaWrapper.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/MultibandDistortion.h"
#include "effects/rack/units/SolidStateBussUnits.h"
#include "effects/rack/units/StudioTableUnit.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
// An item's position is the value kept in distType: 0 runs neither unit, 1 runs the tube
// saturator, and 2 upward picks row item - 2 of kDistSettings. The order of this list and that
// table must change together.
const char* const kDistItems[] = {"Off",   "Warm",   "Even", "Odd",  "Penta",  "Special", "Scoop",  "Clip", "Sizzle",
                                  "Blown", "Nasal",  "Over", "Grunge", "Turbo", "Scream", "Kill", nullptr};
// An item's position is the row of kCompRows it loads, so both lists need the same order and
// kCompTypes entries.
const char* const kCompItems[] = {"Off",     "Tube 1",  "Tube 2", "Solid",     "Bass",      "Hype 1",    "Hype 2",
                                  "Tape 1",  "Tape 2",  "Console", "Limit",    "Enhance 1", "Enhance 2", "Enhance 3",
                                  "Enhance 4", nullptr};
const char* const kPathItems[] = {"Pre-Dist", "Post-Dist", "Post-Comp", nullptr};

// The position of an entry is its parameter index. Inserting or moving one means changing the
// Param enum and the count in kDescription too.
const DizurezezParam kParams[] = {
    {"Dist Mix", 0, 0.5f, ""},  {"Dist Type", 1, 0.5f, "", kDistItems},
    {"Dist Drive", 0, 0.5f, ""}, {"Comp Input", 0, 0.75f, ""},
    {"Comp Type", 1, 0.5f, "", kCompItems}, {"Comp Output", 0, 0.75f, ""},
    {" ", 3, 0.5f, ""},         {"EQ Input", 0, 0.5f, ""},
    {"EQ Low", 0, 0.5f, ""},    {"EQ Mid", 0, 0.5f, ""},
    {"EQ High", 0, 0.5f, ""},   {"EQ Output", 0, 0.5f, ""},
    {"EQ Path", 1, 0.5f, "", kPathItems},
};

const DizurezezDescription kDescription{"Delvin Fire", 13, kParams};

enum Param
{
    kDistMix,
    kDistType,
    kDistDrive,
    kCompInput,
    kCompType,
    kCompOutput,
    // Index 6 is the blank entry of kParams, so the numbering jumps from 5 to 7 to stay in step.
    // The blank one has no enumerator and ends in the default branch of setParameter(), stored but
    // without effect.
    kEqInput = 7,
    kEqLow,
    kEqMid,
    kEqHigh,
    kEqOutput,
    kEqPath
};

// The equalizer's "Input", "Gain Lo", "Gain Mid 2", "Gain Hi" and "Output", driven by "EQ Input" to "EQ Output".
const int kEqTargets[5] = {0, 1, 3, 4, 5};

// Build positions of the inner units.
enum Unit
{
    // These numbers must follow the order of the addInner() calls. That order is set by the
    // declaration order of the reference members in the class, not by how the initializer list is
    // written, so moving a member there shifts the unit that innerUnit() finds for a preset.
    kEq,
    kDist,
    kTube,
    kTape1,
    kTape2,
    kOpto,
    kMultiComp,
    kEnhance,
    kBuss,
    kLimit
};

// Lies outside the 0 to 1 range of the real seeds, so it can be told from a seed of 0. Entries
// left off the end of a seed table become 0.0f by the rules of the language, not kUnset.
constexpr float kUnset = -1.0f;
// The unset entries among the first six, 0, 1, 3, 4 and 5, are exactly the ones in kEqTargets,
// which the "EQ" controls drive. Index 2 has no control and gets its value here.
const float kEqSeeds[15] = {kUnset, kUnset, 0.5f, kUnset, kUnset, kUnset, 0.0f, 1.0f, 0.22f, 0.0f, 0.5f, 0.73f, 1.0f, 0.0f};
const float kDistSeeds[15] = {kUnset, kUnset, kUnset, 0.75f,  kUnset, kUnset, kUnset, kUnset,
                              kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kTubeSeeds[15] = {kUnset, kUnset, 0.0f, 0.0f, 0.0f, 1.0f, 0.5f};
const float kFirstTapeSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.0f,
                                   kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kSecondTapeSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 1.0f,
                                    kUnset, 1.0f,   kUnset, kUnset, kUnset, 0.8f};
const float kOptoSeeds[15] = {kUnset, 0.5f,   kUnset, kUnset, kUnset, 0.6f, 0.0f, 0.0f,
                              kUnset, kUnset, kUnset, kUnset, 0.0f,   0.0f, 0.0f};
const float kMultiCompSeeds[15] = {kUnset, 0.75f,  kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
                                   kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.75f};
const float kEnhancerSeeds[15] = {kUnset, kUnset, kUnset, kUnset, 0.5f};
const float kBussSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.6f, 0.0f,
                              0.5f,   kUnset, kUnset, 0.5f,   0.0f,   0.0f,   0.0f};
const float kLimiterSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.0f, 0.0f};

// The multiband distortion's settings for "Dist Type" items 2 to 15, one column per parameter.
const char* const kDistNames[12] = {"Tone",     "Drive Lo",      "Type Lo",  "Level Lo",
                                    "X-Over Freq 1", "Drive Mid", "Type Mid", "Level Mid",
                                    "X-Over Freq 2", "Drive Hi",  "Type Hi",  "Level Hi"};
// The columns follow kDistNames and the rows start at menu item 2. "Scream" is item 14, so it
// reads row 12, whose eighth column sets "Level Mid" to 0.
const float kDistSettings[EffDelvinFire::kDistTypes - 2][12] = {
    {0.465f, 0.805f, 0.0f, 1.0f, 0.0f, 0.8125f, 0.3f, 1.0f, 0.86f, 1.0f, 0.0f, 1.0f},               // Even
    {0.734375f, 0.805f, 0.0f, 1.0f, 0.0f, 0.9175f, 0.32f, 0.97f, 0.86f, 1.0f, 0.0f, 1.0f},          // Odd
    {0.5f, 0.4f, 0.32f, 0.896f, 0.24f, 0.74f, 0.32f, 0.898f, 0.24f, 0.735f, 0.32f, 0.904f},         // Penta
    {0.734375f, 0.805f, 0.0f, 1.0f, 0.0f, 0.9175f, 0.34f, 0.7f, 0.86f, 1.0f, 0.0f, 1.0f},           // Special
    {0.52f, 0.515f, 0.1f, 0.960938f, 0.18f, 0.515f, 0.22f, 0.328125f, 0.2f, 0.245f, 0.2f, 0.921875f}, // Scoop
    {0.6f, 0.71f, 0.04f, 1.0f, 0.16f, 0.565f, 0.12f, 0.935f, 0.2f, 0.34f, 0.24f, 1.0f},             // Clip
    {0.69f, 0.525f, 0.3f, 1.0f, 0.16f, 1.0f, 0.0f, 1.0f, 0.38f, 0.775f, 0.18f, 1.0f},               // Sizzle
    {0.49f, 0.255f, 0.0f, 1.0f, 0.24f, 0.5f, 0.16f, 0.703125f, 0.2f, 0.15f, 0.16f, 0.84375f},       // Blown
    {0.9f, 0.255f, 0.0f, 1.0f, 0.34f, 0.695f, 0.04f, 1.0f, 0.3f, 0.33f, 0.0f, 1.0f},                // Nasal
    {0.9f, 1.0f, 0.2f, 0.8f, 0.22f, 1.0f, 0.26f, 0.305f, 0.36f, 1.0f, 0.2f, 0.485f},                // Over
    {0.755f, 1.0f, 0.32f, 0.8f, 0.38f, 0.69f, 0.28f, 0.605f, 0.36f, 0.735f, 0.22f, 0.705f},         // Grunge
    {0.85f, 0.89f, 0.2f, 0.865f, 0.16f, 0.21f, 0.12f, 0.715f, 0.12f, 0.79f, 0.24f, 0.8955f},        // Turbo
    {1.0f, 1.0f, 0.2f, 0.75f, 0.22f, 1.0f, 0.0f, 0.0f, 0.22f, 1.0f, 0.16f, 0.75f},                  // Scream
    {0.9f, 1.0f, 0.2f, 0.7545f, 0.18f, 1.0f, 0.26f, 0.75f, 0.42f, 0.565f, 0.26f, 0.395f},           // Kill
};

/** A value a "Comp Type" row writes, named by the inner unit's own parameter name. */
struct NamedWrite
{
    int unit;
    const char* name;
    float value;
};

// One compressor preset. The initializer_list does not own its elements; the rows can hold one
// because they are initialized as aggregates at namespace scope, which keeps the backing arrays
// alive as long as the table.
struct CompRow
{
    // The Stage bits to switch in, which may be several: the last row combines the enhancer, the
    // first tape and the limiter.
    int flags;
    // Whether the inputLevel gain runs before the compressor. It is false for the enhancer rows
    // because "Comp Input" drives the enhancer's own parameters instead.
    bool inputLevel;
    std::initializer_list<NamedWrite> writes;
};

using S = EffDelvinFire;
// Names are used rather than indexes so that a row does not depend on the parameter order of its
// unit. A name must match exactly, since an unmatched one becomes index -1 and its write is
// skipped. The longest row has 19 writes, within the kMaxWrites limit of 32 at which the
// constructor stops copying.
const CompRow kCompRows[EffDelvinFire::kCompTypes] = {
    {0, false, {}},
    {S::kOptoComp, true,
     {{kOpto, "Mix", 1.0f}, {kOpto, "Studio", 0.02f}, {kOpto, "Threshold", 0.495f}, {kOpto, "Constant", 0.08f},
      {kOpto, "DC Threshold", 0.325f}, {kOpto, "Harmonics", 0.675f}, {kOpto, "Bass Filter", 0.19f},
      {kOpto, "Output", 0.384937f}}},
    {S::kOptoComp, true,
     {{kOpto, "Mix", 1.0f}, {kOpto, "Studio", 0.0f}, {kOpto, "Threshold", 0.875f}, {kOpto, "Constant", 0.06f},
      {kOpto, "DC Threshold", 0.295f}, {kOpto, "Harmonics", 1.0f}, {kOpto, "Bass Filter", 0.105f},
      {kOpto, "Output", 0.5f}}},
    {S::kBussComp, true,
     {{kBuss, "Mix", 1.0f}, {kBuss, "Threshold", 0.5f}, {kBuss, "Ratio", 0.89f}, {kBuss, "Attack", 0.215f},
      {kBuss, "Release", 1.0f}, {kBuss, "Bass Filter", 0.065f}, {kBuss, "Mode", 0.0f}, {kBuss, "Output", 0.5f}}},
    {S::kMultibandComp, true,
     {{kMultiComp, "Mix", 1.0f}, {kMultiComp, "Ratio", 1.0f}, {kMultiComp, "Sustain Lo", 1.0f},
      {kMultiComp, "Level Lo", 0.347656f}, {kMultiComp, "X-Over Freq 1", 0.16f}, {kMultiComp, "Sustain Lo Mid", 1.0f},
      {kMultiComp, "Level Lo Mid", 0.0f}, {kMultiComp, "X-Over Freq 2", 0.18f}, {kMultiComp, "Sustain Mid", 0.28f},
      {kMultiComp, "Level Mid", 0.707031f}, {kMultiComp, "X-Over Freq 3", 0.3f}, {kMultiComp, "Sustain Hi", 0.44f},
      {kMultiComp, "Level Hi", 0.40625f}}},
    {S::kMultibandComp, true,
     {{kMultiComp, "Mix", 1.0f}, {kMultiComp, "Ratio", 0.795f}, {kMultiComp, "Sustain Lo", 0.735f},
      {kMultiComp, "Level Lo", 0.28125f}, {kMultiComp, "X-Over Freq 1", 0.18f}, {kMultiComp, "Sustain Lo Mid", 0.815f},
      {kMultiComp, "Level Lo Mid", 0.195312f}, {kMultiComp, "X-Over Freq 2", 0.26f},
      {kMultiComp, "Sustain Mid", 0.675f}, {kMultiComp, "Level Mid", 0.421875f}, {kMultiComp, "X-Over Freq 3", 0.38f},
      {kMultiComp, "Sustain Hi", 0.74f}, {kMultiComp, "Level Hi", 0.550781f}}},
    {S::kMultibandComp, true,
     {{kMultiComp, "Mix", 1.0f}, {kMultiComp, "Ratio", 0.795f}, {kMultiComp, "Sustain Lo", 0.81f},
      {kMultiComp, "Level Lo", 0.300781f}, {kMultiComp, "X-Over Freq 1", 0.16f}, {kMultiComp, "Sustain Lo Mid", 0.62f},
      {kMultiComp, "Level Lo Mid", 0.222656f}, {kMultiComp, "X-Over Freq 2", 0.2f}, {kMultiComp, "Sustain Mid", 1.0f},
      {kMultiComp, "Level Mid", 0.25f}, {kMultiComp, "X-Over Freq 3", 0.26f}, {kMultiComp, "Sustain Hi", 0.865f},
      {kMultiComp, "Level Hi", 0.359375f}}},
    {S::kSecondTape, true,
     {{kTape2, "Tape On/Off", 1.0f}, {kTape2, "Saturation", 0.8125f}, {kTape2, "Speed", 0.02f},
      {kTape2, "Over Bias", 1.0f}, {kTape2, "Wow", 0.0f}, {kTape2, "Flutter", 0.0f}, {kTape2, "Console On/Off", 0.0f},
      {kTape2, "Model", 0.02f}, {kTape2, "Mic Pre On/Off", 1.0f}, {kTape2, "Tolerances On/Off", 1.0f}}},
    {S::kSecondTape, true,
     {{kTape2, "Tape On/Off", 1.0f}, {kTape2, "Saturation", 0.8125f}, {kTape2, "Speed", 0.04f},
      {kTape2, "Over Bias", 1.0f}, {kTape2, "Wow", 0.37f}, {kTape2, "Flutter", 0.095f},
      {kTape2, "Console On/Off", 0.0f}, {kTape2, "Model", 0.02f}, {kTape2, "Mic Pre On/Off", 1.0f},
      {kTape2, "Tolerances On/Off", 1.0f}}},
    {S::kSecondTape, true,
     {{kTape2, "Tape On/Off", 1.0f}, {kTape2, "Saturation", 0.895833f}, {kTape2, "Speed", 0.04f},
      {kTape2, "Over Bias", 1.0f}, {kTape2, "Wow", 0.0f}, {kTape2, "Flutter", 0.0f}, {kTape2, "Console On/Off", 1.0f},
      {kTape2, "Model", 0.02f}, {kTape2, "Mic Pre On/Off", 1.0f}, {kTape2, "Tolerances On/Off", 1.0f}}},
    {S::kLimiter, true,
     {{kLimit, "Mix", 1.0f}, {kLimit, "Input", 1.0f}, {kLimit, "Ratio", 0.04f}, {kLimit, "Attack", 0.5f},
      {kLimit, "Release", 0.844f}, {kLimit, "Output", 0.6875f}}},
    {S::kEnhancer, false, {{kEnhance, "Type", 0.0f}}},
    {S::kEnhancer, false, {{kEnhance, "Type", 0.02f}}},
    {S::kEnhancer, false, {{kEnhance, "Type", 0.04f}}},
    {S::kEnhancer | S::kFirstTape | S::kLimiter, false,
     {{kEnhance, "Type", 0.04f}, {kTape1, "Tape On/Off", 1.0f}, {kTape1, "Saturation", 0.16f},
      {kTape1, "Speed", 0.02f}, {kTape1, "Over Bias", 1.0f}, {kTape1, "Wow", 0.0f}, {kTape1, "Flutter", 0.0f},
      {kTape1, "Console On/Off", 1.0f}, {kTape1, "Input", 0.755f}, {kTape1, "Model", 0.02f},
      {kTape1, "Mic Pre On/Off", 1.0f}, {kTape1, "Tolerances On/Off", 1.0f}, {kTape1, "Fader", 0.6985f},
      {kLimit, "Mix", 1.0f}, {kLimit, "Input", 0.565f}, {kLimit, "Ratio", 0.0f}, {kLimit, "Attack", 1.0f},
      {kLimit, "Release", 1.0f}, {kLimit, "Output", 0.75f}}},
};

/** The index of the parameter of unit named name, -1 when it has none. */
int parameterNamed(EffModule& unit, const char* name)
{
    // Each name is written into this buffer in turn and compared with case, and the first match
    // wins.
    char text[256] = {};
    for (int j = 0; j < unit.getNumParams(); ++j)
    {
        unit.getParameterName(j, text);
        if (std::strcmp(text, name) == 0) return j;
    }
    return -1;
}

/** A fade takes 0.3 s each way. */
constexpr float kFadeSeconds = 0.3f;
/** A pause longer than this between a request and the next block applies the change without a fade. */
constexpr int64_t kPauseMicros = 100000;
} // namespace

const DizurezezDescription& EffDelvinFire::description()
{
    return kDescription;
}

// Builds the units with their seeds, resolves the preset names, then sizes the delay lines. The
// order matters: names and latencies can only be asked of units that already exist.
EffDelvinFire::EffDelvinFire()
    : CompositeUnit(kDescription, false),
      equalizer(addInner<PlainStudioUnit>(kEqSeeds, registryDefault<101>, registeredStudioTable(101))),
      distortion(addInner<MultibandDistortion>(kDistSeeds, MultibandDistortion::paramDefault)),
      saturator(addInner<EffTubeSaturator>(kTubeSeeds, registryDefault<76>)),
      firstTape(addInner<EffAnalogStudio>(kFirstTapeSeeds, registryDefault<69>)),
      secondTape(addInner<EffAnalogStudio>(kSecondTapeSeeds, registryDefault<69>)),
      optoComp(addInner<PlainStudioUnit>(kOptoSeeds, registryDefault<102>, registeredStudioTable(102))),
      multibandComp(addInner<MultibandComp>(kMultiCompSeeds, MultibandComp::paramDefault)),
      enhancer(addInner<EffAnalogEnhancer>(kEnhancerSeeds, registryDefault<68>)),
      bussComp(addInner<EffSolidStateBussComp>(kBussSeeds, registryDefault<74>)),
      limiter(addInner<PlainStudioUnit>(kLimiterSeeds, registryDefault<104>, registeredStudioTable(104))),
      clock(wrapperClockMicros)
{
    // A name that is not found leaves -1 here, which applyDistType() tests before it writes.
    for (int c = 0; c < 12; ++c)
        distTargets[c] = parameterNamed(distortion, kDistNames[c]);
    for (int a = 0; a < kCompTypes; ++a)
    {
        compFlags[a] = kCompRows[a].flags;
        for (const NamedWrite& w : kCompRows[a].writes)
            if (compWriteCount[a] < kMaxWrites)
                compWrites[a][compWriteCount[a]++] = {w.unit, parameterNamed(*innerUnit(w.unit), w.name), w.value};
    }
    // The two arrays are paired by position, so each line gets the latency of the unit it stands
    // in for. The lengths are read only here, which relies on the units keeping the latency they
    // have at this point.
    LatencyDelayLine* lines[4] = {&distortionDelay, &saturatorDelay, &firstTapeDelay, &secondTapeDelay};
    EffModule* delayed[4] = {&distortion, &saturator, &firstTape, &secondTape};
    for (int k = 0; k < 4; ++k)
    {
        lines[k]->setChannels(2);
        lines[k]->setDelay(delayed[k]->getLatency());
    }
    addRamp(inputLevel);
    addRamp(outputLevel);
    addRamp(fadeRamp);
    // The registry defaults are stored without their actions: a new unit keeps its fresh state until
    // the rack sends the slot's values.
    for (int k = 0; k < kDescription.count; ++k)
        EffModule::setParameter(k, kDescription.params[k].defaultValue);
}

// Stores the value through the base class first and then acts on what getParameter() returns, not
// on the argument. An index outside the table goes no further than the base call.
void EffDelvinFire::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    const float x = getParameter(index);
    switch (index)
    {
    // Both distortion units receive the mix, and likewise the drive below, whichever is switched
    // in. A later change of "Dist Type" therefore finds the new unit already at the control's
    // position.
    case kDistMix:
        distortion.setParameter(0, x);
        saturator.setParameter(0, x);
        break;
    case kDistType:
        // Items past the menu take its last.
        changeType(true, std::clamp(paramToInt(x), 0, kDistTypes - 1));
        break;
    case kDistDrive:
        distortion.setParameter(1, x);
        saturator.setParameter(1, x);
        break;
    // One control feeds two kinds of stage. At 0.75 the enhancer gets 0.125 for parameter 0 and
    // 0.875 for parameters 1 and 3; at 0 all three are 0.5. The gain target is set as well, even
    // when the current row does not use it, so it is right once a row that does is loaded.
    case kCompInput:
        enhancer.setParameter(0, 0.5f - 0.5f * x);
        enhancer.setParameter(1, 0.5f + 0.5f * x);
        enhancer.setParameter(3, 0.5f + 0.5f * x);
        inputLevel.setTarget(faderToGain(x));
        break;
    // The value is not clamped here; applyCompType() treats anything outside the table as "Off".
    case kCompType:
        changeType(false, paramToInt(x));
        break;
    case kCompOutput:
        outputLevel.setTarget(faderToGain(x));
        break;
    case kEqInput:
    case kEqLow:
    case kEqMid:
    case kEqHigh:
    case kEqOutput:
        equalizer.setParameter(kEqTargets[index - kEqInput], x);
        break;
    case kEqPath:
    {
        const int n = paramToInt(x);
        // Clearing all three places before setting one keeps the equalizer from running twice in a
        // block. A value other than 1 or 2 selects the place before the distortion.
        stages &= ~(kEqPreDist | kEqPostDist | kEqPostComp);
        stages |= n == 1 ? kEqPostDist : n == 2 ? kEqPostComp : kEqPreDist;
        break;
    }
    default:
        break;
    }
}

// Records a menu choice and decides how it takes effect. distType or compType changes immediately,
// but the stages bits and preset values stay as they were until an apply function runs, so during
// a fade-out the two can differ.
void EffDelvinFire::changeType(bool distortionMenu, int value)
{
    int& current = distortionMenu ? distType : compType;
    // Sending the same item again must not start another fade.
    if (value == current) return;
    current = value;
    // No block has been processed since construction or the last reset(), so there is nothing to
    // fade and the preset is loaded here on the caller's side.
    if (!running)
    {
        if (distortionMenu)
            applyDistType();
        else
            applyCompType();
        fadeState = kIdle;
        fadeGain = 1.0f;
        return;
    }
    (distortionMenu ? distPending : compPending) = true;
    // fadeGain is left as it is. A change during a fade-in turns back down from the gain reached,
    // say 0.4, and one during a fade-out joins the fade already under way.
    fadeState = kFadingOut;
    fadeRequested = true;
    requestTime = clock();
}

// Clears both distortion bits before setting at most one, so the two units never run together.
// With item 0 neither bit is set and both delay lines take over.
void EffDelvinFire::applyDistType()
{
    stages &= ~(kMultibandDist | kTubeSaturator);
    if (distType == 1)
        stages |= kTubeSaturator;
    else if (distType >= 2)
    {
        for (int c = 0; c < 12; ++c)
            if (distTargets[c] >= 0) distortion.setParameter(distTargets[c], kDistSettings[distType - 2][c]);
        stages |= kMultibandDist;
    }
}

// Starts from a state with all compressor bits off and then loads the row for compType. "Off" and
// values beyond the table return early with both level stages disabled, so "Comp Output" has no
// effect on the sound then.
void EffDelvinFire::applyCompType()
{
    stages &= ~(kOptoComp | kMultibandComp | kEnhancer | kBussComp | kFirstTape | kSecondTape | kLimiter);
    inputLevelOn = false;
    outputLevelOn = true;
    if (compType <= 0 || compType >= kCompTypes)
    {
        outputLevelOn = false;
        return;
    }
    // The parameters are written before the bits are set, so a unit is switched in with its preset
    // already loaded.
    for (int w = 0; w < compWriteCount[compType]; ++w)
    {
        const Write& write = compWrites[compType][w];
        if (write.index >= 0) innerUnit(write.unit)->setParameter(write.index, write.value);
    }
    stages |= compFlags[compType];
    inputLevelOn = kCompRows[compType].inputLevel;
}

// Handles both menus in one go, so changes to the two during one fade share its bottom. Only the
// latest items are loaded, since the apply functions read distType and compType as they are now.
void EffDelvinFire::applyPending()
{
    if (distPending) applyDistType();
    if (compPending) applyCompType();
    distPending = compPending = false;
}

// Moves the fade on by one block and scales the signal on its way into the stages. It runs before
// any stage of the block, so an applyPending() made here already counts for the same block.
void EffDelvinFire::fadeStep(float* const* channels, int frames)
{
    if (fadeRequested)
    {
        fadeRequested = false;
        // The request is timed only once, at the first block after it. If that block comes more
        // than 100 ms later, the sound had already stopped and a fade would only delay the change.
        if (clock() - requestTime > kPauseMicros)
        {
            fadeState = kIdle;
            fadeGain = 1.0f;
            applyPending();
        }
    }
    const float fadeFrames = kFadeSeconds * getSampleRate();
    // The share of the fade that one block covers. At 48000 Hz the fade is 14400 frames, so a
    // block of 480 moves the gain by about 0.033 and one direction takes about 30 blocks.
    const float d = float(frames) / fadeFrames;
    if (fadeState == kFadingOut)
    {
        fadeGain -= d;
        // The gain is pinned to exactly 0 because the last step usually overshoots, and the
        // fade-in has to start from there. This is the only point in a running fade where the
        // stages are rewritten.
        if (fadeGain <= 0.0f)
        {
            fadeGain = 0.0f;
            fadeState = kFadingIn;
            applyPending();
        }
    }
    else if (fadeState == kFadingIn)
    {
        fadeGain += d;
        if (fadeGain >= 1.0f)
        {
            fadeGain = 1.0f;
            fadeState = kIdle;
        }
    }
    // At full gain the signal is left untouched and the ramp is not advanced.
    if (fadeGain >= 1.0f) return;
    // The ramp moves per sample while fadeGain moves per block, so the step is one sample's part
    // of the same fade, about 0.00007 at 48000 Hz. The lower bound keeps it from becoming
    // vanishingly small.
    const float step = std::max(1.0f / fadeFrames, 0.000001f);
    // Only the size of the step is replaced; the direction the ramp already has is kept.
    fadeRamp.ramp.step = fadeRamp.ramp.step < 0.0f ? -step : step;
    fadeRamp.setTarget(fadeGain);
    for (int i = 0; i < frames; ++i)
    {
        const float g = fadeRamp.advance();
        channels[0][i] *= g;
        channels[1][i] *= g;
    }
}

// Keeps the path equally long in both cases: the signal passes either through the unit or through
// a delay line of that unit's latency, never both. Used for the four units that have such a line.
void EffDelvinFire::runOrDelay(EffModule& unit, LatencyDelayLine& line, bool on, float* const* channels,
                               int frames)
{
    if (on)
        runInner(unit, channels, frames);
    else
        line.process(channels, channels, frames);
}

// Advances the ramp once per frame and uses that gain for both channels. Advancing it for each
// channel would double its speed and pull left and right apart.
void EffDelvinFire::applyLevel(CompositeRamp& ramp, float* const* channels, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        const float g = ramp.advance();
        channels[0][i] *= g;
        channels[1][i] *= g;
    }
}

// The order of the calls is the signal path and does not depend on the order of the bits. With
// "Enhance 4" the signal runs through the enhancer, the first tape and then the limiter, between
// the distortion and the output level. Stages without a delay line are simply skipped when off.
void EffDelvinFire::processWet(float* const* channels, int frames)
{
    // From here on menu changes are faded instead of applied at once, until reset() clears the
    // flag.
    running = true;
    fadeStep(channels, frames);
    if (stages & kEqPreDist) runInner(equalizer, channels, frames);
    runOrDelay(distortion, distortionDelay, stages & kMultibandDist, channels, frames);
    runOrDelay(saturator, saturatorDelay, stages & kTubeSaturator, channels, frames);
    if (stages & kEqPostDist) runInner(equalizer, channels, frames);
    if (inputLevelOn) applyLevel(inputLevel, channels, frames);
    if (stages & kOptoComp) runInner(optoComp, channels, frames);
    if (stages & kEnhancer) runInner(enhancer, channels, frames);
    if (stages & kBussComp) runInner(bussComp, channels, frames);
    runOrDelay(firstTape, firstTapeDelay, stages & kFirstTape, channels, frames);
    if (stages & kMultibandComp) runInner(multibandComp, channels, frames);
    runOrDelay(secondTape, secondTapeDelay, stages & kSecondTape, channels, frames);
    if (stages & kLimiter) runInner(limiter, channels, frames);
    if (outputLevelOn) applyLevel(outputLevel, channels, frames);
    if (stages & kEqPostComp) runInner(equalizer, channels, frames);
}

void EffDelvinFire::reset()
{
    CompositeUnit::reset();
    for (LatencyDelayLine* line : {&distortionDelay, &saturatorDelay, &firstTapeDelay, &secondTapeDelay})
        line->clear();
    // Playback counts as stopped, so menu changes made before the next block take effect directly.
    running = false;
}

// The sum covers the same four units that runOrDelay() handles, which is why it does not depend on
// stages. A further unit that delays the signal would need a delay line and a term here.
int EffDelvinFire::wetLatency()
{
    return distortion.getLatency() + saturator.getLatency() + firstTape.getLatency() + secondTape.getLatency();
}

// Prepares both multiband units whether or not they are switched in, because a menu change can
// bring either in later without coming back here.
void EffDelvinFire::preparePhaseCompensation()
{
    distortion.preparePhaseCompensation();
    multibandComp.preparePhaseCompensation();
}

// Applies only the units that are in the path now, in the order processWet() runs them.
void EffDelvinFire::applyPhaseCompensation(XjAudioBuffer& block)
{
    if (stages & kMultibandDist) distortion.applyPhaseCompensation(block);
    if (stages & kMultibandComp) multibandComp.applyPhaseCompensation(block);
}

// The choice follows the stages bits rather than the menu values, so during a fade-out the text
// still belongs to the units being heard.
EffModule* EffDelvinFire::forwardedText(int index, int& innerIndex) const
{
    switch (index)
    {
    case kDistMix:
        innerIndex = 0;
        return &distortion;
    // The saturator's text is used only while it is switched in. With "Dist Type" at "Off" the
    // multiband distortion supplies it.
    case kDistDrive:
        innerIndex = 1;
        if (stages & kTubeSaturator) return &saturator;
        return &distortion;
    // Without the enhancer this control acts as a plain input gain, so null is returned and
    // getParameterDisplay() shows decibels instead.
    case kCompInput:
        innerIndex = 1;
        return stages & kEnhancer ? &enhancer : nullptr;
    case kEqInput:
    case kEqLow:
    case kEqMid:
    case kEqHigh:
    case kEqOutput:
        innerIndex = kEqTargets[index - kEqInput];
        return &equalizer;
    default:
        return nullptr;
    }
}

// Asks the inner unit first, then shows the two level controls as decibels, and leaves the rest,
// such as the menus, to the base class. The test of kCompInput has to come second because that
// control belongs to the enhancer while it is in.
void EffDelvinFire::getParameterDisplay(int index, char* text, float value)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterDisplay(innerIndex, text, value);
    else if (index == kCompInput || index == kCompOutput)
        faderToDbText(getParameter(index), text);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffDelvinFire::getParameterLabel(int index, char* text)
{
    // Emptied first, so a control without an inner unit ends up with an empty label.
    text[0] = 0;
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex)) unit->getParameterLabel(innerIndex, text);
}
