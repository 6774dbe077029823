/*
 * Drives five inner units from one set of controls and runs those that the console type and the
 * enhancer switch call for. setParameter passes values on through two tables, one that copies them
 * to inner parameters and one that shapes them by curves for the tube equalizer. Idle units are
 * written too, so a change of console type finds them already set. A new console type or enhancer
 * mode also rebuilds the chain. The text methods follow the same choice: they ask the unit in use,
 * or write the text here where one control is spread over several tube parameters.
 */
#include "effects/composite/SuperChannel.h"

#include "effects/models/TPublicEffect.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjString.h"

#include <cstring>

namespace
{
const char* const kEqTypeItems[] = {"API", "NEVE", "PULTEC", nullptr};
const char* const kEnhancerModeItems[] = {"OFF", "1", "2", "3", nullptr};

const DizurezezParam kParams[] = {
    {"Input", 0, 0.5f, ""},        {"Lo Gain", 0, 0.5f, ""},   {"Mid Gain", 0, 0.5f, ""},
    {"Hi Gain", 0, 0.5f, ""},      {"EQ Type", 9, 0.0f, "", kEqTypeItems},
    {"Output", 0, 0.5f, ""},       {" ", 3, 0.5f, ""},         {"Ultra", 2, 0.0f, ""},
    {"Lo Freq", 0, 0.5f, ""},      {"Mid Freq", 0, 0.5f, ""},  {"Hi Freq", 0, 0.5f, ""},
    {"Enh Mix", 0, 0.5f, ""},      {"Enh Mode", 1, 0.0f, "", kEnhancerModeItems},
    {"Enh Level", 0, 0.5f, ""},
};

const DizurezezDescription kSuperDescription{"Super Channel", 14, kParams};
const DizurezezDescription kTolmereDescription{"T-Channel", 14, kParams};

enum Param
{
    kInput,
    kLoGain,
    kMidGain,
    kHiGain,
    kEqTypeParam,
    kOutput,
    // Index 6 is the blank entry of kParams, which has no route, so the numbering skips it.
    kUltra = 7,
    kLoFreq,
    kMidFreq,
    kHiFreq,
    kEnhancerMix,
    kEnhancerMode,
    kEnhancerLevel
};

/** The inner units in build order. */
enum Stage
{
    // These values are passed to innerUnit, so they must match the order in which the constructor
    // adds the units.
    kPreStage,
    kConsoleStage,
    kDeskStage,
    kEnhancerStage,
    kTubeStage
};

constexpr int kTypeConsole = 70, kTypeDesk = 72, kTypeEnhancer = 68, kTypeTube = 81;
// The console model's saturation switch, off in the stage before the tube equalizer.
constexpr int kConsoleModelSaturation = 19;
constexpr int kEnhancerType = 2;
constexpr int kTubeLowFreq = 2, kTubeHighFreq = 5, kTubeAttenFreq = 10;

// Marks the inner parameters that the strip itself drives, through kRoutes, kCurveRoutes or the
// enhancer mode. The pre-stage, for example, has it at 3, 10 and 13, the targets of "Mid Gain",
// "Mid Freq" and "Ultra". The other written seeds are fixed settings that no control changes, so a
// new route should come with a matching change here.
constexpr float kUnset = -1.0f;
const float kPreStageSeeds[15] = {0.5f, 0.5f,   0.5f, kUnset, 0.5f,  0.5f,   0.585f,
                                  0.0f, 0.11f,  0.085f, kUnset, 0.835f, 0.0f, kUnset};
const float kConsoleSeeds[15] = {kUnset, kUnset, 0.5f,   kUnset, kUnset, kUnset, 0.585f,
                                 0.0f,   kUnset, 0.085f, kUnset, kUnset, 0.0f,   kUnset};
const float kDeskSeeds[15] = {kUnset, 0.0f,   kUnset, 0.5f,   kUnset, kUnset, kUnset,
                              0.0f,   1.0f,   kUnset, 0.205f, kUnset, kUnset, kUnset};
// Entries left out of the list are 0, not kUnset.
const float kEnhancerSeeds[15] = {1.0f, kUnset, kUnset, 0.47f, kUnset};
const float kTubeSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.0f,
                              kUnset, 0.0f,   0.0f,   kUnset, kUnset, kUnset};

// All seven curves drive the tube equalizer: the gain macros its boost above their middle and its
// attenuation below, the frequency macros the first items of its frequency menus.
const int kCurveTargets[7] = {0, 1, kTubeLowFreq, 3, 4, kTubeHighFreq, kTubeAttenFreq};
// One flat list in the order of kCurveTargets, each curve running from x = 0 to x = 1. A gain
// control at 1 gives a boost of 0.75 and no attenuation, at 0 no boost and full attenuation, and
// at 0.5 neither. The frequency curves end low because their results are decoded as menu items,
// which lie close together near 0.
const Point2D kCurvePoints[] = {
    {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 0.75f}, // "Low Boost"
    {0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 0.0f},  // "Low Atten"
    {0.0f, 0.0f}, {1.0f, 0.06f},               // "Low Freq"
    {0.0f, 0.0f}, {0.5f, 0.0f}, {1.0f, 1.0f},  // "Hi Boost"
    {0.0f, 1.0f}, {0.5f, 0.0f}, {1.0f, 0.0f},  // "Hi Atten"
    {0.0f, 0.0f}, {1.0f, 0.12f},               // "Hi Freq"
    {0.0f, 0.0f}, {1.0f, 0.04f},               // "HF Atten Freq"
};

/** An inner parameter that one of the unit's parameters sets to its own value. */
struct Route
{
    int param;
    Stage stage;
    int inner;
};

// One control can feed several stages, and the same control has different indexes in them: "Lo
// Gain" is 1 on the console but 2 on the desk. The pre-stage takes only the mid band and "Ultra",
// since the tube equalizer handles lows, highs, input and output in that mode.
const Route kRoutes[] = {
    {kInput, kConsoleStage, 0},      {kInput, kDeskStage, 0},          {kInput, kTubeStage, 7},
    {kLoGain, kConsoleStage, 1},     {kLoGain, kDeskStage, 2},         {kMidGain, kPreStage, 3},
    {kMidGain, kConsoleStage, 3},    {kMidGain, kDeskStage, 4},        {kHiGain, kConsoleStage, 4},
    {kHiGain, kDeskStage, 5},        {kOutput, kConsoleStage, 5},      {kOutput, kDeskStage, 6},
    {kOutput, kTubeStage, 12},       {kUltra, kPreStage, 13},          {kUltra, kConsoleStage, 13},
    {kUltra, kDeskStage, 13},        {kUltra, kTubeStage, 11},         {kLoFreq, kConsoleStage, 8},
    {kLoFreq, kDeskStage, 9},        {kMidFreq, kPreStage, 10},        {kMidFreq, kConsoleStage, 10},
    {kMidFreq, kDeskStage, 11},      {kHiFreq, kConsoleStage, 11},     {kHiFreq, kDeskStage, 12},
    {kEnhancerMix, kEnhancerStage, 1}, {kEnhancerLevel, kEnhancerStage, 4},
};

/** A macro curve that one of the unit's parameters drives on the tube equalizer. */
struct CurveRoute
{
    int param;
    int curve;
};

// "Hi Freq" drives two curves because the tube equalizer has separate frequency menus for boost
// and attenuation. Each gain likewise drives a boost and an attenuation.
const CurveRoute kCurveRoutes[] = {{kLoGain, 0}, {kLoGain, 1}, {kHiGain, 3},  {kHiGain, 4},
                                   {kLoFreq, 2}, {kHiFreq, 5}, {kHiFreq, 6}};

/** Where a parameter's text comes from in each console mode: the inner index of the class-A
    console, the British desk and the tube stage, with the stage the tube mode forwards to
    (kEnhancerStage where the unit writes the text itself). */
struct TextSource
{
    int param;
    int classA;
    int british;
    Stage tubeStage;
    int tube;
};

// kEnhancerStage can serve as the marker for own text because the enhancer's controls have no row
// here; forwardedText handles them first.
const TextSource kTextSources[] = {
    {kInput, 0, 0, kTubeStage, 7},          {kLoGain, 1, 2, kEnhancerStage, 0},
    {kMidGain, 3, 4, kPreStage, 3},         {kHiGain, 4, 5, kEnhancerStage, 0},
    {kOutput, 5, 6, kTubeStage, 12},        {kLoFreq, 8, 9, kEnhancerStage, 0},
    {kMidFreq, 10, 11, kPreStage, 10},      {kHiFreq, 11, 12, kEnhancerStage, 0},
};

const TextSource* textSourceOf(int index)
{
    for (const TextSource& source : kTextSources)
        if (source.param == index) return &source;
    return nullptr;
}

// Fixes the type number at compile time, which leaves a function of k alone to hand to addInner.
template <int Type>
float registryDefault(int k)
{
    return getEffectParamDefault(Type, k);
}
} // namespace

const DizurezezDescription& EffSuperChannel::description()
{
    return kSuperDescription;
}

const DizurezezDescription& EffSuperChannel::tolmereDescription()
{
    return kTolmereDescription;
}

// Members are initialised in the order of their declaration in the header, not of this list, so it
// is the header's order that has to match Stage.
EffSuperChannel::EffSuperChannel(const DizurezezDescription& d)
    : CompositeUnit(d, false),
      preConsole(addInner<Eff1970sClassAConsole>(kPreStageSeeds, registryDefault<kTypeConsole>)),
      console(addInner<Eff1970sClassAConsole>(kConsoleSeeds, registryDefault<kTypeConsole>)),
      desk(addInner<EffVintageBritishDesk>(kDeskSeeds, registryDefault<kTypeDesk>)),
      enhancerUnit(addInner<EffAnalogEnhancer>(kEnhancerSeeds, registryDefault<kTypeEnhancer>)),
      tube(addInner<EffClassicTube2Band>(kTubeSeeds, registryDefault<kTypeTube>))
{
    // The switch is set on the model itself, and skipped if the unit holds none.
    if (TPublicEffect* model = preConsole.currentHolder()) model->setParameter(kConsoleModelSaturation, 0.0f, 0);
    // The curves have to exist before any parameter is applied, since setParameter evaluates them.
    buildMacroCurves(curves, 7, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    updateChain();
    applyDefaults();
}

void EffSuperChannel::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= info.count) return;
    const float x = getParameter(index);
    // The routes are followed whatever the console type is, so the stages outside the chain stay
    // current.
    for (const Route& route : kRoutes)
        if (route.param == index) innerUnit(route.stage)->setParameter(route.inner, x);
    for (const CurveRoute& route : kCurveRoutes)
        if (route.param == index) applyCurve(tube, curves[route.curve], x);
    if (index == kEqTypeParam)
    {
        eqType = paramToInt(x);
        updateChain();
    }
    else if (index == kEnhancerMode)
    {
        // Item 0 is off and items 1 to 3 select enhancer types 0 to 2, so mode "2" sends item 1.
        // Switching off leaves the last type in place.
        const int n = paramToInt(x);
        enhancerOn = n > 0;
        if (enhancerOn) enhancerUnit.setParameter(kEnhancerType, intToParam(n - 1));
        updateChain();
    }
}

void EffSuperChannel::updateChain()
{
    // A null entry stands for the enhancer when it is off.
    EffModule* enhancerStage = enhancerOn ? &enhancerUnit : nullptr;
    switch (eqType)
    {
    case kClassA:
        setChain({&console, enhancerStage});
        break;
    case kBritish:
        setChain({&desk, enhancerStage});
        break;
    case kTube:
        // Here the enhancer sits between the two stages, ahead of the tube equalizer instead of at
        // the end of the chain.
        setChain({&preConsole, enhancerStage, &tube});
        break;
    default:
        setChain({enhancerStage});
        break;
    }
}

EffModule* EffSuperChannel::forwardedText(int index, int& innerIndex) const
{
    // The enhancer's controls mean the same in every console mode, so they are settled before the
    // mode is looked at.
    if (index == kEnhancerMix || index == kEnhancerLevel)
    {
        innerIndex = index == kEnhancerMix ? 1 : 4;
        return &enhancerUnit;
    }
    const TextSource* source = textSourceOf(index);
    if (source == nullptr) return nullptr;
    switch (eqType)
    {
    case kClassA:
        innerIndex = source->classA;
        return &console;
    case kBritish:
        innerIndex = source->british;
        return &desk;
    case kTube:
        innerIndex = source->tube;
        // innerIndex is written even when null is returned, so a caller must test the pointer
        // before using it.
        return source->tubeStage == kEnhancerStage ? nullptr : innerUnit(source->tubeStage);
    default:
        return nullptr;
    }
}

void EffSuperChannel::writeTubeMenuText(int menuIndex, const MacroCurve& curve, float x, char* text) const
{
    XjString item;
    // Evaluates the same curve that sets the menu parameter, so the text names the item that x
    // selects.
    tube.getMenuItemText(menuIndex, paramToInt(curve.valueAt(x)), item);
    std::strcpy(text, item.getText());
}

void EffSuperChannel::getParameterDisplay(int index, char* text, float value)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
    {
        unit->getParameterDisplay(innerIndex, text, value);
        return;
    }
    // Parameters without a row in kTextSources read the same in every mode and are left to the
    // base class.
    if (textSourceOf(index) == nullptr)
    {
        CompositeUnit::getParameterDisplay(index, text, value);
        return;
    }
    // The texts the tube mode writes itself; items past the list show nothing.
    text[0] = 0;
    // The class-A and British modes have forwarded their texts by now, so what stops here is an
    // item past the list.
    if (eqType != kTube) return;
    const float x = getParameter(index);
    // The gain text runs from -100 to 100 with 0 at the middle, where the curves neither boost nor
    // cut: 0.75 shows 50.0. For "Hi Freq" the sign of the high gain picks the menu, boost from the
    // middle up and attenuation below it, so the text names the frequency at work.
    if (index == kLoGain || index == kHiGain)
        formatFixed(text, 200.0 * double(x) - 100.0, 1);
    else if (index == kLoFreq)
        writeTubeMenuText(kTubeLowFreq, curves[2], x, text);
    else if (getParameter(kHiGain) >= 0.5f)
        writeTubeMenuText(kTubeHighFreq, curves[5], x, text);
    else
        writeTubeMenuText(kTubeAttenFreq, curves[6], x, text);
}

void EffSuperChannel::getParameterLabel(int index, char* text)
{
    int innerIndex = 0;
    // Cleared first, so a parameter that matches neither branch has an empty label.
    text[0] = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterLabel(innerIndex, text);
    else if (eqType == kTube && (index == kLoGain || index == kHiGain))
        std::strcpy(text, "%");
}
