/*
 * Turns outer knobs into settings of inner effect units and runs those units in place on one
 * stereo buffer. setParameter translates a knob through curves or a choice, while processWet moves
 * the fine pitch by two LFOs and then runs the chain, with the output gain applied ahead of the
 * reverb. The flags roomEnabled and springSelected, set by knobs, choose the branches taken there.
 * The cabinet is shared with a background load, so reset and runRoom first try to take the loader
 * and leave the cabinet alone when it is busy.
 */
#include "effects/composite/MurkelVerb.h"

#include "effects/composite/LfoInnerUnits.h"
#include "effects/composite/SampleFileLoader.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/ReverbUnits.h"
#include "effects/rack/units/ToxicSmasher.h"
#include "effects/zuzir/ZuzirImager.h"
#include "effects/zuzir/ZuzirSpringVerb.h"
#include "effects/zuzir/ZuzirValveRadio.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The item order is fixed by setParameter: 1 selects the spring, 2 and 3 move the coarse pitch up
// or down, and 0, 2 and 3 run the plate.
const char* const kModeItems[] = {"Steel", "Coil", "Up", "Down", nullptr};

// An entry's position is its parameter index. The two entries named " " hold places 3 and 7, which
// is why the Param enum jumps to 4 and 8.
const DizurezezParam kParams[] = {
    {"Mix", 0, 0.5f, ""},
    {"Verb Time", 0, 0.5f, ""},
    {"Verb Type", 4, 0.0f, ""},
    {" ", 8, 0.5f, ""},
    {"Flutter ", 0, 0.5f, "%"},
    {"Modulation ", 0, 0.5f, "%"},
    {"Crunch ", 0, 0.5f, "%"},
    {" ", 3, 0.5f, ""},
    {"Lo Cut", 0, 0.5f, ""},
    {"Hi Cut", 0, 0.5f, ""},
    {"Mode", 1, 0.5f, "", kModeItems},
    {"Predelay", 0, 0.5f, "ms"},
    {"Width", 0, 0.5f, ""},
    {"Output Gain", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Murkel Verb", 14, kParams};

// Lies outside the 0 to 1 parameter range. In the tables below it stands at inner parameters that
// this unit drives itself, for example 1, 2 and 11 of the radio, which are the targets of curves 0
// to 2. Entries left out at the end of a table are 0, not kUnset.
constexpr float kUnset = -1.0f;
const float kSmasherSeeds[15] = {kUnset, kUnset, 0.0f, 0.0f, 0.71f, 1.0f, 0.585f,
                                 1.0f,   0.0f,   0.0f, 0.0f, 1.0f,  0.0f, 0.0f};
const float kRadioSeeds[15] = {1.0f, kUnset, kUnset, 0.02f, 0.0f, 0.155f, 1.0f, 0.025f, 0.0f, 0.0f, 0.135f, kUnset};
const float kChorusSeeds[15] = {1.0f, 0.411458f, kUnset, kUnset, 0.04f, 1.0f, 0.0f,
                                0.0f, 0.0f,      1.0f,   0.0f,   0.5f,  kUnset};
const float kSpringSeeds[15] = {kUnset, kUnset, 0.165f, 0.5f, 0.1f, 0.755f, 0.0f,
                                0.67f,  1.0f,   0.32f,  0.155f, 0.0f, 0.5f};
const float kPlateSeeds[15] = {kUnset, kUnset, 0.495f, 0.5f, 0.0f, 0.5f, 1.0f, 0.5f,
                               0.0f,   0.37f,  0.5f,   0.175f, 0.0f, 0.0f, 0.0f};
const float kPitchSeeds[15] = {1.0f, kUnset, 0.5f, 0.5f, 0.5f, 0.5f, 0.77f};
const float kImagerSeeds[15] = {0.5f, 0.5f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.5f};

// Curves 0-2 drive the valve radio, 3-5 the chorus, 6-9 the two reverbs; 10 and 11 the flutter depths.
const int kCurveTargets[12] = {1, 2, 11, 2, 3, 12, 0, 1, 0, 1, 0, 0};
// The points of all curves in one flat list without counts: each curve begins at x = 0 and ends at
// x = 1, and their order matches kCurveTargets. Curves 10 and 11 are read directly for the LFO
// depths, so their target entries of 0 name no inner parameter.
const Point2D kCurvePoints[] = {
    {0.0f, 0.0f}, {1.0f, 1.0f},                                                  // "LoPass"
    {0.0f, 0.0f}, {1.0f, 0.63f},                                                 // "HiPass"
    {0.0f, 0.5f}, {0.299f, 0.556f}, {0.508f, 0.668f}, {0.759f, 0.92f}, {1.0f, 1.0f}, // "Gain"
    {0.0f, 0.0f}, {1.0f, 1.0f},                                                  // chorus depth
    {0.0f, 0.0f}, {0.208556f, 0.26738f}, {1.0f, 0.502674f},                     // chorus maximum delay
    {0.0f, 0.5f}, {0.406f, 0.82f}, {1.0f, 0.86f},                                // chorus volume
    {0.0f, 0.0f}, {0.2f, 0.6f}, {1.0f, 1.0f},                                    // spring "Mix"
    {0.0f, 0.0f}, {0.3f, 0.7f}, {1.0f, 1.0f},                                    // "Spring Time"
    {0.0f, 0.0f}, {0.2f, 0.5f}, {1.0f, 1.0f},                                    // plate "Mix"
    {0.0f, 0.0f}, {1.0f, 1.0f},                                                  // plate "Time"
    {0.0f, 0.0f}, {0.7f, 0.05f}, {1.0f, 1.0f},                                   // flutter depth
    {0.0f, 0.0f}, {0.7f, 1.0f}, {1.0f, 0.0f},                                    // wander depth
};

constexpr float kFlutterRate = 16.8193f;
constexpr float kWanderRate = 48.0f;
constexpr float kPitchCentre = 0.5f;
constexpr float kRoomLevel = 0.045f; // -18.2 dB
// displayText writes this range as 120 ms, so the two numbers must change together.
constexpr float kMaxPredelaySeconds = 0.12f;

// Inner parameter indexes.
constexpr int kSmasherMix = 0, kSmasherCrush = 1;
// These indexes must agree with the targets of curves 0 and 1, since forwardedText uses them to
// show the text of the parameters those curves move.
constexpr int kRadioLoPass = 1, kRadioHiPass = 2;
constexpr int kPitchCoarse = 1, kPitchFine = 2;
constexpr int kImagerStereo = 1;

// Gives the same default for every index, in the callback form that addInner takes.
float halfDefault(int)
{
    return 0.5f;
}

template <class Zuzir>
float zuzirDefault(int k)
{
    return Zuzir::description().defaultAt(k);
}
} // namespace

const DizurezezDescription& EffMurkelVerb::description()
{
    return kDescription;
}

EffMurkelVerb::EffMurkelVerb()
    : CompositeUnit(kDescription, true),
      smasher(addInner<ToxicSmasher>(kSmasherSeeds, ToxicSmasher::paramDefault)),
      radio(addInner<CZuzir_ValveRadio>(kRadioSeeds, zuzirDefault<CZuzir_ValveRadio>)),
      chorus(makeSeededChorus(kChorusSeeds)),
      spring(addInner<CZuzir_SpringVerb>(kSpringSeeds, zuzirDefault<CZuzir_SpringVerb>)),
      plate(addInner<EffPlateReverb>(kPlateSeeds, halfDefault)),
      pitchShifter(addInner<EffPitchShifter>(kPitchSeeds, halfDefault)),
      imager(addInner<CZuzir_Imager>(kImagerSeeds, zuzirDefault<CZuzir_Imager>))
{
    // setParameter reads the curves and uses the LFOs, the loader and the output ramp, so these
    // are prepared before the defaults are applied at the end.
    buildMacroCurves(curves, 12, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));

    // setup takes a tenth of the rate, whereas setRate in setSampleRate takes the rate itself.
    flutterLfo.setup(0.5f, 0.0f, kFlutterRate / 10.0f);
    flutterLfo.setWaveform(0);
    wanderLfo.setup(0.5f, 0.0f, kWanderRate / 10.0f);
    wanderLfo.setWaveform(1);
    wanderLfo.setWander(1.0f, 0.0f, 1);

    cabinet.reset();
    cabinet.setSampleRate(44100.0f, 2, 2);
    cabinet.setLevel(kRoomLevel);
    roomAdapter.setChannels(2);
    loader.folderName = kFolderName;
    // The loader keeps a pointer to this unit's cabinet, so the cabinet must outlive any load.
    loader.model = &cabinet;
    // The folder's list is built now, so that choosing a file later only looks it up.
    countImpulseFiles(loader);

    addRamp(output);
    applyDefaults();
}

EffMurkelVerb::~EffMurkelVerb()
{
    // Closed in the body, while the members, and so the cabinet the loader points to, still exist.
    loader.close();
}

// Works without a unit: a temporary loader pointed at the same folder supplies the list. "Flat"
// comes first because choice 0 means no room in setParameter.
void EffMurkelVerb::writeFileMenu(XjString& text)
{
    ImpulseLoader lookup;
    lookup.folderName = kFolderName;
    writeImpulseFileMenu(lookup, "Flat", "wav", text);
}

void EffMurkelVerb::setSampleRate(float hz)
{
    // The negated comparison also turns away NaN, and isfinite turns away infinity, so the old
    // rate stays in force.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    for (LumoraBasicDelay& line : predelay)
        line.setSampleRate(hz);
    chorus->setSampleRate(hz);
    flutterLfo.setSampleRate(hz);
    wanderLfo.setSampleRate(hz);
    flutterLfo.setRate(kFlutterRate);
    wanderLfo.setRate(kWanderRate);
    // A load that runs now ends at the new rate.
    loader.sampleRate.store(hz);
    CompositeUnit::setSampleRate(hz);
}

void EffMurkelVerb::reset()
{
    CompositeUnit::reset();
    chorus->reset();
    for (LumoraBasicDelay& line : predelay)
        line.reset();
    // The wobble starts over, so that a unit sounds the same after every reset.
    flutterLfo.restart();
    wanderLfo.restart();
    // A running load resets the cabinet itself when it ends.
    if (!loader.tryTake()) return;
    // Done while the loader is held, so that no load can swap the impulse in the middle of it.
    cabinet.reset();
    cabinet.setSampleRate(getSampleRate(), 2, 2);
    loader.giveBack();
}

void EffMurkelVerb::prepareParameter(int index, float value)
{
    // NaN is refused here because clamp would let it through to the conversion to an integer.
    if (index != kVerbType || std::isnan(value)) return;
    const int n = paramToInt(std::clamp(value, 0.0f, 1.0f));
    // Choice 0 is "Flat" and has no file to load. The rate is the one setSampleRate stored in the
    // loader.
    if (n != 0) requestImpulseLoad(loader, n, loader.sampleRate.load());
}

void EffMurkelVerb::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    // Read back so that the code below works with the value the base class holds. The range check
    // above must come first, as index may be outside the parameter table.
    const float x = getParameter(index);
    switch (index)
    {
    case kMix:
        applyMix(x);
        break;
    // Both reverbs follow the knob although one of them runs at a time, so a change of Mode finds
    // the other already at the right time. The mix rises along with the time: at x = 0.2 the
    // spring's is 0.6 and the plate's 0.5.
    case kVerbTime:
        applyCurve(spring, curves[6], x);
        applyCurve(spring, curves[7], x);
        applyCurve(plate, curves[8], x);
        applyCurve(plate, curves[9], x);
        break;
    case kVerbType:
    {
        const int n = paramToInt(x);
        // Set at once, before the load has finished. Until an impulse is there, runRoom passes its
        // input and processWet already uses the room gain.
        roomEnabled = n != 0;
        if (n != 0) requestImpulseLoad(loader, n, getSampleRate());
        break;
    }
    case kFlutter:
        // The two depths cross over along the knob. At x = 0.7 the flutter depth is 0.5 x 0.05 =
        // 0.025 and the wander depth is at its peak of 0.5; at x = 1 the flutter reaches 0.5 and
        // the wander is back at 0.
        flutterLfo.setDepth(0.5f * curves[10].valueAt(x));
        wanderLfo.setDepth(0.5f * curves[11].valueAt(x));
        break;
    case kModulation:
        applyCurve(*chorus, curves[3], x);
        applyCurve(*chorus, curves[4], x);
        applyCurve(*chorus, curves[5], x);
        break;
    case kCrunch:
        // The crusher's mix falls slightly as the crush grows, from 1.0 at x = 0 to 0.92 at x = 1.
        smasher.setParameter(kSmasherMix, float(1.0 - 0.08 * double(x)));
        smasher.setParameter(kSmasherCrush, x);
        break;
    case kLoCut:
        // Lo Cut moves two radio parameters: the high-pass, which ends at 0.63 rather than 1, and
        // the gain, which climbs from 0.5 to 1.0.
        applyCurve(radio, curves[1], x);
        applyCurve(radio, curves[2], x);
        break;
    case kHiCut:
        applyCurve(radio, curves[0], x);
        break;
    case kMode:
    {
        const int n = paramToInt(x);
        springSelected = n == 1;
        // 0.5 is the centre and stands for no coarse shift; 1.0 and 0.0 are the two ends of the
        // range.
        pitchShifter.setParameter(kPitchCoarse, n == 2 ? 1.0f : (n == 3 ? 0.0f : 0.5f));
        break;
    }
    case kPredelay:
        for (LumoraBasicDelay& line : predelay)
            line.setDelayTime(kMaxPredelaySeconds * x);
        break;
    case kWidth:
        // Halved, so that full width puts the imager at 0.5, the same value as in its seed table,
        // and zero width puts it at 0.
        imager.setParameter(kImagerStereo, 0.5f * x);
        break;
    case kOutputGain:
        // Sets a target only; processWet moves the gain towards it frame by frame.
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

// Runs the cabinet in place over channels through an adapter that cuts the frames into blocks.
// When the loader is busy, the impulse is not loaded or the adapter does not begin, the samples
// stay as they came.
void EffMurkelVerb::runRoom(float* const* channels, int frames)
{
    // The loader's job owns the cabinet while it swaps the impulse: the room is skipped then.
    if (!loader.tryTake()) return;
    // A cabinet without an impulse (its file is not there) would silence the path: the room then passes
    // its input.
    const float* inputs[2] = {channels[0], channels[1]};
    // Asked only after the loader is taken, since a running load could otherwise change the answer
    // before process is called.
    if (cabinet.isLoaded() && roomAdapter.begin(channels, inputs, frames))
    {
        do
        {
            float* out[2] = {roomAdapter.outBlock(0), roomAdapter.outBlock(1)};
            const float* in[2] = {roomAdapter.workBlock(0), roomAdapter.workBlock(1)};
            cabinet.process(out, in);
        } while (roomAdapter.next());
    }
    // Reached with and without an impulse. Any new early return above must give the loader back
    // too, or later blocks and resets would find it busy.
    loader.giveBack();
}

void EffMurkelVerb::processWet(float* const* channels, int frames)
{
    float* left = channels[0];
    float* right = channels[1];

    // The fine pitch follows both LFOs once per block.
    const float flutter = flutterLfo.tick(frames);
    const float wander = wanderLfo.tick(frames);
    // Both LFO values become offsets around the centre of 0.5, and the clamp keeps their sum
    // within the parameter's range.
    const float fine = ModulationLfo::bipolar(flutter, 0.5f) + kPitchCentre + ModulationLfo::bipolar(wander, 0.5f);
    pitchShifter.setParameter(kPitchFine, std::clamp(fine, 0.0f, 1.0f));

    predelay[0].processChannel(left, left, frames);
    predelay[1].processChannel(right, right, frames);
    runInner(smasher, channels, frames);
    runInner(radio, channels, frames);
    runInner(*chorus, channels, frames);
    // Sums to mono before the room: from here both channels hold the same samples.
    for (int i = 0; i < frames; ++i)
        left[i] = right[i] = (left[i] + right[i]) * 0.5f;

    // The gain follows the menu choice, not whether the room really ran, so the level does not
    // jump when a block finds the loader busy. The flat gain is 0.7 times the room gain: 0.7 x
    // 0.707 = 0.4949.
    float g = kFlatGain;
    if (roomEnabled)
    {
        runRoom(channels, frames);
        g = kRoomGain;
    }
    for (int i = 0; i < frames; ++i)
    {
        // Advanced once per frame and shared by both channels. A call for each channel would give
        // them different gains and run the ramp at double speed.
        const float gain = output.advance() * g;
        left[i] *= gain;
        right[i] *= gain;
    }

    // The reverb that is not selected is not processed and keeps what it held until it is chosen
    // again or reset.
    if (springSelected)
        runInner(spring, channels, frames);
    else
        runInner(plate, channels, frames);
    // Comes after the reverb, so the wobble bends the reverb's tail and not just its input.
    runInner(pitchShifter, channels, frames);
    runInner(imager, channels, frames);
}

int EffMurkelVerb::getTailKind() const
{
    return getParameter(kVerbTime) > 0.5f ? 2 : 1;
}

int EffMurkelVerb::archive(ArchiveElement& element, void*, int storing)
{
    // The archive helper works on arrays of slots; this unit passes a single slot, tied to its
    // "Verb Type" parameter.
    const int slotOn[1] = {roomEnabled ? 1 : 0};
    const int params[1] = {kVerbType};
    return archiveImpulseFiles(element, storing, 1, &loader, slotOn, *this, params, kFolderName);
}

// innerIndex is written only when a unit is returned. "Verb Time" follows the reverb in use, so
// its text can change with Mode while the knob stands still.
EffModule* EffMurkelVerb::forwardedText(int index, int& innerIndex) const
{
    switch (index)
    {
    case kVerbTime:
        innerIndex = 1;
        return springSelected ? static_cast<EffModule*>(&spring) : static_cast<EffModule*>(&plate);
    case kLoCut:
        innerIndex = kRadioHiPass;
        return &radio;
    case kHiCut:
        innerIndex = kRadioLoPass;
        return &radio;
    default:
        return nullptr;
    }
}

void EffMurkelVerb::getParameterDisplay(int index, char* text, float value)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterDisplay(innerIndex, text, value);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffMurkelVerb::getParameterLabel(int index, char* text)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterLabel(innerIndex, text);
    else
        CompositeUnit::getParameterLabel(index, text);
}

// Writes the texts this unit formats itself; false leaves text untouched for the caller to fill.
// Crunch at 0.25 is written as 25 with two decimals.
bool EffMurkelVerb::displayText(int index, float x, char* text)
{
    switch (index)
    {
    case kFlutter:
    case kModulation:
    case kCrunch:
        formatFixed(text, 100.0 * double(x), 2);
        return true;
    case kPredelay:
        formatFixed(text, 120.0 * double(x), 2);
        return true;
    case kWidth:
        // Anything below 0.01 reads as mono, so the smallest width shown as a number is 1 percent.
        if (x < 0.01f)
        {
            std::strcpy(text, "MONO");
            return true;
        }
        formatFixed(text, 100.0 * double(x), 1);
        std::strcat(text, " % Stereo");
        return true;
    case kOutputGain:
        faderToDbText(x, text);
        return true;
    default:
        return false;
    }
}
