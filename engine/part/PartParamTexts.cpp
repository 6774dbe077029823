/*
 * Composes the names, keys and display texts of a part's parameters from table rows and from what
 * the host reports about the part. A name request finds the id's run and asks a shared naming
 * block, a rack unit or a custom control; layer ids go through a second table and oscillator ids
 * through a third. A display request writes the plain decimal first and then lets the first
 * matching rule replace it. Custom controls are shown through their first target by entering the
 * display path again, and displayDepth keeps that to one level.
 */
#include "engine/part/PartParamTexts.h"

#include "effects/rack/EffRack.h"
#include "engine/part/CustomControlInfo.h"
#include "engine/part/LfoParams.h"
#include "engine/part/PartParamBlocks.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartParamTextTables.h"
#include "engine/part/TonewheelParamBlock.h"
#include "dsp/FaderTaper.h"
#include "engine/voice/TuningTable.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace
{
constexpr int kLayerCount = 4;
constexpr int kMultisampleSize = 34;
constexpr int kLfoSize = 16;
constexpr int kLastCustomControlId = 2679;
constexpr int kRackUnitSize = 17;
// The first of the four rack units within a layer, the same 198 that locatePartParameter uses.
constexpr int kLayerRackIndex = 198;
/** Layer indexes of the amplitude and filter envelopes. */
constexpr int kLayerEnvelopeIndexes[] = {166, 270};
/** The stored switch that tells whether an envelope's times run in beats. */
constexpr int kEnvelopeSyncOffset = 11;
// The entry of an LFO block that decides whether its rates are written as synced.
constexpr int kLfoSyncIndex = 10;

// The kind is part of the search because one id can lie in runs of different kinds: the custom
// control ids fall within the ids of the part-wide block.
const PartIdRange* findRange(int id, PartIdKind kind)
{
    for (int i = 0; i < kPartIdRangeCount; ++i)
    {
        const PartIdRange& r = kPartIdRanges[i];
        if (r.kind == kind && id >= r.first && id <= r.last)
            return &r;
    }
    return nullptr;
}

// Both ends of a row are included, and the first row that holds the index wins.
const LayerBlockRange* findLayerRange(const LayerBlockRange* table, int n, int index)
{
    for (int i = 0; i < n; ++i)
        if (index >= table[i].first && index <= table[i].last)
            return &table[i];
    return nullptr;
}

/** The text of a printf format with one double argument. */
void formatNumber(XjString& text, const char* format, double v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    text = buffer;
}

void formatInteger(XjString& text, const char* format, int v)
{
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, format, v);
    text = buffer;
}

void decimalText(XjString& text, double v)
{
    char buffer[32] = "";
    formatDecimal(v, buffer, 3);
    text = buffer;
}

void levelText(XjString& text, float v)
{
    char buffer[32] = "";
    faderToDbText(v, buffer);
    text = buffer;
}

// Two straight lines that meet at 1 in the middle. The narrow band around 0.5 reads as exactly 1,
// so a centred control shows no rounding error.
double speedCurve(double v, double low, double lowSlope, double highSlope)
{
    if (v > 0.499 && v < 0.501)
        return 1.0;
    return v > 0.5 ? 1.0 + highSlope * (v - 0.5) : low + lowSlope * v;
}

// Runs from 0.1 at 0 through 0.1 + 1.8 x 0.5 = 1 at the centre to 1 + 18 x 0.5 = 10 at the top.
double envelopeSpeed(double v)
{
    return speedCurve(v, 0.1, 1.8, 18.0);
}

// Runs from 0.125 at 0 through 1 at the centre to 1 + 14 x 0.5 = 8 at the top.
double flourishSpeed(double v)
{
    return speedCurve(v, 0.125, 1.75, 14.0);
}

/** The base of the envelope (mod envelope, or a layer's amp or filter envelope) that holds id, or -1. */
int envelopeBaseFor(int id, DisplayScope scope)
{
    if (scope == DisplayScope::ModEnvelope)
    {
        for (int k = 0; k < 6; ++k)
        {
            const int base = PartParamTexts::modEnvelopeBase(k);
            if (id >= base && id <= base + 28)
                return base;
        }
        return -1;
    }
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int index : kLayerEnvelopeIndexes)
        {
            // For id 700 the match is layer 1's filter envelope: 7 + 422 + 270 = 699, which leaves
            // an offset of 1.
            const int base = kLayerBase + kLayerStride * layer + index;
            if (id >= base && id <= base + 28)
                return base;
        }
    return -1;
}

int layerOf(int id)
{
    const int layer = (id - kLayerBase) / kLayerStride;
    // The division truncates towards zero, so ids 0..6 would come out as layer 0 without the check
    // against kLayerBase.
    return id >= kLayerBase && layer < kLayerCount ? layer : -1;
}
} // namespace

//==============================================================================
void PartParamHost::getBlockName(PartBlockClass block, int index, bool asKey, const char* prefix, XjString& text)
{
    // Only the layer block's own entries are asked for here; without the full set it composes
    // none of its sub-blocks.
    const bool fullSet = block == PartBlockClass::Osc && hasFullLayers();
    namingBlock(block, fullSet).getParameterName(index, text, asKey ? 1 : 0, prefix);
}

// The leading :: picks the free function; without it the call would find this member again and
// never end.
void PartParamHost::formatLfoRate(float x, bool synced, XjString& text)
{
    ::formatLfoRate(x, synced, text);
}

//==============================================================================
int PartParamTexts::stepped(float x)
{
    return paramToInt(x);
}

// The base is looked up by envelope number because envelope 0 does not share the even spacing of
// the others. The result is -1 when no row carries the number.
int PartParamTexts::modEnvelopeBase(int k)
{
    for (int i = 0; i < kPartIdRangeCount; ++i)
        if (kPartIdRanges[i].kind == PartIdKind::ModEnvelope && kPartIdRanges[i].number == k)
            return kPartIdRanges[i].first;
    return -1;
}

//==============================================================================
const char* PartParamTexts::getParameterText(int id, XjString& text, bool asKey, bool withPrefix)
{
    // A fallback for an id that no run claims, such as Engine5_ if id 5 has no row.
    text = "";
    text.appendFormat("Engine%d_", id);
    // A null prefix means none is added, whether the caller declined it or the run has none.
    const auto prefixOf = [withPrefix](const PartIdRange* r) { return withPrefix ? r->prefix : nullptr; };

    if (const PartIdRange* r = findRange(id, PartIdKind::Lfo))
        host.getBlockName(PartBlockClass::Lfo, id - r->first, asKey, prefixOf(r), text);
    // Rack numbers 0 to 3 are the layers' racks, 4 is the part rack and 5 the aux rack.
    for (PartIdKind kind : {PartIdKind::PartRack, PartIdKind::AuxRack})
        if (const PartIdRange* r = findRange(id, kind))
            rackName(kind == PartIdKind::PartRack ? 4 : 5, r->number, id - r->first, asKey, prefixOf(r), text);
    if (const PartIdRange* r = findRange(id, PartIdKind::Layer))
        getLayerName(r->number, id - r->first, text, asKey, prefixOf(r));
    if (const PartIdRange* r = findRange(id, PartIdKind::Multisample))
        host.getBlockName(PartBlockClass::Multisample, id - r->first, asKey, prefixOf(r), text);

    // For a key this stays null, so a custom control id goes on to the part-wide block below and
    // gets its key there.
    const PartIdRange* custom = asKey ? nullptr : findRange(id, PartIdKind::CustomControl);
    if (custom != nullptr)
    {
        // Made only here: a control's strings cost allocations, and keys (target names) never need it.
        CustomControlInfo control;
        if (host.tryCopyCustomControl(id - custom->first, control) && control.label.getLength() > 0)
            text = control.label;
        else
        {
            // The fallback has to be cleared before appending, or both texts would run together. A
            // control with an empty label ends up here too.
            text = "";
            text.appendFormat("Custom_%d", id);
        }
    }
    else if (findRange(id, PartIdKind::PartBlock) != nullptr)
        host.getBlockName(PartBlockClass::Part, id - kSynthEngineBase, asKey, nullptr, text);

    if (const PartIdRange* r = findRange(id, PartIdKind::ModEnvelope))
        host.getBlockName(PartBlockClass::Env, id - r->first, asKey, prefixOf(r), text);
    // The row number comes from the table and the field from the remainder: id 1703 is 8 past the
    // base, so it is field 1. Keys and display names share this text.
    if (const PartIdRange* r = findRange(id, PartIdKind::Routing))
    {
        text = "";
        text.appendFormat(kRoutingFieldNames[(id - kRoutingBase) % 7], r->number + 1);
    }
    return text.getText();
}

void PartParamTexts::getParameterName(int id, char* buffer, size_t size)
{
    if (buffer == nullptr || size == 0)
        return;
    XjString text;
    getParameterText(id, text, false, true);
    // A name that is too long is cut: with size 8 at most 7 characters are copied, and the
    // terminator follows them.
    const size_t n = std::min<size_t>(text.getLength(), size - 1);
    std::memcpy(buffer, text.getText(), n);
    buffer[n] = '\0';
}

// Keys come from the fixed slot names and so do not depend on the effect in the unit. Display
// names come from the unit in the host's rack.
void PartParamTexts::rackName(int rack, int unit, int k, bool asKey, const char* prefix, XjString& text)
{
    if (asKey)
    {
        host.getBlockName(PartBlockClass::EffectSlot, k, true, prefix, text);
        return;
    }
    XjString name("");
    // A unit's own values start after its type and switch, so entry 5 asks for value 3, and
    // entries 0 and 1 arrive as -2 and -1. Without a rack only the prefix remains.
    if (EffRack* r = host.getRack(rack))
        r->getUnitParamName(unit, k - 2, name);
    text = prefix != nullptr ? prefix : "";
    text.append(name);
}

void PartParamTexts::getLayerName(int layer, int index, XjString& text, bool asKey, const char* prefix)
{
    const bool full = host.hasFullLayers();
    const LayerBlockRange* r = findLayerRange(kLayerBlockRanges, kLayerBlockRangeCount, index);
    // Without full layers only the oscillator, amplitude envelope, switch and rack rows stand for
    // themselves. Other indexes are handed to the table's last row, so a row added after it would
    // change how they are named.
    if (r != nullptr && !full && r->kind != LayerBlockKind::Osc && r->kind != LayerBlockKind::AmpEnv &&
        r->kind != LayerBlockKind::AmpEnv2 && r->kind != LayerBlockKind::Rack)
        r = &kLayerBlockRanges[kLayerBlockRangeCount - 1];
    if (r == nullptr)
    {
        text = "";
        return;
    }

    int first = r->first;
    LayerBlockKind kind = r->kind;
    const char* format = r->prefixFormat;
    if (kind == LayerBlockKind::Osc)
    {
        // This table is searched with the layer index as well. A harmony row counts only when
        // layers are full and this layer has harmonia; otherwise its indexes are named as plain
        // oscillator entries.
        const LayerBlockRange* inner = findLayerRange(kOscInnerRanges, kOscInnerRangeCount, index);
        if (inner != nullptr && (inner->kind != LayerBlockKind::Harmony || (full && host.hasHarmonia(layer))))
        {
            first = inner->first;
            kind = inner->kind;
            format = inner->prefixFormat;
        }
    }

    // The sub-block's prefix is composed only when the caller asked for one, on the stack (a
    // part names every target it registers): the room and the cut of a formatted append.
    char composed[8192];
    // Taken only now, because an inner row may have moved first.
    const int relative = index - first;
    if (prefix != nullptr)
    {
        // Only the rack format takes a second argument, the unit counted from 1: relative index 23
        // gives 23 / 17 + 1 = 2.
        if (kind == LayerBlockKind::Rack)
            std::snprintf(composed, sizeof composed, format, prefix, relative / kRackUnitSize + 1);
        else
            std::snprintf(composed, sizeof composed, format, prefix);
    }
    // Without a requested prefix composed was never written, so null is passed instead.
    const char* pfx = prefix != nullptr ? composed : nullptr;

    switch (kind)
    {
        case LayerBlockKind::Osc: host.getBlockName(PartBlockClass::Osc, relative, asKey, pfx, text); break;
        case LayerBlockKind::Harmony: host.getBlockName(PartBlockClass::Harmony, relative, asKey, pfx, text); break;
        case LayerBlockKind::Tonewheel: host.getBlockName(PartBlockClass::Tonewheel, relative, asKey, pfx, text); break;
        // The three envelopes share one set of names and are told apart by the prefix alone.
        case LayerBlockKind::AmpEnv:
        case LayerBlockKind::FilterEnv:
        case LayerBlockKind::PitchEnv: host.getBlockName(PartBlockClass::Env, relative, asKey, pfx, text); break;
        case LayerBlockKind::AmpEnv2: host.getBlockName(PartBlockClass::AmpEnv2, relative, asKey, pfx, text); break;
        case LayerBlockKind::FilterModule:
            host.getBlockName(PartBlockClass::FilterModule, relative, asKey, pfx, text);
            break;
        case LayerBlockKind::WaveShaper: host.getBlockName(PartBlockClass::WaveShaper, relative, asKey, pfx, text); break;
        case LayerBlockKind::Rack:
            // Relative index 23 becomes unit 1, entry 6, and the layer number serves as the rack
            // number.
            rackName(layer, relative / kRackUnitSize, relative % kRackUnitSize, asKey, pfx, text);
            break;
        case LayerBlockKind::Voice: host.getBlockName(PartBlockClass::Voice, relative, asKey, pfx, text); break;
    }
}

//==============================================================================
float PartParamTexts::getParameterValue(int id, bool forDisplay)
{
    if (id < 0)
        return 0.0f;
    float summary = 0.0f;
    // Asked first, because these entries are worked out from the envelope's points; the stored
    // value serves only when that fails.
    if (envelopeSummary(id, summary))
        return summary;
    // For display a custom control stands for its first target, so the target's stored value is
    // returned. customControlDisplay turns it back into a control position.
    if (forDisplay && id >= PartParamTexts::kCustomControlBase && id <= kLastCustomControlId && host.hasCustomControls())
    {
        CustomControlInfo control;
        if (host.tryCopyCustomControl(id - kCustomControlBase, control))
        {
            const int target = control.getTargetParameter(0);
            // A target that is itself a custom control is not followed; the control's own stored
            // value is returned below.
            if (target >= 0 && (target < kCustomControlBase || target >= 2681))
                return host.getStoredValue(target);
        }
    }
    return host.getStoredValue(id);
}

// Works out the entries at offsets 19..23 of an envelope from its points. For other ids, and for
// an envelope with fewer than three points, it returns false and leaves value untouched.
bool PartParamTexts::envelopeSummary(int id, float& value)
{
    // Two envelopes in each of four layers and six modulation envelopes make 14 bases.
    int bases[2 * kLayerCount + 6];
    int n = 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int index : kLayerEnvelopeIndexes)
            bases[n++] = kLayerBase + kLayerStride * layer + index;
    for (int k = 0; k < 6; ++k)
        bases[n++] = modEnvelopeBase(k);

    for (int i = 0; i < n; ++i)
    {
        // Id 192 is 19 past the first amplitude envelope's base, 7 + 166 = 173, so it is field 0.
        const int field = id - bases[i] - 19;
        if (field < 0 || field > 4)
            continue;
        float times[16];
        float levels[16];
        const int points = host.getEnvelopePoints(bases[i], times, levels, 16);
        const int s = points - 1; // stage count: segments between the points
        if (s < 2)
            return false;
        const auto t = [&](int k) { return k >= 0 && k < points ? times[k] : 0.0f; };
        // A gap of 0.05 gives sqrt(0.25) = 0.5. A negative gap counts as 0, which keeps the root
        // defined.
        const auto root = [](float d) { return std::sqrt(5.0f * std::max(d, 0.0f)); };
        // A stage's length is the difference between the times of neighbouring points. With five
        // points s is 4: field 1 spans points 1 to 2, field 2 points 2 to 3 and field 4 points 3
        // to 4, while field 3 is the level at point 3, where the last stage begins.
        switch (field)
        {
            case 0: value = root(t(1)); break;
            case 1: value = root(t(2) - t(1)); break;
            case 2: value = root(t(s - 1) - t(s - 2)); break;
            case 3: value = levels[s - 1]; break;
            default: value = root(t(s) - t(s - 1)); break;
        }
        return true;
    }
    return false;
}

//==============================================================================
void PartParamTexts::getParameterDisplay(int id, XjString& text, float value)
{
    const bool current = value == kCurrentValue;
    const float v = current ? getParameterValue(id, true) : value;
    // Written before the rule is applied, because some ids have no rule and some rules leave the
    // text alone.
    decimalText(text, v);
    applyDisplayRule(id, v, current, text);
}

// Table order decides: the first rule that covers the id ends the search, so a narrow rule has to
// stand before a wider one. True means that a rule matched, even if the text stayed as it was.
bool PartParamTexts::applyDisplayRule(int id, float v, bool current, XjString& text)
{
    for (int i = 0; i < kDisplayRuleCount; ++i)
    {
        const DisplayRuleEntry& rule = kDisplayRules[i];
        int index = id;
        // Stays 0 for part id rules, so a formula that reads base plus an offset needs a scope
        // that sets it.
        int base = 0;
        switch (rule.scope)
        {
            case DisplayScope::PartId: break;
            case DisplayScope::ModEnvelope:
            case DisplayScope::LayerEnvelope:
                base = envelopeBaseFor(id, rule.scope);
                if (base < 0)
                    continue;
                index = id - base;
                break;
            case DisplayScope::Lfo:
                if (id < kLfoBase || id >= kLfoBase + 8 * kLfoSize)
                    continue;
                // Rounds down to the LFO's first id: 2190 is 21 past kLfoBase, 21 / 16 x 16 is 16,
                // so base is 2185 and index 5.
                base = kLfoBase + (id - kLfoBase) / kLfoSize * kLfoSize;
                index = id - base;
                break;
            case DisplayScope::LayerIndex:
                if (layerOf(id) < 0)
                    continue;
                base = kLayerBase + kLayerStride * layerOf(id);
                index = id - base;
                break;
            case DisplayScope::Multisample:
                if (id < kMultisampleBase || id >= kMultisampleBase + kLayerCount * kMultisampleSize)
                    continue;
                // The same rounding in steps of 34: id 2105 is 73 past the start, so base is 2100
                // and index 5.
                base = kMultisampleBase + (id - kMultisampleBase) / kMultisampleSize * kMultisampleSize;
                index = id - base;
                break;
        }
        if (index < rule.first || index > rule.last)
            continue;

        const char* const* t = rule.texts;
        const double d = v;
        switch (rule.rule)
        {
            // Keeps the decimal text and still ends the search, which shields the id from later
            // rules.
            case DisplayRule::Default: break;
            case DisplayRule::EnvSustain:
            case DisplayRule::EnvTime:
            case DisplayRule::EnvSpeed: envelopeDisplay(int(rule.rule), t, base, v, text); break;
            case DisplayRule::EnvAction:
                // The host is asked by envelope number, so the number is recovered from the base.
                for (int k = 0; k < 6; ++k)
                    if (modEnvelopeBase(k) == base)
                        host.getModEnvelopeSourceText(k, v, text);
                break;
            // Zero at the centre: 0.75 gives 0.25 x 48 x 100 = 1200, and the ends are -2400 and
            // 2400.
            case DisplayRule::PartPitch: formatNumber(text, t[0], (d - 0.5) * 48.0 * 100.0); break;
            case DisplayRule::Polyphony: formatInteger(text, t[0], stepped(v) + 1); break;
            // Reads the stored switch and not v, so a value passed in does not change this text.
            case DisplayRule::UseLegato: text = host.getStoredValue(id) <= 0.01f ? t[0] : t[1]; break;
            // A cubic curve from 0.05 at 0 to 19 at 1; the middle gives (2368.75 + 50) / 1000,
            // about 2.42.
            case DisplayRule::MasterFilter: formatNumber(text, t[0], (18950.0 * d * d * d + 50.0) / 1000.0); break;
            case DisplayRule::Visualizer:
            {
                char buffer[320];
                std::snprintf(buffer, sizeof buffer, t[0], host.getStoredText(id), d);
                text = buffer;
                break;
            }
            case DisplayRule::Lfo:
                // Entry 1 is spread over -0.5..1.5 and entry 9 over 1..10. Entries 3 and 8 also
                // depend on the sync switch of the same LFO, and entries not listed keep the
                // decimal text.
                if (index == 1)
                    decimalText(text, 2.0 * d - 0.5);
                else if (index == 3)
                    host.formatLfoRate(v, host.getStoredValue(base + kLfoSyncIndex) > 0.01f, text);
                else if (index == 8)
                    formatLfoPulseRate(v, host.getStoredValue(base + kLfoSyncIndex) > 0.01f, text);
                else if (index == 9)
                    formatNumber(text, t[0], 9.0 * d + 1.0);
                break;
            case DisplayRule::RackUnit:
            {
                // 2402 is the last id of the part rack, 2335 + 4 x 17 - 1. Remainders 0 and 1 are
                // a unit's type and switch and keep the decimal text; rackDisplay takes the index
                // within the whole rack.
                const bool part = id <= 2402;
                const int rackIndex = id - (part ? 2335 : 2404);
                if (rackIndex % kRackUnitSize >= 2)
                    rackDisplay(part ? 4 : 5, rackIndex, v, text);
                break;
            }
            case DisplayRule::LayerRackUnit:
            {
                const int rackIndex = index - kLayerRackIndex;
                if (rackIndex % kRackUnitSize >= 2)
                    rackDisplay(layerOf(id), rackIndex, v, text);
                break;
            }
            case DisplayRule::GlideTime:
            // The square gives finer steps at the short end: 0.5 gives 2 and 1 gives 8.
            case DisplayRule::Glide: formatNumber(text, t[0], 8.0 * d * d); break;
            case DisplayRule::SceneChoice: formatInteger(text, t[0], stepped(host.getStoredValue(id)) + 1); break;
            case DisplayRule::LevelText: levelText(text, v); break;
            case DisplayRule::SusRelXFade:
                // The square term joins above 0.5 without a jump: 250 at the middle, 500 + 38000 x
                // 0.25 = 10000 at the top.
                formatNumber(text, t[0], 500.0 * d + (d > 0.5 ? 38000.0 * (d - 0.5) * (d - 0.5) : 0.0));
                break;
            case DisplayRule::Drawbar: formatNumber(text, t[0], 8.0 * d); break;
            case DisplayRule::FinePitch:
                // The span of -100..100 is scaled by the whole number stored 8 entries after base:
                // 0.75 with 2 stored there gives 50 x 2 = 100.
                formatNumber(text, t[0], (200.0 * d - 100.0) * stepped(host.getStoredValue(base + 8)));
                break;
            case DisplayRule::CoarsePitch:
            {
                const TuningTable* table = host.getTuningTable();
                // Built once, on the first visit to this case, and used when the host has no table
                // of its own.
                static const TuningTable equalTempered;
                if (table == nullptr)
                    table = &equalTempered;
                // Covers four octaves each way: 0.75 gives 16 to the power 0.5 = 4, so 1760 is
                // compared with 440. With twelve equal keys to the octave that is 24 keys, or
                // 2400. The centre band makes the ratio exactly 1 and the difference 0.
                const double ratio = (v > 0.499f && v < 0.501f) ? 1.0 : std::pow(16.0, 2.0 * d - 1.0);
                const double cents = 100.0 * (double(table->keyForFrequency(float(440.0 * ratio))) -
                                              double(table->keyForFrequency(440.0f)));
                formatNumber(text, t[0], cents);
                break;
            }
            // The steps count downwards: 0 reads 24, 24 reads 0 and 48 reads -24.
            case DisplayRule::TuneSemi: formatInteger(text, t[0], 24 - stepped(v)); break;
            case DisplayRule::FilterCutoff:
            {
                char number[32];
                // The rule's format takes the number as a string, so it is written out first.
                std::snprintf(number, sizeof number, "%.3f", (18950.0 * d * d * d + 50.0) / 1000.0);
                text = "";
                text.appendFormat(t[0], number);
                break;
            }
            case DisplayRule::FilterMix:
            {
                // Only one share is rounded and the other is what remains, so they add up to 100:
                // 0.3 gives 70 and 30.
                const int m = int(100.0 * d + 0.5);
                text = "";
                text.appendFormat(t[0], 100 - m, m);
                break;
            }
            // At 1 the formula reaches 13, which the clamp brings back to 12.
            case DisplayRule::GrainStep: formatInteger(text, t[0], std::clamp(int(12.0 * d + 1.0), 1, 12)); break;
            case DisplayRule::FlourishSpeed: formatNumber(text, t[0], flourishSpeed(d)); break;
            case DisplayRule::SampleOffset: formatInteger(text, t[0], int(4095.0 * d)); break;
            // The result is not needed: when no text is made, the decimal one stays.
            case DisplayRule::CustomControl: customControlDisplay(id, v, current, text); break;
        }
        return true;
    }
    return false;
}

void PartParamTexts::envelopeDisplay(int rule, const char* const* t, int base, float v, XjString& text)
{
    const double d = v;
    if (rule == int(DisplayRule::EnvSustain))
        formatNumber(text, t[0], d);
    else if (rule == int(DisplayRule::EnvSpeed))
        formatNumber(text, t[0], envelopeSpeed(d));
    else
    {
        // 0.2 gives 0.8 and takes format t[1], while 0.5 gives 5 and takes t[0]. The unit is t[2]
        // when the envelope's sync switch is on and t[3] otherwise.
        const double seconds = 20.0 * d * d;
        const char* unit = host.getStoredValue(base + kEnvelopeSyncOffset) > 0.01f ? t[2] : t[3];
        char buffer[64];
        std::snprintf(buffer, sizeof buffer, seconds >= 1.0 ? t[0] : t[1], seconds, unit);
        text = buffer;
    }
}

void PartParamTexts::rackDisplay(int rack, int index, float v, XjString& text)
{
    // Cleared first, so a missing rack shows an empty text and not the decimal one.
    text = "";
    if (EffRack* r = host.getRack(rack))
        r->getParamText(index, v, text);
}

// Shows a custom control the way its first target is shown. It returns false and leaves the text
// alone when there is no control or target, when the target is a custom control, or when another
// control's display is already under way.
bool PartParamTexts::customControlDisplay(int id, float v, bool current, XjString& text)
{
    CustomControlInfo control;
    if (!host.hasCustomControls() || !host.tryCopyCustomControl(id - kCustomControlBase, control))
        return false;
    const int target = control.getTargetParameter(0);
    if (target < 0 || (target >= kCustomControlBase && target <= kLastCustomControlId) || displayDepth > 0)
        return false;

    float w = v;
    // The current value was read from the target, so it has to be turned into a control position;
    // a value passed in already is one.
    if (current)
        control.controlValueForTarget(0, host.getStoredValue(target), w);
    if (control.isStepSelector())
    {
        const int steps = control.getChoiceCount();
        if (steps < 2)
            formatNumber(text, "%.3f", w);
        else
        {
            text = "";
            // With 4 steps 0.5 gives int(2) + 1 = 3; at 1 the sum would be 5, and min holds it at
            // 4.
            text.appendFormat("%s %d ", control.label.getText(), std::min(int(steps * w) + 1, steps));
        }
        return true;
    }
    // The count has to be lowered again after the nested call, or later custom controls would be
    // refused above.
    ++displayDepth;
    getParameterDisplay(target, text, control.targetValueForControl(0, w));
    --displayDepth;
    return true;
}

// Only layers whose switch, entry 196, is on are counted. A layer is sampled when its entry 0
// steps to 10000 and synthesized otherwise.
const char* PartParamTexts::describeOscTypes()
{
    bool sampled = false;
    bool synthesized = false;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int base = kLayerBase + kLayerStride * layer;
        if (host.getStoredValue(base + 196) <= 0.01f)
            continue;
        if (stepped(host.getStoredValue(base)) == 10000)
            sampled = true;
        else
            synthesized = true;
    }
    // This is also the answer when no layer is on, since neither flag is set then.
    if (!synthesized)
        return "Sample Only";
    return sampled ? "Synth+Sample" : "Synth Only";
}
