/*
 * Builds an echo effect from a pitch shifter, an echo, a reverb, an equalizer and a compressor,
 * and mixes the result with the unit's own input. setParameter translates the outer parameters
 * into inner ones, plus flags and targets that the audio path reads. processWet keeps a dry copy,
 * runs the echo, blends in the reverb, equalizes, compresses if Duck is up, and mixes; the shifter
 * can join before the echo, after it or after the reverb. Value texts come from the inner unit a
 * parameter drives or are written here.
 */
#include "effects/composite/DelvinEcho.h"

#include "effects/composite/DelvinUnits.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/EffPitchShiftedEcho.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/SolidStateBussUnits.h"
#include "effects/rack/units/StudioEqUnits.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cstring>

namespace
{
// The item order is the column order of kEchoColors and kEqColors, so moving an item means moving
// its column in every row. Dusk is item 1 and therefore sets the echo's parameter 2 to 0.175.
const char* const kColorItems[] = {"Flat", "Dusk",  "Warp",  "Fog",   "Dank",  "Space", "Spin",
                                   "Veil", "Shade", "Vapor", "Gloom", "Murky", "Fumes", nullptr};
const char* const kPositionItems[] = {"Pre-Echo", "Feedback", "Post-Echo", "Post-Rev", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 0.5f, ""},
    {"Echo Time", 0, 0.5f, ""},
    {"Sync", 2, 0.5f, ""},
    {"Echo Feedback", 0, 0.5f, ""},
    {"Spread", 0, 0.5f, ""},
    {"Colors", 1, 0.5f, "", kColorItems},
    {"Taps", 2, 0.5f, ""},
    {" ", 3, 0.5f, ""},
    {"Pitch Mix", 0, 0.5f, ""},
    {"Pitch", 0, 0.5f, ""},
    {"Pitch Position", 1, 0.5f, "", kPositionItems},
    {"Verb Mix", 0, 0.5f, ""},
    {"Verb Time", 0, 0.5f, ""},
    {"Duck", 0, 0.5f, ""},
    {"Master", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Delvin Echo", 15, kParams};

// The order is that of kParams, whose entry 7 has a blank name and no constant here; that is why
// kPitchMix is given 8.
enum Param
{
    kMix,
    kEchoTime,
    kSync,
    kEchoFeedback,
    kSpread,
    kColorMenu,
    kTaps,
    kPitchMix = 8,
    kPitch,
    kPosition,
    kVerbMix,
    kVerbTime,
    kDuck,
    kMaster
};

// Inner parameter indexes.
constexpr int kShifterMix = 0, kShifterCoarse = 1, kShifterFine = 2;
constexpr int kEchoTimeIndex = 3, kEchoSync = 4, kEchoFeedbackIndex = 5, kEchoStereo = 9, kEchoSpread = 10,
              kEchoMultihead = 11, kEchoPitchMix = 13, kEchoPitch = 14;
constexpr int kReverbMix = 0, kReverbTime = 2;
constexpr int kCompThreshold = 1;

// adopt takes the default for a seed that is not >= 0, so this mark has to be negative; 0 would be
// stored as a value.
constexpr float kUnset = -1.0f;
// Entries not listed are 0, not kUnset: positions 7 to 14 hold a real seed of 0, which adopt would
// store for a parameter the shifter has there.
const float kShifterSeeds[15] = {kUnset, kUnset, 0.5f, 0.5f, 0.5f, 0.5f, 0.75f};
// "Time" and "Sync" keep the echo's own initial values: they are set from the unit's parameters.
const float kEchoSeeds[15] = {1.0f,   kUnset, kUnset, kUnset, kUnset, kUnset, 0.0f, kUnset,
                              kUnset, kUnset, kUnset, kUnset, 0.5f,   kUnset, kUnset};
const float kReverbSeeds[15] = {kUnset, 0.77f, kUnset, 0.0f,  1.0f,  1.0f, 0.555f, 0.0f,
                                0.805f, 0.785f, 0.605f, 0.36f, 1.0f, 1.0f, 0.0f};
const float kEqSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
                            kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
// The unset entries, 1 and 6, are the threshold and the make-up, the two that Duck drives.
const float kCompSeeds[15] = {1.0f, kUnset, 0.5f, 0.5f, 1.0f, 0.10417f, kUnset, 0.0f,
                              0.5f, 0.0f,   0.5f, 0.0f, 0.0f, 0.0f,     0.0f};

/** One "Colors" row: the inner parameter it sets and its value for each item. */
struct ColorRow
{
    int target;
    float values[EffDelvinEcho::kColors];
};

// The echo's "Drive", "Tone", "Wow" and "Lo Cut".
const ColorRow kEchoColors[] = {
    {1, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.625f, 0.5f, 1.0f, 0.76f, 0.7f}},
    {2, {0.5f, 0.175f, 0.15f, 0.5f, 0.6f, 1.0f, 0.8745f, 0.795f, 0.41f, 1.0f, 0.0f, 0.36f, 0.5f}},
    {7, {0.173124f, 0.613124f, 0.86f, 0.545f, 0.485f, 0.45f, 0.76f, 0.66f, 0.66f, 0.665f, 0.695f, 0.68f, 0.24f}},
    {8, {0.285f, 0.22f, 0.275f, 0.355f, 0.545f, 0.795f, 0.54f, 0.565f, 0.745f, 0.77f, 0.0f, 0.375f, 0.84f}},
};

// The equalizer's parameters 0 to 13.
const ColorRow kEqColors[] = {
    {0, {0.5f, 0.59f, 0.595f, 0.5f, 0.605f, 0.725f, 0.3365f, 0.425f, 0.64f, 0.5f, 0.5f, 0.5f, 0.615f}},
    {1, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
    {2, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.485f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {3, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.735f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {4, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.78f, 0.695f, 0.67f, 0.775f, 0.5f, 0.495f, 0.5f, 0.5f}},
    {5, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.0f, 0.68f, 0.8f, 0.505f, 0.61f, 0.5f, 0.5f, 0.65f}},
    {6, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.40625f, 0.5f, 0.5f, 0.505f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {7, {0.0f, 0.0f, 0.275f, 1.0f, 0.0f, 1.0f, 0.18f, 0.62f, 0.58f, 0.0f, 0.3f, 0.41f, 1.0f}},
    {8, {1.0f, 1.0f, 1.0f, 0.0f, 1.0f, 1.0f, 1.0f, 0.73f, 0.535f, 1.0f, 0.0f, 1.0f, 1.0f}},
    {9, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
    {10, {0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f, 0.07f}},
    {11, {0.635f, 0.635f, 0.635f, 0.595f, 0.635f, 0.595f, 0.595f, 0.635f, 0.595f, 0.635f, 0.595f, 0.635f, 0.595f}},
    {12, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {13, {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1}},
};

// "Duck" drives the compressor's "Make-Up" from 0.5 to 0.7.
const int kDuckTarget = 6;
const Point2D kDuckPoints[] = {{0.0f, 0.5f}, {1.0f, 0.7f}};

/** The wet path's fixed make-up (+3 dB). */
constexpr float kWetMakeUp = 1.4125f;
/** The reverb crossfade's step toward its target per sample. */
constexpr float kCrossfadeCoefficient = 0.001f;

void applyColorRows(EffModule& unit, const ColorRow* rows, int count, int item)
{
    for (int r = 0; r < count; ++r)
        unit.setParameter(rows[r].target, rows[r].values[item]);
}
} // namespace

const DizurezezDescription& EffDelvinEcho::description()
{
    return kDescription;
}

// Passing false switches off the base class's dry mix, since this unit keeps its own dry copy and
// mix curves. The constructor sets no chain either: processWet runs the inner units by name, in an
// order the code fixes.
EffDelvinEcho::EffDelvinEcho()
    : CompositeUnit(kDescription, false),
      shifter(addInner<EffPitchShifter>(kShifterSeeds, registryDefault<78>)),
      echo(addInner<EffPitchShiftedEcho>(kEchoSeeds, [](int) { return 0.5f; })),
      // The inner-use variant: no self-reset on loud output, no worker smoothing.
      reverb(addInner<Ambience>(kReverbSeeds, Ambience::paramDefault, true)),
      equalizer(addInner<BritishDeskEq>(kEqSeeds, registryDefault<103>, registeredStudioTable(103))),
      compressor(addInner<EffSolidStateBussComp>(kCompSeeds, registryDefault<74>))
{
    // The compressor detects on key channels that follow the signal: the unit's dry input.
    compressor.setSideChainChannels(2);
    buildMacroCurves(&duckCurve, 1, &kDuckTarget, kDuckPoints, int(std::size(kDuckPoints)));
    addRamp(wet);
    addRamp(dry);
    addRamp(master);
    // The registry defaults are stored without their actions: a new unit keeps its fresh state until
    // the rack sends the slot's values.
    for (int k = 0; k < kDescription.count; ++k)
        EffModule::setParameter(k, kDescription.params[k].defaultValue);
}


void EffDelvinEcho::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    const float x = getParameter(index);
    switch (index)
    {
    case kMix:
    {
        if (x > 0.0f) tailFlag = 1;
        const float v = std::clamp(x, 0.0f, 1.0f);
        // Both gains stay high around the middle: at v = 0.5 wet is 1 - 0.5 * 0.5 = 0.75 and dry
        // is 0.75 too. At v = 0 they are 0 and 1, at v = 1 they are 1 and 0.
        wet.setTarget(1.0f - (1.0f - v) * (1.0f - v));
        dry.setTarget(1.0f - v * v);
        break;
    }
    case kEchoTime:
        echo.setParameter(kEchoTimeIndex, x);
        break;
    case kSync:
        echo.setParameter(kEchoSync, x);
        break;
    case kEchoFeedback:
        echo.setParameter(kEchoFeedbackIndex, x);
        break;
    case kSpread:
        echo.setParameter(kEchoStereo, x > 0.0f ? 1.0f : 0.0f);
        echo.setParameter(kEchoSpread, x);
        break;
    case kColorMenu:
        // Items past the menu take its last.
    {
        const int item = std::clamp(paramToInt(x), 0, kColors - 1);
        applyColorRows(echo, kEchoColors, int(std::size(kEchoColors)), item);
        applyColorRows(equalizer, kEqColors, int(std::size(kEqColors)), item);
        break;
    }
    case kTaps:
        echo.setParameter(kEchoMultihead, x);
        break;
    case kPitchMix:
        shifter.setParameter(kShifterMix, x);
        // In the Feedback position the echo does the shifting itself, so its own pitch mix must
        // follow the knob; elsewhere the echo's value is left alone.
        if (pitchPosition == kFeedback) echo.setParameter(kEchoPitchMix, x);
        pitchOn = x > 0.0f;
        break;
    case kPitch:
    {
        float coarse = 0.5f, fine = 0.5f;
        EffPitchShiftedEcho::pitchToModelValues(x, coarse, fine);
        shifter.setParameter(kShifterCoarse, coarse);
        shifter.setParameter(kShifterFine, fine);
        // Shifter and echo both get the pitch whatever the position, so a later change of position
        // needs no new value.
        echo.setParameter(kEchoPitch, x);
        break;
    }
    case kPosition:
        pitchPosition = paramToInt(x);
        // With Pitch Mix at 0.4, choosing Feedback hands the echo 0.4, and leaving it hands over
        // 0, so that the echo does not shift as well as the shifter. The stored value is read
        // because the knob may have moved in another position.
        echo.setParameter(kEchoPitchMix, pitchPosition == kFeedback ? getParameter(kPitchMix) : 0.0f);
        break;
    case kVerbMix:
        reverb.setParameter(kReverbMix, x);
        // 1 is the side without reverb, 0 the reverb's output; crossfadeReverb glides there, so
        // turning the knob to its minimum does not cut the reverb at once.
        crossfadeTarget = isKnobAtMinimum(x) ? 1.0f : 0.0f;
        break;
    case kVerbTime:
        reverb.setParameter(kReverbTime, x);
        break;
    case kDuck:
        compressor.setParameter(kCompThreshold, x);
        // At 0 processWet leaves the compressor out altogether, its make-up included.
        duckOn = x > 0.0f;
        applyCurve(compressor, duckCurve, x);
        break;
    case kMaster:
        master.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffDelvinEcho::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    echo.setTempo(bpm);
}

int EffDelvinEcho::getTailKind() const
{
    return getParameter(kEchoFeedback) > 0.5f ? 2 : 1;
}

void EffDelvinEcho::runShifterAt(int position, float* const* channels, int frames)
{
    // processWet never asks for the Feedback position, so the shifter does not run there; the
    // echo's pitch mix takes its place.
    if (pitchOn && pitchPosition == position) runInner(shifter, channels, frames);
}

void EffDelvinEcho::processWet(float* const* channels, int frames)
{
    const float* input[2] = {channels[0], channels[1]};
    // Has to come first: the units below overwrite channels, and the copy serves both as the
    // compressor's key and as the dry part of the mix.
    dryBlock.copyFromChannels(input, 2, frames);
    runShifterAt(kPreEcho, channels, frames);
    runInner(echo, channels, frames);
    runShifterAt(kPostEcho, channels, frames);
    crossfadeReverb(channels, frames);
    runShifterAt(kPostReverb, channels, frames);
    runInner(equalizer, channels, frames);
    if (duckOn)
    {
        float* key[2] = {dryBlock.left(), dryBlock.right()};
        compressor.processKeyed(channels, channels, key, frames);
    }
    mixOutput(channels, frames);
}

void EffDelvinEcho::crossfadeReverb(float* const* channels, int frames)
{
    const float* block[2] = {channels[0], channels[1]};
    reverbBlock.copyFromChannels(block, 2, frames);
    // The test below accepts 0.99 because the glide covers a fraction of the remaining distance
    // and only creeps up on 1. When the reverb is skipped, its pair still equals channels, so the
    // blend leaves the signal as it was.
    float* reverbPair[2] = {reverbBlock.left(), reverbBlock.right()};
    // Once the crossfade rests at the dry side the reverb is no longer run.
    if (!(crossfadeTarget > 0.99f && crossfade > 0.99f)) runInner(reverb, reverbPair, frames);
    for (int i = 0; i < frames; ++i)
    {
        // Each sample covers a thousandth of what is left: from 1 toward 0, about 0.37 remains
        // after 1000 samples. It steps once per frame, outside the channel loop, so left and right
        // share one value.
        crossfade += (crossfadeTarget - crossfade) * kCrossfadeCoefficient;
        for (int c = 0; c < 2; ++c)
            channels[c][i] = crossfade * channels[c][i] + (1.0f - crossfade) * reverbPair[c][i];
    }
}

void EffDelvinEcho::mixOutput(float* const* channels, int frames)
{
    const float* dryLeft = dryBlock.left();
    const float* dryRight = dryBlock.right();
    for (int i = 0; i < frames; ++i)
    {
        const float w = wet.advance();
        const float d = dry.advance();
        // Master scales the wet part alone; the dry part passes it by. With Mix at 0.5 and a
        // master gain of 1, k settles at 0.75 * 1.4125, about 1.06, and d at 0.75.
        const float k = w * master.advance() * kWetMakeUp;
        channels[0][i] = d * dryLeft[i] + k * channels[0][i];
        channels[1][i] = d * dryRight[i] + k * channels[1][i];
    }
}

// Gives the inner unit whose text fits as it is, and null for a parameter that needs its own rule;
// innerIndex is written only along with a unit.
EffModule* EffDelvinEcho::forwardedText(int index, int& innerIndex) const
{
    switch (index)
    {
    case kEchoTime:
        innerIndex = kEchoTimeIndex;
        return &echo;
    case kSync:
        innerIndex = kEchoSync;
        return &echo;
    case kEchoFeedback:
        innerIndex = kEchoFeedbackIndex;
        return &echo;
    case kTaps:
        innerIndex = kEchoMultihead;
        return &echo;
    case kPitchMix:
        innerIndex = kShifterMix;
        return &shifter;
    case kVerbTime:
        innerIndex = kReverbTime;
        return &reverb;
    default:
        return nullptr;
    }
}

void EffDelvinEcho::getParameterDisplay(int index, char* text, float value)
{
    // The inner units are handed this stored value, not the argument. For Pitch, 0.75 reads (1.5 -
    // 1) * 1200 = 600 and 0.5 reads 0.
    const float v = getParameter(index);
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterDisplay(innerIndex, text, v);
    else if (index == kSpread && v >= 0.01f)
        echo.getParameterDisplay(kEchoSpread, text, v);
    else if (index == kSpread)
        std::strcpy(text, "MONO");
    else if (index == kVerbMix && !isKnobAtMinimum(v))
        reverb.getParameterDisplay(kReverbMix, text, v);
    else if (index == kVerbMix)
        writeOffText(text);
    else if (index == kPitch)
        formatFixed(text, (2.0 * double(v) - 1.0) * 1200.0, 0);
    else if (index == kMaster)
        faderToDbText(v, text);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

// text keeps what the caller put there when no branch applies, as for Master or for Verb Mix at
// its minimum.
void EffDelvinEcho::getParameterLabel(int index, char* text)
{
    const float v = getParameter(index);
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterLabel(innerIndex, text);
    else if (index == kSpread && v > 0.01f)
        echo.getParameterLabel(kEchoSpread, text);
    else if (index == kVerbMix && !isKnobAtMinimum(v))
        reverb.getParameterLabel(kReverbMix, text);
    else if (index == kPitch)
        std::strcpy(text, "cents");
}
