/*
 * Splits the input into three bands, runs each through a distortion path picked by its type
 * parameter, and mixes the weighted sum with a delayed dry copy. setParameter pushes drive, tone
 * and level into a band's models whether or not they are heard, so setBandType just has to select,
 * configure and reset. process reads the chosen path and pedal through the atomics bandPath and
 * knobPedal, chunk by chunk. Paths differ in latency, so each band is padded to the one figure
 * getLatency reports, and the dry copy gets that delay in full.
 */
#include "effects/rack/units/MultibandDistortion.h"

#include "effects/circuits/DistortionStomp.h"
#include "effects/studio/ModelFactory.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

namespace
{
constexpr int kTextSize = 64;
constexpr int kTypeMultibandDistortion = 62;
constexpr int kMix = 0, kInput = 1, kTone = 2, kOutput = 3;
// Parameters 7 and 11 are role 3 of bands 0 and 1, so bandOf doubles as the crossover edge passed
// to setCrossover.
constexpr int kCrossoverParam[2] = {7, 11};
// Table 0 has 8 + 9 + 19 = 36 entries and table 1 has 9 + 35 = 44; these counts and the ranges in
// crossoverAt must change together.
constexpr int kCrossoverEntries[2] = {36, 44};
/** Pedal model parameters the band knobs drive. */
constexpr int kPedalDrive = 0, kPedalTone = 1, kPedalLevel = 2;

const char* const kNames[MultibandDistortion::kNumParams] = {
    "Mix", "Input Gain", "Tone", "Output Gain", "Drive Lo", "Type Lo", "Level Lo", "X-Over Freq 1",
    "Drive Mid", "Type Mid", "Level Mid", "X-Over Freq 2", "Drive Hi", "Type Hi", "Level Hi"};

const char* const kTypeNames[MultibandDistortion::kTypeCount] = {
    "Off", "Blues", "Diode", "SD-1", "Fuzz", "Tube", "Preamp", "Power", "Sola",
    "Rat", "DOD", "Muff", "DS-1", "MXR", "FX69", "Triode", "Pentode", "Special"};

constexpr int kValve = MultibandDistortion::kValveModel;
using MD = MultibandDistortion;
/** Band path of each type item. */
constexpr int kTypePath[MD::kTypeCount] = {
    MD::kPathClean, MD::kPathPedal, MD::kPathDiode, MD::kPathPedal, MD::kPathPedal, MD::kPathPedal,
    MD::kPathPreamp, MD::kPathPower, MD::kPathPedal, MD::kPathPedal, MD::kPathPedal, MD::kPathPedal,
    MD::kPathPedal, MD::kPathPedal, MD::kPathPedal, MD::kPathValve, MD::kPathValve, MD::kPathValve};
/** Pedal model of each type item; -1 leaves the band's pedal as it is. */
constexpr int kTypePedal[MD::kTypeCount] = {-1, 0, 1, 2, 4, 1, 4, 7, 5, 7, 3, 8, 9, 6, 10, -1, -1, -1};
/** The valve model's "Dist Type" for type items 15..17. */
constexpr float kValveDistType[3] = {0.0f, 0.11111111f, 0.22222222f};
/** Valve model parameters the unit's knobs drive. */
constexpr int kValveDrive = 0, kValveDistTypeParam = 2, kValveTone = 4;

/** The band (0..2) of a band parameter (4..14) and its role (0 drive, 1 type, 2 level, 3 crossover). */
int bandOf(int index) { return index >= 4 && index < 16 ? (index - 4) / 4 : -1; }
// Parameter 9, for example, is (9 - 4) / 4 = band 1 with role 5 % 4 = 1, its type. The last band
// ends at 14 with role 2, as it has no crossover above it.
int roleOf(int index) { return index >= 4 ? (index - 4) % 4 : -1; }

float crossoverAt(int t, int k)
{
    // Table 0: 20..90 by 10, 100..900 by 100, 1000..10000 by 500; table 1: 100..900 by 100, 1000..18000 by 500.
    if (k < 0 || k >= kCrossoverEntries[t]) return 0.0f;
    if (t == 0)
    {
        if (k < 8) return float(20 + 10 * k);
        k -= 8;
    }
    // Shared by both tables once table 0's first 8 entries are taken off: in table 0, k = 20
    // becomes 12 and gives 1000 + 500 * 3 = 2500 Hz.
    return k < 9 ? float(100 + 100 * k) : float(1000 + 500 * (k - 9));
}

float levelWeight(float value)
{
    // Full level is gain 1, each 0.1 less takes off 3 dB, and the bottom of the knob is 10^-1.5,
    // about 0.032, so a band is turned down but not muted.
    return std::pow(10.0f, (value - 1.0f) * 1.5f);
}
} // namespace

MultibandDistortion::MultibandDistortion() : SplitBandUnit(kNumParams, 3)
{
    for (int b = 0; b < 3; ++b)
    {
        bandPath[b].store(kPathClean);
        knobPedal[b].store(0);
        for (int m = 0; m <= kPedalModels; ++m)
            if (TEffect* model = createTEffectModel(m == kValve ? kModelTubeSaturator : kModelFirstStomp + m))
                pedals[b][m] = std::make_unique<TPublicEffect>(model);
    }
    // Needs the models built above: each value is handed to them here, and a later type change
    // does not send it again.
    for (int k = 0; k < kNumParams; ++k)
        setParameter(k, paramDefault(k));
    // The valve model runs at full overdrive, parallel, with its level, bias and filters fixed.
    const std::pair<int, float> valveSettings[] = {{1, 1.0f}, {3, 0.5f}, {5, 0.5f}, {6, 0.0f}, {7, 1.0f}, {10, 0.0f}};
    // Indices 0, 2 and 4 are left out because the drive, type and tone parameters write them; the
    // others are set just here, so no knob disturbs them.
    for (auto& band : pedals)
        if (band[kValve])
            for (const auto& [index, value] : valveSettings)
                band[kValve]->setParameter(index, value, 0);
    for (LatencyDelayLine& line : alignment)
        line.setChannels(2);
    // Comes last because it ends in reset, which jumps the ramps to the targets the defaults have
    // just set, so the first block does not fade in.
    setSampleRate(sampleRate > 0.0f ? sampleRate : 44100.0f);
}

MultibandDistortion::~MultibandDistortion() = default;

float MultibandDistortion::crossoverFrequency(int t, int k)
{
    return t == 0 || t == 1 ? crossoverAt(t, k) : 0.0f;
}

int MultibandDistortion::paramKind(int k)
{
    return k >= 4 && (roleOf(k) == 1 || roleOf(k) == 3) ? 1 : 0;
}

float MultibandDistortion::paramDefault(int k)
{
    if (k == kMix) return 1.0f;
    return k == kInput || k == kOutput ? 0.75f : 0.5f;
}

bool MultibandDistortion::menuItemText(int k, int j, char* text)
{
    if (k >= 4 && roleOf(k) == 1 && j >= 0 && j < kTypeCount)
    {
        std::snprintf(text, kTextSize, "%s", kTypeNames[j]);
        return true;
    }
    const int t = k == kCrossoverParam[0] ? 0 : k == kCrossoverParam[1] ? 1 : -1;
    if (t < 0 || j < 0 || j >= kCrossoverEntries[t]) return false;
    std::snprintf(text, kTextSize, "%d", int(crossoverAt(t, j)));
    return true;
}

void MultibandDistortion::setParameter(int index, float value)
{
    // The base class stores the value first, and the rest works from what it holds. An index
    // outside 0..14 stops before it can reach the band arrays.
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kNumParams) return;
    value = getParameter(index);
    switch (index)
    {
        case kMix:
            wetRamp.setTarget(value);
            dryRamp.setTarget(1.0f - value);
            return;
        case kInput: inputRamp.setTarget(faderToGain(value)); return;
        case kOutput: outputRamp.setTarget(faderToGain(value)); return;
        case kTone:
            // One tone knob serves all three bands, and models not currently selected get it too,
            // so they already hold it when a type change brings them in.
            for (auto& band : pedals)
                for (int m = 0; m <= kPedalModels; ++m)
                    if (band[m]) band[m]->setParameter(m == kValve ? kValveTone : kPedalTone, value, 0);
            return;
        default: break;
    }
    const int b = bandOf(index);
    switch (roleOf(index))
    {
        case 0:
        {
            for (int m = 0; m <= kPedalModels; ++m)
                if (pedals[b][m]) pedals[b][m]->setParameter(m == kValve ? kValveDrive : kPedalDrive, value, 0);
            // Exponential curve for the diode and tube stages: 0 gives 0.01, 0.5 gives about 0.213
            // and 1 gives 5 * 0.14 + 0.01 = 0.71.
            const float drive = (std::pow(6.0f, value) - 1.0f) * 0.14000002f + 0.01f;
            diodes[b].setDrive(drive);
            tubes[b].setDrive(drive);
            break;
        }
        case 1: setBandType(b, paramToInt(value)); break;
        case 2:
            // Stops before the valve model, whose level is fixed; that path is scaled by bandLevel
            // in process instead.
            for (int m = 0; m < kPedalModels; ++m)
                if (pedals[b][m]) pedals[b][m]->setParameter(kPedalLevel, value, 0);
            bandLevel[b] = levelWeight(value);
            break;
        default: setCrossover(b, paramToInt(value)); break;
    }
}

void MultibandDistortion::setBandType(int b, int item)
{
    // An unknown item falls back to the clean path. Item 6, for instance, gives the preamp path
    // with pedal 4 behind it, while the valve items 15..17 carry -1 and keep the former pedal
    // selected.
    const int path = item >= 0 && item < kTypeCount ? kTypePath[item] : kPathClean;
    const int model = item >= 0 && item < kTypeCount ? kTypePedal[item] : -1;
    if (model >= 0 && pedals[b][model])
    {
        // A stage in front uses the pedal as a tone filter only: its input filter and drive are skipped.
        const bool whole = path == kPathPedal;
        for (int m = 0; m < kPedalModels; ++m)
            if (auto* stomp = dynamic_cast<DistortionStomp*>(pedals[b][m] ? pedals[b][m]->getModel() : nullptr))
                stomp->setStageSwitches(whole, whole, 1);
        // Clears what the pedal still holds from the last time it ran, so an old tail does not
        // sound in the new type.
        pedals[b][model]->reset();
        knobPedal[b].store(model, std::memory_order_relaxed);
    }
    if (path == kPathDiode) diodes[b].reset();
    if (path == kPathPreamp || path == kPathPower)
    {
        tubes[b].reset();
        tubes[b].setTubeType(path == kPathPreamp ? 0 : 3);
        tubes[b].setExtraGain(path == kPathPreamp ? 10.0f : 1.0f);
    }
    if (path == kPathValve && pedals[b][kValve])
    {
        pedals[b][kValve]->reset();
        // Just items 15..17 map to the valve path, which keeps item - 15 within the three table
        // entries: item 16 gives 0.11111111.
        pedals[b][kValve]->setParameter(kValveDistTypeParam, kValveDistType[item - 15], 0);
    }
    bandPath[b].store(path, std::memory_order_relaxed);

}

int MultibandDistortion::bandLatency(int b)
{
    switch (bandPath[b].load(std::memory_order_relaxed))
    {
        // The stages in front of a pedal add to the pedal's own latency.
        case kPathDiode: return diodes[b].getLatency() + pedalLatency(b);
        case kPathPreamp:
        case kPathPower: return tubes[b].getLatency() + pedalLatency(b);
        case kPathValve: return pedals[b][kValve] ? pedals[b][kValve]->getLatency(kBlockSize) : 0;
        case kPathPedal: return pedalLatency(b);
        default: return 0;
    }
}

int MultibandDistortion::pedalLatency(int b)
{
    return pedals[b][knobPedal[b].load(std::memory_order_relaxed)]->getLatency(kBlockSize);
}

int MultibandDistortion::getLatency()
{
    // The first band's pedal and valve model at the host's block size (a size that is not a multiple
    // of 32 buffers them), whatever the band types, so that the latency never moves with them; a band
    // whose path was left slower by an odd call counts too.
    int latency = pedals[0][knobPedal[0].load(std::memory_order_relaxed)]->getLatency(blockSize);
    if (pedals[0][kValve]) latency = std::max(latency, pedals[0][kValve]->getLatency(blockSize));
    for (int b = 0; b < 3; ++b)
        latency = std::max(latency, bandLatency(b));
    // Being at least as large as each band's own latency, this keeps the padding that process
    // computes from going negative.
    return latency;
}

int MultibandDistortion::getBandPedal(int b) const
{
    switch (bandPath[b].load(std::memory_order_relaxed))
    {
        case kPathClean: return -1;
        case kPathValve: return kValve;
        default: return knobPedal[b].load(std::memory_order_relaxed);
    }
}

TEffect* MultibandDistortion::getPedalModel(int b, int model) const
{
    if (b < 0 || b >= 3 || model < 0 || model > kPedalModels || !pedals[b][model]) return nullptr;
    return pedals[b][model]->getModel();
}

void MultibandDistortion::setCrossover(int edge, int item)
{
    if (item < 0 || item >= kCrossoverEntries[edge]) return;
    crossover[edge] = crossoverAt(edge, item);
    // Keep the lower crossover below the upper one; the neighbour moved is reported to the engine.
    const int other = 1 - edge;
    // Equal frequencies count as crossed too, so the middle band keeps some width.
    const bool crossed = edge == 0 ? crossover[1] <= crossover[0] : crossover[0] >= crossover[1];
    if (crossed)
    {
        // The neighbour moves to the nearest entry of its own table beyond the new value. Raising
        // the lower edge to 500 with the upper at 400 puts the upper at 600; dropping the upper to
        // 100 with the lower at 300 puts the lower at 90. Such an entry exists because table 1
        // ends above table 0 and table 0 starts below table 1.
        int k = 0;
        if (edge == 0)
            while (k < kCrossoverEntries[1] - 1 && crossoverAt(1, k) <= crossover[0]) ++k;
        else
        {
            k = kCrossoverEntries[0] - 1;
            while (k > 0 && crossoverAt(0, k) >= crossover[1]) --k;
        }
        crossover[other] = crossoverAt(other, k);
        const float moved = intToParam(k);
        // Goes to the base class directly: the override would come back into setCrossover for the
        // other edge.
        EffModule::setParameter(kCrossoverParam[other], moved);
        reportParameter(kCrossoverParam[other], moved);
    }
    // Runs once both edges are in order, so the filters are not set up from a crossed pair.
    setupSplitters();
}

void MultibandDistortion::process(float* const* in, float* const* out, int frames)
{
    float gains[kBlockSize];
    for (int at = 0; at < frames; at += kBlockSize)
    {
        const int n = std::min(kBlockSize, frames - at);
        for (int i = 0; i < n; ++i)
            gains[i] = inputRamp.advance();
        loadAndSplit(in, at, n, gains);
        const int latency = std::clamp(getLatency(), 0, LatencyDelayLine::kMaxDelay);
        float weight[3];
        for (int b = 0; b < 3; ++b)
        {
            const int path = bandPath[b].load(std::memory_order_relaxed);
            // A pedal alone weighs its band with its own level knob; the other paths take the band level too.
            weight[b] = path == kPathPedal ? 1.0f : bandLevel[b];
            float* channels[2] = {band[b][0], band[b][1]};
            applyBandPath(b, channels, n);
            // Every band, and the dry copy below, leaves at the reported latency whatever its path.
            align(alignment[b], latency - bandLatency(b), channels, n);
        }
        float* dryChannels[2] = {dry[0], dry[1]};
        align(alignment[3], latency, dryChannels, n);
        float* left = out[0];
        float* right = out[1];
        for (int i = 0; i < n; ++i)
        {
            const float d = dryRamp.advance();
            // Output gain acts on the wet sum alone; with Mix at 0 the output knob changes
            // nothing.
            const float w = wetRamp.advance() * outputRamp.advance();
            left[at + i] = d * dry[0][i]
                           + w * (weight[0] * band[0][0][i] + weight[1] * band[1][0][i] + weight[2] * band[2][0][i]);
            if (right != nullptr)
                right[at + i] = d * dry[1][i]
                                + w * (weight[0] * band[0][1][i] + weight[1] * band[1][1][i]
                                       + weight[2] * band[2][1][i]);
        }
    }
}

void MultibandDistortion::align(LatencyDelayLine& line, int delay, float* const* channels, int frames)
{
    const int d = std::clamp(delay, 0, LatencyDelayLine::kMaxDelay);
    if (line.getDelay() != d) line.setDelay(d);
    line.process(channels, channels, frames);
}

void MultibandDistortion::applyBandPath(int b, float* const* channels, int frames)
{
    const int path = bandPath[b].load(std::memory_order_relaxed);
    float* io[2] = {channels[0], channels[1]};
    switch (path)
    {
        case kPathDiode: diodes[b].process(io[0], io[1], frames); break;
        case kPathPreamp:
        case kPathPower: tubes[b].process(io[0], io[1], frames); break;
        case kPathValve:
            if (pedals[b][kValve]) pedals[b][kValve]->process(io, io, frames);
            return;
        case kPathPedal: break;
        default: return;
    }
    // Reached by the diode, preamp, power and pedal paths; the first three have already shaped the
    // samples in place, so the pedal works on their result.
    pedals[b][knobPedal[b].load(std::memory_order_relaxed)]->process(io, io, frames);
}

void MultibandDistortion::setSampleRate(float rate)
{
    SplitBandUnit::setSampleRate(rate);
    for (auto& band : pedals)
        for (auto& pedal : band)
            if (pedal) pedal->setSampleRate(rate, 2, 2);
    for (int b = 0; b < 3; ++b)
    {
        diodes[b].setSampleRate(rate);
        tubes[b].setSampleRate(rate);
    }
    reset();
}

void MultibandDistortion::reset()
{
    resetSplitters();
    for (auto& band : pedals)
        for (auto& pedal : band)
            if (pedal) pedal->reset();
    for (int b = 0; b < 3; ++b)
    {
        diodes[b].reset();
        tubes[b].reset();
    }
    for (LatencyDelayLine& line : alignment)
        line.clear();
    // Ramps jump to their targets, so playback after a reset starts at the set gains and does not
    // glide from old ones.
    for (LinearRamp* ramp : {&inputRamp, &outputRamp, &wetRamp, &dryRamp})
        ramp->current = ramp->target;
}

TPublicEffect* MultibandDistortion::displayedPedal(int index, int& pedalIndex)
{
    const int role = roleOf(index);
    if (index == kTone)
    {
        pedalIndex = kPedalTone;
        return pedals[0][knobPedal[0].load(std::memory_order_relaxed)].get();
    }
    // Roles 1 and 3 are menus, and roleOf gives -1 for Mix and the gains, so none of them has a
    // pedal text.
    if (role != 0 && role != 2) return nullptr;
    pedalIndex = role == 0 ? kPedalDrive : kPedalLevel;
    const int b = bandOf(index);
    return pedals[b][knobPedal[b].load(std::memory_order_relaxed)].get();
}

void MultibandDistortion::getParameterDisplay(int index, char* text, float value)
{
    if (value == kShowCurrentValue) value = getParameter(index);
    int pedalIndex = 0;
    // For the pedal-backed knobs, setParameter with a last argument of 1 returns the number to
    // print; the calls that apply a knob pass 0.
    if (index == kInput || index == kOutput)
        faderToDbText(getParameter(index), text);
    else if (TPublicEffect* pedal = displayedPedal(index, pedalIndex))
        std::snprintf(text, kTextSize, "%.2f", double(pedal->setParameter(pedalIndex, value, 1)));
    else
        std::snprintf(text, kTextSize, "%.2f", double(getParameter(index)));
}

void MultibandDistortion::getParameterLabel(int index, char* text)
{
    text[0] = 0;
    if (index == kInput || index == kOutput) std::snprintf(text, kTextSize, "dB");
}

bool MultibandDistortion::getEffectName(char* text)
{
    std::snprintf(text, kTextSize, "Multiband Distortion");
    return true;
}

void MultibandDistortion::getParameterName(int index, char* text)
{
    std::snprintf(text, kTextSize, "%s", index >= 0 && index < kNumParams ? kNames[index] : "");
}

void registerDistortionUnits()
{
    EffectTypeAnswers answers;
    // These are static functions, so parameter questions can be answered without building the unit
    // and its 36 models.
    answers.paramKind = MultibandDistortion::paramKind;
    answers.paramDefault = MultibandDistortion::paramDefault;
    answers.menuItemText = MultibandDistortion::menuItemText;
    registerEffectUnitClass(kTypeMultibandDistortion, [](int) -> EffModule* { return new MultibandDistortion(); },
                            answers);
}
