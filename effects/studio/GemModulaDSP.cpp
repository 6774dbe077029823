/*
 * Takes a block through input gain, clipper and DC blocker into the selected chorus engine, then
 * through width, metering, EQ and the wet/dry sum. Parameter calls arrive by table index and set
 * smoother targets, flags or filter coefficients; process then advances the smoothers one step per
 * block. Indices that belong to an engine instance are resolved from the start positions in the
 * header, so table order, enums and those positions must agree. One envelope and one random value
 * are computed per block and shared by both instances of the running engine.
 */
#include "effects/studio/GemModulaDSP.h"

#include <algorithm>
#include <cmath>
#include <iterator>

namespace
{
// A row's position in the joined table is its parameter index. Adding or moving a row shifts the
// later ones, and then Param, the instance start positions in the header and kParamCount have to
// move with it.
constexpr ParamDesc kHeadRows[] = {
    {{2, 0.0f, 2.0f}, "Input Mode", nullptr},
    {{0, -15.0f, 15.0f}, "In Level", "dB"},
};
// The output EQ's rows come between.
constexpr ParamDesc kTailRows[] = {
    {{0, 0.0f, 100.0f}, "Random", nullptr},
    {{2, 0.0f, 1.0f}, "Timeline Sync on/off", nullptr},
    {{2, 0.0f, 1.0f}, "Dual on/off", nullptr},
    {{0, -100.0f, 100.0f}, "Stereo", nullptr},
    {{0, 0.0f, 100.0f}, "Mix", "%"},
    {{0, -15.0f, 15.0f}, "Out Level", "dB"},
    {{0, 0.3f, 2.3f}, "Ensemble1 Speed", "Hz"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble1 Speed Env", "%"},
    {{0, 0.0f, 100.0f}, "Ensemble1 Depth", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble1 Depth Env", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble1 Shape", nullptr},
    {{0, 0.0f, 100.0f}, "Ensemble1 Amount", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble1 Amount Env", nullptr},
    {{0, 0.3f, 2.3f}, "Ensemble2 Speed", "Hz"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble2 Speed Env", "%"},
    {{0, 0.0f, 100.0f}, "Ensemble2 Depth", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble2 Depth Env", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble2 Shape", nullptr},
    {{0, 0.0f, 100.0f}, "Ensemble2 Amount", nullptr},
    {{0, -100.0f, 100.0f}, "Ensemble2 Amount Env", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension1 Mode1", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension1 Mode2", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension1 Mode3", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension1 Mode4", nullptr},
    {{1, 0.1f, 2.5f}, "Dimension1 Speed", "Hz"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension1 Speed Env", "%"},
    {{0, 0.0f, 100.0f}, "Dimension1 Depth", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension1 Depth Env", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension1 Shape", nullptr},
    {{0, 0.0f, 100.0f}, "Dimension1 Amount", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension1 Amount Env", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension2 Mode1", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension2 Mode2", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension2 Mode3", nullptr},
    {{2, 0.0f, 1.0f}, "Dimension2 Mode4", nullptr},
    {{1, 0.1f, 2.5f}, "Dimension2 Speed", "Hz"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension2 Speed Env", "%"},
    {{0, 0.0f, 100.0f}, "Dimension2 Depth", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension2 Depth Env", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension2 Shape", nullptr},
    {{0, 0.0f, 100.0f}, "Dimension2 Amount", nullptr},
    {{0, -100.0f, 100.0f}, "Dimension2 Amount Env", nullptr},
    {{1, 0.1f, 5.0f}, "Symphonic1 Speed", "Hz"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic1 Speed Env", "%"},
    {{0, 0.0f, 100.0f}, "Symphonic1 Depth", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic1 Depth Env", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic1 Shape", nullptr},
    {{0, 0.0f, 100.0f}, "Symphonic1 Amount", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic1 Amount Env", nullptr},
    {{1, 0.1f, 5.0f}, "Symphonic2 Speed", "Hz"},
    {{2, 0.0f, 15.0f}, "sync_speed", nullptr},
    {{2, 0.0f, 1.0f}, "sync_speed", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic2 Speed Env", "%"},
    {{0, 0.0f, 100.0f}, "Symphonic2 Depth", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic2 Depth Env", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic2 Shape", nullptr},
    {{0, 0.0f, 100.0f}, "Symphonic2 Amount", nullptr},
    {{0, -100.0f, 100.0f}, "Symphonic2 Amount Env", nullptr},
    {{2, 0.0f, 1.0f}, "Oversampling", nullptr},
};
// Two head rows, seven EQ rows and 69 tail rows make 78. The assertion below catches a changed
// count but not two rows that swapped places.
constexpr auto kParams = tableWithTwoBandEq(kHeadRows, kTailRows);
static_assert(int(kParams.size()) == GemModulaDSP::kParamCount);

enum Param
{
    // Values run on from 0 to kEqOn = 2, skip the EQ rows to kRandom = 9 and reach kOutLevel = 14.
    // Entries 15 to 76 belong to the engines and have no names here, hence the explicit 77.
    kInputMode,
    kInLevel,
    kEqOn,
    kEq1Gain,
    kRandom = kEqOn + kTwoBandEqRowCount,
    kTimelineSync,
    kDualOn,
    kStereo,
    kMix,
    kOutLevel,
    kOversampling = 77
};

/** Offsets inside an Ensemble or Symphonic instance; a Dimension instance has its four mode
    switches first. */
enum EngineEntry
{
    // An index is instance start plus offset, with 4 more for a Dimension. Ensemble2 Depth is 24 +
    // 4 = 28, while Dimension2 Depth is 46 + 4 + 4 = 54.
    kSpeed,
    kSyncPeriod,
    kSyncOn,
    kSpeedEnv,
    kDepth,
    kDepthEnv,
    kShape,
    kAmount,
    kAmountEnv
};

float decibels(float dB) { return std::pow(10.0f, dB / 20.0f); }
} // namespace

const ParamDesc* GemModulaDSP::parameterTable() { return kParams.data(); }

GemModulaDSP::GemModulaDSP() : ParamTableModel(kParams.data(), kParamCount, 1, 1)
{
    // jump is used rather than a target so that the first block starts at these gains instead of
    // gliding to them.
    inLevel.jump(1.0f);
    width.jump(1.0f);
    mix.jump(0.5f);
    outLevel.jump(1.0f);
    runGain.jump(1.0f);
    clipper.configure(1, 1.85f, -1.85f, 0.5f, -0.5f);
    randomLfo.configure(4, 0.8f, 0.5f);
    // Every instance starts with half depth and amount, no envelope and no shape.
    for (int i = 0; i < 2; ++i)
        for (int base : {kEnsembleParams[i], kDimensionParams[i] + 4, kSymphonicParams[i]})
        {
            // These settings are normalised, so 0.5 is the middle of a range: for the bipolar
            // entries it becomes 2 * 0.5 - 1 = 0.
            setParameter(base + kDepth, 0.5f, 0);
            setParameter(base + kAmount, 0.5f, 0);
            setParameter(base + kShape, 0.5f, 0);
            for (int env : {kSpeedEnv, kDepthEnv, kAmountEnv})
                setParameter(base + env, 0.5f, 0);
        }
    setSampleRate(44100.0f, 1, 2);
    // Clears just the stored copies that getMeterValue reads; the engines keep the settings made
    // above.
    std::fill(std::begin(values), std::end(values), 0.0f);
    reset();
}

// Clears signal history: detectors, envelope, filter states and the six engine instances.
// Parameter settings, the gain smoothers and the Dual crossfade position are left as they are.
void GemModulaDSP::reset()
{
    for (LevelDetector& d : detectors)
        d.reset();
    randomLfo.phase = 0;
    randomSmoothing.clearState();
    envelope = 0.0f;
    for (BilinSection& s : dcBlocker)
        s.clearState();
    envelopeHighPass.clearState();
    for (auto& channel : eqBands)
        for (BiquadSection& s : channel)
            s.clearState();
    for (int i = 0; i < 2; ++i)
    {
        dimensions[i].reset();
        symphonics[i].reset();
        ensembles[i].reset();
    }
}

void GemModulaDSP::setSampleRate(float rate, int numInputs, int numOutputs)
{
    // Blocks exist for two channels at most.
    inputs = std::clamp(numInputs, 1, 2);
    // An output count of -1 means as many outputs as inputs.
    outputs = std::clamp(numOutputs == -1 ? numInputs : numOutputs, 1, 2);
    // A zero, negative, NaN or infinite rate leaves the filters and engines at their former rate,
    // although the channel counts above have already been taken.
    if (!(rate > 0.0f) || !std::isfinite(rate)) return;
    fs = rate;
    envelopeHighPass.fs = rate;
    envelopeHighPass.setHighPass(240.0f);
    for (auto& channel : eqBands)
        for (BiquadSection& s : channel)
            s.fs = rate;
    // Has to follow the loop above, because the band design depends on the sections' sample rate.
    updateEq();
    dcBlocker[0].fs = rate;
    dcBlocker[0].setHighPass(16.0f);
    dcBlocker[1] = dcBlocker[0];
    // The assignment copied the first channel's filter memory along with its design, so the second
    // must drop it.
    dcBlocker[1].clearState();
    // Per-block decay that falls to 1 % in half a second. At 44.1 kHz that is 0.01^(32 / 22050),
    // about 0.9933, applied roughly 689 times in 0.5 s.
    envelopeCoefficient = float(std::pow(0.01, 32.0 / (double(rate) * 0.5)));
    for (LevelDetector& d : detectors)
        d.setSampleRate(rate);
    // The random LFO and its smoothing filter advance once per 32-sample block, so their own rate
    // is 1378.125 Hz at 44.1 kHz.
    randomLfo.setUpdateRate(rate / 32.0f);
    randomLfo.configure(randomLfo.kind, randomLfo.rate, randomLfo.shape);
    randomSmoothing.fs = rate / 32.0f;
    randomSmoothing.setLowPass(3.0f, 1.2f);
    for (int i = 0; i < 2; ++i)
    {
        dimensions[i].setSampleRate(rate);
        symphonics[i].setSampleRate(rate);
        ensembles[i].setSampleRate(rate);
    }
    // Moves the Dual fade from 0 to 1 in 0.2 s at whatever rate: at 44.1 kHz about 0.00363 per
    // block, or 276 blocks.
    crossfadeStep = 160.0f / rate;
}

// Returns the normalised value, or -1 for an index outside the table. With convertOnly set it
// returns before touching the sound.
float GemModulaDSP::setNativeParameter(int index, float native, int convertOnly)
{
    if (index < 0 || index >= kParamCount) return -1.0f;
    // NaN would pass through the clamp below unchanged, so it is replaced by the bottom of the
    // range first.
    if (std::isnan(native)) native = kParams[index].range.min;
    const float p = std::clamp(kParams[index].range.toNormalized(native), 0.0f, 1.0f);
    values[index] = p;
    if (convertOnly != 0) return p;
    // The EQ settings get the first chance, with positions counted from the first gain row, so
    // index 3 arrives as 0. Indices they decline go on to the switch; kEqOn arrives as -1 and
    // depends on being declined.
    if (eq.set(index - kEq1Gain, native, p))
    {
        updateEq();
        return p;
    }
    const float e = 2.0f * p - 1.0f;
    switch (index)
    {
        case kInputMode: engine = std::clamp(int(native), 0, 2); break;
        case kInLevel:
            inLevel.target = decibels(native);
            // Clipping closes in as the input level rises: the outer pair is +-1.8 at p = 0, +-1.3
            // at 0.5 and +-0.8 at 1.
            clipper.configure(1, 1.8f - p, -(1.8f - p), (1.85f - p) * 0.5f, p * 0.5f - 0.9f);
            break;
        case kEqOn: eqActive = native > 0.5f; updateEq(); break;
        case kRandom:
            // The square root brings the drift in early: a quarter of the range already gives 1.2,
            // half of the full 2.4. The LFO also speeds up, from 0.4 to 4.4.
            randomAmount = 2.4f * std::sqrt(p);
            randomLfo.configure(4, 4.0f * p + 0.4f, randomLfo.shape);
            break;
        case kTimelineSync:
        case kDualOn:
            dual = native > 0.5f;
            // Before the first block there is nothing to fade, so the crossfade goes straight to
            // its end. Later changes are ramped in process.
            if (!started) crossfade = dual ? 1.0f : 0.0f;
            break;
        case kStereo: width.target = e; break;
        case kMix: mix.target = p; break;
        case kOutLevel: outLevel.target = decibels(native); break;
        case kOversampling: break;
        default: applyEngineEntry(index, native, p); break;
    }
    return p;
}

// Finds the instance that owns the index and reduces the index to an EngineEntry offset. Entries
// common to the engines go through the base pointer; depth, amount and shape differ in scale or
// type and are set on the concrete engine.
void GemModulaDSP::applyEngineEntry(int index, float native, float p)
{
    const float e = 2.0f * p - 1.0f;
    ModulaEngineBase* target = nullptr;
    int entry = 0;
    for (int i = 0; i < 2; ++i)
    {
        if (index >= kEnsembleParams[i] && index < kEnsembleParams[i] + 9)
            target = &ensembles[i], entry = index - kEnsembleParams[i];
        else if (index >= kSymphonicParams[i] && index < kSymphonicParams[i] + 9)
            target = &symphonics[i], entry = index - kSymphonicParams[i];
        else if (index >= kDimensionParams[i] && index < kDimensionParams[i] + 13)
        {
            DimensionEngine& d = dimensions[i];
            entry = index - kDimensionParams[i];
            // Mode switches exist for Dimension alone and have no EngineEntry offset, so they
            // finish here.
            if (entry < 4)
            {
                d.mode[entry] = native > 0.5f;
                d.updateVoicing();
                return;
            }
            target = &d;
            entry -= 4;
            // Dimension depth and amount are doubled, so the half setting means 1.0.
            if (entry == kDepth) d.depth = 2.0f * p;
            if (entry == kAmount) d.amount.target = 2.0f * p;
            if (entry == kShape) d.setShape(e);
        }
    }
    if (target == nullptr) return;
    switch (entry)
    {
        case kSpeed: target->speed = native; break;
        case kSyncPeriod: target->period = ModulaEngineBase::syncPeriod(int(native)); break;
        case kSyncOn: target->sync = native > 0.5f; break;
        case kSpeedEnv: target->speedEnv.target = e; break;
        case kDepthEnv: target->depthEnv.target = e; break;
        case kAmountEnv: target->amountEnv.target = e; break;
        default: break;
    }
    // Comparing addresses recovers the concrete type of the target. A Dimension matches neither
    // test, having been handled in the search loop.
    for (int i = 0; i < 2; ++i)
    {
        if (target == &ensembles[i])
        {
            if (entry == kDepth) ensembles[i].depth.target = p;
            if (entry == kAmount) ensembles[i].amount.target = p;
            if (entry == kShape) ensembles[i].setShape(e);
        }
        if (target == &symphonics[i])
        {
            // Symphonic depth never drops to zero: 0 % gives 0.3, 50 % gives 0.65 and 100 % gives
            // 1.
            if (entry == kDepth) symphonics[i].depth.target = 0.7f * p + 0.3f;
            if (entry == kAmount) symphonics[i].amount.target = p;
            if (entry == kShape) symphonics[i].setShape(e);
        }
    }
}

// Designs the two bands once, for the first channel, and hands the coefficients to the second so
// that both sides stay matched.
void GemModulaDSP::updateEq()
{
    designTwoBandEq(eqBands[0][0], eqBands[0][1], eqActive, eq);
    for (int b = 0; b < 2; ++b)
        copyCoefficients(eqBands[1][b], eqBands[0][b]);
}

void GemModulaDSP::setTempo(float bpm)
{
    tempo = bpm;
    // Every instance is told, running or not, so a later engine change finds the current tempo.
    for (int i = 0; i < 2; ++i)
    {
        dimensions[i].tempo = bpm;
        symphonics[i].tempo = bpm;
        ensembles[i].tempo = bpm;
    }
}

// Sets only the target; process carries out the fade and keeps the engines running even when it
// has reached zero.
void GemModulaDSP::setActive(int isActive)
{
    running = isActive != 0;
    active = isActive;
    runGain.target = running ? 1.0f : 0.0f;
}

// The input blocks are read again at the end for the dry part, after the engines have written the
// outputs, so in and out must not share memory.
void GemModulaDSP::process(SampleBlock* out, SampleBlock* in, int)
{
    started = true;
    // Input envelope from the 240 Hz high-passed sum.
    SampleBlock sum;
    if (inputs == 1)
        envelopeHighPass.processBlock(sum, in[0]);
    else
    {
        addBlocks(sum, in[0], in[1]);
        scaleBlock(sum, 0.6f);
        envelopeHighPass.process(sum);
    }
    const float k = envelopeCoefficient;
    // Block RMS times 6, smoothed by the decay factor. The floor keeps the envelope above zero in
    // silence.
    envelope = std::max(std::sqrt(blockEnergy(sum) / 32.0f) * 6.0f * (1.0f - k) + k * envelope, 1e-6f);
    // std::max lets a NaN through, and since the envelope feeds back into itself, one bad block
    // would otherwise spoil every later one.
    if (!std::isfinite(envelope)) envelope = 1e-6f;

    // Maps the LFO's -1..1 to 0..1 before smoothing, so the drift is centred above zero rather
    // than around it.
    const float r = randomSmoothing.processSample((randomLfo.nextValue() + 1.0f) * 0.5f) * randomAmount;

    const float gain = inLevel.next();
    SampleBlock work[2];
    for (int c = 0; c < inputs; ++c)
    {
        copyScaledBlock(work[c], in[c], gain);
        clipper.process(work[c], kBlockSize);
        dcBlocker[c].process(work[c]);
    }

    // Runs even when the fade is finished; the limits hold it at exactly 0 or 1, which the tests
    // below rely on.
    crossfade = dual ? std::min(crossfade + crossfadeStep, 1.0f) : std::max(crossfade - crossfadeStep, 0.0f);

    SampleBlock second[2];
    // A mono input feeds both engine inputs from the same block, and with a mono output both
    // output pointers name out[0].
    ModulaBlockInput first{{work[0], inputs > 1 ? work[1].data() : work[0].data()}, {out[0], out[outputs > 1 ? 1 : 0]},
                           outputs, envelope, r};
    ModulaBlockInput other = first;
    // The second instance gets the same input, envelope and drift but writes to scratch blocks,
    // leaving the first one's output intact for the fade.
    other.out[0] = second[0];
    other.out[1] = second[1];
    const bool runSecond = crossfade > 0.0f;
    switch (engine)
    {
        case kDimension:
            dimensions[0].process(first);
            if (runSecond) dimensions[1].process(other);
            break;
        case kEnsemble:
            ensembles[0].process(first);
            for (int c = 0; c < outputs; ++c)
                scaleBlock(out[c], 1.584893f);
            if (runSecond) ensembles[1].process(other);
            break;
        default:
            symphonics[0].process(first);
            if (runSecond) symphonics[1].process(other);
            break;
    }
    // Only the right channel takes from the second instance; its left block is not used. With a
    // mono output Dual therefore changes nothing audible.
    if (runSecond && outputs >= 2)
    {
        if (crossfade >= 1.0f)
            out[1].copyFrom(second[1]);
        else
            crossfadeIntoBlock(out[1], second[1], crossfade);
    }

    const float w = width.next();
    if (outputs >= 2)
    {
        // Scales the side signal by g and keeps the sum, as a + b = 1. Width 1 gives a = 1.0325
        // and b = -0.0325, 0 gives mono with both at 0.5, and -1 swaps the sides.
        const float g = 1.065f * w, a = (g + 1.0f) * 0.5f, b = (1.0f - g) * 0.5f;
        for (int i = 0; i < kBlockSize; ++i)
        {
            const float left = out[0][i], right = out[1][i];
            out[0][i] = a * left + b * right;
            out[1][i] = b * left + a * right;
        }
    }

    const float run = runGain.next(0.04f);
    const float m = mix.next();
    const float level = outLevel.next();
    // At mix 0.25 wet is half the output level and dry the full level; at 0.75 it is the reverse;
    // at 0.5 both are full.
    const float wet = run * (m >= 0.5f ? level : 2.0f * m * level);
    // With run at 0 this is exactly 1, so an inactive effect passes the input at unity, untouched
    // by Out Level.
    const float dry = 1.0f - run + run * level * (m >= 0.5f ? 1.0f - 2.0f * (m - 0.5f) : 1.0f);
    for (int c = 0; c < outputs; ++c)
    {
        // Measured before EQ, mix and output level, so the meters show the processed signal alone.
        detectors[c].process(out[c]);
        eqBands[c][0].process(out[c]);
        eqBands[c][1].process(out[c]);
        scaleBlock(out[c], wet);
        accumulateScaledBlock(out[c], in[inputs == 1 ? 0 : c], dry);
    }
}

// Kinds 0 and 1 give the channel levels in dB, with -10000 below 1e-4 (-80 dB). Kinds 2 to 99 give
// the stored parameter, as -1..1, times the envelope: 0.75 at an envelope of 0.4 reads 0.2. Other
// kinds return -1000.
float GemModulaDSP::getMeterValue(int kind)
{
    if (kind == 0 || kind == 1)
    {
        const float level = detectors[kind].output;
        return level < 1e-4f ? -10000.0f : 20.0f * std::log10(level);
    }
    if (kind >= 2 && kind < 100) return (2.0f * values[kind] - 1.0f) * envelope;
    return -1000.0f;
}
