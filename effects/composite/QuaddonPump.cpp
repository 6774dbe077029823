/*
 * Pumps a signal by letting tempo-timed envelope shapes move the settings of a multiband
 * compressor and a saturator. Parameter changes, notes and transport jumps mostly raise pending
 * flags, which processWet carries out at the start of the next block. The block is then rendered
 * in short runs: each run reads the envelopes, adds their levels to the compressor's base values,
 * and shifts the saturator by the first envelope and an LFO. triggerState is 0 at rest, 1 while
 * running and 2 after release; Auto mode runs regardless of it.
 */
#include "effects/composite/QuaddonPump.h"

#include "effects/composite/QuaddonPumpShapes.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/MultibandCompressors.h"
#include "effects/rack/units/TubeTapeUnits.h"
#include "engine/modulation/Stage8.h"
#include "effects/rack/ProcessingClientCallback.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
const char* const kModeItems[] = {"Auto", "Trig", "Trig Inv.", nullptr};
const char* const kShapeItems[] = {"Ramp",     "Pump",      "Sizzle",    "Slosh",    "Piston",    "Pulsate",
                                   "Upbeat",   "Tectonic",  "Seething",  "Kicker",   "Step Up",   "Bouncer",
                                   "Off-Ramp", "Snippy",    "Sharp",     "Wavey",    "Swisher",   "Quick Dip",
                                   "Wob Sharp", "Wob Soft", "Flutter",   nullptr};
// The item order is the column order of kColorTables.
const char* const kColorItems[] = {"Bright", "Throaty", "Sheen", "Boxy", "Bite", "Low Cut", "Mid Focus", "Woofy", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 0.5f, ""},
    {"Mode", 1, 0.5f, "", kModeItems},
    {"Rate", 1, 0.5f, "", QuaddonUnit::rateItems()},
    {"Shape", 1, 0.5f, "", kShapeItems},
    {"Amount", 0, 0.5f, "%"},
    {"Color", 1, 0.5f, "", kColorItems},
    {"Breakup", 0, 0.5f, "%"},
    {" ", 8, 0.5f, ""},
    {"Trigger", 7, 0.5f, ""},
    {"Loop", 2, 0.5f, ""},
    {"Song Position", 2, 0.5f, ""},
    {"Compression", 0, 0.5f, ""},
    {"Output", 0, 0.75f, ""},
};

const DizurezezDescription kDescription{"Quaddon Pump", 13, kParams};

enum Param
{
    kMix,
    kMode,
    kRate,
    kShape,
    kAmount,
    kColor,
    kBreakup,
    kTrigger = 8,
    kLoop,
    kSongPosition,
    kCompression,
    kOutput
};

// Compressor parameters.
enum Comp
{
    kCompMix,
    kInputGain,
    kRatio,
    kSustainLo,
    kLevelLo,
    kCrossover1,
    kSustainLoMid,
    kLevelLoMid,
    kCrossover2,
    kSustainMid,
    kLevelMid,
    kCrossover3,
    kSustainHi,
    kLevelHi,
    kOutputGain
};
// The sustain and level indexes of the four bands in the same order, so that one band number
// addresses both.
constexpr int kSustains[4] = {kSustainLo, kSustainLoMid, kSustainMid, kSustainHi};
constexpr int kLevels[4] = {kLevelLo, kLevelLoMid, kLevelMid, kLevelHi};

// Saturator parameters.
constexpr int kSatMix = 0, kSatDrive = 1, kSatBias = 2;

constexpr float kUnset = -1.0f;
// The entries after the third are 0, not kUnset. The constructor also copies this table into
// compBase, the resting values to which the modulation is added.
const float kCompressorSeeds[15] = {1.0f, 0.0f, 1.0f};
const float kDrySeeds[15] = {kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset,
                             kUnset, kUnset, kUnset, kUnset, kUnset, kUnset, kUnset};
const float kSaturatorSeeds[15] = {0.0f, 0.873851f, 1.0f, 0.04f, 0.0f, 1.0f, 0.532701f};

// Curves 0 to 12 follow Amount into the compressor; 13 into the saturator's mix. Curves 2, 3, 5, 6, 8,
// 9 and 11 are the color table below and are not evaluated.
const int kCurveTargets[14] = {1, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 0};
const Point2D kCurvePoints[] = {
    {0.0f, 0.85f}, {0.5f, 0.775f}, {0.75f, 0.596f}, {1.0f, 0.0f},   // "Input Gain"
    {0.0f, 0.09f}, {0.75f, 0.249f}, {1.0f, 0.255f},                 // "Sustain Lo"
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 0.09f}, {0.75f, 0.249f}, {1.0f, 0.255f},                 // "Sustain Lo Mid"
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 0.09f}, {0.75f, 0.249f}, {1.0f, 0.26f},                  // "Sustain Mid"
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 0.09f}, {0.75f, 0.251f}, {1.0f, 0.26f},                  // "Sustain Hi"
    {0.0f, 0.0f},  {1.0f, 1.0f},                                    // color
    {0.0f, 1.0f},  {0.5f, 0.55f}, {0.75f, 0.351f}, {1.0f, 0.564f},  // "Output Gain"
    {0.0f, 0.0f},  {0.75f, 0.999f}, {1.0f, 1.0f},                   // saturator "Mix"
};
// The curves that applyAmountAndColor evaluates: input gain, the four sustains and output gain.
constexpr int kAmountCurves[6] = {0, 1, 4, 7, 10, 12};

// The compressor's band levels and crossovers for each Color item.
const ChoiceTable kColorTables[] = {
    {kLevelLo, {0.50092f, 0.50092f, 0.50092f, 0.50092f, 0.50092f, 0.0f, 0.07592f, 0.5f}},
    {kCrossover1, {0.16f, 0.0f, 0.14f, 0.24f, 0.34f, 0.18f, 0.32f, 0.06f}},
    {kLevelLoMid, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f}},
    {kCrossover2, {0.24f, 0.16f, 0.16f, 0.1f, 0.38f, 0.3f, 0.2f, 0.2f}},
    {kLevelMid, {0.502f, 0.502f, 0.502f, 0.502f, 0.502f, 0.5f, 0.502f, 0.502f}},
    {kCrossover3, {0.38f, 0.18f, 0.58f, 0.1f, 0.38f, 0.56f, 0.22f, 0.38f}},
    {kLevelHi, {0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.5f, 0.15f, 0.5f}},
};

// Shape menu item -> shape row.
constexpr int kShapeRows[21] = {5, 3, 17, 18, 14, 15, 9, 20, 16, 1, 8, 13, 2, 7, 6, 10, 19, 4, 11, 12, 0};

// Rate menu item -> cycle length in beats, for the speed and (with exact thirds) for the song-position grid.
constexpr float kCycleBeats[13] = {8.0f, 4.0f, 3.0f, 2.0f, 1.3334f, 1.5f, 1.0f, 0.6667f, 0.75f, 0.5f, 0.3334f, 0.375f, 0.25f};
// The song-position grid multiplies any error by the number of cycles passed. With 1.3334 in place
// of 1.3333334 the grid would be about 0.05 of a cycle off after 1000 cycles.
constexpr double kSyncBeats[13] = {8.0, 4.0, 3.0, 2.0, 1.3333334, 1.5, 1.0, 0.6666667, 0.75, 0.5, 0.33333334, 0.375, 0.25};

// Silence and loudness have separate thresholds, so a level between them neither starts the
// silence hold nor ends it.
constexpr float kSilentLevel = 6.3096e-8f;
constexpr float kLoudLevel = 1e-5f;
// The envelopes, the LFO and the inner parameters move once per run of this many frames.
constexpr int kRun = 32;
/** A song position further than this from the unit's own count while playing restarts the cycle. */
constexpr int kPositionSlack = 4096;

/** The release factor of a ramp speed a: (1 - y)^6 + 1e-8 with y = 0.25a + 0.4 (0 near a = 0). */
float releaseFactor(float a)
{
    const float y = std::fabs(a) < 0.001f ? 0.0f : std::clamp(0.25f * a + 0.4f, 0.0f, 1.0f);
    // The lower bound keeps the factor above zero when y reaches 1. For a = 0.5745, y is about
    // 0.544 and the factor about 0.009; for a near 0 it is 1.
    return std::max(std::pow(1.0f - y, 6.0f) + 1e-8f, 1e-6f);
}

// An empty block gives 0 and so counts as silent.
float meanAbsLevel(const float* const* channels, int frames)
{
    double sum = 0.0;
    for (int c = 0; c < 2; ++c)
        for (int i = 0; i < frames; ++i)
            sum += std::fabs(channels[c][i]);
    return frames > 0 ? float(sum / double(2 * frames)) : 0.0f;
}

/** Sets an inner parameter only when it changes. */
void setIfChanged(EffModule& unit, int index, float value)
{
    if (unit.getParameter(index) != value) unit.setParameter(index, value);
}
} // namespace

const DizurezezDescription& EffQuaddonPump::description()
{
    return kDescription;
}

EffQuaddonPump::EffQuaddonPump()
    : QuaddonUnit(kDescription, false),
      compressor(addInner<MultibandComp>(kCompressorSeeds, MultibandComp::paramDefault)),
      dryCompressor(addInner<MultibandComp>(kDrySeeds, MultibandComp::paramDefault)),
      saturator(addInner<EffTubeSaturator>(kSaturatorSeeds, [](int k) { return getEffectParamDefault(76, k); }))
{
    std::copy_n(kCompressorSeeds, 15, compBase);
    std::copy_n(kSaturatorSeeds, 7, satBase);
    buildMacroCurves(curves, 14, kCurveTargets, kCurvePoints, int(std::size(kCurvePoints)));
    lfo.setup(0.5f, 0.5f, 0.3f);
    lfo.setWaveform(0);
    addRamp(output);

    // The bands start on row 13's four shapes, and the unit says so: choosing that row changes nothing.
    envelopes.loadRow(shapeRow, sampleRate, effectiveTempo());
    // The same speed that updateBandRampSpeed uses for an Amount below 0.75 outside the inverted
    // mode.
    const float d = releaseFactor(0.5745f);
    for (int b = 0; b < kBands; ++b)
    {
        bands[b].ramp.setRate(d);
        startBand(b, 0, 1);
    }
    applyDefaults();
}

void EffQuaddonPump::setParameter(int index, float value)
{
    // Read before the new value is stored, because pressTrigger needs both values to see an edge.
    const float previous = getParameter(index);
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kDescription.count) return;
    const float x = getParameter(index);
    const int n = paramToInt(x);
    switch (index)
    {
    case kMix:
        if (x > 0.0f) tailFlag = 1;
        mixer.setMix(x);
        break;
    case kMode:
        // A trigger from the old mode must not carry over. The base values are then rebuilt,
        // because the inverted mode shifts them.
        triggerState = triggerRequest = 0;
        mode = n;
        applyAmountAndColor();
        updateBandRampSpeed();
        restartPending = true;
        break;
    case kRate:
        // Two divided by the cycle length in beats: a half-beat cycle gives a speed of 4. An item
        // outside the table counts as one beat.
        rateKnob = envelopeSpeedToKnob(2.0f / (n >= 0 && n <= 12 ? kCycleBeats[n] : 1.0f));
        rateChanged = true;
        break;
    case kShape:
        if (n < 0 || n > 20 || kShapeRows[n] == requestedRow.load()) break;
        // Published only: the audio thread takes the row at its next block.
        requestedRow = kShapeRows[n];
        reloadShapes = true;
        break;
    case kAmount:
        // Reaches full strength at x = 0.75 and stays there.
        amountGain = std::clamp(4.0f * x / 3.0f, 0.0f, 1.0f);
        // Constant at 0.426 below 0.735; from there it is about 0.517 and grows to 0.55 at x = 1.
        amountCurve = x >= 0.735f ? 0.124f * x + 0.426f : 0.426f;
        updateBandRampSpeed();
        lfoDepthBase = std::clamp(0.428571f * x + 0.75f, 0.0f, 1.0f);
        // Kept even while Breakup is at zero, so that turning Breakup up later finds the right
        // mix.
        satBase[kSatMix] = curves[13].valueAt(x);
        if (breakupOn) saturator.setParameter(kSatMix, satBase[kSatMix]);
        applyAmountAndColor();
        // Sent directly, because applyAmountAndColor does not pass the base on in Trig mode or
        // during a trigger, and the band modulation never touches the output gain.
        compressor.setParameter(kOutputGain, compBase[kOutputGain]);
        break;
    case kColor:
        applyAmountAndColor();
        break;
    case kBreakup:
    {
        // The cube spreads the slow rates over more of the knob: x = 0 gives about 1.3 Hz and x =
        // 1 about 18.7 Hz. setSampleRate repeats this formula, so change both together.
        const float y = 0.43f * x + 0.3f;
        lfo.setRate(48.0f * y * y * y);
        breakupOn = x > 0.0f;
        saturator.setParameter(kSatMix, breakupOn ? satBase[kSatMix] : 0.0f);
        break;
    }
    case kTrigger:
        pressTrigger(previous, x);
        break;
    case kLoop:
        loopChanged = true;
        break;
    case kCompression:
        compression = x;
        applyAmountAndColor();
        break;
    case kOutput:
        output.setTarget(faderToGain(x));
        break;
    default:
        break;
    }
}

// Rebuilds the compressor's resting values from Amount, Color, Compression and the mode, then
// sends them on only when no trigger is moving the compressor.
void EffQuaddonPump::applyAmountAndColor()
{
    const float a = getParameter(kAmount);
    for (int c : kAmountCurves)
        compBase[curves[c].target] = curves[c].valueAt(a);
    const int k = paramToInt(getParameter(kColor));
    if (k >= 0 && k < 8)
    {
        for (const ChoiceTable& table : kColorTables)
        {
            compBase[table.target] = table.values[k];
            // The crossovers are not modulated, so they are set at once, and on both compressors,
            // so that the wet and the dry path split their bands at the same frequencies.
            if (table.target == kCrossover1 || table.target == kCrossover2 || table.target == kCrossover3)
            {
                compressor.setParameter(table.target, table.values[k]);
                dryCompressor.setParameter(table.target, table.values[k]);
            }
        }
    }
    compressionScale = compression * 0.74f;
    // In the inverted mode the resting values are raised by what a full envelope would add, and
    // pushBandModulation takes the same offsets off again. At rest the compressor thus stands
    // where an envelope level of 1 would put it. The offsets are kept in members so that both
    // places use the same numbers.
    if (mode == 2)
    {
        invOffsetInput = amountGain * amountCurve;
        invOffsetSustain = amountGain * compressionScale;
        invOffsetLevel = amountGain * 0.503f;
        compBase[kInputGain] += invOffsetInput;
        for (int b = 0; b < 4; ++b)
        {
            compBase[kSustains[b]] += invOffsetSustain;
            compBase[kLevels[b]] += invOffsetLevel;
        }
    }
    else if (mode != 0)
    {
        return;
    }
    // During a trigger the compressor follows base plus modulation; writing the bare base here
    // would make it jump.
    if (triggerState == 0) restoreCompressorBase();
}

void EffQuaddonPump::restoreCompressorBase()
{
    for (int j = 0; j < MultibandComp::kNumParams; ++j)
        setIfChanged(compressor, j, compBase[j]);
}

void EffQuaddonPump::updateBandRampSpeed()
{
    const float amount = getParameter(kAmount);
    // From Amount 0.75 on the speed value falls to 0 at full Amount (0.25 x 2.298 = 0.5745), which
    // releaseFactor turns into 1, so the ramp's rate goes from about 0.009 up to 1.
    const float a = mode == 2 ? 0.95f : amount >= 0.75f ? 0.5745f - (amount - 0.75f) * 2.298f : 0.5745f;
    const float d = releaseFactor(a);
    // Divided by the sample rate's ratio to 44100 Hz: at 88200 Hz the factor is halved.
    for (BandRamp& band : bands)
        band.ramp.setRate(d / band.scale);
}

void EffQuaddonPump::startBand(int b, int offset, int flag)
{
    envelopes.start(b, offset, flag, bands[b].loop, effectiveTempo(), rateKnob);
    // Makes the next bandLevel call begin at the envelope's level instead of gliding from the old
    // one.
    bands[b].set = false;
}

// Finds where in the shape a song position falls. A shape's length counts as two beats, hence the
// factor 2. With length 44100, a one-beat cycle and position 33075, q is 1.5 and the offset 22050.
// floor keeps the fraction positive for positions before zero, too.
int EffQuaddonPump::synchronisedOffset(int b, int position) const
{
    const int n = paramToInt(getParameter(kRate));
    const double cycle = n >= 0 && n <= 12 ? kSyncBeats[n] : 1.0;
    const double length = double(envelopes.shapeLength(b));
    if (length <= 0.0) return 0;
    const double q = 2.0 * double(position) / (length * cycle);
    return int((q - std::floor(q)) * length);
}

void EffQuaddonPump::synchronisedRestart()
{
    // Rows up to the last single row have one shape, which then moves all four compressor bands.
    bandCount = shapeRow <= kQuaddonLastSingleRow ? 1 : kBands;
    ProcessingClientCallback* client = getEngineCallback();
    // Without song position or a client, the unit's own count stays the reference.
    if (songPositionOn() && client != nullptr) songCounter = client->getSongPositionSamples();
    for (int b = 0; b < bandCount; ++b)
    {
        bands[b].loop = loopOn();
        startBand(b, synchronisedOffset(b, songCounter), 0);
    }
}

void EffQuaddonPump::requestRestart()
{
    if (songPositionOn())
        restartSyncedPending = true;
    else
        restartPending = true;
}

void EffQuaddonPump::restart()
{
    // A request that has not been taken over yet is newer than the state, so it decides.
    int s = triggerPending ? triggerRequest : triggerState;
    if ((mode == 1 || mode == 2) && s == 2) triggerState = triggerRequest = 0;
    envelopes.clearValueIndexes();
    silenceCounter = -1;
    restoreCompressorBase();
    // Only raises a flag: runDeferredUpdates starts the envelopes. The inverted mode is not
    // restarted from here.
    if (mode == 0 || (mode == 1 && s == 1)) requestRestart();
}

void EffQuaddonPump::pressTrigger(float previous, float x)
{
    if (mode != 1 && mode != 2) return;
    // The trigger acts on edges. Going from 0 to 1 starts it, while going from 0.4 to 0.8 does
    // nothing.
    const bool wasUp = previous > -0.001f && previous < 0.001f;
    const bool isUp = x > -0.001f && x < 0.001f;
    if (x > 0.0f && wasUp)
    {
        requestRestart();
        triggerRequest = 1;
        triggerPending = true;
    }
    else if (isUp && previous > 0.0f && (mode == 1 || getParameter(kLoop) >= 0.5f))
    {
        triggerRequest = 2;
        triggerPending = true;
    }
}

void EffQuaddonPump::retrigger(bool firstNote, double songPositionBeats, int frameOffset)
{
    if (!firstNote) return;
    if (songPositionOn())
    {
        // Beats become samples: 4 beats at 120 beats per minute and 44100 Hz are 88200. The clamp
        // keeps the value inside the range of int, and a result that is not finite counts as 0.
        const double samples = double(sampleRate) * songPositionBeats * 60.0 / double(effectiveTempo());
        songCounter = std::isfinite(samples) ? int(std::clamp(samples, -2.0e9, 2.0e9)) : 0;
        restart();
    }
    else if (frameOffset > 0)
    {
        // A note later in the block is counted down by processWet in whole blocks, so the restart
        // falls on a block's start. Negative offsets are ignored.
        retriggerCountdown = frameOffset;
    }
    else if (frameOffset == 0)
    {
        songCounter = 0;
        restart();
    }
}

void EffQuaddonPump::setSampleRate(float hz)
{
    if (!(hz > 0.0f) || !std::isfinite(hz)) return;
    CompositeUnit::setSampleRate(hz);
    // The scales must be set before updateBandRampSpeed, which divides by them.
    for (BandRamp& band : bands)
        band.scale = hz / 44100.0f;
    updateBandRampSpeed();
    lfo.setSampleRate(hz);
    const float y = 0.43f * getParameter(kBreakup) + 0.3f;
    lfo.setRate(48.0f * y * y * y);
    reloadShapes = true;
    reset();
}

void EffQuaddonPump::setTempo(float bpm)
{
    EffModule::setTempo(bpm);
    // The shapes are loaded for a given tempo, so a new tempo needs a reload, which
    // runDeferredUpdates does.
    reloadShapes = true;
}

void EffQuaddonPump::reset()
{
    CompositeUnit::reset();
    dryAlign.clear();
    triggerState = triggerRequest = 0;
}

int EffQuaddonPump::wetLatency()
{
    // processWet delays the dry signal by the same amount, so that both sides of the mix line up.
    return saturator.getLatency();
}

// Carries out pending changes in a fixed order: a reload asks for the synchronised restart that
// follows it, and the trigger state changes last, once its envelopes have started. Each flag is
// cleared as it is read, before the work, so a request that arrives meanwhile is kept for the next
// block.
void EffQuaddonPump::runDeferredUpdates()
{
    if (reloadShapes.exchange(false))
    {
        shapeRow = requestedRow.load();
        envelopes.loadRow(shapeRow, sampleRate, effectiveTempo());
        restartSyncedPending = true;
    }
    if (restartSyncedPending.exchange(false)) synchronisedRestart();
    if (loopChanged.exchange(false))
    {
        for (int b = 0; b < kBands; ++b)
        {
            bands[b].loop = loopOn();
            startBand(b, 0, 1);
        }
    }
    if (rateChanged.exchange(false))
    {
        envelopes.setSpeed(rateKnob);
        // A running loop joins the beat grid at the new speed instead of starting over. That is
        // why a pending plain restart, which would send the bands back to their first point, is
        // dropped.
        if (loopOn() && envelopes.position(0) > 0.0f && (mode == 0 || triggerState == 1))
        {
            bandCount = shapeRow <= kQuaddonLastSingleRow ? 1 : kBands;
            for (int b = 0; b < bandCount; ++b)
                startBand(b, synchronisedOffset(b, songCounter), 0);
            restartPending = false;
        }
    }
    if (restartPending.exchange(false))
        for (int b = 0; b < kBands; ++b)
            startBand(b, 0, 1);
    if (triggerPending.exchange(false)) triggerState = triggerRequest;
}

// Restarts the cycle when playback starts, or when the song position has moved away from the
// unit's own count, as after a jump. The difference is taken in double, so that it cannot overflow
// an int.
void EffQuaddonPump::followTransport()
{
    ProcessingClientCallback* client = getEngineCallback();
    if (client == nullptr) return;
    const bool playing = client->isPlaying();
    if (playing != wasPlaying)
    {
        wasPlaying = playing;
        if (songPositionOn() && playing) restart();
    }
    else if (songPositionOn() && playing &&
             std::abs(double(client->getSongPositionSamples()) - double(songCounter)) > kPositionSlack)
    {
        restart();
    }
}

void EffQuaddonPump::processWet(float* const* channels, int frames)
{
    // Measured on the untouched input, once for the whole block, before the compressor changes it.
    const float level = meanAbsLevel(channels, frames);
    const bool silent = level < kSilentLevel;
    const bool loud = level > kLoudLevel;

    // The transport and the countdown come before the deferred updates, so that the restarts they
    // ask for take effect in this block.
    followTransport();
    if (retriggerCountdown > 0)
    {
        retriggerCountdown -= frames;
        if (retriggerCountdown <= 0)
        {
            songCounter = 0;
            retriggerCountdown = 0;
            restart();
        }
    }
    runDeferredUpdates();
    // Advanced after the restarts, which need the position of the block's first frame.
    songCounter += frames;

    const float* wet[2] = {channels[0], channels[1]};
    // The dry signal is copied before the runs overwrite channels in place.
    dryBuffer.copyFromChannels(wet, 2, frames);
    for (int at = 0; at < frames; at += kRun)
    {
        float* run[2] = {channels[0] + at, channels[1] + at};
        // The last run may be shorter: 100 frames are rendered as 32, 32, 32 and 4.
        renderRun(run, std::min(kRun, frames - at), silent, loud);
    }

    float* dry[2] = {dryBuffer.left(), dryBuffer.right()};
    // The dry side of the mix is compressed as well, with its own compressor that the envelopes do
    // not move.
    dryCompressor.process(dry, dry, frames);
    dryAlign.setChannels(2);
    if (dryAlign.getDelay() != saturator.getLatency()) dryAlign.setDelay(saturator.getLatency());
    dryAlign.process(dry, dry, frames);
    // Applied before the mix, so the Output knob changes the wet signal only.
    output.applyToStereo(channels[0], channels[1], frames);
    const float* dryPair[2] = {dry[0], dry[1]};
    mixer.process(dryPair, channels, frames);
}

// Returns the smoothed level of band b; level receives the unsmoothed one, which renderRun uses
// for the saturator.
float EffQuaddonPump::bandLevel(int b, int frames, float& level, bool& runDone)
{
    const QuaddonPumpBands::Run run = envelopes.render(b, frames);
    level = run.level * amountGain;
    // In the inverted mode the first band decides when the trigger is over: after a release at the
    // shape's next event or end, and without Loop at the shape's end.
    if (b == 0 && mode == 2)
    {
        if (triggerState == 2 && (run.event || run.ended)) runDone = true;
        if (!loopOn() && run.ended)
        {
            triggerState = 2;
            runDone = true;
        }
    }

    BandRamp& band = bands[b];
    if (!band.set)
    {
        band.ramp.current = level;
        band.set = true;
    }
    band.ramp.setTarget(level);
    band.ramp.advance();
    // Takes a second step in the same run while the level is still 0.001 or more from its target.
    if (std::fabs(band.ramp.current - band.ramp.target) >= 0.001f) band.ramp.advance();
    return band.ramp.current;
}

void EffQuaddonPump::pushBandModulation(int b, float s)
{
    float input = s * amountCurve;
    float sustain = s * compressionScale;
    float levelMod = s * 0.503f;
    // The base already contains these offsets. At s = amountGain the three differences are 0, and
    // the compressor stands at its resting values.
    if (mode == 2)
    {
        input -= invOffsetInput;
        sustain -= invOffsetSustain;
        levelMod -= invOffsetLevel;
    }
    auto push = [this](int index, float modulation)
    { setIfChanged(compressor, index, std::clamp(compBase[index] + modulation, 0.0f, 1.0f)); };
    // The input gain is shared by the compressor's bands, so the first envelope alone moves it.
    if (b == 0) push(kInputGain, input);
    const bool together = bandCount == 1;
    // A single shape drives bands 0 to 3 together; otherwise envelope b moves band b alone.
    for (int k = together ? 0 : b; k <= (together ? 3 : b); ++k)
    {
        push(kSustains[k], sustain);
        push(kLevels[k], levelMod);
    }
}

void EffQuaddonPump::renderRun(float* const* run, int frames, bool silent, bool loud)
{
    // Uses the depth worked out at the end of the previous run.
    lfo.setDepth(lfoDepth * 0.5f);
    const float lfoValue = lfo.tick(frames);

    float e = 0.0f;
    bool runDone = false;
    if (mode == 0 || triggerState != 0)
    {
        for (int b = 0; b < bandCount; ++b)
        {
            float level = 0.0f;
            const float s = bandLevel(b, frames, level, runDone);
            if (b == 0) e = level;
            pushBandModulation(b, s);
        }
    }
    // Back to the resting values before the compressor processes this run, and with e = 0 the
    // saturator loses its envelope shift as well.
    if (triggerState == 2 && runDone)
    {
        triggerState = 0;
        restoreCompressorBase();
        e = 0.0f;
    }
    compressor.process(run, run, frames);

    // Turns an LFO value of 0 to 1 into a bias shift of +0.305 to -0.305, which is 0 at 0.5.
    float f = 0.305f * (1.0f - 2.0f * lfoValue);
    // The envelope lowers the bias by its full level and the drive by 0.4 of it: at e = 1 the
    // drive falls from 0.873851 to 0.473851.
    float g = -e;
    float h = -0.4f * e;
    // After the input falls silent the saturator sits at its base for a while, then until it is loud again.
    if (silent && silenceCounter < 0) silenceCounter = 0;
    if (loud)
    {
        silenceCounter = -1;
    }
    else if (silenceCounter >= 0)
    {
        ++silenceCounter;
        // The counter counts runs, not frames: at 44100 Hz it passes after 4410 runs, about 3.2 s
        // when they are 32 frames long. If the input is still silent then, the next run starts a
        // new count.
        if (float(silenceCounter) <= 0.1f * sampleRate)
        {
            f = g = h = 0.0f;
        }
        else
        {
            silenceCounter = -1;
            if (silent) f = g = h = 0.0f;
        }
    }
    saturator.setParameter(kSatBias, std::clamp(satBase[kSatBias] + g + f, 0.0f, 1.0f));
    saturator.setParameter(kSatDrive, std::clamp(satBase[kSatDrive] + h, 0.0f, 1.0f));
    saturator.process(run, run, frames);
    // The LFO grows weaker as the envelope rises: from a base depth of 1, a level of 1 leaves
    // 0.339.
    lfoDepth = std::clamp(lfoDepthBase - 0.661f * e, 0.0f, 1.0f);
}

// False leaves text untouched for parameters without a format of their own here.
bool EffQuaddonPump::displayText(int index, float x, char* text)
{
    switch (index)
    {
    case kAmount:
    case kBreakup:
    case kCompression:
        formatFixed(text, 100.0 * double(x), 2);
        return true;
    case kOutput:
        faderToDbText(x, text);
        return true;
    default:
        return false;
    }
}
