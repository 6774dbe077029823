/*
 * Turns an LFO's parameters into the settings it runs on, into display text and into archive
 * entries. A synced rate is first mapped to an index into one table, which supplies both the name
 * and the beats per cycle, so text and speed agree. A free rate follows a cubic curve instead.
 */
#include "engine/part/LfoParams.h"

#include "engine/part/CLocaleFormat.h"
#include "engine/part/PartParamBlocks.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/XjEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"
#include "foundation/HotPath.h"

#include <algorithm>

namespace
{
struct SyncValue
{
    const char* name;
    double beats;
};

// A row's position is the sync index that a stored value maps to, so reordering rows would change
// existing rates. Beats are quarter notes: 1/1 lasts 4.
const SyncValue kSyncValues[kLfoSyncCount] = {
    {"32X", 128.0},
    {"16X", 64.0},
    {"8X", 32.0},
    {"7X", 28.0},
    {"6X", 24.0},
    {"5X", 20.0},
    {"4X", 16.0},
    {"3X", 12.0},
    {"2X", 8.0},
    {"1/1", 4.0},
    {"1/2", 2.0},
    {"1/4", 1.0},
    {"1/8", 0.5},
    {"1/16", 0.25},
    {"1/32", 0.125},
    {"1/64", 0.0625},
    {"1/96", 1.0 / 24.0},
    {"1/1 dot", 6.0},
    {"1/2 dot", 3.0},
    {"1/4 dot", 1.5},
    {"1/8 dot", 0.75},
    {"1/16 dot", 0.375},
    {"1/1 triplet", 8.0 / 3.0},
    {"1/2 triplet", 4.0 / 3.0},
    {"1/4 triplet", 2.0 / 3.0},
    {"1/8 triplet", 1.0 / 3.0},
    {"1/16 triplet", 1.0 / 6.0},
};
} // namespace

int lfoSyncSwitchOfRate(int id)
{
    // The part's eight LFOs of 16 parameters: the rate is the fourth, the sync switch the eleventh.
    constexpr int kLfos = 8, kSize = 16, kRate = 3, kSync = 10;
    // With id kLfoBase + 19 the remainder is 3, the second LFO's rate, and the result is kLfoBase
    // + 26.
    if (id < kLfoBase || id >= kLfoBase + kLfos * kSize || (id - kLfoBase) % kSize != kRate) return -1;
    return id - kRate + kSync;
}

int lfoSyncIndex(float x)
{
    // The small offset keeps a product that rounds just below a whole number from falling one
    // step. For 0.5, 13.501 gives k = 13 and index 12, which is 1/8.
    const int k = static_cast<int>(x * 27.0f + 0.001f);
    if (k <= 0) return 0;
    return k < 28 ? k - 1 : 26;
}

const char* lfoSyncName(int index)
{
    return kSyncValues[std::clamp(index, 0, kLfoSyncCount - 1)].name;
}

double lfoSyncBeats(int index)
{
    return kSyncValues[std::clamp(index, 0, kLfoSyncCount - 1)].beats;
}

NIMBRA_HOT_PATH float lfoRateToHz(float x, bool synced, float tempo)
{
    // At tempo 120, 1/8 lasts 0.5 beats, so the rate is 120 / 60 / 0.5 = 4 Hz.
    if (synced) return static_cast<float>(tempo / 60.0 / lfoSyncBeats(lfoSyncIndex(x)));
    return x * x * x * 48.0f;
}

void formatLfoRate(float x, bool synced, XjString& text)
{
    text = "";
    if (synced)
        text = lfoSyncName(lfoSyncIndex(x));
    else
        appendFormatC(text, "%.2f Hz", static_cast<double>(lfoRateToHz(x, false, 0.0f)));
}

void formatLfoPulseRate(float x, bool synced, XjString& text)
{
    text = "";
    if (synced)
        text = lfoSyncName(lfoSyncIndex(x));
    else
        appendFormatC(text, "%.2f Hz", static_cast<double>(x * x * x * 60.0f));
}

void applyLfoParameter(int index, float value, LfoSettings& lfo, float tempo, bool synced, float rateValue)
{
    switch (index)
    {
    case 0:
        lfo.shape = paramToInt(value);
        break;
    case 1:
        lfo.center = value * 2.0f - 0.5f;
        break;
    case 2:
        lfo.depth = value * value * value * value * 0.5f;
        break;
    case 3:
    case 10:
        // Both the rate and the sync switch land here, so rateValue must be the rate parameter
        // even when index is 10; the floor keeps a free rate above zero.
        lfo.rateHz = lfoRateToHz(std::max(rateValue, 0.001f), synced, tempo);
        break;
    case 4:
        lfo.randomTrigger = value;
        break;
    case 5:
        lfo.randomRange = value;
        break;
    case 6:
        lfo.randomReverse = value > 0.5f;
        break;
    case 7:
        lfo.pulseMix = value;
        lfo.pulseOn = value >= 0.001f;
        break;
    case 8:
        // A negative tempo is replaced by 60, so 0.5 then gives 7.5.
        lfo.pulseRate = value * value * value * (tempo < 0.0f ? 60.0f : tempo);
        break;
    case 9:
        lfo.scale = value * 9.0f + 1.0f;
        break;
    case 15:
        lfo.unidirectional = value > 0.5f;
        break;
    default:
        break;
    }
}

void archiveLfoBlock(ArchiveElement& archive, int base, bool writing, XjEngine& engine, const char* prefix)
{
    LFOParamBlock block;
    XjString key;
    for (int i = 0; i < 16; ++i)
    {
        block.getParameterName(i, key, 1, prefix);
        engine.archiveParameter(archive, key.getText(), base + i, i == 4 || i == 13 ? 1.0f : 0.0f, writing,
                                nullptr, 1);
    }
    if (writing) archive.endStartTag();
}
