/*
 * Builds two effects, a channel strip and a reverb, out of existing rack units and registers them
 * as types 87 and 88. The inner units start from seed tables, and a change of an outer parameter
 * is stored by the base class and then translated into inner parameters, gain targets or a new
 * chain. Audio enters through processWet, where the units in the chain run in series; the strip
 * adds a tape stage that it fades in beside the chain, the reverb a send path that it mixes in
 * ahead of the chain. Registration must follow that of the studio and stomp units, whose tables
 * the constructors dereference.
 */
#include "effects/composite/AerinUnits.h"

#include "effects/composite/InnerDefaults.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/MagneticEchoUnit.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "effects/zuzir/ZuzirTapeSlammer.h"
#include "effects/zuzir/ZuzirVintageEqUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>
#include <new>

namespace
{
// The inner units' effect types; their registry defaults fill the seeds marked unset.
constexpr int kStudioEqType = 41, kVintageEqType = 7, kConsoleEqType = 101, kTapeSlammerType = 2,
              kEnhancerType = 68, kTapeType = 69, kPitchShifterType = 78, kEchoType = 77, kChorusType = 38,
              kReverbType = 32, kDeskEqType = 103, kCompressorType = 102;

/** The registry's default of parameter k of Type; it registers the unit families first, so the studio
    tables that later inner units are built from exist by then. */
template <int Type> float registryDefault(int k)
{
    // Type is a template argument so that each instance is a plain function of k alone, the form
    // in which addInner receives it.
    return builtTypeDefault(Type, k);
}

// The real seeds lie in 0..1, so -1 cannot be mistaken for a setting.
constexpr float kUnset = -1.0f;

/** The unit and index that show the value text of one of a composite's own parameters. */
struct TextSource
{
    // First the composite's own index, then the inner unit's number, then the parameter's index
    // inside that unit.
    int index;
    int inner;
    int innerIndex;
};

/** The inner unit that shows the text of parameter index of unit, with its index there; null for none. */
template <size_t N>
EffModule* textSource(const CompositeUnit& unit, const TextSource (&sources)[N], int index, int& innerIndex)
{
    // The first match wins. Without one innerIndex keeps its old value, so callers must test the
    // pointer first.
    for (const TextSource& source : sources)
        if (source.index == index)
        {
            innerIndex = source.innerIndex;
            return unit.innerUnit(source.inner);
        }
    return nullptr;
}

/** Writes the inner unit's value text for a forwarded parameter; false for the unit's own. */
template <size_t N>
bool forwardDisplay(const CompositeUnit& unit, const TextSource (&sources)[N], int index, char* text,
                    float value)
{
    int innerIndex = 0;
    EffModule* inner = textSource(unit, sources, index, innerIndex);
    if (inner != nullptr) inner->getParameterDisplay(innerIndex, text, value);
    return inner != nullptr;
}

/** Writes the inner unit's label for a forwarded parameter; false for the unit's own. */
template <size_t N>
bool forwardLabel(const CompositeUnit& unit, const TextSource (&sources)[N], int index, char* text)
{
    int innerIndex = 0;
    EffModule* inner = textSource(unit, sources, index, innerIndex);
    if (inner != nullptr) inner->getParameterLabel(innerIndex, text);
    return inner != nullptr;
}

/** Resets the inner units in build order; the unit's own ramps and mix keep their course. */
void resetInnerUnits(const CompositeUnit& unit)
{
    for (int k = 0; k < unit.getInnerCount(); ++k)
        unit.innerUnit(k)->reset();
}

void copyPair(float (*to)[kUnitChunkFrames], const float* const* from, int frames, float gain)
{
    // The destination rows hold kUnitChunkFrames samples, so frames must not exceed that. The
    // source is left as it is.
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            to[c][i] = gain * from[c][i];
}

//==============================================================================
// The channel strip.

const char* const kEnhancerItems[] = {"Off", "A", "B", nullptr};
// The order runs from slow to fast, opposite to the tape unit's own menu; setParameter turns it
// round.
const char* const kTapeItems[] = {"Off", "7.5 ips", "15 ips", "30 ips", nullptr};

// Row order is the parameter index and has to agree with ChannelParam below. Rows of kind 1 bring
// their own menu list, which ends with a null.
const DizurezezParam kChannelParams[] = {
    {"Input", 0, 0.5f, ""},
    {"Lo Cut", 2, 0.5f, ""},
    {"Lo", 0, 0.5f, ""},
    {"Mid", 0, 0.5f, ""},
    {"Hi", 0, 0.5f, ""},
    {"Gain", 0, 0.5f, ""},
    {" ", 3, 0.5f, ""},
    {"On/Off", 2, 0.5f, ""},
    {"Mode", 1, 0.5f, "", kEnhancerItems},
    {"Amount", 0, 0.5f, ""},
    {"Mode", 1, 0.5f, "", kTapeItems},
    {"Saturation", 0, 0.5f, ""},
    {"Output", 0, 0.75f, ""},
};

// The 13 is written by hand and must follow the table when rows are added or removed, since
// setParameter uses it as its bound.
const DizurezezDescription kChannelDescription{"Aerin Channel", 13, kChannelParams};

// Index 6 is the blank row of the table and has no name here, so the numbering resumes at 7.
enum ChannelParam
{
    kInput,
    kLowCut,
    kLow,
    kMid,
    kHigh,
    kGain,
    kLimiterSwitch = 7,
    kEnhancerMode,
    kEnhancerAmount,
    kTapeMode,
    kTapeSaturation,
    kChannelOutput
};

// Equaliser, enhancer and tape parameters the strip drives.
constexpr int kEqInput = 0, kEqGainLow = 1, kEqGainMid2 = 3, kEqGainHigh = 4, kEqOutput = 5;
constexpr int kEnhancerWet = 1, kEnhancerTypeIndex = 2;
constexpr int kTapeSaturationIndex = 1, kTapeSpeed = 2;
constexpr int kLastTapeItem = 3;
// Full travel of the outer knob reaches 0.625 of the tape's own saturation range.
constexpr float kTapeSaturationScale = 0.625f;

// Entries missing at the end of a seed list are 0, not unset. This one names eight values, so the
// last seven are set to 0 and do not take the registry's default.
const float kStudioEqSeeds[15] = {0.2954f, 0.335f, 0.215f, 0.0f, 0.5f, 0.835f, 0.0f, 0.0f};
const float kVintageEqSeeds[15] = {0.01f, 0.02f, 0.9009f, 0.0f, 0.23f, 0.1f, 0.00188f, 0.445f};
// The unset entries 0, 1, 3, 4 and 5 are the ones that the strip's Input, Lo, Mid, Hi and Gain
// knobs write.
const float kConsoleEqSeeds[15] = {kUnset, kUnset, 0.5f, kUnset, kUnset, kUnset, 0.0f,
                                   0.0f,   0.355f, 0.0f, 0.83f,  0.335f, 0.0f,   0.0f};
const float kTapeSlammerSeeds[15] = {0.0f, 0.0f, 0.083358f, 0.79f, 0.1547f, 0.128625f, 0.0f, 1.0f, 0.0f};
const float kEnhancerSeeds[15] = {1.0f, kUnset, kUnset, 0.495f, 0.48f};
const float kChannelTapeSeeds[15] = {1.0f, kUnset, kUnset, 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, 0.525f, 0.02f,  0.0f, 0.0f, 0.75f};

// Lo Cut, On/Off and Output have no row, so their texts come from the composite itself.
const TextSource kChannelTexts[] = {
    {kInput, EffAerinChannel::kEqualiser, kEqInput},
    {kLow, EffAerinChannel::kEqualiser, kEqGainLow},
    {kMid, EffAerinChannel::kEqualiser, kEqGainMid2},
    {kHigh, EffAerinChannel::kEqualiser, kEqGainHigh},
    {kGain, EffAerinChannel::kEqualiser, kEqOutput},
    {kEnhancerMode, EffAerinChannel::kEnhancer, kEnhancerTypeIndex},
    {kEnhancerAmount, EffAerinChannel::kEnhancer, kEnhancerWet},
    {kTapeMode, EffAerinChannel::kTape, kTapeSpeed},
    {kTapeSaturation, EffAerinChannel::kTape, kTapeSaturationIndex},
};

//==============================================================================
// The reverb.

const char* const kColorItems[] = {"Airy", "Distant", "Clean", "Warm", "Dark", nullptr};

// As with the strip, the row order must agree with the enumeration, here VerbParam.
const DizurezezParam kVerbParams[] = {
    {"Mix", 0, 0.5f, ""},
    {"Time", 0, 0.5f, ""},
    {"Tone", 0, 0.5f, ""},
    {"Mod", 0, 0.5f, ""},
    {"Amount", 0, 0.5f, ""},
    {"Trails", 0, 0.5f, ""},
    {"Colors", 1, 0.5f, "", kColorItems},
};

const DizurezezDescription kVerbDescription{"Aerin Verb", 7, kVerbParams};

enum VerbParam
{
    kMix,
    kTime,
    kTone,
    kMod,
    kAmount,
    kTrails,
    kColorsParam
};

// Indices inside the reverb and the echo; the curve targets and the text table share them, so both
// name the same control.
constexpr int kReverbTime = 2, kEchoFeedback = 5;
constexpr float kSendInputGain = 1.4962f;
constexpr float kMainInputGain = 0.5721f;
// Amount at full gives a send gain of 0.522353. With the floor of 0.01 below, the send units rest
// at settings under about 0.019.
constexpr double kSendScale = 0.522353;
/** The send path runs while its level or target reaches this. */
constexpr double kSendFloor = 0.01;

const float kPitchShifterSeeds[15] = {1.0f, 1.0f, 0.5f, 0.5f, 0.5f, 0.095f, 0.76f};
// Unset entries mark what the outer knobs control: 5 is written by Trails, 8 by Mod, and 1, 2, 9
// and 13 by Colors.
const float kEchoSeeds[15] = {1.0f, kUnset, kUnset, 0.72f, 0.0f, kUnset, 0.0f,
                              1.0f, kUnset, kUnset, 1.0f,  1.0f, 1.0f,   kUnset};
const float kVerbTapeSeeds[15] = {kUnset, kUnset, kUnset, 0.0f, kUnset, kUnset, 0.0f,
                                  0.0f,   0.915f, 0.02f,  0.0f, 1.0f,   0.775f};
const float kChorusSeeds[15] = {0.998f, kUnset, kUnset, 0.0f, 0.0f, 1.0f, 0.0f};
const float kReverbSeeds[15] = {1.0f,   0.685f, kUnset, 0.0f, 0.755f, 0.755f, 0.465f, 0.0f,
                                0.595f, 0.39f,  0.655f, 0.0f, 1.0f,   0.0f,   0.0f};
const float kDeskEqSeeds[15] = {kUnset, 0.0f,   0.5f, 0.5f,  0.5f,   kUnset, 0.5f,
                                0.0f,   kUnset, 0.0f, 0.07f, 0.695f, 0.91f,  0.0f};
const float kCompressorSeeds[15] = {1.0f, 0.5f, 0.02f, 0.39f,  0.08f, 0.585f, 0.0f, 0.0f,
                                    0.5f, 0.5f, 0.0f,  0.425f, 0.0f,  0.0f,   0.0f};

// The macro curves, in order: chorus "Rate" and "Depth", reverb "Time", equaliser "Input", "Gain Hi"
// and "LPF", echo "Feedback" and "Wow", tape "Wow" and "Flutter".
enum Curve
{
    // The order ties three things together: these names, the targets in kCurveTargets and the runs
    // of points in kCurvePoints. A new curve has to go into the same place in each.
    kChorusRate,
    kChorusDepth,
    kReverbTimeCurve,
    kEqInputCurve,
    kEqHighCurve,
    kEqLowPassCurve,
    kEchoFeedbackCurve,
    kEchoWow,
    kTapeWow,
    kTapeFlutter,
    kCurveCount
};
// Parameter indices inside the inner units. The unit itself is not recorded here; setParameter
// chooses it when it applies the curve.
const int kCurveTargets[kCurveCount] = {1, 2, kReverbTime, 0, 5, 8, kEchoFeedback, 8, 4, 5};
// Ten curves lie end to end with no stored lengths. Each runs from x = 0 to x = 1, so a point at x
// = 0 opens the next. The chorus depth, for example, is the second run and is already at 1 by x =
// 0.02139.
const Point2D kCurvePoints[] = {
    {0.0f, 0.0f},           {0.5f, 0.19425f},      {1.0f, 0.529412f}, {0.0f, 0.0f},
    {0.02139f, 1.0f},       {1.0f, 1.0f},          {0.0f, 0.595f},    {0.5f, 0.7246f},
    {1.0f, 1.0f},           {0.0f, 0.566845f},     {0.5f, 0.5f},      {1.0f, 0.486631f},
    {0.0f, 0.0f},           {1.0f, 1.0f},          {0.0f, 0.0f},      {0.5f, 1.0f},
    {1.0f, 1.0f},           {0.0f, 0.0f},          {1.0f, 1.0f},      {0.0f, 0.470588f},
    {0.5f, 0.644412f},      {1.0f, 0.812834f},     {0.0f, 0.0f},      {0.491979f, 0.15508f},
    {0.668449f, 0.438503f}, {1.0f, 0.486631f},     {0.0f, 0.0f},      {0.502674f, 0.074866f},
    {0.737968f, 0.090909f}, {0.84492f, 0.449198f}, {1.0f, 0.668449f},
};

// The "Colors" rows: echo "Drive", "Tone", "Lo Cut", "Master", then tape "Tape On/Off", "Saturation",
// "Speed". Rows 5 to 7 have no menu item and write -1.
const ChoiceTable kEchoColors[] = {
    {1, {0.68f, 0.505f, 0.375f, 0.375f, 0.78f, kUnset, kUnset, kUnset}},
    {2, {1.0f, 0.495f, 0.185f, 0.185f, 0.0f, kUnset, kUnset, kUnset}},
    {9, {0.985f, 0.725f, 0.72f, 0.0f, 0.0f, kUnset, kUnset, kUnset}},
    {13, {0.72f, 0.35f, 0.745f, 0.375f, 0.015f, kUnset, kUnset, kUnset}},
};
// The leading number is the tape's parameter index and the columns follow kColorItems. "Dark",
// column 4, thus writes 1 to parameter 0, 0.975 to parameter 1 and 0.04 to parameter 2.
const ChoiceTable kTapeColors[] = {
    {0, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, kUnset, kUnset, kUnset}},
    {1, {0.335f, 0.335f, 0.23f, 0.42f, 0.975f, kUnset, kUnset, kUnset}},
    {2, {0.0f, 0.04f, 0.0f, 0.0f, 0.04f, kUnset, kUnset, kUnset}},
};

const TextSource kVerbTexts[] = {
    {kTime, EffAerinVerb::kReverb, kReverbTime},
    {kTrails, EffAerinVerb::kEcho, kEchoFeedback},
};

template <class Unit> void addType(int type)
{
    // The lambdas capture nothing and read the static description, so a parameter's kind, default
    // and menu text can be asked for without building a unit. If memory runs out the factory
    // returns null instead of throwing.
    registerEffectUnitClass(type, [](int) -> EffModule* { return new (std::nothrow) Unit(); },
                            {[](int k) { return Unit::description().kindAt(k); },
                             [](int k) { return Unit::description().defaultAt(k); },
                             [](int k, int j, char* text)
                             { return Unit::description().menuText(k, j, text); }});
}
} // namespace

//==============================================================================
const DizurezezDescription& EffAerinChannel::description()
{
    return kChannelDescription;
}

// Members are initialised in the order the class declares them, not the order written here, and
// that order of addInner calls fixes the numbers by which innerUnit finds them. The table pointers
// are dereferenced unchecked, so registerAerinUnits must have found them first.
EffAerinChannel::EffAerinChannel()
    : CompositeUnit(kChannelDescription, false),
      lowCutShelves(addInner<StompTableUnit>(kStudioEqSeeds, registryDefault<kStudioEqType>,
                                             *StompTableUnit::tableFor(kStudioEqType))),
      lowCutFilter(addInner<CZuzir_PEQ2B>(kVintageEqSeeds, registryDefault<kVintageEqType>)),
      equaliser(addInner<PlainStudioUnit>(kConsoleEqSeeds, registryDefault<kConsoleEqType>,
                                          *StudioTableUnit::tableFor(kConsoleEqType))),
      limiter(addInner<CZuzir_TapeSlammer>(kTapeSlammerSeeds, registryDefault<kTapeSlammerType>)),
      enhancer(addInner<EffAnalogEnhancer>(kEnhancerSeeds, registryDefault<kEnhancerType>)),
      tape(addInner<EffAnalogStudio>(kChannelTapeSeeds, registryDefault<kTapeType>))
{
    // The defaults come last, once the units, the delay and the chain that parameter changes reach
    // are in place. The tape is not part of the chain, because processWet runs it separately.
    output.ramp.step = output.ramp.rate = 0.005f;
    alignment.setChannels(2);
    updateAlignment();
    updateChain();
    applyDefaults();
}

void EffAerinChannel::setParameter(int index, float value)
{
    // The base class stores the value first, and x is then read back, so the code below works with
    // what was stored and not with the raw argument.
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kChannelDescription.count) return;
    const float x = getParameter(index);
    switch (index)
    {
    case kInput:
        equaliser.setParameter(kEqInput, x);
        break;
    case kLowCut:
        // One switch governs two units, the shelves and the filter, which enter and leave the
        // chain together.
        lowCutOn = x > 0.0f;
        updateChain();
        break;
    case kLow:
        equaliser.setParameter(kEqGainLow, x);
        break;
    case kMid:
        equaliser.setParameter(kEqGainMid2, x);
        break;
    case kHigh:
        equaliser.setParameter(kEqGainHigh, x);
        break;
    case kGain:
        equaliser.setParameter(kEqOutput, x);
        break;
    case kLimiterSwitch:
        limiterOn = x > 0.0f;
        updateChain();
        break;
    case kEnhancerMode:
    {
        enhancerOn = x > 0.0f;
        updateChain();
        // "A" is the enhancer's first type, "B" its second; past the menu, the first.
        const int n = paramToInt(x);
        // With n = 0 the type stays as it was and only the chain changes. Otherwise n = 1 selects
        // type 0, n = 2 type 1, and n = 3 or more type 0 again.
        if (n != 0) enhancer.setParameter(kEnhancerTypeIndex, intToParam(n == 2 ? 1 : 0));
        break;
    }
    case kEnhancerAmount:
        enhancer.setParameter(kEnhancerWet, x);
        break;
    case kTapeMode:
    {
        // The fade value is the share of the signal without tape: 1 leaves the chain alone, 0
        // leaves only the tape. Setting a target lets processWet cross over gradually.
        tapeFade.target = x > 0.0f ? 0.0f : 1.0f;
        // Speeds run the other way round from the tape's own menu; past the menu, the last speed.
        const int n = std::min(paramToInt(x), kLastTapeItem);
        // "7.5 ips" (n = 1) becomes tape item 2 and "30 ips" (n = 3) item 0. When switched off the
        // speed is left alone, so the tape does not change speed while it fades out.
        if (n != 0) tape.setParameter(kTapeSpeed, intToParam(kLastTapeItem - n));
        break;
    }
    case kTapeSaturation:
        tape.setParameter(kTapeSaturationIndex, kTapeSaturationScale * x);
        break;
    case kChannelOutput:
        // Only the target is set; processWet moves the gain there frame by frame.
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffAerinChannel::updateChain()
{
    // A stage that is off enters as null and the others keep their order: low cut, equaliser,
    // limiter, enhancer. The equaliser is always present, since the strip's tone and gain knobs
    // act on it.
    setChain({lowCutOn ? &lowCutShelves : nullptr, lowCutOn ? &lowCutFilter : nullptr, &equaliser,
              limiterOn ? &limiter : nullptr, enhancerOn ? &enhancer : nullptr});
}

void EffAerinChannel::updateAlignment()
{
    // The chain's signal is held back by as much as the tape delays its own, and the samples
    // stored under the former length are dropped.
    alignment.setDelay(tape.getLatency());
    alignment.clear();
}

void EffAerinChannel::setSampleRate(float hz)
{
    // The base class handles the new rate first, so that the tape's latency is read afterwards and
    // the delay fits that rate.
    CompositeUnit::setSampleRate(hz);
    updateAlignment();
}

void EffAerinChannel::reset()
{
    resetInnerUnits(*this);
    // The delay line belongs to the strip and not to an inner unit, so it has to be cleared
    // separately.
    alignment.clear();
}

int EffAerinChannel::wetLatency()
{
    // The tape's delay counts even while the tape is off, because the chain's signal is held back
    // then too. Switching the tape therefore leaves the reported latency alone.
    return CompositeUnit::wetLatency() + alignment.getDelay();
}

void EffAerinChannel::processWet(float* const* channels, int frames)
{
    // The chain runs in place, then its output is copied for the tape. The copy has to be taken
    // before the alignment delay, or the tape path would be late by both delays.
    runChain(channels, frames);
    copyPair(side, channels, frames, 1.0f);
    // Once the fade rests fully on the chain's signal the tape would be inaudible, so it is not
    // run at all.
    if (!tapeFade.isAtUnity())
    {
        float* sidePair[2] = {side[0], side[1]};
        runInner(tape, sidePair, frames);
        ++tapeBlocks;
    }
    // The chain's own signal waits for the tape stage, so the two stay aligned while they fade.
    if (alignment.getDelay() > 0) alignment.process(channels, channels, frames);
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < frames; ++i)
    {
        // Both steps are taken once per frame and shared by the two channels, so the stereo image
        // holds still. The weights add up to 1: at main = 0.25 the output is a quarter chain and
        // three quarters tape, times the output gain.
        const float main = tapeFade.step();
        const float g = output.advance();
        left[i] = g * (main * left[i] + (1.0f - main) * side[0][i]);
        right[i] = g * (main * right[i] + (1.0f - main) * side[1][i]);
    }
}

void EffAerinChannel::getParameterDisplay(int index, char* text, float value)
{
    if (!forwardDisplay(*this, kChannelTexts, index, text, value))
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffAerinChannel::getParameterLabel(int index, char* text)
{
    if (!forwardLabel(*this, kChannelTexts, index, text)) CompositeUnit::getParameterLabel(index, text);
}

bool EffAerinChannel::displayText(int index, float x, char* text)
{
    // Returning false leaves the text to the caller; true says that it has been written.
    if (index != kChannelOutput) return false;
    faderToDbText(x, text);
    return true;
}

//==============================================================================
const DizurezezDescription& EffAerinVerb::description()
{
    return kVerbDescription;
}

// The first three units form the send path, which processWet runs by hand, and the last four form
// the chain. As in the strip, the table pointers must exist before this runs.
EffAerinVerb::EffAerinVerb()
    : CompositeUnit(kVerbDescription, true),
      pitchShifter(addInner<EffPitchShifter>(kPitchShifterSeeds, registryDefault<kPitchShifterType>)),
      echo(addInner<EffMagneticEcho>(kEchoSeeds, registryDefault<kEchoType>)),
      tape(addInner<EffAnalogStudio>(kVerbTapeSeeds, registryDefault<kTapeType>)),
      chorus(addInner<EffAnalogChorus>(kChorusSeeds, registryDefault<kChorusType>)),
      reverb(addInner<Ambience>(kReverbSeeds, registryDefault<kReverbType>)),
      equaliser(addInner<BritishDeskEq>(kDeskEqSeeds, registryDefault<kDeskEqType>,
                                        *StudioTableUnit::tableFor(kDeskEqType))),
      compressor(addInner<PlainStudioUnit>(kCompressorSeeds, registryDefault<kCompressorType>,
                                           *StudioTableUnit::tableFor(kCompressorType)))
{
    // The curves must be ready before the defaults are applied, because most parameter changes
    // look them up.
    buildMacroCurves(curves, kCurveCount, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    setChain({&chorus, &reverb, &equaliser, &compressor});
    applyDefaults();
}

void EffAerinVerb::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kVerbDescription.count) return;
    const float x = getParameter(index);
    switch (index)
    {
    case kMix:
        applyMix(x);
        break;
    case kTime:
        applyCurve(reverb, curves[kReverbTimeCurve], x);
        break;
    case kTone:
        // One knob moves three equaliser parameters. At 0 they receive 0.566845, 0 and 0; at full
        // travel 0.486631, 1 and 1, so the input drops slightly as the highs come up.
        applyCurve(equaliser, curves[kEqInputCurve], x);
        applyCurve(equaliser, curves[kEqHighCurve], x);
        applyCurve(equaliser, curves[kEqLowPassCurve], x);
        break;
    case kMod:
        // Mod drives five parameters in three units. The chorus lies in the main chain, the echo
        // and the tape in the send, so the latter two are heard only when Amount is up.
        applyCurve(chorus, curves[kChorusRate], x);
        applyCurve(chorus, curves[kChorusDepth], x);
        applyCurve(echo, curves[kEchoWow], x);
        applyCurve(tape, curves[kTapeWow], x);
        applyCurve(tape, curves[kTapeFlutter], x);
        break;
    case kAmount:
        // The default of 0.5 gives a target of about 0.261; processWet ramps towards it.
        sendLevel.setTarget(float(kSendScale * double(x)));
        break;
    case kTrails:
        applyCurve(echo, curves[kEchoFeedbackCurve], x);
        break;
    // The echo and the tape are set from the same column, so one menu item changes the sound of
    // the whole send path.
    case kColorsParam:
        // Past the eight rows, the last row.
        color = std::clamp(paramToInt(x), 0, kColors - 1);
        applyChoice(echo, kEchoColors, int(std::size(kEchoColors)), color);
        applyChoice(tape, kTapeColors, int(std::size(kTapeColors)), color);
        break;
    default:
        break;
    }
}

void EffAerinVerb::processWet(float* const* channels, int frames)
{
    // The send is copied before the mixing loop overwrites the channels, so it carries the
    // untouched input with its own gain.
    copyPair(send, channels, frames, kSendInputGain);
    // The target wakes the units as soon as Amount is raised; the current level keeps them running
    // until a fade-out has finished. Testing only one would cut off the start or the end.
    if (double(sendLevel.target()) >= kSendFloor || double(sendLevel.current()) >= kSendFloor)
    {
        float* sendPair[2] = {send[0], send[1]};
        // The units work in place on the copy, in the order shown: shifted first, then echoed,
        // then taped, so the repeats carry the shifted pitch.
        runInner(pitchShifter, sendPair, frames);
        runInner(echo, sendPair, frames);
        runInner(tape, sendPair, frames);
        ++sendBlocks;
    }
    float* left = channels[0];
    float* right = channels[1];
    for (int i = 0; i < frames; ++i)
    {
        // The ramp advances even while the send units rest, so the level goes on moving towards
        // its target.
        const float g = sendLevel.advance();
        left[i] = g * send[0][i] + kMainInputGain * left[i];
        right[i] = g * send[1][i] + kMainInputGain * right[i];
    }
    // The chain runs after the mix, so the dry input and the send both pass through chorus,
    // reverb, equaliser and compressor.
    runChain(channels, frames);
}

void EffAerinVerb::reset()
{
    resetInnerUnits(*this);
}

int EffAerinVerb::getTailKind() const
{
    // The comparison is strict, so the default Trails setting of exactly 0.5 still reports 1.
    return getParameter(kTrails) > 0.5f ? 2 : 1;
}

void EffAerinVerb::getParameterDisplay(int index, char* text, float value)
{
    if (!forwardDisplay(*this, kVerbTexts, index, text, value))
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffAerinVerb::getParameterLabel(int index, char* text)
{
    if (forwardLabel(*this, kVerbTexts, index, text)) return;
    // At the knob's minimum the value reads as off, so the percent sign is withheld there. The
    // stored parameter is tested because no value is passed in.
    if (index == kAmount && !isKnobAtMinimum(getParameter(kAmount)))
        std::strcpy(text, "%");
    else
        CompositeUnit::getParameterLabel(index, text);
}

bool EffAerinVerb::displayText(int index, float x, char* text)
{
    if (index != kAmount) return false;
    if (isKnobAtMinimum(x))
        writeOffText(text);
    else
        formatFixed(text, 100.0 * double(x), 2);
    return true;
}

//==============================================================================
void registerAerinUnits()
{
    // Both build studio and stomp table units, which exist only once their families are registered.
    if (StompTableUnit::tableFor(kStudioEqType) == nullptr) return;
    // One missing table is enough to leave both types unregistered, since either constructor would
    // dereference a null pointer without its tables.
    for (int type : {kConsoleEqType, kDeskEqType, kCompressorType})
        if (StudioTableUnit::tableFor(type) == nullptr) return;
    addType<EffAerinChannel>(87);
    addType<EffAerinVerb>(88);
}
