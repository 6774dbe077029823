/*
 * Runs a block through five inner effects in series and maps fourteen outer parameters onto
 * theirs. setParameter stores a value, then hands it to an inner unit directly, through a macro
 * curve, or to the output ramp. "Mode" and "Spread" act together, so both go through updateSpread,
 * which also chooses the chain that processWet runs. The display and label methods first ask
 * forwardedText whether an inner unit should write the text, so that the user reads the value the
 * inner unit really uses.
 */
#include "effects/composite/RefractionDelay.h"

#include "effects/composite/StereoDelay.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/ReverbUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "effects/zuzir/ZuzirChorus.h"
#include "effects/zuzir/ZuzirImager.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <cmath>
#include <cstring>

namespace
{
const char* const kModeItems[] = {"Center", "Ping-L", "Pong-R", nullptr};

// The position in this table is the parameter index, so the order must match the Param enum. Index
// 7 is the blank entry and drives nothing.
const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, ""},      {"Time", 0, 0.5f, ""},     {"Sync", 2, 0.5f, ""},
    {"Feedback", 0, 0.5f, ""}, {"Mod", 0, 0.0f, ""},      {"Inverse", 0, 0.5f, "%"},
    {"Stretch", 0, 0.5f, ""},  {" ", 3, 0.5f, ""},        {"Lo Cut", 0, 0.0f, ""},
    {"Hi Cut", 0, 1.0f, ""},   {"Damp", 0, 0.5f, ""},     {"Mode", 1, 0.0f, "", kModeItems},
    {"Spread", 0, 0.5f, ""},   {"Output", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Refraction Delay", 14, kParams};

// kLoCut restarts at 8 to step over the blank entry at index 7.
enum Param
{
    kMix,
    kTime,
    kSync,
    kFeedback,
    kMod,
    kInverse,
    kStretch,
    kLoCut = 8,
    kHiCut,
    kDamp,
    kMode,
    kSpread,
    kOutput
};

// Inner parameter indexes.
constexpr int kReverbTime = 1;
// The sync and feedback indexes are one above the outer kSync and kFeedback, and forwardedText
// relies on that.
constexpr int kDelayLeft = 1, kDelayRight = 2, kDelaySync = 3, kDelayFeedback = 4, kDelayDamping = 5,
              kDelayMode = 6;
// Low cut and high cut must stay neighbours in the order of kLoCut and kHiCut, because
// forwardedText maps the pair with one subtraction.
constexpr int kFiltersLowCut = 3, kFiltersHighCut = 4;
constexpr int kImagerWidth = 1;
constexpr int kChorusRate = 3;
constexpr int kTypeInverseReverb = 79, kTypeTubeFilters = 83;

// Marks a seed without a value of its own. In the tables below these are the inner parameters that
// setParameter drives. Places after the last listed value are 0.0 by the language's rules, not
// kUnset.
constexpr float kUnset = -1.0f;
const float kReverbSeeds[15] = {kUnset, kUnset, 0.0f, 1.0f, 0.0f, 1.0f, 1.0f, 0.875f, 1.0f};
const float kChorusSeeds[15] = {1.0f, 0.0f, 0.0f, kUnset, 1.0f, 0.02f, 0.0f,
                                0.0f, 0.0f, 1.0f, 0.02f,  1.0f, 0.568958f, 0.0f};
const float kDelaySeeds[15] = {1.0f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.0f};
const float kFiltersSeeds[15] = {0.5f, 1.0f, 0.0f, kUnset, kUnset, 0.5f};
// The imager has no unset entries: every one of its values is given.
const float kImagerSeeds[15] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};

// Curve 0 drives the inverse reverb's "Mix", curve 1 the chorus's "Rate".
const int kCurveTargets[2] = {0, kChorusRate};
// The points of both curves lie one after the other, in the order of kCurveTargets. Each curve
// runs from x 0 to x 1, and neither starts at y 0, so the inner value stays above zero with the
// knob fully down.
const Point2D kCurvePoints[] = {
    {0.0f, 0.101604f}, {1.0f, 1.0f},                    // "Inverse"
    {0.0f, 0.096257f}, {0.5f, 0.699278f}, {1.0f, 1.0f}, // "Mod"
};

// The type is a template argument, so that the result is a plain function of the index, as the
// constructor hands to addInner.
template <int Type>
float registryDefault(int k)
{
    return getEffectParamDefault(Type, k);
}

float chorusDefault(int k)
{
    return CZuzir_Chorus::description().defaultAt(k);
}

float delayDefault(int k)
{
    return EffDizurezezStereoDelay::description().defaultAt(k);
}

float noDefault(int)
{
    return 0.5f;
}

/** The right channel's extra delay in milliseconds over the upper half of "Spread" mapped to 0..1. */
const Polyline2D& spreadCurve()
{
    // Built once, on the first call, and shared by every instance afterwards.
    static const Polyline2D curve = []
    {
        Polyline2D c;
        for (const Point2D p : {Point2D{0.0f, 0.0f}, {0.005f, 1.0f}, {0.5f, 20.0f}, {1.0f, 100.0f}})
            c.addPoint(p.x, p.y);
        return c;
    }();
    return curve;
}

/** Seconds as "%.2f" from 1 s up, else milliseconds: "%.0f" from 10 ms up, "%.1f" below. */
void writeTime(char* text, float seconds)
{
    // getParameterLabel switches from "ms" to "s" at the same 1 s limit, so the two must change
    // together. For example, 0.25 s is written as 250, 0.0042 s as 4.2 and 1.5 s as 1.50.
    if (seconds >= 1.0f)
        formatFixed(text, seconds, 2);
    else if (1000.0f * seconds >= 10.0f)
        formatFixed(text, std::round(1000.0f * seconds), 0);
    else
        formatFixed(text, 1000.0f * seconds, 1);
}
} // namespace

const DizurezezDescription& EffRefractionDelay::description()
{
    return kDescription;
}

EffRefractionDelay::EffRefractionDelay()
    : CompositeUnit(kDescription, true),
      inverse(addInner<EffReverbInverse>(kReverbSeeds, registryDefault<kTypeInverseReverb>)),
      chorus(addInner<CZuzir_Chorus>(kChorusSeeds, chorusDefault)),
      delay(addInner<EffDizurezezStereoDelay>(kDelaySeeds, delayDefault)),
      filters(addInner<EffClassicTubeFilters>(kFiltersSeeds, registryDefault<kTypeTubeFilters>)),
      imager(addInner<CZuzir_Imager>(kImagerSeeds, noDefault))
{
    // The curves, the ramp and the chain are set up before the defaults are applied, because
    // setParameter works on all of them.
    buildMacroCurves(curves, 2, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    addRamp(output);
    setChain({&inverse, &chorus, &delay, &filters});
    applyDefaults();
}

int EffRefractionDelay::spreadMilliseconds(float s)
{
    // The upper half of "Spread" is stretched to 0..1 first: 0.75 becomes 0.5, which is the
    // curve's 20 ms point, and 1.0 gives 100 ms. Rounding to whole milliseconds makes the delay
    // applied in updateSpread equal to the number shown.
    return int(std::lround(spreadCurve().valueAt(2.0f * s - 1.0f)));
}

void EffRefractionDelay::setParameter(int index, float value)
{
    // The base class gets the value before the range check, so an index outside the table still
    // reaches it but touches no inner unit.
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    // Reading the value back passes on what the base class stored, which updateSpread and the
    // display methods read too.
    const float x = getParameter(index);
    switch (index)
    {
    case kMix:
        applyMix(x);
        break;
    case kTime:
        // Both sides get the same time. A difference between them comes from the right offset that
        // updateSpread sets.
        delay.setParameter(kDelayLeft, x);
        delay.setParameter(kDelayRight, x);
        break;
    case kSync:
        delay.setParameter(kDelaySync, x);
        break;
    case kFeedback:
        delay.setParameter(kDelayFeedback, x);
        break;
    case kMod:
        applyCurve(chorus, curves[1], x);
        break;
    case kInverse:
        applyCurve(inverse, curves[0], x);
        break;
    case kStretch:
        inverse.setParameter(kReverbTime, x);
        break;
    case kLoCut:
        filters.setParameter(kFiltersLowCut, x);
        break;
    case kHiCut:
        filters.setParameter(kFiltersHighCut, x);
        break;
    case kDamp:
        delay.setParameter(kDelayDamping, x);
        break;
    case kMode:
        delay.setParameter(kDelayMode, x);
        // The mode decides whether "Spread" means a delay offset or an imager width, so a mode
        // change must apply the spread again.
        updateSpread();
        break;
    case kSpread:
        updateSpread();
        break;
    case kOutput:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

// Exactly one of the two spread effects is active after this call. In "Center" mode a "Spread" of
// 0.75 sets an offset of 0.02 s and leaves the imager out of the chain. The same 0.75 in "Ping-L"
// clears the offset and becomes the imager's width. At exactly 0.5 the imager is used in every
// mode. The condition must stay the same as in spreadOffsetShown, or the text would describe the
// wrong effect.
void EffRefractionDelay::updateSpread()
{
    const float s = getParameter(kSpread);
    if (paramToInt(getParameter(kMode)) == 0 && s > 0.5f)
    {
        imagerOn = false;
        delay.setRightOffset(0.001f * float(spreadMilliseconds(s)));
        setChain({&inverse, &chorus, &delay, &filters});
    }
    else
    {
        // Clearing the offset here keeps an earlier "Center" setting from still delaying the right
        // channel once the imager takes over.
        delay.setRightOffset(0.0f);
        imagerOn = true;
        imager.setParameter(kImagerWidth, s);
        setChain({&inverse, &chorus, &delay, &filters, &imager});
    }
}

void EffRefractionDelay::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    delay.setTempo(bpm);
}

void EffRefractionDelay::processWet(float* const* channels, int frames)
{
    // The ramp advances once per block and its one gain value scales both channels, so they stay
    // balanced. Both channel pointers must be valid.
    runChain(channels, frames);
    const float gain = output.advanceBlock(frames);
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            channels[c][i] *= gain;
}

int EffRefractionDelay::getTailKind() const
{
    return getParameter(kTime) > 0.5f || getParameter(kFeedback) > 0.5f ? 2 : 1;
}

bool EffRefractionDelay::delaySynced() const
{
    return getParameter(kSync) > 0.01f;
}

bool EffRefractionDelay::spreadOffsetShown() const
{
    return paramToInt(getParameter(kMode)) == 0 && getParameter(kSpread) > 0.5f;
}

// Callers must test the returned pointer before using innerIndex, because it is also written in
// cases that return null. "Time" is forwarded only while synced, and "Spread" only while the
// imager is in use; otherwise this class writes their text itself.
EffModule* EffRefractionDelay::forwardedText(int index, int& innerIndex) const
{
    switch (index)
    {
    case kTime:
        innerIndex = kDelayLeft;
        return delaySynced() ? &delay : nullptr;
    case kSync:
    case kFeedback:
        // Sync 2 becomes 3 and feedback 3 becomes 4 in the delay's numbering.
        innerIndex = index + 1;
        return &delay;
    case kDamp:
        innerIndex = kDelayDamping;
        return &delay;
    case kMod:
        innerIndex = kChorusRate;
        return &chorus;
    case kStretch:
        innerIndex = kReverbTime;
        return &inverse;
    case kLoCut:
    case kHiCut:
        // Lo Cut gives 8 - 8 + 3 = 3 and Hi Cut gives 9 - 8 + 3 = 4.
        innerIndex = index - kLoCut + kFiltersLowCut;
        return &filters;
    case kSpread:
        innerIndex = kImagerWidth;
        return spreadOffsetShown() ? nullptr : &imager;
    default:
        return nullptr;
    }
}

void EffRefractionDelay::getParameterDisplay(int index, char* text, float value)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
    {
        // The value argument is used by the inner unit or the base class. The texts written below
        // read the stored parameter instead.
        unit->getParameterDisplay(innerIndex, text, value);
        return;
    }
    switch (index)
    {
    case kTime:
        writeTime(text, EffDizurezezStereoDelay::timeFromParameter(getParameter(kTime)));
        break;
    case kInverse:
        formatFixed(text, 100.0 * double(getParameter(kInverse)), 2);
        break;
    case kSpread:
        formatFixed(text, spreadMilliseconds(getParameter(kSpread)), 0);
        break;
    case kOutput:
        faderToDbText(getParameter(kOutput), text);
        break;
    default:
        CompositeUnit::getParameterDisplay(index, text, value);
        break;
    }
}

void EffRefractionDelay::getParameterLabel(int index, char* text)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterLabel(innerIndex, text);
    else if (index == kTime)
        std::strcpy(text, EffDizurezezStereoDelay::timeFromParameter(getParameter(kTime)) >= 1.0f ? "s" : "ms");
    else if (index == kSpread)
        std::strcpy(text, "ms");
    else
        CompositeUnit::getParameterLabel(index, text);
}
