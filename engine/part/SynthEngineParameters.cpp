/*
 * Takes parameter changes of the synth engine, addressed by number, and carries out what each
 * change means. setParameter handles the work around the store: it turns names into numbers, loads
 * effect units and waveforms, fans one control out to several, then hands the value to
 * XjEngine::setParameter. applyParameter pushes a value into the objects that make the sound, such
 * as the modulation matrix, LFOs, racks, filters and envelopes. Both find their case by id ranges,
 * where a base plus a stride gives the slot and the remainder gives the field. Several branches
 * end early, so the order of the steps is part of the behaviour.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "engine/part/VelocityCurve.h"
#include "dsp/SharedRandom.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/Polyline2D.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstring>
#include <mutex>

namespace
{
// Eight consecutive ids starting here act as push buttons; setParameter turns a press into a
// number stored under kSceneChoiceId.
constexpr int kSceneButtonFirstId = 2681;
constexpr int kSceneChoiceId = 2690;
constexpr int kPortamentoId = 2551;
constexpr int kMasterFilterCutoffId = 2523;
constexpr int kMasterFilterResonanceId = 2524;
constexpr int kMasterFilterModeId = 2525;

/** An orb coordinate wrapped into 0..1; far-off values (magnitude above 10) become 0. */
float wrapOrbValue(float v)
{
    // Tested first because it also bounds the loops below to about ten steps; an infinite value
    // would otherwise never leave them.
    if (std::fabs(v) > 10.0f) return 0.0f;
    while (v > 1.0f)
        v -= 1.0f;
    // For example 1.25 becomes 0.25 and -0.25 becomes 0.75, while exactly 1 stays 1.
    while (v < 0.0f)
        v += 1.0f;
    return v;
}

/** Whether text names a route's empty source or target ("off" in any case). */
bool isOffName(const char* text)
{
    const char* off = "off";
    // A shorter text stops at its own terminator, which differs from the expected letter, so
    // nothing past its end is read.
    for (; *off != 0; ++off, ++text)
        if (std::tolower(static_cast<unsigned char>(*text)) != *off) return false;
    // The text must end here too: "OFF" matches, "offset" does not.
    return *text == 0;
}

/** The envelope bases of layer L: amplitude and filter. */
int layerEnvelopeBase(int layer, int which)
{
    return kLayerBase + kLayerStride * layer + (which == 0 ? 166 : 270);
}
} // namespace

//==============================================================================
void SynthEngine::setParameter(int id, float value)
{
    setParameter(id, value, nullptr, 1);
}

void SynthEngine::setParameter(int id, float value, const char* text, int notify)
{
    if (id < 0 || id >= getParameterCount()) return;
    // A rack slot's value set off the audio thread waits for a unit build in progress, which may load the new
    // type's default preset into the same values: the later write wins, in the value and its routing's base.
    std::unique_lock<std::recursive_mutex> rackGuard;
    // The guard stays empty on the audio thread, so that thread never waits here for a build.
    // Otherwise the lock is held until the function returns, and being recursive it can be taken
    // again by nested calls on the same thread.
    if (rackSlotIndexOf(id) >= 0 && !isOnAudioThread())
        rackGuard = std::unique_lock<std::recursive_mutex>(rackBuildLock);
    if (const NamedChoiceKind named = namedChoiceKind(id); named != kNamedNone)
    {
        if (text != nullptr && isOnAudioThread())
        {
            // The name is looked up off the audio thread: the part job makes the choice.
            if (namedChoices.post(id, text)) postPartJob(kJobNamedChoices);
            return;
        }
        // A later choice (by value, or by name off the audio thread) replaces one by name still waiting.
        if (!makingNamedChoice && namedChoices.isBusy()) namedChoices.cancel(id);
        // Once the name has been found as a number, text is dropped and the rest of the function
        // treats the call as a plain change by value.
        if (text != nullptr && named == kNamedRackValue && findRackEntryValue(id, text, value)) text = nullptr;
    }
    // While an archive is read its values arrive one by one: side effects that relate them wait.
    const bool reading = isLoading();
    const bool isRoute = id >= kRoutingBase && id < kMultisampleBase;
    // Seven consecutive ids describe one route. With an offset of 15 from kRoutingBase the route
    // is 2 and the field is 1, its target; -1 marks ids that belong to no route.
    const int routeField = isRoute ? (id - kRoutingBase) % 7 : -1;

    // Routes by name: the text names the source or target.
    if (text != nullptr && (routeField == 0 || routeField == 1))
    {
        // The menus name the empty choice "OFF".
        if (isOffName(text))
            value = intToParam(0);
        else if (routeField == 0)
            value = intToParam(1 + matrix.indexOfSourceName(text));
        else
            value = intToParam(1 + matrix.indexOfTargetName(text, false));
        // Names are stored as index plus one because 0 means the empty choice; applyParameter
        // subtracts the one again. The number is set through setParameterAndNotify, and this call
        // ends without a store of its own.
        setParameterAndNotify(id, value, 1);
        return;
    }

    // Before the store.
    noteEnvelopeGrooveParameter(id);
    if (Arpeggiator::isArpId(id)) beforeArpParameterSet(id, value);
    // A false result ends the call here, before the value is stored.
    if (!beforeOrbParameterSet(id, value, reading)) return;
    switch (id)
    {
    case 2520:
        stopNotes(2);
        break;
    // Works as a trigger: a value within 0.001 of 1 or of 0.4 queues a note, and 0 is stored in
    // every case, so no request stays behind in the parameter.
    case 2550:
        if (value > 0.999f && value < 1.001f)
            queueNote(-1, 1, -1, 100);
        else if (value > 0.399f && value < 0.401f)
            queueNote(-1, 2, -1, 100);
        value = 0.0f;
        break;
    case kOrbAngleId:
    case kOrbRadiusId:
        value = wrapOrbValue(value);
        // While the orb is animated, a position set from outside is dropped rather than stored.
        if (getParameter(kOrbAnimatedId) > 0.01f) return;
        break;
    // Copies the value to one parameter per layer, 34 ids apart. A read skips this, so it cannot
    // overwrite values the archive brings for the layers themselves.
    case 3:
        if (!reading)
            for (int layer = 0; layer < kLayerCount; ++layer)
                setParameterAndNotify(kMultisampleBase + 26 + 34 * layer, value, notify);
        break;
    default:
        break;
    }
    if (id >= kSceneButtonFirstId && id < kSceneButtonFirstId + 8)
    {
        // Letting go of a button, or clearing it, does nothing; only a press goes on.
        if (value <= 0.01f) return;
        // The button's position becomes the scene number, so id 2683 chooses scene 2.
        setParameterAndNotify(kSceneChoiceId, intToParam(id - kSceneButtonFirstId), 1);
        // The buttons are cleared through the base class, which does not come back into this
        // function.
        for (int k = 0; k < 8; ++k)
            XjEngine::setParameter(kSceneButtonFirstId + k, 0.0f);
        return;
    }
    // Rack values come 17 to a slot: k = 35 is field 1 of slot 2. The matrix learns the new base
    // value before the unit is bound, and the value still goes on to the store below.
    if (id >= kPartRackBase && id < kSynthEngineBase)
    {
        const bool part = id < kAuxRackBase;
        const int k = id - (part ? kPartRackBase : kAuxRackBase);
        matrix.setTargetBase(id, value);
        bindEffectUnit(part ? partRack : auxRack, k / 17, text, id, value, k % 17);
    }
    if (id >= VelocityCurve::kXId && id <= VelocityCurve::kBId)
    {
        // Stored before the table is built, because the build reads the four curve values back
        // through getParameter. The return leaves out the later steps, such as control learning.
        XjEngine::setParameter(id, value);
        buildVelocityCurveTable(getParameter(VelocityCurve::kXId), getParameter(VelocityCurve::kYId),
                                getParameter(VelocityCurve::kGId), getParameter(VelocityCurve::kBId));
        return;
    }
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        // Layer ranges do not overlap, so the loop handles the one layer that owns the id and then
        // breaks.
        if (id < b || id >= b + kLayerStride) continue;
        const int k = id - b;
        if (k >= 198 && k <= 266)
        {
            matrix.setTargetBase(id, value);
            bindEffectUnit(layers[layer]->getRack(), (k - 198) / 17, text, id, value, (k - 198) % 17);
        }
        else if (k == 0 || k == 81 || k == 93 || (k >= 142 && k <= 145))
        {
            // The three single choices get negative table numbers, -1 to -3, and offsets 142 to
            // 145 get 0 to 3; selectWaveformByName and getWaveformTable take the same numbering.
            const int table = k == 0 ? -1 : (k == 81 ? -2 : (k == 93 ? -3 : k - 142));
            if (text != nullptr && selectWaveformByName(*this, value, id, text, layer, table) != 0) return;
            const int n = paramToInt(value);
            // Tells whether the new choice lets the table's entries go. They are kept from 8000
            // upwards at offset 0, at exactly 4 for offsets 81 and 93, and at exactly 5 for the
            // remaining ones.
            const bool release = k == 0 ? n < 8000 : (k == 81 || k == 93 ? n != 4 : n != 5);
            // A document reads its tables before the choices that select them; its own lists replace the
            // tables.
            if (MorphableTableOfWaveforms* t = getWaveformTable(layer, table);
                release && !reading && t != nullptr)
                t->releaseEntries();
        }
        else if (k == 31 && !reading)
        {
            // The two calls mirror each other, so switching off again reverses what switching on
            // did to the pair of ids.
            if (value != 0.0f)
                retargetRoutes(b + 6, b + 18);
            else
                retargetRoutes(b + 18, b + 6);
        }
        else if (k >= 62 && k <= 78)
            setWaveformPhase(layer, k - 62, static_cast<int>(value * 4095.0f));
        break;
    }

    // A layer's reverse or thinning switch that turns needs its soundsources loaded for the new setting.
    const int reloadLayer = reading ? -1 : sourceSwitchLayer(id, value);

    // The store.
    if (isCustomControlsEnabled() && !reading)
        completeCustomControlLearn(id, value);
    // Each layer keeps its own copy at offset 13, written through the base class so that the side
    // effects above are not run for it.
    if (id == kPortamentoId)
        for (int layer = 0; layer < kLayerCount; ++layer)
            XjEngine::setParameter(kLayerBaseId(layer) + 13, value);
    // Must be read before the store overwrites it, since recallScene needs both the old and the
    // new scene.
    const int previousScene = id == kSceneChoiceId ? paramToInt(getParameter(kSceneChoiceId)) : -1;
    XjEngine::setParameter(id, value);
    // A scene chosen by the user or the host brings back its stored control values; a document read does not.
    if (id == kSceneChoiceId && isCustomControlsEnabled() && !reading)
        recallScene(paramToInt(value), previousScene);
    voiceResourceParameterChanged(id);
    if (id >= kCustomControlBase && id < kCustomControlBase + kControlCount)
        driveControlTargets(id - kCustomControlBase, value);
    if (Arpeggiator::isArpId(id)) afterArpParameterSet(id);
    if (reloadLayer >= 0) reloadSourcesAfterSwitch(reloadLayer);
}

void SynthEngine::setParameterText(int id, const char* text)
{
    // A null text is passed on as an empty one.
    setStringParameter(id, text != nullptr ? text : "");
}

void SynthEngine::buildVelocityCurveTable(float x, float y, float gain, float bias)
{
    // The table follows from the four values alone: set again to the ones it was filled from (a document
    // read gives each of them in turn), it is already right.
    const float values[4] = {x, y, gain, bias};
    // Compares the bytes, so the four values must be exactly the ones used last; the flag covers
    // the first call, when nothing has been recorded yet.
    if (velocityTableFilled && std::memcmp(values, velocityTableCurve, sizeof values) == 0) return;
    std::memcpy(velocityTableCurve, values, sizeof values);
    velocityTableFilled = true;
    // Starts with each velocity mapped to itself, which is what remains wherever the curve gives
    // no usable value below.
    for (int v = 0; v < 128; ++v)
        velocityTable[v] = v;
    Polyline2D curve;
    VelocityCurve::buildCurve(curve, x, y, gain, bias);
    for (int i = 0; i < 128; ++i)
    {
        const float v = curve.valueAt(static_cast<float>(i) / 127.0f);
        // This result from valueAt leaves the entry as it was filled above.
        if (v == 2139095040.0f) continue;
        // Adding 0.5 rounds to the nearest step, so 0.5 gives 64; the clamp keeps curve values
        // outside 0..1 within the velocity range.
        velocityTable[i] = std::clamp(static_cast<int>(v * 127.0f + 0.5f), 0, 127);
    }
}

//==============================================================================
void SynthEngine::reapplyControllerSources()
{
    // Runs through the seven fields of each modulation slot, so sources, targets and depths are
    // set up again from their parameters.
    for (int id = kRoutingBase; id < kRoutingBase + 7 * kModSlotCount; ++id)
        reapplyParameter(id);
}

// Passes one value on to the objects that use it. Companion values are read with getParameter, so
// those must already be stored; the value being applied is taken from the argument. Orb parameters
// that applyOrbParameter handles end here, and routing and LFO ids return after their own branch.
void SynthEngine::applyParameter(int id, float value)
{
    ++appliedParameters;
    if (applyOrbParameter(id, value)) return;
    matrix.setTargetBase(id, value);

    if (id >= kRoutingBase && id < kMultisampleBase)
    {
        const int r = (id - kRoutingBase) / 7;
        switch ((id - kRoutingBase) % 7)
        {
        case 0:
        {
            const int n = paramToInt(value);
            // Remembers which route carries the watched source; an empty source is ruled out
            // first.
            if (n > 0 && n == getWatchedSourceNumber()) morphRoute = r;
            // The parameter counts from 1 and keeps 0 for the empty choice, while the matrix
            // counts from 0, so an empty route arrives as -1. Targets follow the same rule.
            matrix.setSlotSource(n - 1, r);
            break;
        }
        case 1:
            matrix.setSlotTarget(paramToInt(value) - 1, r);
            break;
        case 2:
            matrix.setSlotLow(r, value);
            break;
        case 3:
            matrix.setSlotDepth(r, value);
            break;
        case 4:
            matrix.setSlotMute(r, value > 0.5f ? 1 : 0);
            break;
        case 5:
            matrix.setSlotSmoothing(r, value);
            break;
        default:
            matrix.setSlotAll(r, value > 0.01f ? 1 : 0);
            break;
        }
        return;
    }
    if (id >= kLfoBase && id < kLfoBase + 16 * PartModSources::kLfoCount)
    {
        const int n = (id - kLfoBase) / 16;
        // Sixteen ids per LFO: an offset of 35 is field 3 of LFO 2.
        const int k = (id - kLfoBase) % 16;
        LFOModSource& lfo = sources.lfos[n];
        // The flag is inverted: values below 0.5 make the source bipolar.
        if (k == 15) lfo.source.bipolar = value < 0.5f ? 1 : 0;
        applyLfoParameter(k, value, lfo.settings, getTempo(), getParameter(kLfoBase + 16 * n + 10) > 0.01f,
                          getParameter(kLfoBase + 16 * n + 3));
        // The settings are filled in first and then handed over as a whole, so the LFO sees the
        // change only after this call.
        lfo.lfo.applySettings(lfo.settings);
        return;
    }

    if (Arpeggiator::isArpId(id)) applyArpParameter(id, value);
    switch (id)
    {
    case 2496:
        resizeNotePool(stepped(2496) + 7);
        break;
    case 2510:
        sustainMode = paramToInt(value);
        break;
    case 2507:
        // Only exactly 1 triggers the reset, which covers the part and aux racks, the racks of the
        // layers and the alignment delays.
        if (value == 1.0f)
        {
            partRack.resetUnits();
            auxRack.resetUnits();
            for (auto& layer : layers)
                layer->getRack().resetUnits();
            clearAlignmentDelays();
        }
        break;
    case kMasterFilterCutoffId:
    case kMasterFilterResonanceId:
    case kMasterFilterModeId:
        applyMasterFilter(id, value);
        break;
    default:
        break;
    }
    // Field 1 of a slot is its on switch, in these two racks and in the layer racks below.
    if (id >= kPartRackBase && id < kAuxRackBase && (id - kPartRackBase) % 17 == 1)
        partRack.setSlotActive((id - kPartRackBase) / 17, value > 0.01f);
    if (id >= kAuxRackBase && id < kSynthEngineBase && (id - kAuxRackBase) % 17 == 1)
        auxRack.setSlotActive((id - kAuxRackBase) / 17, value > 0.01f);

    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        if (id < b || id >= b + kLayerStride) continue;
        const int k = id - b;
        // Each module receives its own numbering from 0, so the subtracted offset must match the
        // start of the range.
        if (k >= 300 && k <= 378) applyFilterModuleParameter(k - 300, value, filterSettings[layer]);
        if (k >= 409 && k <= 421) applyWaveShaperParameter(k - 409, value, waveShapers[layer]);
        if (k >= 102 && k <= 149) applyHarmoniaParameter(k - 102, value, harmonia[layer]);
        if (k >= 198 && k <= 266 && (k - 198) % 17 == 1)
            layers[layer]->getRack().setSlotActive((k - 198) / 17, value > 0.01f);
    }

    // Envelopes: the simple rebuild, the chaos trigger and the five summary values.
    for (int e = 0; e < 2 * kLayerCount + 6; ++e)
    {
        const int base =
            e < 2 * kLayerCount ? layerEnvelopeBase(e / 2, e % 2) : modEnvelopeBase(e - 2 * kLayerCount);
        if (base < 0 || id < base + 1 || id > base + 23) continue;
        // The layer envelopes and the first four modulation envelopes can be simplified; the last
        // two cannot.
        const bool simple = e < 2 * kLayerCount || e - 2 * kLayerCount < 4;
        if (id == base + 1 && simple)
            simplifyEnvelope(id, value);
        else if (id == base + 16 && value > 0.01f)
        {
            // The new shape is written first, then applied, and last the trigger is set back to 0
            // through the base class so that it can fire again. The nested call uses base itself,
            // which lies below this envelope's range of base + 1 to base + 23 and so does not come
            // back to this branch.
            scrambleEnvelope(base, getParameter(base + 17), getParameter(base + 18));
            reapplyEnvelopeShape(base);
            applyParameter(base, 1.0f);
            XjEngine::setParameter(base + 16, 0.0f);
        }
        else if (id >= base + 19)
            setEnvelopeSummaryValue(base, id - base - 19, value);
    }

    // The polyphonic modulation envelope: sounding notes take its new shape.
    const int polyEnv = stepped(2504);
    // The choice must name one of the first four envelopes and one that exists; otherwise sounding
    // notes are left alone.
    if (polyEnv >= 0 && polyEnv < 4 && polyEnv < modEnvCount)
    {
        const int base = modEnvelopeBase(polyEnv);
        if (id >= base && id < base + 29)
        {
            // The list is built once and then given to each sounding note. It is the same work
            // list scrambleEnvelope uses, so its former content is lost.
            buildModEnvelopeList(polyEnv, workEnvelopeList);
            for (Link* l = soundingHead; l != nullptr; l = l->next)
                static_cast<XjLayeredNote*>(l)->modEnv.updateStages(workEnvelopeList);
        }
    }
}

void SynthEngine::applyMasterFilter(int id, float value)
{
    // The value being changed comes from the argument and the other two from the stored
    // parameters, so the result does not depend on whether the new value has been stored yet.
    float cutoff = id == kMasterFilterCutoffId ? value : getParameter(kMasterFilterCutoffId);
    const float q = id == kMasterFilterResonanceId ? value : getParameter(kMasterFilterResonanceId);
    const bool highPass = (id == kMasterFilterModeId ? value : getParameter(kMasterFilterModeId)) > 0.01f;
    bool bypass;
    float position;
    if (highPass)
    {
        bypass = cutoff < 0.01f;
        if (bypass) cutoff = 0.01f;
        // High pass uses the upper half of the position range and low pass the lower half: a
        // cutoff of 0.4 gives 0.7 here and 0.2 in the other branch. At the open end of either mode
        // the filter is bypassed and the cutoff held at the limit.
        position = cutoff * 0.5f + 0.5f;
    }
    else
    {
        bypass = cutoff > 0.99f;
        cutoff = std::min(cutoff, 0.99f);
        position = cutoff * 0.5f;
    }
    for (ToneFilter& filter : toneFilters)
        filter.setPositionAndResonance(position, q);
    masterFilterBypassed = bypass;
    // The smoother heads for 1 when bypassed and 0 when filtering; the filters are set in both
    // cases.
    toneSmoother.target = bypass ? 1.0f : 0.0f;
}

void SynthEngine::applyFilterModuleParameter(int k, float value, FilterModuleSettings& s)
{
    switch (k)
    {
    case 0:
        s.active = value > 0.01f ? 1 : 0;
        break;
    case 1:
        s.parallel = paramToInt(value);
        break;
    case 2:
        s.mix = value;
        break;
    case 3:
        s.cutoff = value;
        break;
    case 4:
        s.resonance = value;
        break;
    case 5:
    case 6:
    case 7:
    case 8:
    case 9:
        // Offsets 5 to 9 fill entries 0 to 4.
        s.ownerValues[k - 5] = value;
        break;
    case 11:
        s.variant = value;
        break;
    case 12:
        s.filter1On = paramToInt(value);
        break;
    case 13:
        s.filter1Type = paramToInt(value);
        break;
    case 14:
        s.filter1CutoffOffset = value;
        break;
    case 15:
        s.filter1ResonanceOffset = value;
        break;
    case 16:
        s.filter1VariantOffset = value;
        break;
    case 17:
        s.filter2On = paramToInt(value);
        break;
    case 18:
        s.filter2Type = paramToInt(value);
        break;
    case 19:
        s.filter2CutoffOffset = value;
        break;
    case 20:
        s.filter2ResonanceOffset = value;
        break;
    case 21:
        s.filter2VariantOffset = value;
        break;
    case 31:
        s.gain = value;
        break;
    default:
        break;
    }
    // Set for each call, even when the offset matched no case and no setting changed.
    s.changed = 1;
}

void SynthEngine::scrambleEnvelope(int base, float levelAmount, float curveAmount)
{
    MultiModeEnvelopeInitializer& list = workEnvelopeList;
    // Without stages to work on, the stored shape stays as it is.
    if (!getEnvelopeStages(base, list)) return;
    // The first and last points keep their levels so the envelope still starts and ends at rest.
    for (int i = 1; i < list.segmentCount; ++i)
        list.setLevel(i, list.levels[i] + levelAmount * randomBipolar() * 0.5f);
    for (int i = 0; i < list.segmentCount; ++i)
        list.setCurve(i, std::max(0.01f, list.curves[i] * (1.0f + curveAmount * randomBipolar())));
    setEnvelopeShape(base, list);
}

void SynthEngine::buildModEnvelopeList(int k, MultiModeEnvelopeInitializer& list)
{
    const int base = modEnvelopeBase(k);
    // The copy comes first because the lengths and the loop flag are then filled into the same
    // list.
    list.copyFrom(getModEnvelopeShape(k));
    // With the switch at base + 11 on, lengths follow the tempo; otherwise a fixed 60 is used, at
    // which a beat lasts one second.
    fillEnvelopeLengths(list, getParameter(base + 11) > 0.01f ? getTempo() : 60.0f);
    list.loop = stepped(base + 3) != 0 ? 1 : 0;
}
