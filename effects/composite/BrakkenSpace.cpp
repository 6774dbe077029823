/*
 * Passes each 32-sample slice through the impulse cabinet, pitch shifter, chorus, one ambience
 * engine, compressor and two cut filters, then mixes it with a copy of the input. setParameter()
 * hands each macro to the inner units that need it. Once audio runs, a mode change is only
 * requested there, and processSlice() carries it out when the fader allows. applyMode() keeps the
 * base class's chain in step with the engine that processSlice() picks. Low-cut moves and bypass
 * blends are also targets that the audio path follows and reset() jumps to. The loader shares the
 * cabinet with the audio path, which must take it before use.
 */
#include "effects/composite/BrakkenSpace.h"

#include "effects/models/BilinSection.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/AmbienceUnit.h"
#include "effects/rack/units/CabinetStage.h"
#include "effects/rack/units/MagneticEchoUnit.h"
#include "effects/rack/units/ModelWrapperUnits.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/ReverbUnits.h"
#include "effects/rack/units/StompWrapperUnits.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <iterator>

namespace
{
// Same order as Mode, whose values index the per-mode tables; the null pointer ends the list.
const char* const kModeItems[] = {"Inverse", "Reverb", "Echo", "Multitap", "BPM Dly", nullptr};

// The position in this table is the parameter index, so its order must match Param. Positions 11
// and 14 have blank names and no enumerator, which is why kLoCut is set to 12 by hand.
const DizurezezParam kParams[] = {
    {"Mix", 0, 0.5f, ""},
    {"Natural Blend", 0, 0.5f, "%"},
    {"Ambi Time", 0, 0.5f, ""},
    {"Ambi Regen", 0, 0.5f, ""},
    {"Ambi Type", 1, 0.5f, "", kModeItems},
    {"Ambi Mod", 0, 0.5f, "%"},
    {"Ambi Spread", 0, 0.5f, "%"},
    {"Output Gain", 0, 0.5f, "dB"},
    {"Sub Oct", 0, 0.5f, "%"},
    {"Color", 0, 0.0f, ""},
    {"Spaces", 4, 0.5f, ""},
    {" ", 8, 0.5f, ""},
    {"Lo Cut", 0, 0.0f, "Hz"},
    {"Hi Cut", 0, 1.0f, "Hz"},
    {" ", 3, 0.5f, ""},
};

const DizurezezDescription kDescription{"Brakken Space", 15, kParams};

enum Param
{
    kMix,
    kBlend,
    kTime,
    kRegen,
    kType,
    kMod,
    kSpread,
    kOutput,
    kSubOct,
    kColor,
    kSpaces,
    kLoCut = 12,
    kHiCut
};

// The order carries meaning: everything from kEcho on runs the tape echo, and the comparisons with
// kEcho and kReverb rely on it. The values also index kModeGains.
enum Mode
{
    kInverse,
    kReverb,
    kEcho,
    kMultitap,
    kBpmDelay
};

// Used only to look up the inner units' defaults. The ambience and the compressor bring their own
// paramDefault functions and need no number here.
constexpr int kTypeAnalogChorus = 38, kTypeMagneticEcho = 77, kTypePitchShifter = 78, kTypeReverbInverse = 79;
// Inner parameter indexes.
constexpr int kPitchMix = 0, kPitchModRate = 5;
constexpr int kEchoSync = 4, kEchoFeedback = 5, kEchoWow = 8, kEchoSpread = 11, kEchoMultihead = 12;

// Lies outside the 0..1 range of the other seeds, so it cannot be mistaken for a parameter value.
constexpr float kUnset = -1.0f;
const float kPitchSeeds[15] = {kUnset, 0.0f, 0.5f, 0.5f, 0.5f, kUnset, 0.76f};
const float kChorusSeeds[15] = {kUnset, kUnset, 1.0f, 0.0f, 0.0f, 1.0f, 0.0f};
const float kInverseSeeds[15] = {kUnset, kUnset, kUnset, 1.0f, 0.0f, 1.0f, kUnset, kUnset, 0.66f};
const float kAmbienceSeeds[15] = {kUnset, 0.61f, kUnset, kUnset, 1.0f,  1.0f,   0.69f, 0.685f,
                                  0.805f, 0.785f, 0.605f, 0.36f, kUnset, 1.0f, 0.0f};
const float kEchoSeeds[15] = {kUnset, 0.5f, 0.5f, kUnset, kUnset, kUnset, 0.0f,
                              1.0f,   kUnset, 0.0f, 1.0f, kUnset, kUnset, 0.5f};
const float kCompSeeds[15] = {kUnset, 1.0f, 1.0f,   0.195f, 0.585f, 0.06f, 0.68f, 0.475f,
                              0.18f,  0.865f, 0.62f, 0.12f,  1.0f,   1.0f,  0.22f};

// Curves 0 and 1 drive the chorus's mix and rate; 2 and 3 give the high cut's frequency and gain.
const int kCurveTargets[4] = {0, 1, 0, 0};
// The high cut's points work out to 50 Hz at +20 dB, 1000 Hz at +6 dB and 20000 Hz at 0 dB for
// knob positions 0, 0.5 and 1, so the level rises as the cut takes more away.
const Point2D kCurvePoints[] = {
    {0.0f, 0.0f},     {0.5f, 0.63f},      {1.0f, 1.0f},  // chorus "Mix"
    {0.0f, 0.0f},     {1.0f, 0.725f},                    // chorus "Rate"
    {0.0f, 0.21175f}, {0.5f, 0.605871f}, {1.0f, 1.0f},  // high-cut frequency
    {0.0f, 0.91659f}, {0.5f, 0.625f},    {1.0f, 0.5f},  // high-cut gain
};

// -7, +9, +3, 0 and +3 dB.
constexpr float kModeGains[EffBrakkenSpace::kModes] = {0.4467f, 2.8183f, 1.4125f, 1.0f, 1.4125f};
// About -18 dB, applied between the chorus and the ambience in mode "Reverb" only. Together with
// that mode's +9 dB after the engine, the path gets a net -9 dB.
constexpr float kReverbChorusGain = 0.1259f;
constexpr float kCabinetLevel = 0.18f; // -12.8 dB
// Knob positions beyond these ends switch the cut off. The text and label functions use the same
// limits, so "OFF" appears exactly when the filter is bypassed.
constexpr float kCutOffBelow = 0.004f, kCutOffAbove = 0.996f;
// Share of the remaining distance covered per sample: about 63% after 500 samples, or 11 ms at
// 44.1 kHz. It counts samples, so the blend is quicker at higher rates.
constexpr float kCutBlendStep = 0.002f;
constexpr float kLoCutDamping = 1.8f;

// Exponential from 30 Hz at 0 to 2500 Hz at 1; the middle gives 30 * sqrt(83.33), about 274 Hz.
// Both the filter design and the displayed text use it.
float loCutFrequency(float v)
{
    return 30.0f * std::pow(83.333336f, v);
}

float pitchDefault(int k)
{
    return getEffectParamDefault(kTypePitchShifter, k);
}

float chorusDefault(int k)
{
    return getEffectParamDefault(kTypeAnalogChorus, k);
}

float inverseDefault(int k)
{
    return getEffectParamDefault(kTypeReverbInverse, k);
}

float echoDefault(int k)
{
    return getEffectParamDefault(kTypeMagneticEcho, k);
}

// Works on exactly one stereo slice, so the block must hold kBlock samples per channel.
void scale(float* const* block, float gain)
{
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < SubBlockAdapter::kBlock; ++i)
            block[c][i] *= gain;
}
} // namespace

const DizurezezDescription& EffBrakkenSpace::description()
{
    return kDescription;
}

void EffBrakkenSpace::writeFileMenu(XjString& text)
{
    CabinetStage::writeFileMenu(kFolderName, false, text);
}

EffBrakkenSpace::EffBrakkenSpace()
    : CompositeUnit(kDescription, false),
      pitch(addInner<EffPitchShifter>(kPitchSeeds, pitchDefault)),
      chorus(addInner<EffAnalogChorus>(kChorusSeeds, chorusDefault)),
      inverse(addInner<EffReverbInverse>(kInverseSeeds, inverseDefault)),
      // The inner-use variant: no self-reset on loud output, no worker smoothing.
      ambience(addInner<Ambience>(kAmbienceSeeds, Ambience::paramDefault, true)),
      echo(addInner<EffMagneticEcho>(kEchoSeeds, echoDefault)),
      compressor(addInner<MultibandComp>(kCompSeeds, MultibandComp::paramDefault))
{
    // applyCurve() and applyHiCut() read these curves, so they are built before any parameter is
    // set.
    buildMacroCurves(curves, 4, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    cabinet.reset();
    cabinet.setSampleRate(44100.0f, 2, 2);
    cabinet.setLevel(kCabinetLevel);
    // The folder name must be in place before the files are counted below, and the model before a
    // load can be requested.
    loader.bypassAllowed = false;
    loader.folderName = kFolderName;
    loader.model = &cabinet;
    // The folder's list is built now, so that choosing a file later only looks it up.
    countImpulseFiles(loader);
    slicer.setChannels(2);
    for (auto& pair : cuts)
        for (LumoraBiquadFilter& filter : pair)
            filter.setSampleRate(getSampleRate());
    // Matches the initial mode, 0 or "Inverse"; applyMode() replaces the chain when the mode
    // changes.
    setChain({&pitch, &chorus, &inverse, &compressor});
    // Last, because setting parameters uses the curves, loader, filters and chain prepared above.
    applyDefaults();
}

EffBrakkenSpace::~EffBrakkenSpace()
{
    // No load job may touch the cabinet once it goes.
    loader.close();
}

//==============================================================================
void EffBrakkenSpace::setSampleRate(float hz)
{
    // Written as a negated comparison so that NaN is refused along with zero and negative rates.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    for (auto& pair : cuts)
        for (LumoraBiquadFilter& filter : pair)
            filter.setSampleRate(hz);
    // Kept in the loader too, where prepareParameter() reads it.
    loader.sampleRate.store(hz);
    CompositeUnit::setSampleRate(hz);
    // Comes after the base class has taken the new rate, because the design reads getSampleRate().
    applyHiCut();
}

void EffBrakkenSpace::setTempo(float bpm)
{
    CompositeUnit::setTempo(bpm);
    echo.setTempo(bpm);
}

void EffBrakkenSpace::reset()
{
    CompositeUnit::reset();
    for (auto& pair : cuts)
        for (LumoraBiquadFilter& filter : pair)
            filter.reset();
    spaceMixer.jumpToTargets();
    // The glide ends at its target first, then applyLoCut() derives the filter and its bypass
    // target from it. Only after that can the smoothed bypass values be copied from the targets.
    loCutGlide.value = loCutGlide.target;
    loCutGlide.active = 0;
    applyLoCut();
    for (int k = 0; k < 2; ++k)
        bypassSmoothed[k] = bypassTarget[k];
    // Never waits: if a load holds the cabinet, this step is skipped.
    if (loader.tryTake())
    {
        // A running load resets the cabinet itself.
        cabinet.reset();
        cabinet.setSampleRate(getSampleRate(), 2, 2);
        loader.giveBack();
    }
    // Otherwise the first slice after the reset would mix in sound from before it.
    std::memset(feedback, 0, sizeof(feedback));
    feedbackActive = false;
    // Removes the slicing delay from wetLatency() until calls of uneven length bring it back.
    slicer.setAligned();
    // Nothing sounds until the next block: a pending switch happens now, and changes made before that
    // block take effect at once, as after construction, so a reused unit never fades on the wall clock.
    if (requestedMode != currentMode)
    {
        currentMode = requestedMode;
        applyMode();
    }
    modeFader.resetFader();
    impulseFader.resetFader();
    started = false;
}

// The value can change while running, as it depends on the slicer's alignment and on the chain of
// the current mode.
int EffBrakkenSpace::wetLatency()
{
    return (slicer.isAligned() ? 0 : SubBlockAdapter::kBlock) + CompositeUnit::wetLatency();
}

int EffBrakkenSpace::getTailKind() const
{
    const bool echoMode = currentMode > kReverb;
    // The conditional operator binds last, so the whole "or" expression chooses between 2 and 1.
    return getParameter(kTime) > 0.5f || (echoMode && getParameter(kRegen) > 0.5f) ? 2 : 1;
}

int EffBrakkenSpace::archive(ArchiveElement& element, void*, int storing)
{
    static const int fileParams[1] = {kSpaces};
    return archiveImpulseFiles(element, storing, 1, &loader, &impulseEnabled, *this, fileParams, kFolderName);
}

//==============================================================================
bool EffBrakkenSpace::parameterLoads(int index) const
{
    return index == kSpaces;
}

// std::clamp returns NaN unchanged, so NaN is turned away before the conversion to an integer.
void EffBrakkenSpace::prepareParameter(int index, float value)
{
    if (index != kSpaces || std::isnan(value)) return;
    requestImpulseLoad(loader, paramToInt(std::clamp(value, 0.0f, 1.0f)), loader.sampleRate.load());
}

void EffBrakkenSpace::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    // Reads back the stored value instead of using the argument, so everything below agrees with
    // what getParameter() reports.
    const float x = getParameter(index);
    switch (index)
    {
    case kMix:
        // Only ever raised here; setting the mix to 0 leaves the flag as it is.
        if (x > 0.0f) tailFlag = 1;
        spaceMixer.setMix(x);
        break;
    case kBlend:
        // All three engines receive the shared macros whatever the mode, so a newly selected
        // engine already has the current settings. Here 0, 0.5 and 1 become 1, 0.75 and 0.5.
        inverse.setParameter(0, 1.0f - 0.5f * x);
        ambience.setParameter(0, 1.0f - 0.5f * x);
        echo.setParameter(0, 1.0f - 0.5f * x);
        break;
    case kTime:
        inverse.setParameter(1, x);
        ambience.setParameter(2, x);
        echo.setParameter(3, x);
        break;
    case kRegen:
        inverse.setParameter(2, x);
        ambience.setParameter(3, x);
        echo.setParameter(kEchoFeedback, x);
        // Tops out at 0.2, which keeps the slice-to-slice loop around the engine weak. The middle
        // position gives 0.1, the field's initial value.
        feedbackGain = 0.2f * x;
        break;
    case kType:
        // The clamp keeps the mode a valid index into kModeGains.
        changeMode(std::clamp(paramToInt(x), 0, kModes - 1));
        break;
    case kMod:
        applyCurve(chorus, curves[0], x);
        applyCurve(chorus, curves[1], x);
        echo.setParameter(kEchoWow, x);
        break;
    case kSpread:
        inverse.setParameter(6, x);
        inverse.setParameter(7, x);
        ambience.setParameter(12, x);
        // The echo uses only the upper half of its range: 0 becomes 0.5 and 1 stays 1.
        echo.setParameter(kEchoSpread, (x + 1.0f) * 0.5f);
        break;
    case kOutput:
        // Maps 0..1 to -12..+12 dB, so the middle is a gain of exactly 1.
        spaceMixer.setSideGain(std::pow(10.0f, (-12.0f + 24.0f * x) / 20.0f));
        break;
    case kSubOct:
        pitch.setParameter(kPitchMix, x);
        break;
    case kColor:
        compressor.setParameter(0, x);
        break;
    case kSpaces:
        changeImpulse(paramToInt(x));
        break;
    case kLoCut:
        // Only the target is set; processSlice() steps the glide and redesigns the filters.
        loCutGlide.target = x;
        loCutGlide.active = 1;
        break;
    case kHiCut:
        applyHiCut();
        break;
    default:
        break;
    }
}

// Must follow every change of currentMode, since it sets both the echo's switches and the chain.
void EffBrakkenSpace::applyMode()
{
    const bool echoMode = currentMode >= kEcho;
    pitch.setParameter(kPitchModRate, echoMode ? 0.32f : 0.49f);
    if (echoMode)
    {
        // The two switches tell the echo modes apart: "Echo" has both off, "Multitap" only the
        // second on, "BPM Dly" only the first on.
        echo.setParameter(kEchoSync, currentMode == kBpmDelay ? 1.0f : 0.0f);
        echo.setParameter(kEchoMultihead, currentMode == kMultitap ? 1.0f : 0.0f);
    }
    EffModule* engine = currentMode == kInverse ? static_cast<EffModule*>(&inverse)
                        : currentMode == kReverb ? static_cast<EffModule*>(&ambience)
                                                 : static_cast<EffModule*>(&echo);
    // The chorus is left out in the echo modes, as in processSlice(), so the chain holds just the
    // stages that run.
    setChain({&pitch, echoMode ? nullptr : &chorus, engine, &compressor});
}

void EffBrakkenSpace::changeMode(int m)
{
    // Recorded before the early return, so going back to the running mode cancels a pending
    // switch. From "Echo" to "Reverb" and back during the fade, processSlice() finds nothing to
    // change and just fades in again.
    requestedMode = m;
    if (m == currentMode) return;
    if (!started)
    {
        currentMode = m;
        applyMode();
        modeFader.resetFader();
        return;
    }
    modeFader.requestSwitch();
}

void EffBrakkenSpace::changeImpulse(int n)
{
    // The index starts at -1, so the first valid choice always gets through and queues a load.
    if (n == impulseIndex) return;
    impulseIndex = n;
    // The load is queued here, off the audio thread; the fade hides the change of impulse.
    requestImpulseLoad(loader, n, getSampleRate());
    if (!started)
        impulseFader.resetFader();
    else
        impulseFader.requestSwitch();
}

// Works from the gliding value, not the knob. At 0.5 it designs a high-pass at about 274 Hz with
// +4.5 dB; the boost grows to 9 dB at the top.
void EffBrakkenSpace::applyLoCut()
{
    const float v = std::clamp(loCutGlide.value, 0.0f, 1.0f);
    bypassTarget[0] = v < kCutOffBelow ? 1.0f : 0.0f;
    const float f = loCutFrequency(v);
    for (LumoraBiquadFilter& filter : cuts[0])
    {
        filter.section.setHighPass(f, kLoCutDamping);
        filter.section.setGainDb(9.0f * v);
    }
}

// Unlike the low cut, this acts at once without a glide; only switching it on or off is blended.
void EffBrakkenSpace::applyHiCut()
{
    const float x = getParameter(kHiCut);
    bypassTarget[1] = x > kCutOffAbove ? 1.0f : 0.0f;
    const float fs = getSampleRate();
    // Kept below half the rate, where the prewarped frequency would run off to infinity.
    const float f = clampDesignFrequency(10.0f * std::pow(2000.0f, curves[2].valueAt(x)), fs);
    const float gainDb = -24.0f + 48.0f * curves[3].valueAt(x);
    // The first-order low-pass prewarped to f: b0 = b1 = t / (1 + t), a1 = (1 - t) / (1 + t).
    const double t = std::tan(M_PI * double(f) / double(fs));
    // At 1000 Hz and 44.1 kHz, t is about 0.0714, giving b0 = b1 = 0.0666 and a1 = 0.8668. The
    // feedback term is meant to be added, so the gain at 0 Hz is 0.1332 / (1 - 0.8668) = 1 before
    // setGainDb().
    for (LumoraBiquadFilter& filter : cuts[1])
    {
        BiquadSection& section = filter.section;
        section.b0 = section.b1 = float(t / (1.0 + t));
        section.a1 = float((1.0 - t) / (1.0 + t));
        // Clears the second-order terms, leaving a first-order filter.
        section.b2 = section.a2 = 0.0f;
        section.setGainDb(gainDb);
    }
}

const BiquadSection& EffBrakkenSpace::getCutSection(int which, int c) const
{
    // The masks keep both indexes at 0 or 1, whatever is passed in.
    return cuts[which & 1][c & 1].section;
}

//==============================================================================
void EffBrakkenSpace::processWet(float* const* channels, int frames)
{
    // Returns early when the call completes no slice. Input and output are the same buffers, so
    // the slicer hands out separate work blocks.
    if (!slicer.begin(channels, channels, frames)) return;
    do
    {
        float* work[2] = {slicer.workBlock(0), slicer.workBlock(1)};
        processSlice(work);
        std::memcpy(slicer.outBlock(0), work[0], sizeof(float) * SubBlockAdapter::kBlock);
        std::memcpy(slicer.outBlock(1), work[1], sizeof(float) * SubBlockAdapter::kBlock);
    } while (slicer.next());
}

void EffBrakkenSpace::runImpulse(float* const* block)
{
    // The audio path does not wait for the loader: while a load holds the cabinet, or before a
    // space is chosen, the block passes unchanged. Once taken, the cabinet must be given back on
    // every path.
    if (impulseIndex < 0 || !loader.tryTake()) return;
    // A cabinet without an impulse would silence the path: the stage then passes its input.
    if (cabinet.isLoaded())
    {
        // The cabinet writes into the block, so it reads its input from a copy. The cut filters
        // reuse the same scratch buffer later in the slice.
        std::memcpy(scratch[0], block[0], sizeof(scratch[0]));
        std::memcpy(scratch[1], block[1], sizeof(scratch[1]));
        const float* inputs[2] = {scratch[0], scratch[1]};
        cabinet.process(block, inputs);
    }
    loader.giveBack();
}

void EffBrakkenSpace::processSlice(float* const* block)
{
    constexpr int n = SubBlockAdapter::kBlock;
    const float fs = getSampleRate();
    // Copied after slicing, so the dry signal carries the same slicing delay as the wet one.
    std::memcpy(dry[0], block[0], sizeof(dry[0]));
    std::memcpy(dry[1], block[1], sizeof(dry[1]));
    // From here on, mode and impulse changes go through the faders instead of acting at once.
    started = true;

    // Runs once per slice, so a moving low cut is redesigned at most every 32 samples.
    if (loCutGlide.step()) applyLoCut();
    // The switch happens before any stage runs, so the whole slice uses one mode. The fade-in
    // starts even if the request was withdrawn, or the wet signal would stay faded out.
    if (modeFader.advance(n, fs))
    {
        if (requestedMode != currentMode)
        {
            currentMode = requestedMode;
            applyMode();
        }
        modeFader.startFadeIn();
    }
    if (impulseFader.advance(n, fs)) impulseFader.startFadeIn();

    runImpulse(block);
    runInner(pitch, block, n);
    const bool withChorus = currentMode == kInverse || currentMode == kReverb;
    if (withChorus)
    {
        runInner(chorus, block, n);
        if (currentMode == kReverb) scale(block, kReverbChorusGain);
        // Added after the chorus level, so the -18 dB of mode "Reverb" does not touch the
        // feedback.
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < n; ++i)
                block[c][i] += feedbackGain * feedback[c][i];
        feedbackActive = true;
    }
    else if (feedbackActive)
    {
        // Done once on entering an echo mode, so a later return to a chorus mode does not replay
        // an old slice.
        std::memset(feedback, 0, sizeof(feedback));
        feedbackActive = false;
    }
    runInner(currentMode == kInverse ? static_cast<EffModule&>(inverse)
             : currentMode == kReverb ? static_cast<EffModule&>(ambience)
                                      : static_cast<EffModule&>(echo),
             block, n);
    // Saved before the mode gain, so the loop's strength does not depend on that gain. The delay
    // is one slice, about 0.7 ms at 44.1 kHz.
    if (withChorus)
    {
        // The next slice's feedback: this slice's ambience output.
        std::memcpy(feedback[0], block[0], sizeof(feedback[0]));
        std::memcpy(feedback[1], block[1], sizeof(feedback[1]));
    }
    scale(block, kModeGains[currentMode]);
    runInner(compressor, block, n);

    // Each cut blends its filtered copy in and out smoothly as it is switched.
    for (int k = 0; k < 2; ++k)
    {
        // The filters run even while bypassed, which keeps their state current for when they are
        // blended in.
        for (int c = 0; c < 2; ++c)
        {
            std::memcpy(scratch[c], block[c], sizeof(scratch[c]));
            cuts[k][c].processMono(scratch[c], scratch[c]);
        }
        float s = bypassSmoothed[k];
        for (int i = 0; i < n; ++i)
        {
            // At s = 1 the output is the unfiltered block, at s = 0 the filtered copy. One value
            // serves both channels, so the stereo image holds during the blend.
            s += (bypassTarget[k] - s) * kCutBlendStep;
            block[0][i] = (1.0f - s) * scratch[0][i] + s * block[0][i];
            block[1][i] = (1.0f - s) * scratch[1][i] + s * block[1][i];
        }
        bypassSmoothed[k] = s;
    }

    // Both faders act before the mixer, so a switch mutes only the wet signal and the dry one
    // plays on.
    impulseFader.apply(block, n);
    modeFader.apply(block, n);
    const float* dryPair[2] = {dry[0], dry[1]};
    spaceMixer.processWithSide(dryPair, block, n);
}

//==============================================================================
EffModule* EffBrakkenSpace::forwardedText(int index, int& innerIndex) const
{
    // The inner indexes must match those setParameter() uses for the same macro, or the text would
    // describe another control.
    const bool echoMode = currentMode >= kEcho;
    switch (index)
    {
    case kTime:
        innerIndex = currentMode == kInverse ? 1 : currentMode == kReverb ? 2 : 3;
        break;
    case kRegen:
        // The inverse engine's text is not used here; displayText() and getParameterLabel() supply
        // the milliseconds instead.
        if (currentMode == kInverse) return nullptr;
        innerIndex = currentMode == kReverb ? 3 : kEchoFeedback;
        break;
    case kColor:
        innerIndex = 0;
        return &compressor;
    default:
        return nullptr;
    }
    return currentMode == kInverse ? static_cast<EffModule*>(&inverse)
           : echoMode              ? static_cast<EffModule*>(&echo)
                                   : static_cast<EffModule*>(&ambience);
}

void EffBrakkenSpace::getParameterDisplay(int index, char* text, float value)
{
    int innerIndex = 0;
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterDisplay(innerIndex, text, value);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffBrakkenSpace::getParameterLabel(int index, char* text)
{
    int innerIndex = 0;
    // "Ambi Regen" reaches the "ms" branch only in mode "Inverse", as the other modes forward it.
    // A cut that shows "OFF" gets an empty label, so no "Hz" follows it.
    if (EffModule* unit = forwardedText(index, innerIndex))
        unit->getParameterLabel(innerIndex, text);
    else if (index == kRegen)
        std::strcpy(text, "ms");
    else if ((index == kLoCut && getParameter(kLoCut) < kCutOffBelow) ||
             (index == kHiCut && getParameter(kHiCut) > kCutOffAbove))
        text[0] = 0;
    else
        CompositeUnit::getParameterLabel(index, text);
}

bool EffBrakkenSpace::displayText(int index, float x, char* text)
{
    switch (index)
    {
    case kBlend:
    case kMod:
    case kSpread:
    case kSubOct:
        formatFixed(text, 100.0 * double(x), 2);
        return true;
    case kRegen: // mode "Inverse": the predelay in whole milliseconds
        // Full scale is 500 ms, so the middle shows 250.
        formatFixed(text, 500.0 * double(x), 0);
        return true;
    case kOutput:
        formatFixed(text, -12.0 + 24.0 * double(x), 2);
        return true;
    case kLoCut:
        if (x < kCutOffBelow)
            std::strcpy(text, "OFF");
        else
            formatFixed(text, loCutFrequency(x), 2);
        return true;
    case kHiCut:
        // Shows the curve's own frequency, before the limit that applyHiCut() sets for the sample
        // rate.
        if (x > kCutOffAbove)
            std::strcpy(text, "OFF");
        else
            formatFixed(text, 10.0 * std::pow(2000.0, double(curves[2].valueAt(x))), 2);
        return true;
    default:
        return false;
    }
}
