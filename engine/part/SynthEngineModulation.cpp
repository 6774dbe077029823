#include "engine/part/LfoParams.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartParamTexts.h"
#include "engine/part/SynthEngine.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <atomic>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <mutex>

namespace
{
/** Names the part's targets and formats their values through the part's parameter texts. */
class PartTargetTexts : public ModValueTextConverter, public PartParamHost
{
public:
    explicit PartTargetTexts(SynthEngine& e) : engine(e) {}

    void formatValue(int paramId, float value, XjString& text) override
    {
        texts.getParameterDisplay(paramId, text, value);
    }
    float getStoredValue(int id) override { return engine.getParameter(id); }
    const char* getStoredText(int) override { return ""; }
    EffRack* getRack(int rack) override
    {
        if (rack >= 0 && rack < SynthEngine::kLayerCount) return &engine.getLayer(rack).getRack();
        if (rack == 4) return &engine.getPartRack();
        if (rack == 5) return &engine.getAuxRack();
        return nullptr;
    }
    /**
        A target's name: the parameter's key with its layer, LFO, envelope or unit prefix ("A tune").
        Keys are named from the parameter tables alone (this host overrides no naming), so one text per id
        serves every part of the process: made at the first ask, kept for the process's life.
    */
    const char* name(int id)
    {
        if (id < 0 || id >= kNamedIds) return texts.getParameterText(id, scratch, true, true);
        std::atomic<const char*>& slot = sharedNames()[id];
        if (const char* known = slot.load(std::memory_order_acquire)) return known;
        const char* made = texts.getParameterText(id, scratch, true, true);
        char* copy = new char[std::strlen(made) + 1];
        std::strcpy(copy, made);
        const char* expected = nullptr;
        if (slot.compare_exchange_strong(expected, copy, std::memory_order_acq_rel)) return copy;
        delete[] copy; // another part named it first: the same text
        return expected;
    }

private:
    /** Ids whose names are shared: every id of a part. */
    static constexpr int kNamedIds = PartParamTexts::kParameterCount;
    static std::atomic<const char*>* sharedNames()
    {
        // Freed as the module unloads: a host that unloads and loads the bundle again keeps nothing of it.
        struct Names
        {
            std::atomic<const char*> texts[kNamedIds] = {};
            ~Names()
            {
                for (std::atomic<const char*>& text : texts)
                    delete[] text.exchange(nullptr);
            }
        };
        static Names names;
        return names.texts;
    }

    SynthEngine& engine;
    PartParamTexts texts{*this};
    XjString scratch;
};

/** Layer offsets of the voice parameters a layer registers after its filter and pitch targets. */
constexpr int kOscillatorTargetOffsets[] = {
    16,  17,  90,  91,  83,  84,  85,  87,  88,  89,  // FM and ring modulators
    151, 150, 152, 153, 154, 155, 156, 157, 160, 161, // granular
    162, 95,  96,  97,  99,  98,                      // granular trigger, unison
    18,  20,  21,                                     // hard sync, phase, analog
};
/** The layer offset of "atrm", the layer's amplitude: the gain every voice applies to the layer. */
constexpr int kAmplitudeOffset = 22;
} // namespace

//==============================================================================
ModTarget* SynthEngine::findParameterTarget(int id)
{
    if (id <= 0) return nullptr;
    const int i = matrix.indexOfTargetId(id);
    return i >= 0 ? matrix.getTarget(i) : nullptr;
}

ModTarget* SynthEngine::newParameterTarget()
{
    if (parameterTargetsUsed == kTargetBlock)
    {
        parameterTargets.push_back(std::make_unique<ModTarget[]>(kTargetBlock));
        parameterTargetsUsed = 0;
    }
    return &parameterTargets.back()[parameterTargetsUsed++];
}

ModTarget* SynthEngine::registerModulationTarget(ModTarget* target, int id, int updateKind)
{
    if (ModTarget* existing = findParameterTarget(id); existing != nullptr)
        target = existing;
    else
    {
        if (target == nullptr) target = newParameterTarget();
        if (targetTextConverter == nullptr) targetTextConverter = std::make_unique<PartTargetTexts>(*this);
        target->base = std::clamp(getParameter(id), 0.0f, 1.0f);
        target->paramId = id;
        const char* name = static_cast<PartTargetTexts*>(targetTextConverter.get())->name(id);
        matrix.addTarget(target, name, id, targetTextConverter.get(), 0);
    }
    target->updateKind = std::max(target->updateKind, updateKind);
    matrix.targetsChanged(); // its base, and how often the sources that feed it tick
    return target;
}

ModTarget* SynthEngine::registerNamedTarget(ModTarget* target, const char* name, int id)
{
    if (target != nullptr && target->index >= 0) return target;
    if (ModTarget* existing = findParameterTarget(id); existing != nullptr) return existing;
    if (target == nullptr) target = newParameterTarget();
    target->paramId = id;
    matrix.addTarget(target, name, id, nullptr, 0);
    return target;
}

void SynthEngine::registerParameterTargets()
{
    if (targetTextConverter == nullptr) targetTextConverter = std::make_unique<PartTargetTexts>(*this);
    // Room for every target a part registers, so the list is not copied as it grows.
    matrix.reserveTargets(kTargetListRoom);
    matrix.beginTargetGroup(kLayerCount);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int s = kMultisampleBase + 34 * layer;
        for (int id : {s + 29, s + 31, s + 10, s + 11, s + 12, s + 13})
            registerModulationTarget(nullptr, id, 0);
    }
    matrix.endTargetGroup();

    matrix.beginTargetGroup(kLayerCount);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        LayerTargets& t = layerTargets[layer];
        registerModulationTarget(&t.pan, b + 11, 1);
        registerModulationTarget(nullptr, b + 302, 0);
        registerModulationTarget(&t.cutoff, b + 303, 0);
        registerModulationTarget(&t.resonance, b + 304, 0);
        for (int k : {311, 314, 315, 316, 319, 320, 321})
            registerModulationTarget(nullptr, b + k, 0);
        registerModulationTarget(&t.tune, b + 6, 1);
        registerModulationTarget(&t.fine, b + 7, 0);
        registerModulationTarget(nullptr, b + 14, 0);
        registerModulationTarget(nullptr, b + 15, 2);
        for (int k = 294; k <= 298; ++k)
            registerModulationTarget(nullptr, b + k, 0);
        for (int k = 190; k <= 194; ++k)
            registerModulationTarget(nullptr, b + k, 0);
        for (int k : {414, 412, 416, 417, 418, 419})
            registerModulationTarget(nullptr, b + k, 0);
        registerModulationTarget(nullptr, b + 148, 0);
        for (int k = 107; k <= 110; ++k)
            registerModulationTarget(nullptr, b + k, 0);
        for (int k = 117; k <= 120; ++k)
            registerModulationTarget(nullptr, b + k, 0);
        for (int k : {32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43})
            registerModulationTarget(nullptr, b + k, 0);
        for (int k : kOscillatorTargetOffsets)
            registerModulationTarget(nullptr, b + k, 0);
        // The voices read the amplitude as a linear gain; it starts at unity, as a document without it
        // reads, so that what a new part stores is what it plays.
        values[b + kAmplitudeOffset].store(1.0f, std::memory_order_relaxed);
        registerModulationTarget(&t.level, b + kAmplitudeOffset, 0);
        registerModulationTarget(&t.auxSend, b + 267, 0);
    }
    matrix.endTargetGroup();

    registerModulationTarget(&partAuxSend, 2506, 0);
    registerModulationTarget(&auxReturn, 2505, 0);
    for (int n = 0; n < PartModSources::kLfoCount; ++n)
    {
        registerModulationTarget(nullptr, kLfoBase + 16 * n + 3, 0);
        registerModulationTarget(nullptr, kLfoBase + 16 * n + 2, 0);
    }
    for (int id : {2527, 2528, 2529, 2494})
        registerModulationTarget(nullptr, id, 0);
    if (matrix.indexOfTargetName("FilterEnvDepth", false) < 0)
        registerNamedTarget(nullptr, "FilterEnvDepth", 0);

    for (int rackBase : {kPartRackBase, kAuxRackBase})
        for (int u = 0; u < 4; ++u)
            for (int j = 0; j < 15; ++j)
                registerModulationTarget(nullptr, rackBase + 2 + 17 * u + j, 0);
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int u = 0; u < 4; ++u)
            for (int j = 0; j < 15; ++j)
                registerModulationTarget(nullptr, kLayerBaseId(layer) + 200 + 17 * u + j, 0);

    registerModulationTarget(nullptr, 2536, 0);
    registerModulationTarget(nullptr, 2537, 0);

    // Targets registered before the part could name them take their parameter's display name.
    for (int i = 0; i < matrix.getTargetCount(); ++i)
    {
        const int id = matrix.getTargetParamId(i);
        if (id <= 0 || matrix.getTargetName(i)[0] != 0) continue;
        matrix.setTargetName(i, static_cast<PartTargetTexts*>(targetTextConverter.get())->name(id));
    }
    cacheModulationTargets();
}

void SynthEngine::cacheModulationTargets()
{
    for (int n = 0; n < PartModSources::kLfoCount; ++n)
    {
        lfoDepthTargets[n] = findParameterTarget(kLfoBase + 16 * n + 2);
        lfoRateTargets[n] = findParameterTarget(kLfoBase + 16 * n + 3);
    }
    for (int i = 0; i < 3; ++i)
        dualSourceTargets[i] = findParameterTarget(2527 + i);
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
    {
        modEnvDepthTargets[k] = findParameterTarget(modEnvelopeBase(k) + 7);
        modEnvSpeedTargets[k] = findParameterTarget(modEnvelopeBase(k) + 8);
    }
    static constexpr int kTimingOffsets[10] = {174, 278, 302, 311, 314, 315, 316, 319, 320, 321};
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int i = 0; i < 10; ++i)
            layerTimingTargets[layer][i] = findParameterTarget(kLayerBaseId(layer) + kTimingOffsets[i]);
    cacheRackTargets();
    matrix.targetsChanged(); // the per-pass readers take the new targets
}

void SynthEngine::retargetRoutes(int fromId, int toId)
{
    const int to = matrix.indexOfTargetId(toId);
    if (to < 0) return;
    for (int r = 0; r < kModSlotCount; ++r)
    {
        const int id = kRoutingBase + 7 * r + 1;
        const int t = stepped(id) - 1;
        if (t >= 0 && t < matrix.getTargetCount() && matrix.getTargetParamId(t) == fromId)
            setParameterAndNotify(id, intToParam(to + 1), 1);
    }
}

void SynthEngine::bindEffectUnit(EffRack& rack, int slot, const char* text, int id, float& value, int which)
{
    const bool audio = isOnAudioThread();
    const int index = rackSlotIndex(rack, slot);
    if (which == 0 && index >= 0)
    {
        if (audio)
        {
            // Building a unit allocates and waits for the rack, and a type chosen by name reads its default
            // preset: the part job does both from the stored values, and the slot plays its old unit until
            // then. A text that names no type leaves the value as it came.
            const int named = text != nullptr ? findEffectTypeByName(text) : -1;
            if (named >= 0)
            {
                value = intToParam(named);
                if (value == getParameter(id)) return;
            }
            values[id].store(value, std::memory_order_relaxed);
            pendingRackTypes[index].store((std::max(paramToInt(value), 0) + 1) | (named >= 0 ? kRackTypeByName : 0));
            postPartJob(kJobRackTypes);
            return;
        }
        if (!audio)
        {
            const std::lock_guard<std::recursive_mutex> guard(rackBuildLock);
            if (rackDefaultsSlot == index)
            {
                // Written by the read of the slot's default preset: a type the audio thread chose meanwhile
                // waits, and wins when the read ends.
                XjEngine::bindEffectUnit(rack, slot, text, id, value, which);
                return;
            }
            // A type the audio thread left waiting is older than this one; one it chooses while this one's
            // default preset is read is newer: it stays waiting for the part job (queued with the choice).
            pendingRackTypes[index].store(0);
            const int outer = rackDefaultsSlot;
            rackDefaultsSlot = index;
            XjEngine::bindEffectUnit(rack, slot, text, id, value, which);
            rackDefaultsSlot = outer;
            return;
        }
    }
    // A modulated unit parameter is driven through its target, not bound directly; one whose change loads a
    // file is no modulation target and always takes its own value.
    const bool loads = which >= 2 && rack.unitParameterLoads(slot, which - 2);
    if (matrix.countSlotsForParam(id, false) > 0 && !loads) return;
    if (audio && which >= 2 && text == nullptr)
    {
        // Stored first: while the slot's new unit is still to be built, the part job hands it the value.
        values[id].store(value, std::memory_order_relaxed);
        if (!rackValueReachesUnit(rack, slot, id - which)) return;
    }
    XjEngine::bindEffectUnit(rack, slot, text, id, value, which);
    // Set on the audio thread (host automation), such a value waits in the rack for a worker to load it.
    if (loads && audio) postPartJob(kJobRackLoads);
}

//==============================================================================
void SynthEngine::updateBiasSources(int key, int voice)
{
    const int octaveShift = 24 - 12 * stepped(kLayerBase + 12);
    for (int i = 0; i < PartModSources::kBiasCount; ++i)
    {
        const float br = getParameter(2478 + i);
        const int split = static_cast<int>(br * 255.99f) % 128;
        const int d = octaveShift - split + key;
        const bool triggered = (br >= 0.5f && d > 0) || (br < 0.5f && d < 0);
        float value = 0.0f;
        if (triggered)
            value = static_cast<float>(std::abs(d)) / 64.0f * (stepped(2486 + i) != 0 ? 4.0f : 1.0f);
        sources.bias[i].setValue(value, voice);
    }
}

int SynthEngine::polyLfo()
{
    const int p = stepped(2503);
    return p == 999 ? -1 : std::clamp(p, 0, PartModSources::kLfoCount - 1);
}

void SynthEngine::restartLfosForNote(int offset, bool startsPhrase)
{
    for (int k = 0; k < PartModSources::kLfoCount; ++k)
    {
        LFOModSource& source = sources.lfos[k];
        if (source.source.routeCount <= 0) continue;
        const int base = kLfoBase + 16 * k;
        const int trigger = stepped(base + 11);
        const float delay = getParameter(base + 12);
        if (trigger == 1 || (trigger == 2 && startsPhrase))
        {
            // Start so that the cycle's zero point falls on the note's frame.
            const float cycle = sampleRate / source.lfo.rate;
            int phase = static_cast<int>(cycle - static_cast<float>(offset));
            while (phase < 0)
                phase = static_cast<int>(static_cast<float>(phase) + cycle);
            source.source.setValue(source.lfo.restart(phase, getParameter(base + 14), delay), -1);
        }
        else if ((trigger == 0 || trigger == 3) && startsPhrase)
            source.lfo.setFadeIn(delay);
    }
}

int SynthEngine::restartLfos(int which, int frame)
{
    const int poly = stepped(2503);
    int restarted = 0;
    for (int i = 0; i < PartModSources::kLfoCount; ++i)
    {
        if (which >= 0 && i != which) continue;
        const int base = kLfoBase + 16 * i;
        if (stepped(base + 10) == 0) continue;
        LFOModSource& source = sources.lfos[i];
        const int mode = stepped(base + 11);
        const float phase = getParameter(base + 14);
        const float delay = getParameter(base + 12);
        if (mode == 2 && frame >= 0)
        {
            source.lfo.restart(frame, phase, delay);
            restarted = 1;
        }
        else if (mode == 3)
        {
            const float rate = std::max(0.001f, lfoRateToHz(getParameter(base + 3), true, getTempo()));
            const int offset = std::max(frame, 0);
            source.lfo.setRate(rate);
            source.lfo.restart(offset, phase, delay);
            if (i == poly && source.source.routeCount > 0)
                for (Link* l = soundingHead; l != nullptr; l = l->next)
                {
                    auto& note = *static_cast<XjLayeredNote*>(l);
                    note.lfo.setRate(rate);
                    note.lfo.restart(offset, phase, delay);
                }
            restarted = 1;
        }
    }
    return restarted;
}

int SynthEngine::onTempoChanged(float tempo)
{
    // The tempo handed in is already on the part's time scale: the transport reaches the part through
    // setTransport or its own scaled transport follow, both of which apply the factor once.
    const int t = static_cast<int>(tempo * 1000.0f);
    if (t == transport.appliedTempo) return 1;
    // A load applying values under the render lock owns the sources meanwhile: the part's next render,
    // which holds that lock, takes the tempo up instead.
    const std::unique_lock<std::recursive_mutex> lock(renderLock, std::try_to_lock);
    if (!lock.owns_lock()) return 1;
    const float partTempo = getTempo();
    for (int k = 0; k < PartModSources::kLfoCount; ++k)
    {
        const int base = kLfoBase + 16 * k;
        if (stepped(base + 10) == 0) continue;
        const ModTarget* rate = lfoRateTargets[k];
        const float value = std::clamp(rate != nullptr ? rate->getValue(-1) : getParameter(base + 3), 0.0f, 1.0f);
        sources.lfos[k].lfo.setRate(std::max(0.001f, lfoRateToHz(value, true, partTempo)));
    }
    constexpr int kEnvelopeSyncOffset = 11;
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
    {
        const int base = modEnvelopeBase(k);
        MultiModeEnvelope* envelope = getModEnvelope(k);
        if (base >= 0 && envelope != nullptr && getParameter(base + kEnvelopeSyncOffset) > 0.01f)
            envelope->setRateScale(tempo);
    }
    transport.appliedTempo = t;
    return 1;
}

//==============================================================================
NIMBRA_HOT_PATH void SynthEngine::updateTickRouting()
{
    TickRouting& r = tickRouting;
    if (passInputsUnchanged(r.inputs)) return;
    r.poly = polyLfo();
    r.polyEnv = polyModEnvelope();
    // Targets that their readers take several times per pass make the sources tick in 32-frame chunks.
    r.chunked = false;
    for (int k = 0; k < PartModSources::kLfoCount; ++k)
    {
        int kind = 0;
        r.lfo[k] = k != r.poly && matrix.routeKindOfSource(&sources.lfos[k].source, kind);
        if (r.lfo[k] && kind == 2) r.chunked = true;
    }
    for (int j = 0; j < PartModSources::kModEnvelopeCount; ++j)
    {
        int kind = 0;
        r.envelope[j] = matrix.routeKindOfSource(&sources.modEnvelopes[j], kind);
        if (r.envelope[j] && kind == 2) r.chunked = true;
    }
    int kind = 0;
    r.dualSource = matrix.routeKindOfSource(&sources.dualSource, kind);
}

NIMBRA_HOT_PATH void SynthEngine::tickModulationSources(int frames, bool anyKeyNote, bool allKeysReleased)
{
    // Which sources run depends on the routing and parameters only: taken again when they moved.
    updateTickRouting();
    const int poly = tickRouting.poly;
    const int polyEnv = tickRouting.polyEnv;
    const float tempo = getTempo();
    const int chunk = tickRouting.chunked ? 32 : frames;
    const bool* const advance = tickRouting.lfo;
    const bool* const envelopeRouted = tickRouting.envelope;

    for (int done = 0; done < frames;)
    {
        const int n = std::min(frames - done, chunk);
        done += n;
        for (int k = 0; k < PartModSources::kLfoCount; ++k)
        {
            if (k == poly) continue;
            const ModTarget* depth = lfoDepthTargets[k];
            const ModTarget* rate = lfoRateTargets[k];
            if ((depth != nullptr && depth->dirty != 0) || (rate != nullptr && rate->dirty != 0))
                retuneLfo(k, tempo);
        }
        if (poly >= 0 && lfoDepthTargets[poly] != nullptr && lfoRateTargets[poly] != nullptr)
        {
            const bool synced = stepped(kLfoBase + 16 * poly + 10) > 0;
            BrumeLFO& partLfo = sources.lfos[poly].lfo;
            for (Link* l = soundingHead; l != nullptr; l = l->next)
            {
                auto& note = *static_cast<XjLayeredNote*>(l);
                const int voice = note.voiceIndex < kModVoiceCount ? note.voiceIndex : -1;
                const float depth = 0.5f * lfoDepthTargets[poly]->getValue(voice);
                const float rate =
                    std::max(0.001f, lfoRateToHz(lfoRateTargets[poly]->getValue(voice), synced, tempo));
                note.lfo.setDepth(depth);
                if (note.lfo.rate != rate) note.lfo.setRate(rate);
                partLfo.setDepth(depth);
                if (partLfo.rate != rate) partLfo.setRate(rate);
            }
        }
        for (int k = 0; k < PartModSources::kLfoCount; ++k)
            if (advance[k]) sources.lfos[k].tick(n);

        for (int j = 0; j < PartModSources::kModEnvelopeCount; ++j)
        {
            if (!envelopeRouted[j] || j == polyEnv || modEnvelopes[j] == nullptr) continue;
            tickModEnvelope(j, n, anyKeyNote ? 0 : (allKeysReleased ? 1 : 0));
        }
        matrix.advanceSourceRamps(n);
        matrix.advanceSmoothing();
    }

    stepWheelGlide(sources.controllers[0], wheelGlide);

    if (tickRouting.dualSource) updateDualSource();
    sources.constant.setValue(1.0f, -1);
    sources.constantBipolar.setValue(1.0f, -1);
}

NIMBRA_OUT_OF_LINE void SynthEngine::retuneLfo(int k, float tempo)
{
    BrumeLFO& lfo = sources.lfos[k].lfo;
    if (ModTarget* depth = lfoDepthTargets[k]; depth != nullptr && depth->dirty != 0)
    {
        depth->dirty = 0;
        lfo.setDepth(0.5f * depth->getValue(-1));
    }
    if (ModTarget* rate = lfoRateTargets[k]; rate != nullptr && rate->dirty != 0)
    {
        rate->dirty = 0;
        const bool synced = stepped(kLfoBase + 16 * k + 10) > 0;
        lfo.setRate(std::max(0.001f, lfoRateToHz(rate->getValue(-1), synced, tempo)));
    }
}

NIMBRA_OUT_OF_LINE void SynthEngine::tickModEnvelope(int j, int n, int release)
{
    MultiModeEnvelope* envelope = modEnvelopes[j].get();
    if (modEnvDepthTargets[j] != nullptr)
        envelope->setLevelScale((1.0f + modEnvDepthTargets[j]->getValue(-1)) * 0.5f);
    if (modEnvSpeedTargets[j] != nullptr) envelope->setSpeed(modEnvSpeedTargets[j]->getValue(-1));
    float level = 0.0f;
    int changed = 0;
    int event = 0;
    const int finished = envelope->render(release, level, changed, n, event);
    modEnvelopePositions[j].store(envelope->envelope.progressFraction(), std::memory_order_relaxed);
    // A resting envelope reports no change, yet a new depth still moves its output.
    if (changed != 0 || level != sources.modEnvelopes[j].value)
        sources.modEnvelopes[j].setValue(level, -1);
    const int base = modEnvelopeBase(j);
    if (finished != 0 && getParameter(base + 15) > 0.01f) setParameter(base + 16, 1.0f);
}

NIMBRA_OUT_OF_LINE void SynthEngine::updateDualSource()
{
    if (dualSourceTargets[0] == nullptr || dualSourceTargets[1] == nullptr || dualSourceTargets[2] == nullptr)
        return;
    const float x = dualSourceTargets[2]->getValue(-1);
    sources.dualSource.setValue(
        dualSourceTargets[0]->getValue(-1) * x + dualSourceTargets[1]->getValue(-1) * (1.0f - x), -1);
}
