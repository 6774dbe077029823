/*
 * Presents a tape echo model as a rack unit with fourteen knobs. The base wrapper passes a knob to
 * the model through the index that mapParameter returns, and setParameter adds the model
 * parameters that one table entry cannot express. The constructor first fixes the model's
 * remaining parameters and then applies the knob defaults. The free "Time" text is produced here;
 * with "Sync" on, display and label are left to the wrapper.
 */
#include "effects/rack/units/MagneticEchoUnit.h"

#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "dsp/FaderTaper.h"

#include <cmath>
#include <cstdio>

namespace
{
constexpr int kTypeMagneticEcho = 77;

const char* const kNames[EffMagneticEcho::kNumParams] = {
    "Mix", "Drive", "Tone", "Time", "Sync", "Feedback", "Noise", "Unused", "Wow", "Lo Cut", "Stereo", "Spread",
    "Multihead", "Master"};
/** Model parameter of each unit parameter; -1 where only stored, -3 where the unit sets the model itself. */
const int kModelIndex[EffMagneticEcho::kNumParams] = {1, 0, 27, 3, 5, 6, 38, -1, 29, 32, 37, 16, -3, 2};
const int kKinds[EffMagneticEcho::kNumParams] = {0, 0, 0, 0, 2, 0, 0, 3, 0, 0, 2, 0, 2, 0};

enum Param
{
    kMix = 0,
    kTime = 3,
    kSync = 4,
    kFeedback = 5,
    kNoise = 6,
    kWow = 8,
    kLoCut = 9,
    kMultihead = 12
};
// "Feedback" reaches model parameter 6 through the table and 17 from setParameter, so both get the
// same value.
constexpr int kFeedbackBottom = 17;
constexpr int kSelectorTop = 7;
constexpr int kSelectorBottom = 18;

/** Model parameter := normalised value at construction: one play and record head per deck, and the equalizer. */
struct Setting
{
    int index;
    float value;
};
// No index here occurs in kModelIndex or among the three constants above, so turning a knob does
// not overwrite these values.
const Setting kConstruction[] = {
    {28, 0.5f},
    {8, 0.0f},  {9, 0.0f},  {10, 0.0f}, {12, 0.0f}, {13, 0.0f}, {14, 0.0f},
    {19, 0.0f}, {20, 0.0f}, {21, 0.0f}, {23, 0.0f}, {24, 0.0f}, {25, 0.0f},
    {11, 1.0f}, {15, 1.0f}, {22, 1.0f}, {26, 1.0f},
    {30, 1.0f}, {31, 0.0f}, {33, 1.0f}, {34, 0.5f}, {35, 1.0f}, {36, 1.0f},
};

int kindOf (int k) { return k >= 0 && k < EffMagneticEcho::kNumParams ? kKinds[k] : 0; }
float middleDefault (int) { return 0.5f; }
bool noMenu (int, int, char*) { return false; }
bool isPercent (int k) { return k == kMix || k == kFeedback || k == kNoise || k == kWow; }
} // namespace

EffMagneticEcho::EffMagneticEcho() : DizuDodaWrapperWithRateSync (nullptr, kNumParams)
{
    addModel (0, kModelTapeEcho);
    // The model may be missing, and the unit then keeps its parameters without one.
    if (models[0] != nullptr)
        for (const Setting& s : kConstruction)
            models[0]->setParameter (s.index, s.value, 0);
    setAllParameters (0.5f);
    // Cleared after the defaults are applied, because setParameter raises the flag for a "Mix"
    // above zero.
    tailFlag = 0;
}

bool EffMagneticEcho::getEffectName (char* text)
{
    std::snprintf (text, 64, "Magnetic Echo");
    return true;
}

void EffMagneticEcho::getParameterName (int index, char* text)
{
    std::snprintf (text, 64, "%s", index >= 0 && index < kNumParams ? kNames[index] : "");
}

int EffMagneticEcho::getParameterKind (int index) { return kindOf (index); }

int EffMagneticEcho::mapParameter (int unitIndex, int)
{
    return unitIndex >= 0 && unitIndex < kNumParams ? kModelIndex[unitIndex] : kMapNone;
}

void EffMagneticEcho::setParameter (int index, float value)
{
    DizuDodaWrapperWithRateSync::setParameter (index, value);
    if (std::isnan (value) || index < 0 || index >= kNumParams) return;
    // The base class has stored the value by now; the model copies below use that stored form.
    value = getParameter (index);
    if (index == kMix && value > 0.0f) tailFlag = 1;
    // Stops at the first empty entry, so models must fill the array from the front without gaps.
    for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
    {
        if (index == kFeedback)
            models[i]->setParameter (kFeedbackBottom, value, 0);
        else if (index == kMultihead)
        {
            // The switch selects between 1.0 and 0.5 and not 0; both selectors move together.
            const float selector = value >= 0.5f ? 1.0f : 0.5f;
            models[i]->setParameter (kSelectorTop, selector, 0);
            models[i]->setParameter (kSelectorBottom, selector, 0);
        }
    }
}

void EffMagneticEcho::setTempo (float bpm)
{
    // A tempo that is zero, negative or not finite is dropped, and the last good one stays in
    // force.
    if (std::isfinite (bpm) && bpm > 0.0f) DizuDodaWrapperWithRateSync::setTempo (bpm);
}

void EffMagneticEcho::getParameterDisplay (int index, char* text, float value)
{
    // The marker value asks for the stored setting; replacing it first lets the branches below
    // format an ordinary number.
    if (value == kShowCurrentValue) value = getParameter (index);
    if (isPercent (index))
        std::snprintf (text, 64, "%.2f", 100.0f * value);
    else if (index == kTime && getParameter (kSync) <= 0.5f)
        std::snprintf (text, 64, "%.2f", 0.07 * std::pow (1.3 / 0.07, double (value)));
    else if (index == kLoCut && isKnobAtMinimum (value))
        writeOffText (text);
    else
        DizuDodaWrapperWithRateSync::getParameterDisplay (index, text, value);
}

void EffMagneticEcho::getParameterLabel (int index, char* text)
{
    if (isPercent (index))
        std::snprintf (text, 64, "%%");
    else if (index == kTime && getParameter (kSync) <= 0.5f)
        std::snprintf (text, 64, "sec");
    else
        DizuDodaWrapperWithRateSync::getParameterLabel (index, text);
}

int EffMagneticEcho::getTailKind() const
{
    // "Noise" at its default of 0.5 is enough for 2, whereas "Feedback" has to exceed 0.5 to do
    // the same.
    return getParameter (kNoise) > 0.01f || getParameter (kFeedback) > 0.5f ? 2 : 1;
}

void registerMagneticEchoUnit()
{
    EffectTypeAnswers answers;
    answers.paramKind = kindOf;
    answers.paramDefault = middleDefault;
    answers.menuItemText = noMenu;
    registerEffectUnitClass (kTypeMagneticEcho, [] (int) -> EffModule* { return new EffMagneticEcho(); }, answers);
}
