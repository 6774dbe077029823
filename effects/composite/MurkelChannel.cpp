/*
 * Runs a stereo block through a wobble, a chorus, a low-pass, a saturator, a low cut, a compressor
 * and an enhancer, and adds looped noise early or late in that chain. Parameter changes mostly set
 * fade targets, gains and curve-driven inner parameters; flutter changes only raise a flag that
 * the next block acts on. Each block applies the wobble targets found during the block before,
 * then ticks the LFOs for the next one. Noise levels are taken from the unprocessed input. The
 * work buffers hold 128 frames, so a block must not be longer.
 */
#include "effects/composite/MurkelChannel.h"

#include "effects/composite/LfoInnerUnits.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "effects/zuzir/ZuzirChorus.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
// The position of an item is the flutterType that updateFlutter and runFlutterLfos switch on, so
// the order must not change. Item 0 also skips the chorus.
const char* const kFlutterItems[] = {"Off",     "Tape 1", "Tape 2", "Tape 3",    "Drift 1",
                                     "Drift 2", "Chip",   "Beat",   "Bad Input", nullptr};
// Items 0 to 3 add the noise before the stages and 4 to 7 after the compressor. An item and the
// one four places later behave alike: 0, 1, 4 and 5 follow the input, 2 and 6 are gated, 3 and 7
// stay on.
const char* const kNoiseModeItems[] = {"PreFast",  "PreMed",  "PreSlo",  "Pre-ON",
                                       "PostFast", "PostMed", "PostSlo", "Post-ON", nullptr};

// The rows are in the order of the Param enum. The blank rows at 6 and 9 keep the places that make
// kNoiseAmount 7 and kNoiseMode 10.
const DizurezezParam kParams[] = {
    {"Saturation", 0, 0.5f, "%"},
    {"Lo Cut", 0, 0.0f, "Hz"},
    {"Hi Cut", 0, 1.0f, ""},
    {"Flutter Drift", 0, 0.5f, "%"},
    {"Flutter Speed", 0, 0.5f, "%"},
    {"Flutter Type", 1, 0.5f, "", kFlutterItems},
    {" ", 3, 0.5f, ""},
    {"Noise Amount", 0, 0.75f, "dB"},
    {"Noise Type", 4, 0.5f, ""},
    {" ", 8, 0.5f, ""},
    {"Noise Mode", 1, 0.5f, "", kNoiseModeItems},
    {"Compress", 0, 0.5f, "%"},
    {"Enhance", 0, 0.5f, "%"},
    {"Hype Gain", 0, 0.5f, ""},
};

const DizurezezDescription kDescription{"Murkel Channel", 14, kParams};

constexpr int kCompressorType = 102;
// Marks the seed slots that the knobs write later. In the compressor these are 0, 3 and 5, the
// targets of curves 4, 5 and 6.
constexpr float kUnset = -1.0f;
// Only 13 of the 15 entries are listed; the language fills the rest with 0, not with kUnset. The
// shorter lists below work the same way.
const float kPowerFilterSeeds[15] = {kUnset, kUnset, 0.2f, 0.0f, 0.18f, 0.4f, 0.875f,
                                     0.34f,  0.0f,   1.0f, 0.43f, 0.0f, 1.0f};
const float kStudioSeeds[15] = {1.0f, kUnset, 0.02f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.915f, 0.02f, 0.0f, 0.0f, 0.775f};
const float kCompressorSeeds[15] = {kUnset, 0.3f, 0.02f, kUnset, 0.02f, kUnset, 0.0f, 0.0f,
                                    1.0f,   0.0f, 0.375f, 0.5f,  0.0f,  0.0f,   0.0f};
const float kChorusSeeds[15] = {1.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 0.0f, 1.0f, 0.0f, 1.0f, 0.488958f, 0.0f};
const float kEnhancerSeeds[15] = {kUnset, kUnset, 0.0f, kUnset, kUnset};

// For a curve handed to applyCurve, the entry is the inner unit's parameter index: curve 10 has
// target 4, which is kEnhancerLevel. Curves read directly through valueAt use only their points.
const int kCurveTargets[20] = {0, 0, 1, 0, 0, 3, 5, 0, 1, 3, 4, 1, 2, 3, 5, 6, 1, 2, 5, 6};
// The points of all 20 curves lie in one flat list without counts per curve. Every curve begins at
// x 0 and ends at x 1, and the curve numbers are used as literals throughout the unit, so the
// order matters.
const Point2D kCurvePoints[] = {
    {0.0f, 0.0f},       {0.4f, 0.3644f},        {1.0f, 1.0f},                             // 0 low cut gain
    {0.0f, 0.508f},     {0.2f, 0.51f},          {0.995f, 1.0f},      {1.0f, 1.0f},        // 1 "Cutoff"
    {0.0f, 0.3f},       {0.2f, 0.22f},          {0.9f, 0.22f},       {0.95f, 0.25f}, {1.0f, 0.25f}, // 2 "Res"
    {0.0f, 0.42f},      {0.17f, 0.46f},         {1.0f, 0.5f},                             // 3 low-pass gain
    {0.0f, 0.0f},       {0.02f, 0.98f},         {1.0f, 1.0f},                             // 4 "Mix"
    {0.0f, 0.0f},       {0.5f, 0.25f},          {1.0f, 1.0f},                             // 5 "Threshold"
    {0.0f, 0.5f},       {0.5f, 0.55f},          {1.0f, 0.7f},                             // 6 "Make-Up"
    {0.0f, 1.0f},       {0.294118f, 0.208556f}, {0.780749f, 0.032086f}, {1.0f, 0.0f},     // 7 "Dry"
    {0.0f, 0.0f},       {0.171123f, 0.796791f}, {0.775401f, 0.957219f}, {1.0f, 1.0f},     // 8 "Wet"
    {0.0f, 0.0f},       {1.0f, 0.513369f},                                                // 9 "Comp"
    {0.0f, 0.0f},       {1.0f, 1.0f},                                                     // 10 "Level"
    {0.0f, 0.0f},       {0.8f, 0.15f},          {1.0f, 0.4f},                             // 11 lfo0 depth
    {0.0f, 0.0f},       {0.5f, 0.05f},          {1.0f, 0.2f},                             // 12 lfo1 depth
    {0.0f, 0.0f},       {0.1f, 0.1f},           {0.5f, 0.15f},       {1.0f, 0.25f},       // 13 lfo2 depth
    {0.0f, 0.0f},       {0.492f, 0.209f},       {0.882f, 0.604f},    {1.0f, 1.0f},        // 14 lfo4 depth
    {0.0f, 0.0f},       {1.0f, 0.802f},                                                   // 15 lfo5 depth
    {0.0f, 0.22f},      {1.0f, 1.0f},                                                     // 16 lfo0 rate base
    {0.0f, 0.5f},       {1.0f, 0.9f},                                                     // 17 lfo1 rate knob
    {0.0f, 0.2f},       {0.5f, 0.42f},          {1.0f, 1.0f},                             // 18 lfo4 rate base
    {0.0f, 0.6f},       {1.0f, 1.0f},                                                     // 19 lfo5 rate knob
};

// Inner parameter indexes.
constexpr int kStudioSaturation = 1;
constexpr int kChorusDelay = 1;
constexpr int kEnhancerLevel = 4;
constexpr int kFilterCutoff = 0;

// Multiplied by kStageMakeUp it gives 0.7674 x 1.30317, about 1.00005. With the low-pass faded out
// and hiCutGain at 1, the level therefore passes unchanged.
constexpr float kHiCutDryGain = 0.7674f;
constexpr float kStageMakeUp = 1.30317f; // cancels the low-pass stage's dry gain
constexpr float kLfo2Rate = 24.118074f;
constexpr float kLfo3Rate = 5.999999f;
constexpr float kLfo3Depth = 0.0125f;
constexpr float kFollowerLevel = 0.1259f;
// The gate opens above this RMS (-80 dB) and closes only below kSignalGone (-120 dB). The gap
// keeps a level near one threshold from switching it back and forth.
constexpr float kSignalPresent = 0.0001f;
constexpr float kSignalGone = 0.000001f;
// The control step in frames: LFO rates and the follower's level are renewed once per run, and the
// last run of a block may be shorter.
constexpr int kRun = 32;

float halfDefault(int)
{
    return 0.5f;
}

float compressorDefault(int k)
{
    return getEffectParamDefault(kCompressorType, k);
}

/** A rate knob k as Hz: 48 k^3 (0.5 gives 6 Hz). */
float knobToHz(float k)
{
    return 48.0f * k * k * k;
}

float clamp01(float x)
{
    return std::clamp(x, 0.0f, 1.0f);
}

/** RMS of the mono mix (left + right) / 2. */
float monoRms(const float* const* channels, int frames)
{
    double sum = 0.0;
    for (int i = 0; i < frames; ++i)
    {
        // The channels are summed before squaring, so opposite signals cancel: 0.5 and -0.5
        // measure as 0, and the noise gate takes that for silence.
        const double m = 0.5 * (double(channels[0][i]) + double(channels[1][i]));
        sum += m * m;
    }
    return frames > 0 ? float(std::sqrt(sum / double(frames))) : 0.0f;
}

// The length is not checked here: frames must not exceed the 128 of the destination.
void copyPair(float (&to)[2][128], const float* const* from, int frames)
{
    for (int c = 0; c < 2; ++c)
        std::memcpy(to[c], from[c], sizeof(float) * size_t(frames));
}
} // namespace

const DizurezezDescription& EffMurkelChannel::description()
{
    return kDescription;
}

// The power filter and the compressor are held directly, not through addInner, so setSampleRate
// and reset have to reach them by hand. The compressor may be null, and each use tests for that.
EffMurkelChannel::EffMurkelChannel()
    : CompositeUnit(kDescription, false),
      powerFilter(makeSeededPowerFilter(kPowerFilterSeeds)),
      analogStudio(addInner<EffAnalogStudio>(kStudioSeeds, halfDefault)),
      compressor(createEffectUnit(kCompressorType)),
      zuzirChorus(addInner<CZuzir_Chorus>(kChorusSeeds, [](int k) { return CZuzir_Chorus::description().defaultAt(k); })),
      enhancer(addInner<EffAnalogEnhancer>(kEnhancerSeeds, halfDefault))
{
    if (compressor != nullptr) seedInnerUnit(*compressor, kCompressorSeeds, compressorDefault);
    for (LumoraBiquadFilter& filter : loCut)
        filter.reset();
    saturationFade.setLatency(analogStudio.getLatency());
    hiCutFade.setLatency(powerFilter->getLatency());

    buildMacroCurves(curves, 20, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    // Noise Amount in dB. The lowest point is -60 dB, a gain of 0.001, so the knob alone does not
    // switch the noise off; "Noise Type" does that.
    for (const Point2D p : {Point2D{1.0f, -6.0f}, Point2D{0.75f, -10.0f}, Point2D{0.5f, -19.0f},
                            Point2D{0.25f, -32.0f}, Point2D{0.0f, -60.0f}})
        noiseCurve.addPoint(p.x, p.y);

    for (ModulationLfo& lfo : lfos)
        lfo.setup(0.5f, 0.5f, 0.0f);
    for (int k : {0, 2})
    {
        lfos[k].setWaveform(1);
        lfos[k].setWander(1.0f, 0.0f, 1);
    }
    lfos[1].setWaveform(0);
    lfos[4].setWaveform(6);
    lfos[5].setWaveform(1);
    lfos[2].setRate(kLfo2Rate);
    // LFO 3 is the slow hand on the rates of LFOs 0 and 4. Its depth is fixed, and it is left out
    // of the unipolar group below because runFlutterLfos reads it around its centre of 0.5.
    lfos[3].setWaveform(0);
    lfos[3].setDepth(kLfo3Depth);
    lfos[3].setRate(kLfo3Rate);
    for (int k : {0, 1, 2, 4, 5})
        lfos[k].setUnipolar(true);

    follower.levelBase = kFollowerLevel;
    follower.updateLevelTarget();
    follower.timeConstant = 0.25f;
    follower.setSampleRate(follower.sampleRate);

    addRamp(hiCutGain);
    addRamp(noiseLevel);
    // Comes last, because setting a parameter reads the curves and writes to the inner units,
    // fades and ramps prepared above.
    applyDefaults();
}

EffMurkelChannel::~EffMurkelChannel() = default;

void EffMurkelChannel::writeFileMenu(XjString& text)
{
    // A temporary loader that carries just the folder name is enough to list the files, so no unit
    // has to exist.
    ImpulseLoader lookup;
    lookup.folderName = kFolderName;
    writeLoaderMenu(lookup, kBypassEntry, text);
}

void EffMurkelChannel::setSampleRate(float hz)
{
    // Written as a negation so that NaN is refused along with zero and negative rates. A refused
    // rate leaves everything as it was.
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    EffModule::setSampleRate(hz);
    powerFilter->setSampleRate(hz);
    if (compressor != nullptr) compressor->setSampleRate(hz);
    looper.setSampleRate(hz);
    loader.record.sampleRate.store(hz);
    follower.setSampleRate(hz);
    for (LumoraBiquadFilter& filter : loCut)
        filter.setSampleRate(hz);
    // The cutoff is given in Hz, so the sections are designed again once the filters have the new
    // rate.
    updateLoCut();
    for (ModulationLfo& lfo : lfos)
        lfo.setSampleRate(hz);
    flutterChanged = true;
    noiseEnvelope.loadShape(hz);
    // The remaining inner units, then the unit's own reset.
    CompositeUnit::setSampleRate(hz);
}

void EffMurkelChannel::reset()
{
    CompositeUnit::reset();
    powerFilter->reset();
    if (compressor != nullptr) compressor->reset();
    // The take does not wait. If a load holds the looper, its reset is skipped, and a successful
    // take must be matched by giveBack.
    if (loader.record.tryTake())
    {
        looper.reset();
        loader.record.giveBack();
    }
    follower.reset();
    for (LumoraBiquadFilter& filter : loCut)
        filter.reset();
    // The noise level takes its next target at once; the wobble gain its target.
    noiseLevel.set = false;
    // A negative target means that the flutter type asks for no wobble gain; the current gain is
    // then kept.
    if (flutterGainTarget >= 0.0f) flutterGain = flutterGainTarget;
    // The wobble starts over, so that a unit sounds the same after every reset.
    for (ModulationLfo& lfo : lfos)
        lfo.restart();
    flutterChanged = true;
    heldLevel = 0.0f;
    // The gated noise stays at 0 until the envelope starts, and the always-on noise waits for a
    // first signal.
    envelopeIdle = onWaiting = silenced = true;
    gateState = 1;
}

void EffMurkelChannel::prepareParameter(int index, float value)
{
    // A NaN would pass through clamp01 unchanged and reach paramToInt, so it is dropped here.
    if (index != kNoiseType || std::isnan(value)) return;
    const int n = paramToInt(clamp01(value));
    // The loader's rate, not the unit's: the rack may set the unit's rate on another thread meanwhile.
    if (n != 0) loader.request(n, loader.record.sampleRate.load());
}

void EffMurkelChannel::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    // Read back after the base class has taken the value, so the cases below work with what is
    // stored. The menu cases use n, the others x.
    const float x = getParameter(index);
    const int n = paramToInt(x);
    switch (index)
    {
    case kSaturation:
        // A fade of 1 is all dry and 0 all wet. Once the fade rests at 1, processWet stops running
        // the stage.
        saturationFade.smoother.target = isKnobAtMinimum(x) ? 1.0f : 0.0f;
        analogStudio.setParameter(kStudioSaturation, x);
        break;
    case kLoCut:
        updateLoCut();
        break;
    case kHiCut:
        hiCutFade.smoother.target = isKnobAtMaximum(x) ? 1.0f : 0.0f;
        applyCurve(*powerFilter, curves[1], x);
        applyCurve(*powerFilter, curves[2], x);
        // Maps the curve to dB as 30 y - 15. At x 1 the curve gives 0.5, so 0 dB and a gain of 1;
        // at x 0 it gives 0.42, so -2.4 dB and about 0.76.
        hiCutGain.setTarget(std::pow(10.0f, (30.0f * curves[3].valueAt(x) - 15.0f) / 20.0f));
        break;
    case kFlutterDrift:
    case kFlutterSpeed:
        // Only flagged here: several changes between two blocks cost one updateFlutter, run at the
        // head of processWet.
        flutterChanged = true;
        break;
    case kFlutterType:
        // Items past the menu leave the type in force.
        if (n >= 0 && n <= 8)
        {
            flutterType = n;
            flutterChanged = true;
        }
        break;
    case kNoiseAmount:
        // Decibels to gain: x 0.5 gives -19 dB, a level of about 0.112.
        looper.level = std::pow(10.0f, noiseCurve.valueAt(clamp01(x)) / 20.0f);
        looper.updateGainTarget();
        break;
    case kNoiseType:
        // Item 0 merely stops addNoise from playing; nothing is asked of the loader.
        noiseEnabled = n != 0;
        if (n != 0) loader.request(n, getSampleRate());
        break;
    case kNoiseMode:
        noiseMode = n;
        if (n == 0 || n == 4 || n == 1 || n == 5)
        {
            follower.timeConstant = (n == 0 || n == 4) ? 0.25f : 1.0f;
            // The factor for one run of 32 frames, chosen so that the runs within one time
            // constant multiply to 0.01. At 48000 Hz and 0.25 s there are 375 runs, and the factor
            // is about 0.9878.
            follower.coefficient = std::pow(0.01f, float(kRun) / (follower.sampleRate * follower.timeConstant));
        }
        break;
    case kCompress:
        compFade.target = isKnobAtMinimum(x) ? 1.0f : 0.0f;
        if (compressor != nullptr)
            for (int c : {4, 5, 6})
                applyCurve(*compressor, curves[c], x);
        break;
    case kEnhance:
        // Turning the knob up lowers "Dry" from 1 to 0 while "Wet" rises from 0 to 1 and "Comp" to
        // about 0.51.
        for (int c : {7, 8, 9})
            applyCurve(enhancer, curves[c], x);
        break;
    case kHypeGain:
        applyCurve(enhancer, curves[10], x);
        break;
    default:
        break;
    }
}

void EffMurkelChannel::updateLoCut()
{
    const float x = clamp01(getParameter(kLoCut));
    loCutFade.target = isKnobAtMinimum(x) ? 1.0f : 0.0f;
    const float gain = 5.9f * curves[0].valueAt(x);
    // An exponential sweep: x 0 gives 30 Hz, 0.5 about 346 Hz and 1 about 4000 Hz. The gain above
    // grows with it, up to 5.9 dB.
    const float hz = 30.0f * std::pow(133.33333f, x);
    for (LumoraBiquadFilter& filter : loCut)
    {
        filter.section.setHighPass(hz, 1.8f);
        filter.section.setGainDb(gain);
    }
}

void EffMurkelChannel::updateFlutter()
{
    const float d = clamp01(getParameter(kFlutterDrift));
    // Pairs of LFO and curve number. LFO 3 is missing because its depth does not depend on the
    // drift knob. At full drift curve 11 gives 0.4, so LFO 0 gets a depth of 0.2.
    const int depthCurves[5][2] = {{0, 11}, {1, 12}, {2, 13}, {4, 14}, {5, 15}};
    for (const auto& [lfo, curve] : depthCurves)
        lfos[lfo].setDepth(0.5f * curves[curve].valueAt(d));

    // Sets only waveforms that the type uses: types 5 and 6 have no wobble gain and leave LFO 2
    // alone, and type 7 reads just LFO 4, whose waveform is fixed.
    switch (flutterType)
    {
    case 1:
    case 3:
        lfos[0].setWaveform(0);
        lfos[2].setWaveform(1);
        break;
    case 2:
        lfos[0].setWaveform(0);
        lfos[2].setWaveform(0);
        break;
    case 4:
        lfos[0].setWaveform(1);
        lfos[2].setWaveform(1);
        break;
    case 5:
        lfos[0].setWaveform(1);
        break;
    case 6:
        lfos[0].setWaveform(3);
        break;
    case 8:
        lfos[2].setWaveform(1);
        break;
    default:
        break;
    }

    const float s = clamp01(getParameter(kFlutterSpeed));
    // The curve runs from 0.5 to 0.9, so the speed knob covers 6 Hz to about 35 Hz here, and about
    // 10 to 48 Hz for LFO 5.
    lfos[1].setRate(knobToHz(curves[17].valueAt(s)));
    lfos[2].setRate(kLfo2Rate);
    lfos[3].setRate(kLfo3Rate);
    lfos[5].setRate(knobToHz(curves[19].valueAt(s)));
    lfo0RateBase = curves[16].valueAt(s);
    lfo4RateBase = curves[18].valueAt(s);
    // A negative knob has never been set and starts at its base. Later changes of the base are
    // picked up by runFlutterLfos after its next run.
    if (lfo0RateKnob < 0.0f) lfo0RateKnob = lfo0RateBase;
    if (lfo4RateKnob < 0.0f) lfo4RateKnob = lfo4RateBase;
}

void EffMurkelChannel::runFlutterLfos(int frames)
{
    float* u = lfoValues;
    for (int done = 0; done < frames; done += kRun)
    {
        const int n = std::min(kRun, frames - done);
        // LFOs 0 and 4 are re-timed before every run, with the knobs that LFO 3 moved at the end
        // of the run before.
        lfos[0].setRate(knobToHz(lfo0RateKnob));
        lfos[4].setRate(knobToHz(lfo4RateKnob));
        for (int k = 0; k < kLfoCount; ++k)
            u[k] = lfos[k].tick(n);
        // LFO 3 at its centre of 0.5 adds nothing. At 0.51 a base of 0.5 becomes 0.52, which
        // raises the rate from 6 Hz to about 6.75 Hz.
        lfo0RateKnob = clamp01(lfo0RateBase + 2.0f * u[3] - 1.0f);
        lfo4RateKnob = clamp01(lfo4RateBase + 2.0f * u[3] - 1.0f);
    }
    // Only the values of the block's last run count. The targets are applied by the next
    // processWet, and -1 leaves the delay or the gain untouched.
    switch (flutterType)
    {
    case 1:
        chorusDelayTarget = clamp01(u[0] + u[1]);
        // The wobble only turns the level down: a value of 0.1 gives a gain of 0.9, and 0 gives
        // full level.
        flutterGainTarget = clamp01(1.0f - u[2]);
        break;
    case 2:
    case 3:
    case 4:
        chorusDelayTarget = clamp01(u[0]);
        flutterGainTarget = clamp01(1.0f - u[2]);
        break;
    case 5:
    case 6:
        chorusDelayTarget = clamp01(u[0]);
        flutterGainTarget = -1.0f;
        break;
    case 7:
        chorusDelayTarget = clamp01(u[4]);
        flutterGainTarget = -1.0f;
        break;
    case 8:
        // No new delay is asked for, yet processWet still runs the chorus for this type, at the
        // delay it was last given.
        chorusDelayTarget = -1.0f;
        flutterGainTarget = clamp01(1.0f - u[2] - u[5]);
        break;
    default:
        chorusDelayTarget = flutterGainTarget = -1.0f;
        break;
    }
}

void EffMurkelChannel::crossfade(ParamSmoother& fade, float* const* wet, float* const* block, int frames)
{
    for (int i = 0; i < frames; ++i)
    {
        // One step per frame serves both channels, which keeps them at the same mix. If the stage
        // was skipped, wet still holds a copy of block, and the mix gives the block back.
        const float m = fade.step();
        for (int c = 0; c < 2; ++c)
            block[c][i] = m * block[c][i] + (1.0f - m) * wet[c][i];
    }
}

void EffMurkelChannel::processWet(float* const* channels, int frames)
{
    // Both the copy and the RMS are taken before the wobble touches the block, so that the noise
    // follows the input itself and not the processed sound.
    copyPair(inputCopy, channels, frames);
    const float inputRms = monoRms(channels, frames);
    float* stage[2] = {stageBlock[0], stageBlock[1]};

    if (flutterChanged)
    {
        updateFlutter();
        flutterChanged = false;
    }
    // Uses the targets left by the previous block; runFlutterLfos overwrites them further down, so
    // the order matters.
    if (chorusDelayTarget >= 0.0f) zuzirChorus.setParameter(kChorusDelay, chorusDelayTarget);
    if (flutterGainTarget >= 0.0f)
    {
        // The wobble gain reaches the target the last block asked for by the end of this one.
        const float step = (flutterGainTarget - flutterGain) / float(frames);
        for (int i = 0; i < frames; ++i)
        {
            // The last frame takes the target itself, so rounding in the added steps does not
            // build up from block to block. From 1.0 to 0.9 over 100 frames each step is -0.001.
            flutterGain = i + 1 == frames ? flutterGainTarget : flutterGain + step;
            channels[0][i] *= flutterGain;
            channels[1][i] *= flutterGain;
        }
    }
    // Runs for type 0 too, so the LFOs keep moving while the flutter is off.
    runFlutterLfos(frames);

    // Noise added here passes through the chorus and every later stage; noise of modes 4 to 7
    // meets only the enhancer and the last gain.
    if (noiseMode >= 0 && noiseMode <= 3) addNoise(channels, frames, inputRms);
    if (flutterType != 0) runInner(zuzirChorus, channels, frames);

    // Low-pass: its dry side, delayed by the filter's latency, at the stage's dry gain.
    copyPair(stageBlock, channels, frames);
    if (!hiCutFade.smoother.isAtUnity()) runInner(*powerFilter, stage, frames);
    hiCutFade.mixWithGains(stage, channels, frames, kHiCutDryGain, 1.0f);

    copyPair(stageBlock, channels, frames);
    if (!saturationFade.smoother.isAtUnity()) runInner(analogStudio, stage, frames);
    saturationFade.mix(stage, channels, frames);

    copyPair(stageBlock, channels, frames);
    if (!loCutFade.isAtUnity())
        for (int c = 0; c < 2; ++c)
            for (int at = 0; at < frames; at += kRun)
            {
                const int n = std::min(kRun, frames - at);
                // processMono takes no length and serves whole runs; a remainder goes through the
                // counted call. A block of 100 frames makes three runs of 32 and one of 4.
                if (n == kRun)
                    loCut[c].processMono(stage[c] + at, stage[c] + at);
                else
                    loCut[c].process(stage[c] + at, n);
            }
    crossfade(loCutFade, stage, channels, frames);

    copyPair(stageBlock, channels, frames);
    if (!compFade.isAtUnity() && compressor != nullptr) runInner(*compressor, stage, frames);
    crossfade(compFade, stage, channels, frames);

    if (noiseMode >= 4 && noiseMode <= 7) addNoise(channels, frames, inputRms);
    runInner(enhancer, channels, frames);

    for (int i = 0; i < frames; ++i)
    {
        // Advanced once per frame for both channels. It restores what the low-pass's dry gain took
        // and adds the level that belongs to the "Hi Cut" setting.
        const float g = hiCutGain.advance() * kStageMakeUp;
        channels[0][i] *= g;
        channels[1][i] *= g;
    }
}

void EffMurkelChannel::addNoise(float* const* channels, int frames, float inputRms)
{
    if (!noiseEnabled) return;
    // The loader's job owns the looper while it swaps the clip: that block's noise is silence.
    bool played = false;
    if (loader.record.tryTake())
    {
        if (looper.hasClip())
        {
            for (int at = 0; at < frames; at += kRun)
                looper.process(noiseBlock[0] + at, noiseBlock[1] + at, std::min(kRun, frames - at));
            played = true;
        }
        loader.record.giveBack();
    }
    // Early noise is scaled up because it still has to pass the low-pass stage. With that stage
    // dry it ends at 1.30317 x 0.7674 x 1.30317, about 1.303, the same factor that late noise gets
    // from the last gain alone.
    if (!played)
        for (auto& channel : noiseBlock)
            std::fill(channel, channel + frames, 0.0f);
    else if (noiseMode <= 3)
        for (auto& channel : noiseBlock)
            for (int i = 0; i < frames; ++i)
                channel[i] *= kStageMakeUp;

    switch (noiseMode)
    {
    case 0:
    case 1:
    case 4:
    case 5:
        addFollowingNoise(channels, frames);
        break;
    case 2:
    case 6:
        addGatedNoise(channels, frames, inputRms);
        break;
    case 3:
    case 7:
        // The block in which the signal first appears still gets no noise; it starts with the next
        // one and then stays on until a reset.
        if (onWaiting)
        {
            if (inputRms > kSignalPresent) onWaiting = false;
            break;
        }
        for (int c = 0; c < 2; ++c)
            for (int i = 0; i < frames; ++i)
                channels[c][i] += noiseBlock[c][i];
        break;
    default:
        break;
    }
}

void EffMurkelChannel::addFollowingNoise(float* const* channels, int frames)
{
    for (int at = 0; at < frames; at += kRun)
    {
        const int n = std::min(kRun, frames - at);
        const float* run[2] = {inputCopy[0] + at, inputCopy[1] + at};
        // The input's level is measured once per run, and noiseLevel glides towards it frame by
        // frame, so the noise does not step at run borders.
        noiseLevel.setTarget(follower.measure(run, n));
        for (int i = at; i < at + n; ++i)
        {
            const float g = noiseLevel.advance();
            channels[0][i] += g * noiseBlock[0][i];
            channels[1][i] += g * noiseBlock[1][i];
        }
    }
}

void EffMurkelChannel::addGatedNoise(float* const* channels, int frames, float inputRms)
{
    // gateState is 0 while open and 1 while closed. An RMS between the two thresholds, such as
    // 0.00001, changes nothing.
    if (inputRms > kSignalPresent && gateState == 1)
    {
        noiseEnvelope.start();
        gateState = 0;
        envelopeIdle = false;
    }
    else if (inputRms < kSignalGone && gateState == 0)
        gateState = 1;
    noiseEnvelope.render(frames, gateState, envelopeValues, envelopeEnded);
    // While the input lasts the noise never falls; once it has gone the envelope leads it out.
    const bool hold = gateState == 0 && !silenced;
    // If the gate reopens during the fade-out, the noise stays at the level it had reached until
    // the restarted envelope rises above it. Fallen to 0.4, for example, it holds 0.4 and then
    // climbs.
    for (int i = 0; i < frames; ++i)
    {
        float g;
        if (envelopeEnded[i] != 0 || envelopeIdle)
        {
            g = 0.0f;
            // Keeps the next opening from holding the old heldLevel: after a full stop the noise
            // follows the envelope from its start.
            silenced = true;
        }
        else if (hold && envelopeValues[i] < heldLevel)
            g = heldLevel;
        else
        {
            g = envelopeValues[i];
            // Also follows the envelope down while the gate is closed, so a later hold begins from
            // the current level and not from the earlier peak.
            heldLevel = g;
            silenced = false;
        }
        channels[0][i] += g * noiseBlock[0][i];
        channels[1][i] += g * noiseBlock[1][i];
    }
}

int EffMurkelChannel::getTailKind() const
{
    return noiseMode == 3 || noiseMode == 7 ? 2 : 1;
}

int EffMurkelChannel::wetLatency()
{
    return powerFilter->getLatency() + analogStudio.getLatency();
}

int EffMurkelChannel::archive(ArchiveElement& element, void*, int storing)
{
    // The one-entry arrays describe a single file slot: whether it is on, and the parameter that
    // chooses its file.
    const int slotOn[1] = {noiseEnabled ? 1 : 0};
    const int params[1] = {kNoiseType};
    return archiveImpulseFiles(element, storing, 1, &loader.record, slotOn, *this, params, kFolderName);
}

void EffMurkelChannel::getParameterDisplay(int index, char* text, float value)
{
    const float x = getParameter(index);
    // Below maximum the filter writes its own cutoff text. At maximum the stage is faded out, and
    // the request goes to the base class instead.
    if (index == kHiCut && !isKnobAtMaximum(x))
        powerFilter->getParameterDisplay(kFilterCutoff, text, value);
    else if (index == kHypeGain)
        enhancer.getParameterDisplay(kEnhancerLevel, text, value);
    else
        CompositeUnit::getParameterDisplay(index, text, value);
}

void EffMurkelChannel::getParameterLabel(int index, char* text)
{
    const float x = getParameter(index);
    // Cleared first, so that the early returns for a knob in its off position leave no unit
    // behind.
    text[0] = 0;
    switch (index)
    {
    case kHiCut:
        if (!isKnobAtMaximum(x)) powerFilter->getParameterLabel(kFilterCutoff, text);
        return;
    case kHypeGain:
        enhancer.getParameterLabel(kEnhancerLevel, text);
        return;
    case kSaturation:
    case kLoCut:
    case kCompress:
        if (isKnobAtMinimum(x)) return;
        break;
    default:
        break;
    }
    CompositeUnit::getParameterLabel(index, text);
}

bool EffMurkelChannel::displayText(int index, float x, char* text)
{
    switch (index)
    {
    case kSaturation:
    case kCompress:
    case kLoCut:
        if (isKnobAtMinimum(x))
        {
            writeOffText(text);
            return true;
        }
        // The low cut repeats the sweep of updateLoCut, so that the text matches the filter: x 0.5
        // shows about 346.41. The other two show a percentage.
        formatFixed(text, index == kLoCut ? 30.0 * std::pow(133.33333, double(x)) : 100.0 * double(x), 2);
        return true;
    case kHiCut:
        // Needs no test of x, because getParameterDisplay sends every setting below maximum to the
        // filter.
        writeOffText(text);
        return true;
    case kFlutterDrift:
    case kFlutterSpeed:
    case kEnhance:
        formatFixed(text, 100.0 * double(x), 2);
        return true;
    case kNoiseAmount:
        // Reads the same curve as the looper's level, so the text is the gain in use: x 0.75 shows
        // -10 dB.
        formatFixed(text, noiseCurve.valueAt(clamp01(x)), 2);
        return true;
    default:
        return false;
    }
}
