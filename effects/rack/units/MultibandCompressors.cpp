/*
 * Implements two compressors that split the signal into bands, compress each band with its own
 * EffVariMUCompressor and mix the sum with the dry signal. A parameter change is stored by
 * EffModule first, then passed on to a band unit, a crossover or, in the four-band unit, a gain
 * ramp. Audio runs through processKeyed block by block: loadAndSplit fills dry and band,
 * processBands compresses the bands in place, and the final loop writes the mix. process is the
 * same path without a key. Crossover frequencies come from fixed tables, and the splitters are set
 * up again after an accepted change.
 */
#include "effects/rack/units/MultibandCompressors.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/studio/CompressorAdapters.h"
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <array>
#include <cstdio>

namespace
{
constexpr int kTextSize = 64;
constexpr int kTypePrecisionCompressor = 40;
constexpr int kTypeTwoBand = 60;
constexpr int kTypeMultiband = 61;

/** A crossover table: runs of {first, last, step} in Hz. */
template <int N>
struct CrossoverTable
{
    std::array<float, N> hz {};

    // Expands the runs one after another, with both ends included. {20, 90, 10}, {100, 900, 100}
    // and {1000, 18000, 500} give 8 + 9 + 35 = 52 entries. N has to match that sum: a smaller N
    // drops the highest frequencies, a larger one leaves 0 Hz entries at the end.
    constexpr CrossoverTable(std::initializer_list<std::array<int, 3>> runs)
    {
        int n = 0;
        for (const auto& run : runs)
            for (int f = run[0]; f <= run[1] && n < N; f += run[2])
                hz[size_t(n++)] = float(f);
    }
    float at(int k) const { return k >= 0 && k < N ? hz[size_t(k)] : 0.0f; }
};

constexpr CrossoverTable<52> kTwoBandTable {{20, 90, 10}, {100, 900, 100}, {1000, 18000, 500}};
constexpr CrossoverTable<20> kTable1 {{20, 90, 10}, {100, 900, 100}, {1000, 2000, 500}};
constexpr CrossoverTable<28> kTable2 {{100, 900, 100}, {1000, 10000, 500}};
constexpr CrossoverTable<40> kTable3 {{500, 900, 100}, {1000, 18000, 500}};
// These must equal the sizes of kTable1 to kTable3, because the raw pointers in kTables carry no
// length and the bounds checks rely on these numbers.
constexpr int kTableSizes[3] = {20, 28, 40};
const float* const kTables[3] = {kTable1.hz.data(), kTable2.hz.data(), kTable3.hz.data()};

/** Writes menu item j of a crossover table as a whole number of Hz; false past its end. */
bool crossoverItem(const float* table, int size, int j, char* text)
{
    if (j < 0 || j >= size) return false;
    std::snprintf(text, kTextSize, "%d", int(table[j]));
    return true;
}

const char* const kTwoBandNames[TwoBandComp::kNumParams] = {
    "Mix", "Input Gain", "X-Over Freq", "Ratio Lo", "Sustain Lo", "Release Lo", "Level Lo",
    " ", "Ratio Hi", "Sustain Hi", "Release Hi", "Level Hi", "Output Gain"};
// Positions in kTwoBandNames; reordering the names means changing these and the ranges in
// drivenUnit and paramDefault.
constexpr int kTwoBandInput = 1, kTwoBandCrossover = 2, kTwoBandSpacer = 7, kTwoBandOutput = 12;

const char* const kMultibandNames[MultibandComp::kNumParams] = {
    "Mix", "Input Gain", "Ratio", "Sustain Lo", "Level Lo", "X-Over Freq 1", "Sustain Lo Mid", "Level Lo Mid",
    "X-Over Freq 2", "Sustain Mid", "Level Mid", "X-Over Freq 3", "Sustain Hi", "Level Hi", "Output Gain"};
constexpr int kMultiInput = 1, kMultiRatio = 2, kMultiOutput = 14;
/** The parameter of each crossover edge. */
constexpr int kCrossoverParam[3] = {5, 8, 11};
/** The band and band-unit parameter that parameters 3..13 drive (-1: none). */
constexpr int kMultiBand[15] = {-1, -1, 0, 0, 0, -1, 1, 1, -1, 2, 2, -1, 3, 3, -1};
// Read together with kMultiBand: parameter 7 (Level Lo Mid) has band 1 and band parameter 4. Entry
// 2 (Ratio) names band 0 only, but the callers test for kMultiRatio before they use drivenUnit, so
// a ratio change reaches all four bands.
constexpr int kMultiDriven[15] = {-1, -1, 1, 2, 4, -1, 2, 4, -1, 2, 4, -1, 2, 4, -1};
/** The lowest crossover's starting frequency: its menu default lies past its table. */
constexpr float kFirstCrossoverStart = 200.0f;

/**
    Runs each band unit over its band of frames, in place. With a key (two channels of the whole call)
    the band units are keyed by its frames from at on.
*/
void processBands(EffVariMUCompressor* const* units, float (*band)[2][kBlockSize], int count, int frames,
                  float* const* key, int at)
{
    // The key pointers are moved on by at, so that the key stays in step with the block being
    // compressed. A key without a right channel uses its left one for both.
    float* keys[2] = {};
    if (key != nullptr)
    {
        keys[0] = key[0] + at;
        keys[1] = (key[1] != nullptr ? key[1] : key[0]) + at;
    }
    // pairs points into channels, and the unit and channel arrays are built afresh for each block;
    // slots from count on stay null.
    float* channels[4][2] = {};
    float* const* pairs[4] = {};
    DizudodaWrapper* wrappers[4] = {};
    for (int b = 0; b < count; ++b)
    {
        channels[b][0] = band[b][0];
        channels[b][1] = band[b][1];
        pairs[b] = channels[b];
        wrappers[b] = units[b];
    }
    DizudodaWrapper::processSideBySide(wrappers, pairs, key != nullptr ? keys : nullptr, frames, count,
                                       InputTrimAdapter::processSideBySide);
}
} // namespace

// --- 2-Band Compressor ---------------------------------------------------------------------------

TwoBandComp::TwoBandComp() : SplitBandUnit(kNumParams, 2)
{
    for (int k = 0; k < kNumParams; ++k)
        setParameter(k, paramDefault(k));
    // drivenUnit yields band parameters 1 to 4 only, so parameter 0 of each band unit is fixed
    // here and no unit parameter changes it afterwards.
    low.setParameter(0, 0.5f);
    high.setParameter(0, 0.5f);
}

float TwoBandComp::crossoverFrequency(int k)
{
    return kTwoBandTable.at(k);
}

int TwoBandComp::paramKind(int k)
{
    return k == kTwoBandCrossover ? 1 : k == kTwoBandSpacer ? 3 : 0;
}

float TwoBandComp::paramDefault(int k)
{
    if (k == 0) return 1.0f;
    // The input gain, both band levels (6 and 11) and the output gain start at 0.75, the rest at
    // 0.5.
    return k == kTwoBandInput || k == 6 || k == 11 || k == kTwoBandOutput ? 0.75f : 0.5f;
}

bool TwoBandComp::menuItemText(int k, int j, char* text)
{
    return k == kTwoBandCrossover && crossoverItem(kTwoBandTable.hz.data(), kCrossoverEntries, j, text);
}

// Maps 3..6 to parameters 1..4 of the low band and 8..11 to the same four of the high band, so
// index 9 (Sustain Hi) gives high and 2. unitIndex is written only when a unit is returned.
EffVariMUCompressor* TwoBandComp::drivenUnit(int index, int& unitIndex)
{
    if (index >= 3 && index <= 6)
    {
        unitIndex = index - 2;
        return &low;
    }
    if (index >= 8 && index <= 11)
    {
        unitIndex = index - 7;
        return &high;
    }
    return nullptr;
}

void TwoBandComp::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kNumParams) return;
    // Works on from the value the base class holds after the store, not from the argument.
    value = getParameter(index);
    int driven = 0;
    if (EffVariMUCompressor* unit = drivenUnit(index, driven))
        unit->setParameter(driven, value);
    else if (index == kTwoBandCrossover)
    {
        const int n = paramToInt(value);
        // A choice past the table leaves the previous crossover and splitters in place.
        if (n < 0 || n >= kCrossoverEntries) return;
        crossover[0] = kTwoBandTable.at(n);
        setupSplitters();
    }
}

void TwoBandComp::process(float* const* in, float* const* out, int frames)
{
    processKeyed(in, out, nullptr, frames);
}

void TwoBandComp::processKeyed(float* const* in, float* const* out, float* const* key, int frames)
{
    // A key without a left channel counts as no key, since processBands takes key[0] as present.
    if (key != nullptr && key[0] == nullptr) key = nullptr;
    const float g = faderToGain(getParameter(kTwoBandInput));
    const float outputGain = faderToGain(getParameter(kTwoBandOutput));
    const float mix = getParameter(0);
    wetRamp.setTarget(mix);
    dryRamp.setTarget(1.0f - mix);
    float gains[kBlockSize];
    // loadAndSplit takes one gain per sample; here the input gain is constant for the whole call,
    // so the array is filled once.
    std::fill(gains, gains + kBlockSize, g);
    EffVariMUCompressor* const units[2] = {&low, &high};

    for (int at = 0; at < frames; at += kBlockSize)
    {
        // The last pass takes what is left, so frames need not be a multiple of kBlockSize.
        const int n = std::min(kBlockSize, frames - at);
        loadAndSplit(in, at, n, gains);
        processBands(units, band, 2, n, key, at);
        // The outputs are written only after this block's input and key have been read.
        float* left = out[0];
        float* right = out[1];
        // The ramps step in local copies, which the output stores cannot alias.
        LinearRamp dryGain = dryRamp, wetGain = wetRamp;
        for (int i = 0; i < n; ++i)
        {
            const float d = dryGain.advance();
            // The output gain scales the compressed part only. With mix 0.25 and an output gain of
            // 2, the settled ramps give 0.75 of the dry signal plus 0.5 of the band sum; with mix
            // 0 the output gain has no effect.
            const float w = wetGain.advance() * outputGain;
            left[at + i] = d * dry[0][i] + w * (band[0][0][i] + band[1][0][i]);
            if (right != nullptr) right[at + i] = d * dry[1][i] + w * (band[0][1][i] + band[1][1][i]);
        }
        // Stored back so that the next block continues the fade where this one stopped.
        dryRamp = dryGain;
        wetRamp = wetGain;
    }
}

void TwoBandComp::setSampleRate(float rate)
{
    SplitBandUnit::setSampleRate(rate);
    low.setSampleRate(rate);
    high.setSampleRate(rate);
    // Comes last, so the splitters and band units are cleared after they have all been given the
    // new rate.
    reset();
}

void TwoBandComp::reset()
{
    // Clears the filters and band units; the mix ramps keep their position and go on from there.
    resetSplitters();
    low.reset();
    high.reset();
}

void TwoBandComp::setSideChainChannels(int n)
{
    EffModule::setSideChainChannels(n);
    low.setSideChainChannels(n);
    high.setSideChainChannels(n);
}

void TwoBandComp::getParameterDisplay(int index, char* text, float value)
{
    int driven = 0;
    // Band parameters are shown by the unit they drive. The others are formatted from the stored
    // parameter, so value is not used for them.
    if (EffVariMUCompressor* unit = drivenUnit(index, driven))
        unit->getParameterDisplay(driven, text, value);
    else if (index == kTwoBandInput || index == kTwoBandOutput)
        faderToDbText(getParameter(index), text);
    else
        std::snprintf(text, kTextSize, "%.2f", double(getParameter(index)));
}

void TwoBandComp::getParameterLabel(int index, char* text)
{
    int driven = 0;
    // Cleared first, so a parameter without a band unit gets an empty label.
    text[0] = 0;
    if (EffVariMUCompressor* unit = drivenUnit(index, driven)) unit->getParameterLabel(driven, text);
}

bool TwoBandComp::getEffectName(char* text)
{
    std::snprintf(text, kTextSize, "2-Band Compressor");
    return true;
}

void TwoBandComp::getParameterName(int index, char* text)
{
    std::snprintf(text, kTextSize, "%s", index >= 0 && index < kNumParams ? kTwoBandNames[index] : "");
}

// --- Multiband Compressor ------------------------------------------------------------------------

MultibandComp::MultibandComp() : SplitBandUnit(kNumParams, 4)
{
    // Set before the loop, because the loop compares the other edges with this one through
    // setCrossover and keepInOrder, and the default for edge 0 is refused as past its table.
    crossover[0] = kFirstCrossoverStart;
    for (int k = 0; k < kNumParams; ++k)
        setParameter(k, paramDefault(k));
    for (EffVariMUCompressor& unit : units)
    {
        // Band parameters 0 and 3 appear in no entry of kMultiDriven, so they are fixed here.
        // Parameter 3 is the one the two-band unit offers as Release.
        unit.setParameter(0, 0.5f);
        unit.setParameter(3, 0.5f);
    }
    // The ramps wait for their first value after construction: it is taken at once.
    std::fill(rampSet, rampSet + kRampCount, false);
    setupSplitters();
}

float MultibandComp::crossoverFrequency(int t, int k)
{
    if (t < 0 || t > 2 || k < 0 || k >= kTableSizes[t]) return 0.0f;
    return kTables[t][k];
}

int MultibandComp::paramKind(int k)
{
    return k == kCrossoverParam[0] || k == kCrossoverParam[1] || k == kCrossoverParam[2] ? 1 : 0;
}

float MultibandComp::paramDefault(int k)
{
    if (k == 0) return 1.0f;
    return k == kMultiInput || k == kMultiOutput || k == 4 || k == 7 || k == 10 || k == 13 ? 0.75f : 0.5f;
}

bool MultibandComp::menuItemText(int k, int j, char* text)
{
    for (int t = 0; t < 3; ++t)
        if (k == kCrossoverParam[t]) return crossoverItem(kTables[t], kTableSizes[t], j, text);
    return false;
}

EffVariMUCompressor* MultibandComp::drivenUnit(int index, int& unitIndex)
{
    // Refuses an index outside the tables as well as parameters without a band, leaving unitIndex
    // untouched in both cases.
    if (index < 0 || index >= kNumParams || kMultiBand[index] < 0) return nullptr;
    unitIndex = kMultiDriven[index];
    return &units[kMultiBand[index]];
}

void MultibandComp::aimRamp(RampId id, float value)
{
    LinearRamp& ramp = ramps[id];
    if (!rampSet[id])
    {
        // current is put on the value before the target is set, so the ramp has no distance to
        // cover and the first value does not fade in.
        ramp.current = value;
        rampSet[id] = true;
    }
    ramp.setTarget(value);
}

void MultibandComp::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    if (index < 0 || index >= kNumParams) return;
    value = getParameter(index);
    if (index == 0)
    {
        // Wet and dry are aimed together and their targets add up to 1. That is why processKeyed
        // tests only the wet ramp's flag for both.
        aimRamp(kWetRamp, value);
        aimRamp(kDryRamp, 1.0f - value);
    }
    else if (index == kMultiInput)
        aimRamp(kInputRamp, faderToGain(value));
    else if (index == kMultiOutput)
        aimRamp(kOutputRamp, faderToGain(value));
    else if (index == kMultiRatio)
        for (EffVariMUCompressor& unit : units)
            unit.setParameter(EffVariMUCompressor::kRatio, value);
    else if (index == kCrossoverParam[0])
        setCrossover(0, value);
    else if (index == kCrossoverParam[1])
        setCrossover(1, value);
    else if (index == kCrossoverParam[2])
        setCrossover(2, value);
    else
    {
        int driven = 0;
        if (EffVariMUCompressor* unit = drivenUnit(index, driven)) unit->setParameter(driven, value);
    }
}

void MultibandComp::setCrossover(int edge, float value)
{
    const int n = paramToInt(value);
    // A choice past this edge's table changes nothing: the first table has 20 entries, so 20 and
    // above are ignored there.
    if (n < 0 || n >= kTableSizes[edge]) return;
    // Stored before the neighbours are checked, since keepInOrder reads the new frequency from
    // crossover[edge].
    crossover[edge] = kTables[edge][n];
    // Each edge's neighbours, in the order they are put back: above for higher edges, below for lower.
    for (int neighbour : edge == 0 ? std::array<int, 2> {1, 2} : edge == 1 ? std::array<int, 2> {0, 2}
                                                                           : std::array<int, 2> {0, 1})
        keepInOrder(edge, neighbour, neighbour > edge);
    setupSplitters();
}

void MultibandComp::keepInOrder(int edge, int neighbour, bool above)
{
    const float x = crossover[edge];
    // Equal frequencies count as crossed, so a neighbour on the same frequency is moved too.
    if (above ? x < crossover[neighbour] : x > crossover[neighbour]) return;
    const int size = kTableSizes[neighbour];
    const int k = findCrossoverEntry(kTables[neighbour], size, x);
    if (k < 0) return;
    // One entry beyond the match, held inside the neighbour's table. If edge 0 goes to 1000 Hz
    // while edge 1 is at 500 Hz, a match at entry 9 (1000 Hz) of the second table gives 10, which
    // is 1500 Hz.
    const int moved = above ? std::min(k + 1, size - 1) : std::max(k - 1, 0);
    // The neighbour is moved by reporting a new value for its parameter; crossover[neighbour] is
    // not written here.
    reportParameter(kCrossoverParam[neighbour], intToParam(moved));
}

void MultibandComp::process(float* const* in, float* const* out, int frames)
{
    processKeyed(in, out, nullptr, frames);
}

void MultibandComp::processKeyed(float* const* in, float* const* out, float* const* key, int frames)
{
    if (key != nullptr && key[0] == nullptr) key = nullptr;
    // A ramp never set since construction takes its parameter's value at once.
    if (!rampSet[kInputRamp]) aimRamp(kInputRamp, faderToGain(getParameter(kMultiInput)));
    // Needed because the constructor clears the flags after setting the defaults: without a
    // parameter change since then, the ramps get their starting values here.
    if (!rampSet[kOutputRamp]) aimRamp(kOutputRamp, faderToGain(getParameter(kMultiOutput)));
    if (!rampSet[kWetRamp])
    {
        aimRamp(kWetRamp, getParameter(0));
        aimRamp(kDryRamp, 1.0f - getParameter(0));
    }
    EffVariMUCompressor* const bandUnits[4] = {&units[0], &units[1], &units[2], &units[3]};
    float gains[kBlockSize];
    for (int at = 0; at < frames; at += kBlockSize)
    {
        const int n = std::min(kBlockSize, frames - at);
        // The input ramp advances once per sample, not once per channel, so both channels get the
        // same gain.
        for (int i = 0; i < n; ++i)
            gains[i] = ramps[kInputRamp].advance();
        loadAndSplit(in, at, n, gains);
        processBands(bandUnits, band, 4, n, key, at);
        float* left = out[0];
        float* right = out[1];
        // The ramps step in local copies, which the output stores cannot alias.
        LinearRamp outputGain = ramps[kOutputRamp], wetGain = ramps[kWetRamp], dryGain = ramps[kDryRamp];
        for (int i = 0; i < n; ++i)
        {
            const float g = outputGain.advance();
            const float w = wetGain.advance() * g;
            const float d = dryGain.advance();
            // The ramps were advanced once for this frame, so left and right use the same gains.
            // The output gain is already in w and leaves the dry part alone.
            left[at + i] = d * dry[0][i] + w * (band[3][0][i] + band[2][0][i] + band[1][0][i] + band[0][0][i]);
            if (right != nullptr)
                right[at + i] = d * dry[1][i] + w * (band[3][1][i] + band[2][1][i] + band[1][1][i] + band[0][1][i]);
        }
        ramps[kOutputRamp] = outputGain;
        ramps[kWetRamp] = wetGain;
        ramps[kDryRamp] = dryGain;
    }
}

void MultibandComp::setSampleRate(float rate)
{
    SplitBandUnit::setSampleRate(rate);
    for (EffVariMUCompressor& unit : units)
        unit.setSampleRate(rate);
    reset();
}

void MultibandComp::reset()
{
    resetSplitters();
    for (EffVariMUCompressor& unit : units)
        unit.reset();
    // Ends any running fade by jumping to its target, so playing resumes at the set gains. The
    // rampSet flags are left as they are.
    for (LinearRamp& ramp : ramps)
        ramp.current = ramp.target;
}

void MultibandComp::setSideChainChannels(int n)
{
    EffModule::setSideChainChannels(n);
    for (EffVariMUCompressor& unit : units)
        unit.setSideChainChannels(n);
}

void MultibandComp::getParameterDisplay(int index, char* text, float value)
{
    int driven = 0;
    // setParameter gives all four units the same ratio, so the first one can answer for them. This
    // test has to come before drivenUnit, as it does in getParameterLabel.
    if (index == kMultiRatio)
        units[0].getParameterDisplay(EffVariMUCompressor::kRatio, text, value);
    else if (EffVariMUCompressor* unit = drivenUnit(index, driven))
        unit->getParameterDisplay(driven, text, value);
    else if (index == kMultiInput || index == kMultiOutput)
        faderToDbText(getParameter(index), text);
    else
        std::snprintf(text, kTextSize, "%.2f", double(getParameter(index)));
}

void MultibandComp::getParameterLabel(int index, char* text)
{
    int driven = 0;
    text[0] = 0;
    if (index == kMultiRatio)
        units[0].getParameterLabel(EffVariMUCompressor::kRatio, text);
    else if (EffVariMUCompressor* unit = drivenUnit(index, driven))
        unit->getParameterLabel(driven, text);
}

bool MultibandComp::getEffectName(char* text)
{
    std::snprintf(text, kTextSize, "Multiband Compressor");
    return true;
}

void MultibandComp::getParameterName(int index, char* text)
{
    std::snprintf(text, kTextSize, "%s", index >= 0 && index < kNumParams ? kMultibandNames[index] : "");
}

// Each type gets a factory and its answers on kind, default and menu text. The answer functions
// are static members or lambdas without captures, so they can be called without a unit. The
// single-band type has knobs only, hence kind 0 and no menu text for every index.
void registerCompressorUnits()
{
    EffectTypeAnswers precision;
    precision.paramKind = [](int) { return 0; };
    precision.paramDefault = EffVariMUCompressor::paramDefault;
    precision.menuItemText = [](int, int, char*) { return false; };
    registerEffectUnitClass(kTypePrecisionCompressor, [](int) -> EffModule* { return new EffVariMUCompressor(); },
                            precision);

    EffectTypeAnswers twoBand;
    twoBand.paramKind = TwoBandComp::paramKind;
    twoBand.paramDefault = TwoBandComp::paramDefault;
    twoBand.menuItemText = TwoBandComp::menuItemText;
    registerEffectUnitClass(kTypeTwoBand, [](int) -> EffModule* { return new TwoBandComp(); }, twoBand);

    EffectTypeAnswers multiband;
    multiband.paramKind = MultibandComp::paramKind;
    multiband.paramDefault = MultibandComp::paramDefault;
    multiband.menuItemText = MultibandComp::menuItemText;
    registerEffectUnitClass(kTypeMultiband, [](int) -> EffModule* { return new MultibandComp(); }, multiband);
}
