/*
 * Turns parameter changes into settings of a set of inner units and runs audio through them in
 * place. setParameter stores a value, then update methods map it onto inner parameters, often
 * through choice tables or macro curves; the style decides which stage unit runs and whether the
 * reverb does. Audio enters at processWet, which cuts it into short runs for runBlock. A new Smash
 * FX mode or LFO phase only raises a flag, which the next run takes up.
 */
#include "effects/composite/QuaddonVerb.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/SolidStateBussUnits.h"
#include "effects/rack/units/StudioTableUnit.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "effects/zuzir/ZuzirChorus.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>

namespace
{
// An item's position is its column in the color tables, so adding or moving a color means changing
// kZuzirToneTable, kEqColorTables, kReverbColorTables and the enhancer levels in updateColor
// together.
const char* const kColorItems[] = {"Bold", "Lo Cut", "Bright", "Scoop", "Notch", "Dark", "Mids", "Sparkle", nullptr};
const char* const kStyleItems[] = {"Epic", "Anthemic", "Broken", "Clang", "Optimus", "Octave", "Fifth", "Minor", nullptr};
const char* const kShapeItems[] = {"Ramp Up", "Ramp Dn", "Soft", "Square", "Triangle", "Sine", "Random", nullptr};
const char* const kSmashItems[] = {"Poppy", "Snarl", "Bassy", "Subs", "Beefy", "Soft", "Flatline", "Obscene", nullptr};
const char* const kFxItems[] = {"Dry/Wet", "Wet Max", "Wet Min", nullptr};

// The rows must keep the order of enum Param and the count of 14 in kDescription. Row 7 is a blank
// entry that setParameter has no case for, which is why the enum jumps from 6 to 8.
const DizurezezParam kParams[] = {
    {"Mix", 0, 0.5f, ""},
    {"Verb Time", 0, 0.5f, ""},
    {"Verb Color", 1, 0.5f, "", kColorItems},
    {"Verb Style", 1, 0.5f, "", kStyleItems},
    {"Verb Mod", 0, 0.5f, "%"},
    {"Animate Amount", 0, 0.5f, "%"},
    {"Smash Amount", 0, 0.5f, "%"},
    {" ", 8, 0.5f, ""},
    {"Animate Rate", 1, 0.5f, "", QuaddonUnit::rateItems()},
    {"Animate Shape", 1, 0.5f, "", kShapeItems},
    {"Animate Tone", 0, 0.5f, "%"},
    {"Smash Type", 1, 0.5f, "", kSmashItems},
    {"Smash FX", 1, 0.5f, "", kFxItems},
    {"Output Gain", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Quaddon Verb", 14, kParams};

enum Param
{
    kMix,
    kVerbTime,
    kVerbColor,
    kVerbStyle,
    kVerbMod,
    kAnimateAmount,
    kSmashAmount,
    kAnimateRate = 8,
    kAnimateShape,
    kAnimateTone,
    kSmashType,
    kSmashFx,
    kOutputGain
};

// Same order as kStyleItems and the rows of kStyleRows. kMinor doubles as the highest valid style,
// and stage() needs kOctave to kMinor to stay adjacent.
enum Style
{
    kEpic,
    kAnthemic,
    kBroken,
    kClang,
    kOptimus,
    kOctave,
    kFifth,
    kMinor
};

// Inner parameter indexes.
constexpr int kZuzirDelay = 1, kZuzirFeedback = 2, kZuzirTone = 9;
constexpr int kChorusRate = 1;
constexpr int kPitchMix = 0;
constexpr int kReverbPreDelay = 3, kReverbTime = 2, kReverbDiffusion = 13;
constexpr int kEnhancerComp = 3, kEnhancerLevel = 4;
constexpr int kTwoBandMix = 0, kTwoBandOutput = 12;
constexpr int kMultiMix = 0, kMultiOutput = 14;
constexpr int kBussMix = 0, kBussMakeUp = 6;

// Marks an entry that a row does not supply; real values are 0 or more, which is what writeRow
// tests. Entries left off the end of a 15-element row become 0, not kUnset.
constexpr float kUnset = -1.0f;
const float kZuzirSeeds[15] = {1.0f, kUnset, kUnset, 0.0385f, 0.0095f, 0.02f, 0.0f, 0.0f,
                               0.0f, kUnset, 0.02f,  1.0f,    0.473958f, 0.0f};
const float kChorusSeeds[15] = {1.0f, 0.0f, 0.515f, 0.925f, 0.04f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 1.0f, 0.5f, 0.77f};
const float kPitchSeeds[15] = {kUnset, 1.0f, 0.5f, 0.52f, 0.655f, 0.535f, 0.77f};
const float kEqSeeds[15] = {0.5f, kUnset, kUnset, kUnset, kUnset, 0.5f, 0.0f, 1.0f, 0.435f, 0.18f, 0.635f, 0.0f, 1.0f, 0.0f};
const float kReverbSeeds[15] = {kUnset, 1.0f, 0.5f, 0.52f, 0.655f, 0.535f, 0.77f};
const float kEnhancerSeeds[15] = {0.0f, 1.0f, 0.02f, kUnset, 0.4f};
// Unset are parameter 0, which updateSmash drives, and those that kSmashATables supplies (2 to 6
// and 8 to 12). The rows of the other three smash compressors are divided the same way between
// fixed values and tables.
const float kSmashASeeds[15] = {kUnset, 0.795f, kUnset, kUnset, kUnset, kUnset, kUnset,
                                0.0f,   kUnset, kUnset, kUnset, kUnset, kUnset};
const float kSmashBSeeds[15] = {kUnset, 0.75f, kUnset, kUnset, kUnset, kUnset, kUnset,
                                0.0f,   kUnset, kUnset, kUnset, kUnset, kUnset};
const float kSmashMultiSeeds[15] = {kUnset, 0.75f, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
                                    kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kSmashBusSeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, 0.0f, 0.5f, 0.0f, 0.5f};
// None of the update methods writes to this compressor, so its whole setting is given here.
const float kDuckBusSeeds[15] = {1.0f, 1.0f, 1.0f, 0.0f, 0.0f, 0.10417f, 0.5f, 0.0f, 0.5f, 0.0f, 0.5f};

float middle(int)
{
    return 0.5f;
}

/** The bus compressor's registry defaults. */
float bussDefault(int k)
{
    return k == 0 ? 1.0f : k == 5 || k == 9 ? 0.0f : 0.5f;
}

// M0 to M3 are the mixes of the four smash compressors over Smash Amount, which come in one after
// another: at 0.5 the first is at 0.5, the second at 0.99 and the third at 0.001; at 0.75 the
// third is at 0.99 and the fourth still at 0.001. M4 shapes the makeup gain and M5 the duck depth,
// both by amount; M6 and M7 shape the duck depth by Verb Time.
const Point2D kMacroPoints[] = {
    {0.0f, 0.49f}, {0.5f, 0.5f},  {1.0f, 1.0f},                                               // M0
    {0.0f, 0.0f},  {0.5f, 0.99f}, {1.0f, 1.0f},                                               // M1
    {0.0f, 0.0f},  {0.5f, 0.001f}, {0.75f, 0.99f}, {1.0f, 1.0f},                              // M2
    {0.0f, 0.0f},  {0.75f, 0.001f}, {1.0f, 1.0f},                                             // M3
    {0.0f, 0.0f},  {0.65f, 1.0f}, {1.0f, 1.0f},                                               // M4
    {0.0f, 0.0f},  {0.25f, 0.44f}, {0.5f, 0.54f}, {0.75f, 0.86f}, {1.0f, 1.0f},               // M5
    {0.0f, 0.0f},  {0.25f, 0.0f}, {0.5f, 0.06f}, {0.75f, 0.7f}, {1.0f, 1.0f},                 // M6
    {0.0f, 0.0f},  {0.25f, 0.0f}, {0.5f, 0.38f}, {0.75f, 0.75f}, {1.0f, 1.0f},                // M7
};
const int kMacroTargets[8] = {};

// Verb Color: T0 the chorus-echo's "Tone", T1 to T4 the equalizer's gains, T5 to T10 the reverb's bands.
const ChoiceTable kZuzirToneTable = {kZuzirTone, {0.5f, 0.5f, 0.645f, 0.765f, 0.845f, 0.175f, 0.34f, 0.915f}};
// Each row holds an inner parameter index, then one value per menu position. "Lo Cut", position 1,
// gives 0 for equalizer parameter 1 and 0.5 for the other three.
const ChoiceTable kEqColorTables[] = {
    {1, {0.5f, 0.0f, 0.5f, 0.5f, 0.5f, 0.47f, 0.11f, 0.39f}},
    {2, {0.5f, 0.5f, 0.0f, 0.045f, 0.4f, 0.52f, 0.755f, 0.245f}},
    {3, {0.5f, 0.5f, 0.45f, 0.0f, 0.0f, 0.5f, 0.75f, 0.305f}},
    {4, {0.5f, 0.5f, 0.5f, 0.495f, 0.495f, 0.0f, 0.0f, 0.65f}},
};
const ChoiceTable kReverbColorTables[] = {
    {6, {0.75f, 0.25f, 0.625f, 0.67f, 0.665f, 0.75f, 0.625f, 0.75f}},
    {7, {0.75f, 0.75f, 0.75f, 0.75f, 0.75f, 0.5f, 0.26f, 0.795f}},
    {8, {0.325f, 0.405f, 0.33f, 0.325f, 0.325f, 1.0f, 1.0f, 0.37f}},
    {9, {0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.595f, 0.735f, 0.0f}},
    {10, {0.865f, 0.865f, 0.945f, 0.795f, 0.89f, 0.625f, 0.73f, 0.989f}},
    {11, {0.0f, 0.0f, 0.0f, 0.115f, 0.0f, 0.0f, 0.0f, 0.82f}},
};

// Smash Type: T11 to T20 the first two-band compressor, T21 to T30 the second, T31 to T43 the
// multiband compressor, T44 to T49 the bus compressor.
const ChoiceTable kSmashATables[] = {
    {2, {0.16f, 0.2f, 0.18f, 0.08f, 0.46f, 0.16f, 0.16f, 0.66f}},
    {3, {0.165f, 0.115f, 0.61f, 1.0f, 0.885f, 0.78f, 1.0f, 1.0f}},
    {4, {0.06f, 0.275f, 0.2225f, 0.2245f, 1.0f, 0.225f, 0.84f, 1.0f}},
    {5, {0.42f, 0.13f, 0.445f, 0.41f, 0.16f, 0.44f, 0.0f, 0.245f}},
    {6, {1.0f, 0.765f, 1.0f, 1.0f, 0.715f, 0.784f, 0.74f, 0.715f}},
    {8, {0.55f, 0.215f, 1.0f, 1.0f, 0.89f, 0.782f, 1.0f, 1.0f}},
    {9, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 0.5f, 1.0f, 1.0f}},
    {10, {0.15f, 0.045f, 0.12f, 0.0f, 0.045f, 0.225f, 0.0f, 0.705f}},
    {11, {0.42f, 0.61f, 0.525f, 0.545f, 0.57f, 0.7915f, 0.685f, 0.6f}},
    {12, {0.56f, 0.49f, 0.365f, 0.405f, 0.455f, 0.3645f, 0.425f, 0.465f}},
};
const ChoiceTable kSmashBTables[] = {
    {2, {0.16f, 0.2f, 0.18f, 0.08f, 0.46f, 0.16f, 0.34f, 0.66f}},
    {3, {0.162f, 0.107f, 0.61f, 1.0f, 0.337f, 0.775f, 1.0f, 1.0f}},
    {4, {0.05f, 0.28f, 0.2785f, 0.2785f, 0.84f, 0.2265f, 0.915f, 1.0f}},
    {5, {0.385f, 0.155f, 0.445f, 0.41f, 0.155f, 0.445f, 0.04f, 0.23f}},
    {6, {1.0f, 0.755f, 1.0f, 1.0f, 0.735f, 0.7875f, 0.79f, 0.735f}},
    {8, {0.55f, 0.11f, 1.0f, 1.0f, 0.33f, 0.78f, 1.0f, 1.0f}},
    {9, {1.0f, 1.0f, 1.0f, 1.0f, 0.835f, 0.528f, 1.0f, 1.0f}},
    {10, {0.14f, 0.06f, 0.22f, 0.12f, 0.06f, 0.225f, 0.015f, 0.755f}},
    {11, {0.425f, 0.57f, 0.51f, 0.535f, 0.57f, 0.7915f, 0.625f, 0.595f}},
    {12, {0.74f, 0.455f, 0.68f, 0.65f, 0.455f, 0.68f, 0.405f, 0.54f}},
};
const ChoiceTable kSmashMultiTables[] = {
    {2, {0.335f, 0.11f, 1.0f, 1.0f, 0.67f, 0.78f, 1.0f, 1.0f}},
    {3, {0.06f, 0.17f, 0.225f, 0.139f, 0.92f, 0.3335f, 0.835f, 0.94f}},
    {4, {1.0f, 0.75f, 1.0f, 1.0f, 0.75f, 1.0f, 0.755f, 0.73f}},
    {5, {0.16f, 0.16f, 0.16f, 0.08f, 0.2f, 0.16f, 0.38f, 0.18f}},
    {6, {0.085f, 0.795f, 0.111f, 0.115f, 0.92f, 0.223f, 1.0f, 0.935f}},
    {7, {1.0f, 0.87f, 1.0f, 0.955f, 0.75f, 1.0f, 0.79f, 0.725f}},
    {8, {0.22f, 0.14f, 0.18f, 0.18f, 0.06f, 0.18f, 0.3f, 0.22f}},
    {9, {0.835f, 0.72f, 1.0f, 1.0f, 0.92f, 0.361f, 1.0f, 1.0f}},
    {10, {0.185f, 0.795f, 0.58f, 0.505f, 0.75f, 1.0f, 0.625f, 0.835f}},
    {11, {0.38f, 0.16f, 0.3f, 0.34f, 0.24f, 0.3f, 0.46f, 0.42f}},
    {12, {1.0f, 0.655f, 0.925f, 1.0f, 0.925f, 0.389f, 1.0f, 1.0f}},
    {13, {0.245f, 0.75f, 0.58f, 0.515f, 0.75f, 1.0f, 0.585f, 0.86f}},
    {14, {0.77f, 0.39f, 0.61f, 0.61f, 0.39f, 0.61f, 0.425f, 0.38f}},
};
const ChoiceTable kSmashBusTables[] = {
    {1, {0.505f, 0.545f, 0.52f, 0.48f, 0.545f, 0.575f, 0.97f, 1.0f}},
    {2, {1.0f, 1.0f, 0.74f, 0.8f, 0.78f, 0.92f, 1.0f, 0.405f}},
    {3, {0.82f, 1.0f, 0.635f, 0.5f, 0.775f, 0.66f, 0.435f, 0.48f}},
    {4, {0.695f, 0.425f, 0.305f, 0.5f, 0.405f, 0.24f, 0.0f, 0.59f}},
    {5, {1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f, 1.0f}},
    {6, {0.585f, 0.625f, 0.65f, 0.62f, 0.625f, 0.685f, 1.0f, 1.0f}},
};

/** A style's stage row and reverb row; -1 leaves a parameter as it is. */
struct StyleRow
{
    // writeStyleTables reads as many entries as the stage unit has parameters, so a stage unit may
    // have at most 14.
    float stage[14];
    float reverb[15];
};

constexpr float U = kUnset;
// The reverb rows leave 2 (time), 3 (pre-delay) and 6 to 11 (color) unset because other knobs own
// them. "Broken" also leaves 13, which Verb Mod writes under that style, and "Clang" leaves the
// whole reverb alone.
const StyleRow kStyleRows[8] = {
    {{1, 0, 0.515f, 0.925f, 0.04f, 0, 0, 0, 0, 1, 1, 0.5f, 0.77f, U}, {1, 0.6f, U, U, 0.99f, 1, U, U, U, U, U, U, 1, 1, 0}},
    {{1, 0, 0.975f, 0.99f, 0, 1, 0, 0, 0.09f, 1, 1, 0.5f, 0.77f, U}, {1, 0.02f, U, U, 0.9f, 1, U, U, U, U, U, U, 1, 0, 0}},
    {{1, 0, 0.375f, 0.515f, 0.02f, 1, 0, 0, 0.125f, 1, 1, 0.5f, 0.77f, U},
     {1, 0.02f, U, U, 0.055f, 1, U, U, U, U, U, U, 1, U, 0}},
    {{1, U, U, 0.0385f, 0.0095f, 0.02f, 0, 0, 0, U, 0.02f, 1, 0.473958f, 0}, {U, U, U, U, U, U, U, U, U, U, U, U, U, U, U}},
    {{1, U, U, 0.0785f, 1, 0.02f, 0, 0, 0, 0.5f, 0.02f, 1, 0.473958f, 0},
     {1, 0.985f, U, U, 0.99f, 0.005f, U, U, U, U, U, U, 1, 1, 0}},
    {{U, 1, 0.5f, 0.52f, 0.655f, 0.535f, 0.77f, U, U, U, U, U, U, U}, {1, 0.53f, U, U, 0.745f, 1, U, U, U, U, U, U, 1, 1, 0}},
    {{U, 0.81f, 0.505f, 0.52f, 0.55f, 0.595f, 0.77f, U, U, U, U, U, U, U}, {1, 0.53f, U, U, 0.745f, 1, U, U, U, U, U, U, 1, 1, 0}},
    {{U, 0.64f, 0.5f, 0.5f, 0.5f, 0.535f, 0.77f, U, U, U, U, U, U, U}, {1, 0.53f, U, U, 0.745f, 1, U, U, U, U, U, U, 1, 1, 0}},
};

// Lengths in quarter-note beats, in the order of the rate items: 1/4 is 1, its dotted form 1.5 and
// its triplet two thirds. runBlock divides by the entry, so none may be 0.
constexpr float kAnimateBeats[13] = {8.0f, 4.0f, 3.0f, 2.0f, 1.3333334f, 1.5f, 1.0f, 0.6666667f, 0.75f, 0.5f, 0.33333334f, 0.375f, 0.25f};
// Menu positions differ from the LFO's waveform numbers: position 5, "Sine", selects 0. The first
// entry, 4, is also the constructor's setting and the fallback in setParameter.
constexpr int kShapeWaveforms[7] = {4, 5, 7, 3, 2, 0, 1};
// Samples per run. The LFO moves the enhancer once per run, so a longer run makes the animation
// step more coarsely.
constexpr int kRun = 32;

void writeRow(EffModule& unit, const float* row, int count)
{
    for (int j = 0; j < count; ++j)
        if (row[j] >= 0.0f) unit.setParameter(j, row[j]);
}
} // namespace

const DizurezezDescription& EffQuaddonVerb::description()
{
    return kDescription;
}

namespace
{
/** The equalizer's table is registered with the studio units. */
const StudioUnitTable& eqTable()
{
    // Registration has to come before the lookup, whose result is dereferenced at once. makeChorus
    // registers too, so neither helper depends on the other having run.
    registerBuiltEffectUnits();
    return *StudioTableUnit::tableFor(101);
}

/** The stereo chorus (type 19), made through the registry: its header and the frame's do not mix. */
std::unique_ptr<EffModule> makeChorus()
{
    registerBuiltEffectUnits();
    std::unique_ptr<EffModule> unit(createEffectUnit(19));
    if (unit == nullptr) return unit;
    unit->reset();
    // The seeds are written straight through, including the zeros after the 13 listed values, so
    // the unit may have at most 15 parameters.
    for (int j = 0; j < unit->getNumParams(); ++j)
        unit->setParameter(j, kChorusSeeds[j]);
    return unit;
}
} // namespace

// Members are initialized in the order the header declares them, so the four smash compressors are
// bound before smashUnits takes their addresses. In the body the macro curves are built before
// applyDefaults, because any parameter write that reaches updateSmash reads them.
EffQuaddonVerb::EffQuaddonVerb()
    : QuaddonUnit(kDescription, false),
      chorusUnit(makeChorus()),
      zuzirChorus(addInner<CZuzir_Chorus>(kZuzirSeeds, middle)),
      pitchShifter(addInner<EffPitchShifter>(kPitchSeeds, middle)),
      eq(addInner<PlainStudioUnit>(kEqSeeds, middle, eqTable())),
      reverb(addInner<Ambience>(kReverbSeeds, Ambience::paramDefault, true)),
      enhancer(addInner<EffAnalogEnhancer>(kEnhancerSeeds, middle)),
      smashCompA(addInner<TwoBandComp>(kSmashASeeds, TwoBandComp::paramDefault)),
      smashCompB(addInner<TwoBandComp>(kSmashBSeeds, TwoBandComp::paramDefault)),
      smashMulti(addInner<MultibandComp>(kSmashMultiSeeds, MultibandComp::paramDefault)),
      smashBus(addInner<EffSolidStateBussComp>(kSmashBusSeeds, bussDefault)),
      duckBus(addInner<EffSolidStateBussComp>(kDuckBusSeeds, bussDefault)),
      smashUnits{&smashCompA, &smashCompB, &smashMulti, &smashBus}
{
    // This compressor is only ever run with the stereo dry signal as its key, so its side chain is
    // set once; the smash units' side chains change with the mode in applyFxMode.
    duckBus.setSideChainChannels(2);
    buildMacroCurves(macros, 8, kMacroTargets, kMacroPoints, int(std::size(kMacroPoints)));
    // The clipper: sine knees from -1.9 to 2.0, driven by 0.2 (in tenths of a decade) until Smash FX says.
    clipper.curves[0].configure(2, 2.0f, -1.9f, 0.0f, -0.2f);
    clipper.curves[1].configure(2, 2.0f, -1.9f, 0.0f, -0.2f);
    clipper.drive = std::pow(10.0f, 0.2f);
    clipper.outputGain = std::pow(10.0f, -0.2f);
    clipper.updateGainTarget();
    lfo.setup(0.5f, 1.0f, 0.3f);
    lfo.setWaveform(4);
    lfo.setRateWander(1.0f);
    lfo.setRandomAmount(0.0f);
    lfo.setRandomDirection(true);
    addRamp(output);
    addRamp(smashMakeup);
    addRamp(smashDuck);
    updateChain();
    applyDefaults();
}

void EffQuaddonVerb::retrigger(bool firstNote, double, int)
{
    if (!firstNote) return;
    // Zeroed before the flag is raised, so the run that takes the flag works out zero cycles and
    // starts the LFO at the beginning of its cycle.
    samplesSinceStart = 0;
    lfoResync = true;
}

EffModule& EffQuaddonVerb::stage() const
{
    if (style == kClang || style == kOptimus) return zuzirChorus;
    if (style >= kOctave && style <= kMinor) return pitchShifter;
    // The first three styles use the chorus. If it could not be made, the pitch shifter stands in,
    // so callers get a valid unit to run.
    return chorusUnit != nullptr ? *chorusUnit : pitchShifter;
}

void EffQuaddonVerb::setParameter(int index, float value)
{
    // Stored first because the update methods fetch their knobs with getParameter.
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    const float x = getParameter(index);
    const int n = paramToInt(x);
    switch (index)
    {
    case kMix:
        mixer.setMix(x);
        break;
    case kVerbTime:
        updateVerbTime();
        break;
    case kVerbColor:
        updateColor();
        break;
    case kVerbStyle:
        // The style is set first because the calls below branch on it. The tables come before the
        // knob updates since they overwrite values a knob owns: the chorus styles' rows put 0 in
        // the chorus rate, which updateVerbMod then sets from Verb Mod.
        style = n >= 0 && n <= kMinor ? n : kEpic;
        writeStyleTables();
        updateChain();
        updateColor();
        updateVerbTime();
        updateVerbMod();
        break;
    case kVerbMod:
        updateVerbMod();
        break;
    case kAnimateAmount:
        animateAmount = x;
        break;
    case kSmashAmount:
        updateSmash();
        break;
    case kAnimateRate:
        if (n >= 0 && n <= 12)
        {
            animateBeats = kAnimateBeats[n];
            lfoResync = true;
        }
        break;
    case kAnimateShape:
        lfo.setWaveform(n >= 0 && n <= 6 ? kShapeWaveforms[n] : 4);
        break;
    case kAnimateTone:
        animateToneBase = x;
        break;
    case kSmashType:
        if (n >= 0 && n < 8)
        {
            applyChoice(smashCompA, kSmashATables, int(std::size(kSmashATables)), n);
            applyChoice(smashCompB, kSmashBTables, int(std::size(kSmashBTables)), n);
            applyChoice(smashMulti, kSmashMultiTables, int(std::size(kSmashMultiTables)), n);
            applyChoice(smashBus, kSmashBusTables, int(std::size(kSmashBusTables)), n);
        }
        // The tables have just written untrimmed output levels, so this must follow to apply the
        // trim for the present amount.
        updateSmash();
        break;
    case kSmashFx:
        // applyFxMode changes the side chains and units that runBlock is working with, so it is
        // left to the start of the next run.
        fxChanged = true;
        break;
    case kOutputGain:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

void EffQuaddonVerb::writeStyleTables()
{
    const StyleRow& row = kStyleRows[style];
    EffModule& unit = stage();
    writeRow(unit, row.stage, unit.getNumParams());
    if (style != kClang) writeRow(reverb, row.reverb, 15);
}

// Lists the units in running order for wetLatency and chainUnit. runBlock does not walk the list
// but calls the same units itself, so a change of order or condition has to be made in both
// places. The longest case, a style with reverb in FX mode 1, fills 9 of the 10 places.
void EffQuaddonVerb::updateChain()
{
    chainCount = 0;
    chain[chainCount++] = &stage();
    chain[chainCount++] = &eq;
    if (style != kClang) chain[chainCount++] = &reverb;
    chain[chainCount++] = &enhancer;
    if (fxMode == 1) chain[chainCount++] = &duckBus;
    for (EffModule* unit : smashUnits)
        chain[chainCount++] = unit;
}

EffModule* EffQuaddonVerb::chainUnit(int k) const
{
    return k >= 0 && k < chainCount ? chain[k] : nullptr;
}

// Maps the knob linearly onto a range per style: echo feedback 0.6 to 0.99 for "Clang"; feedback
// 0.75 to 0.985 with reverb time 0.3 to 1 for "Optimus"; reverb time 0.261 to 1 for the rest.
void EffQuaddonVerb::updateVerbTime()
{
    const float t = getParameter(kVerbTime);
    if (style == kClang)
    {
        zuzirChorus.setParameter(kZuzirFeedback, 0.39f * t + 0.6f);
    }
    else if (style == kOptimus)
    {
        zuzirChorus.setParameter(kZuzirFeedback, 0.235f * t + 0.75f);
        reverb.setParameter(kReverbTime, 0.7f * t + 0.3f);
    }
    else
    {
        reverb.setParameter(kReverbTime, 0.739f * t + 0.261f);
    }
    // The duck depth depends on Verb Time as well as on the smash knobs, so its target has to be
    // worked out again.
    updateSmash();
}

void EffQuaddonVerb::setChorus(int index, float x)
{
    if (chorusUnit != nullptr) chorusUnit->setParameter(index, x);
}

// The knob drives a different parameter per stage: the chorus rate, the echo's delay or the pitch
// shifter's mix, which stays at 0.25 or above. Half a turn under "Clang" gives a delay of 0.386 *
// 0.5 + 0.01 = 0.203. "Broken" passes the knob to the reverb's diffusion too.
void EffQuaddonVerb::updateVerbMod()
{
    const float m = getParameter(kVerbMod);
    switch (style)
    {
    case kAnthemic:
        setChorus(kChorusRate, 0.325f * m + 0.175f);
        break;
    case kBroken:
        setChorus(kChorusRate, 0.391f * m + 0.112f);
        reverb.setParameter(kReverbDiffusion, m);
        break;
    case kClang:
        zuzirChorus.setParameter(kZuzirDelay, 0.386f * m + 0.01f);
        break;
    case kOptimus:
        zuzirChorus.setParameter(kZuzirDelay, 0.19f * m + 0.01f);
        break;
    case kOctave:
    case kFifth:
    case kMinor:
        pitchShifter.setParameter(kPitchMix, 0.75f * m + 0.25f);
        break;
    default:
        setChorus(kChorusRate, 0.391f * m + 0.112f);
        break;
    }
}

void EffQuaddonVerb::updateColor()
{
    const int k = paramToInt(getParameter(kVerbColor));
    if (k >= 0 && k < 8)
    {
        applyChoice(eq, kEqColorTables, int(std::size(kEqColorTables)), k);
        // "Clang" runs without the reverb, so its color goes to the echo's tone instead. This
        // choice is why a style change has to call updateColor again.
        if (style == kClang)
            applyChoice(zuzirChorus, &kZuzirToneTable, 1, k);
        else
            applyChoice(reverb, kReverbColorTables, int(std::size(kReverbColorTables)), k);
    }
    // Positions 5 to 7 ("Dark", "Mids", "Sparkle") get a lower level; any other index, even one
    // out of range, gets 0.4.
    enhancer.setParameter(kEnhancerLevel, k == 5 ? 0.3333f : k == 6 ? 0.1667f : k == 7 ? 0.3f : 0.4f);
}

void EffQuaddonVerb::updateSmash()
{
    const float a = getParameter(kSmashAmount);
    smashCompA.setParameter(kTwoBandMix, macros[0].valueAt(a));
    smashCompB.setParameter(kTwoBandMix, macros[1].valueAt(a));
    smashMulti.setParameter(kMultiMix, macros[2].valueAt(a));
    smashBus.setParameter(kBussMix, macros[3].valueAt(a));
    const int k = paramToInt(getParameter(kSmashType));
    if (k >= 0 && k < 8)
    {
        // Lowers each compressor's output a little as the amount grows: type 0 at full amount
        // gives the first one 0.56 - 0.015 = 0.545. Starting from the table value keeps repeated
        // calls from adding up. The fixed positions 9, 9, 12 and 5 are the tables' last rows,
        // which must remain the output or make-up rows.
        const float trim = 0.015f * a;
        smashCompA.setParameter(kTwoBandOutput, kSmashATables[9].values[k] - trim);
        smashCompB.setParameter(kTwoBandOutput, kSmashBTables[9].values[k] - trim);
        smashMulti.setParameter(kMultiOutput, kSmashMultiTables[12].values[k] - trim);
        smashBus.setParameter(kBussMakeUp, kSmashBusTables[5].values[k] - trim);
    }
    // Falls from 10^0.25, about 1.78, at amount 0 to 1 at amount 0.65, where M4 reaches its top.
    smashMakeup.setTarget(std::pow(10.0f, 0.25f - 0.25f * macros[4].valueAt(a)));
    // The duck depth by smash type: the curve and the decibels at full amount and time.
    static constexpr int kDuckCurve[8] = {6, 6, 6, 6, 6, 7, 7, 7};
    static constexpr float kDuckDb[8] = {28.0f, 28.0f, 32.0f, 34.0f, 28.0f, 37.0f, 46.0f, 53.0f};
    const bool known = k >= 0 && k < 8;
    const MacroCurve& curve = macros[known ? kDuckCurve[k] : 6];
    const float db = known ? kDuckDb[k] : 0.0f;
    // Type 0 at full time and amount gives 10^(-0.05 * 28), about 0.04. A Verb Time of 0.25 puts
    // both curves at 0, and an unknown type has 0 dB, so either gives a gain of 1. The target is
    // kept current in every mode, but runBlock applies it only in mode 2.
    smashDuck.setTarget(std::pow(10.0f, -0.05f * db * curve.valueAt(getParameter(kVerbTime)) * macros[5].valueAt(a)));
}

// Called by runBlock before a run's audio. Mode 1 removes the reverb's pre-delay; mode 2 lowers
// the clipper's drive from 10^0.2, about 1.58, to 1. The clipper's output gain is the reciprocal
// of its drive. updateChain comes last because fxMode decides whether duckBus is listed.
void EffQuaddonVerb::applyFxMode()
{
    fxMode = std::clamp(paramToInt(getParameter(kSmashFx)), 0, 2);
    reverb.setParameter(kReverbPreDelay, fxMode == 1 ? 0.0f : 0.25f);
    const float d = fxMode == 2 ? 0.0f : 0.2f;
    clipper.drive = std::pow(10.0f, d);
    clipper.updateGainTarget();
    clipper.outputGain = std::pow(10.0f, -d);
    // Only in mode 2 does runBlock hand the smash units the dry pair as their key; otherwise they
    // run through runInner without one.
    const int key = fxMode == 2 ? 2 : 0;
    for (EffModule* unit : smashUnits)
        unit->setSideChainChannels(key);
    updateChain();
}

void EffQuaddonVerb::setSampleRate(float hz)
{
    // Written as a negated comparison so that NaN is refused too; a refused rate leaves the units
    // as they were.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    // The chorus is not among the frame's inner units, so the base call does not reach it; reset()
    // passes its call on for the same reason.
    if (chorusUnit != nullptr) chorusUnit->setSampleRate(hz);
    CompositeUnit::setSampleRate(hz);
    clipper.setSampleRate(hz);
    lfo.setSampleRate(hz);
    lfoResync = true;
    reset();
}

void EffQuaddonVerb::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    lfoResync = true;
}

void EffQuaddonVerb::reset()
{
    CompositeUnit::reset();
    if (chorusUnit != nullptr) chorusUnit->reset();
    clipper.reset();
}

int EffQuaddonVerb::wetLatency()
{
    // The sum varies with style and FX mode, since updateChain lists the reverb and duckBus only
    // where they run.
    int sum = clipper.getLatency();
    for (int k = 0; k < chainCount; ++k)
        sum += chain[k]->getLatency();
    return sum;
}

int EffQuaddonVerb::getTailKind() const
{
    return getParameter(kVerbTime) > 0.5f ? 2 : 1;
}

void EffQuaddonVerb::processWet(float* const* channels, int frames)
{
    for (int at = 0; at < frames; at += kRun)
    {
        float* run[2] = {channels[0] + at, channels[1] + at};
        runBlock(run, std::min(kRun, frames - at));
    }
}

void EffQuaddonVerb::runBlock(float* const* block, int n)
{
    const float* input[2] = {block[0], block[1]};
    // Copied before the stage overwrites the block in place; the copy later feeds the mixer and
    // keys the compressors.
    dryBuffer.copyFromChannels(input, 2, n);
    float* dry[2] = {dryBuffer.left(), dryBuffer.right()};
    const float* dryPair[2] = {dry[0], dry[1]};
    // Reading and clearing in one step means a change made while applyFxMode works raises the flag
    // again for the next run.
    if (fxChanged.exchange(false)) applyFxMode();

    float value;
    const float bpm = effectiveTempo();
    if (lfoResync.exchange(false))
    {
        // Beats per minute to cycles per second: 120 with a length of 1 beat gives 2 Hz, with 4
        // beats 0.5 Hz.
        const float f = bpm / (60.0f * animateBeats);
        lfo.setRate(f);
        // The phase is rebuilt as though the present rate had run since the last first note, which
        // keeps the LFO in step with that note after a tempo or rate change. For example, 30000
        // samples at 48000 Hz and 2 Hz are 1.25 cycles; the fraction 0.25 of a 24000-sample cycle
        // restarts it at sample 6000.
        const double cycles = double(samplesSinceStart) / double(sampleRate) * double(f);
        value = lfo.restart(int(double(sampleRate) / double(f) * (cycles - std::floor(cycles))));
    }
    else
    {
        value = lfo.tick(n);
    }
    // An LFO value of 0.5 leaves the tone base unmoved. Amount 0.5, base 0.75 and value 1 add up
    // to 1.25, which the clamp holds at 1.
    enhancer.setParameter(kEnhancerComp, std::clamp(animateAmount * (2.0f * value - 1.0f) + animateToneBase, 0.0f, 1.0f));
    // Starting over past 2^30 keeps the int from overflowing; the LFO notices only at its next
    // resync.
    samplesSinceStart = samplesSinceStart > (1 << 30) ? 0 : samplesSinceStart + n;

    runInner(stage(), block, n);
    runInner(eq, block, n);
    if (style != kClang) runInner(reverb, block, n);
    runInner(enhancer, block, n);

    // Where the mixer sits decides what the rest acts on. In mode 0 the smash units, clipper and
    // output gain work on dry and wet together; in modes 1 and 2 they work on the wet signal
    // alone, and the dry joins after the output gain.
    if (fxMode == 0) mixer.process(dryPair, block, n);
    if (fxMode == 1) duckBus.processKeyed(block, block, dry, n);
    for (EffModule* unit : smashUnits)
    {
        if (fxMode == 2)
            unit->processKeyed(block, block, dry, n);
        else
            runInner(*unit, block, n);
    }
    if (fxMode == 2) smashDuck.applyToStereo(block[0], block[1], n);
    clipper.process(block[0], block[1], n);
    if (output.isSettled() && smashMakeup.isSettled())
    {
        const float g = output.current() * smashMakeup.current();
        for (int i = 0; i < n; ++i)
        {
            block[0][i] *= g;
            block[1][i] *= g;
        }
    }
    else
    {
        // Local copies step in registers: the block's stores cannot alias them.
        CompositeRamp gain = output, makeup = smashMakeup;
        for (int i = 0; i < n; ++i)
        {
            const float g = gain.advance() * makeup.advance();
            block[0][i] *= g;
            block[1][i] *= g;
        }
        // Without this write-back the ramps would begin each run from the same point and never
        // settle.
        output = gain;
        smashMakeup = makeup;
    }
    if (fxMode != 0) mixer.process(dryPair, block, n);
}

bool EffQuaddonVerb::displayText(int index, float x, char* text)
{
    return percentOrFaderText(index, x, text, {kVerbMod, kAnimateAmount, kSmashAmount, kAnimateTone}, kOutputGain);
}

void EffQuaddonVerb::getParameterDisplay(int index, char* text, float value)
{
    // "Clang" has no running reverb to describe the time, so it shows a percentage instead.
    if (index == kVerbTime && style != kClang)
        reverb.getParameterDisplay(kReverbTime, text, value);
    else if (index == kVerbTime)
        formatFixed(text, 100.0 * double(getParameter(kVerbTime)), 2);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffQuaddonVerb::getParameterLabel(int index, char* text)
{
    // Must branch as getParameterDisplay does, or the number and its unit would disagree.
    if (index == kVerbTime && style != kClang)
        reverb.getParameterLabel(kReverbTime, text);
    else if (index == kVerbTime)
        text[0] = '%', text[1] = 0;
    else
        CompositeUnit::getParameterLabel(index, text);
}
