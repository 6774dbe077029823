/*
 * Drives one echo model from 15 unit parameters. Most go straight to a model parameter through
 * kModelIndex, which the wrapper base reads by way of mapParameter. setParameter lets the base
 * store the value first, then adds the writes a one-to-one table cannot express: feedback for the
 * second deck, one switch for both head selectors, and one pitch knob split into two values. The
 * constructor fixes the remaining model parameters once.
 */
#include "effects/rack/units/EffPitchShiftedEcho.h"

#include "effects/studio/ModelFactory.h"

#include <cmath>
#include <cstdio>

namespace
{
const char* const kNames[EffPitchShiftedEcho::kNumParams] = {
    "",     "Drive",  "Tone",   "Time",      "Sync",   "Feedback", "Noise",    "Wow",
    "Lo Cut", "Stereo", "Spread", "Multihead", "Master", "Pitch Mix", "Pitch"};
/** Model parameter of each unit parameter; -3 where the unit sets the model itself. */
const int kModelIndex[EffPitchShiftedEcho::kNumParams] = {1, 0, 27, 3, 5, 6, 38, 29, 32, 37, 16, -3, 2, 44, -3};

enum Param
{
    kFeedback = 5,
    kNoise = 6,
    kMultihead = 11,
    kPitch = 14
};

// Model parameters the unit drives beyond its table.
constexpr int kFeedbackBottom = 17;
constexpr int kSelectorTop = 7;
constexpr int kSelectorBottom = 18;
constexpr int kShifterPitch = 39;
constexpr int kShifterPitchFine = 40;

/** Model parameter := normalised value at construction. */
struct Setting
{
    int index;
    float value;
};
// None of these indices appears in kModelIndex or among the constants above, so the unit's own
// parameters do not overwrite them later.
const Setting kConstruction[] = {
    {28, 0.5f},                                             // "Stereo Mode"
    {8, 0.0f},  {9, 0.0f},  {10, 0.0f}, {12, 0.0f}, {13, 0.0f}, {14, 0.0f}, // heads 1..3 of the top deck off
    {11, 1.0f}, {15, 1.0f},                                 // play and record head 4 of the top deck on
    {19, 0.0f}, {20, 0.0f}, {21, 0.0f}, {23, 0.0f}, {24, 0.0f}, {25, 0.0f}, // heads 1..3 of the bottom deck off
    {22, 1.0f}, {26, 1.0f},                                 // play and record head 4 of the bottom deck on
    {30, 1.0f}, {31, 0.0f}, {33, 1.0f}, {34, 0.5f}, {35, 1.0f}, {36, 1.0f}, // the equalizer
    {41, 0.5f}, {42, 0.5f}, {43, 0.5f}, {45, 0.8f}, {46, 0.0f}, {47, 0.0f}, // the pitch shifter
};

// Rounds symmetrically about zero: 2.5 gives 3 and -2.5 gives -3, so equal shifts up and down
// split alike.
float roundHalfAway (float v) { return v >= 0.0f ? std::trunc (v + 0.5f) : std::trunc (v - 0.5f); }
} // namespace

EffPitchShiftedEcho::EffPitchShiftedEcho() : DizuDodaWrapperWithRateSync (nullptr, kNumParams)
{
    addModel (0, kModelEchoPitchShift);
    currentModel = 0;
    if (models[0] != nullptr)
        for (const Setting& s : kConstruction)
            models[0]->setParameter (s.index, s.value, 0);
}

bool EffPitchShiftedEcho::getEffectName (char* text)
{
    std::snprintf (text, 64, "Pitch Shifted Echo");
    return true;
}

void EffPitchShiftedEcho::getParameterName (int index, char* text)
{
    std::snprintf (text, 64, "%s", index >= 0 && index < kNumParams ? kNames[index] : "");
}

int EffPitchShiftedEcho::getParameterKind (int index)
{
    return index == 4 || index == 9 || index == kMultihead ? 2 : 0;
}

int EffPitchShiftedEcho::mapParameter (int unitIndex, int)
{
    return unitIndex >= 0 && unitIndex < kNumParams ? kModelIndex[unitIndex] : kMapNone;
}

// Splits the knob into whole semitones and a remainder in cents, each scaled to 0..1. A value of
// 0.8 is 720 cents: 7 semitones and 20 cents, so (7 + 12) / 24 = 0.792 and (20 + 100) * 0.005 =
// 0.6. The centre, 0.5, gives 0.5 for both. Rounding to the nearest semitone keeps the remainder
// within 50 cents either way.
void EffPitchShiftedEcho::pitchToModelValues (float value, float& semitoneValue, float& fineValue)
{
    const float cents = (2.0f * value - 1.0f) * 1200.0f;
    const float s = roundHalfAway (cents / 100.0f);
    const float c = roundHalfAway ((cents / 100.0f - s) * 100.0f);
    semitoneValue = (s + 12.0f) / 24.0f;
    fineValue = (c + 100.0f) * 0.005f;
}

void EffPitchShiftedEcho::setParameter (int index, float value)
{
    DizuDodaWrapperWithRateSync::setParameter (index, value);
    if (std::isnan (value) || index < 0 || index >= kNumParams) return;
    // Continues with the value the base now holds, so the extra writes match what getParameter
    // reports.
    value = getParameter (index);
    for (int i = 0; i < kMaxModels && models[i] != nullptr; ++i)
    {
        TPublicEffect& model = *models[i];
        if (index == kFeedback)
            model.setParameter (kFeedbackBottom, value, 0);
        else if (index == kMultihead)
        {
            // The selectors get 1.0 or 0.5, not the raw knob, and both decks must receive the same
            // one to stay in step.
            const float selector = value >= 0.5f ? 1.0f : 0.5f;
            model.setParameter (kSelectorTop, selector, 0);
            model.setParameter (kSelectorBottom, selector, 0);
        }
        else if (index == kPitch)
        {
            float semitones = 0.5f, fine = 0.5f;
            pitchToModelValues (value, semitones, fine);
            model.setParameter (kShifterPitch, semitones, 0);
            model.setParameter (kShifterPitchFine, fine, 0);
        }
    }
}

// Noise above 0.01 or feedback above 0.5 is enough for kind 2; feedback of exactly 0.5 with no
// noise still gives 1.
int EffPitchShiftedEcho::getTailKind() const
{
    return getParameter (kNoise) > 0.01f || getParameter (kFeedback) > 0.5f ? 2 : 1;
}
