/*
 * Turns the part's parameters into the setup of one new note and starts its voice. For each layer
 * it picks an oscillator kind, fills in modulators, start values, gain, glide and envelopes, and
 * collects these in local arrays. The note then receives the oscillators, the sampled layers are
 * bound, voice multipliers are configured, and the voice starts last, with its own LFO and
 * modulation envelope where they are routed. Controls that must keep moving during the note are
 * passed as modulation targets, the rest as plain numbers.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/FaderTaper.h"

#include <algorithm>

namespace
{
/** The synthesized waveform of an OscType step. */
int waveformForOscType(int type)
{
    // The steps do not map evenly, hence the cases; the remaining ones fall to type - 2, so 6
    // gives 4 and 9 gives 7. Types 2 and 10000 are taken by earlier branches of prepareNoteLayers
    // and do not get here.
    switch (type)
    {
    case 0: return 0;
    case 1: return 3;
    case 3: return 2;
    case 5: return 1;
    case 8000: return 4;
    default: return type - 2;
    }
}

/** The clamped global value of a target; 0 without one. */
float targetValue(const ModTarget* target)
{
    return target != nullptr ? target->getValue(-1) : 0.0f;
}
} // namespace

// Looks the targets up by id once, so that starting a note needs no search of the matrix. An id
// without a registered target leaves a null pointer. While layerSetupTargetsCached is set,
// prepareNoteLayers does not look again, so the targets must be registered before the first note.
void SynthEngine::cacheLayerSetupTargets()
{
    // Layer-relative indexes of the targets, in the order of the LayerSetupTargets fields.
    static constexpr int kTonewheel[11] = {32, 33, 34, 35, 36, 37, 38, 39, 40, 42, 43};
    // Not in ascending order: unison[2] is 98 and unison[3] is 97. Sorting this list, or the
    // granular one, would tie fields to the wrong targets without an error.
    static constexpr int kUnison[5] = {95, 96, 98, 97, 99};
    static constexpr int kGranular[11] = {150, 151, 153, 156, 154, 155, 152, 157, 161, 160, 162};
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        LayerSetupTargets& t = layerSetupTargets[layer];
        t.fmRatio = findParameterTarget(b + 16);
        t.fmDepth = findParameterTarget(b + 17);
        t.ringRatio = findParameterTarget(b + 90);
        t.ringDepth = findParameterTarget(b + 91);
        t.phase = findParameterTarget(b + 20);
        t.shape = findParameterTarget(b + 14);
        t.symmetry = findParameterTarget(b + 15);
        t.hardSync = findParameterTarget(b + 18);
        t.analog = findParameterTarget(b + 21);
        t.harmonyMix = findParameterTarget(b + 148);
        for (int h = 0; h < 4; ++h)
        {
            t.harmonyLevel[h] = findParameterTarget(b + 107 + h);
            t.harmonyTune[h] = findParameterTarget(b + 117 + h);
        }
        for (int k = 0; k < 11; ++k)
            t.tonewheel[k] = findParameterTarget(b + kTonewheel[k]);
        for (int k = 0; k < 5; ++k)
            t.unison[k] = findParameterTarget(b + kUnison[k]);
        for (int k = 0; k < 11; ++k)
            t.granular[k] = findParameterTarget(b + kGranular[k]);
    }
    layerSetupTargetsCached = true;
}

void SynthEngine::setupLayerModulators(int layer, NoteOscillatorSetup& o)
{
    const int b = kLayerBaseId(layer);
    const LayerSetupTargets& t = layerSetupTargets[layer];
    // With the switch off, the kind, key tracking and targets keep what a fresh setup holds. With
    // it on, the stored step is raised by one, so the first kind is 1 and not 0. The ring
    // modulator below follows the same pattern.
    if (getParameter(b + 79) > 0.01f)
    {
        o.fmKind = stepped(b + 81) + 1;
        o.fmKeyTrack = getParameter(b + 80) > 0.01f ? 1 : 0;
        o.fmRatio = t.fmRatio;
        o.fmDepth = t.fmDepth;
    }
    if (getParameter(b + 86) > 0.01f)
    {
        o.ringKind = stepped(b + 93) + 1;
        o.ringKeyTrack = getParameter(b + 92) > 0.01f ? 1 : 0;
        o.ringRatio = t.ringRatio;
        o.ringDepth = t.ringDepth;
    }
    const int fmScale = stepped(b + 82);
    // Set whether or not the modulator is on. Steps 0, 1 and 2 give 2, 8 and 16; another step
    // falls back to 2, as the ring scale falls back to 1.
    o.fmRange = fmScale == 1 ? 8.0f : (fmScale == 2 ? 16.0f : 2.0f);
    const int ringScale = stepped(b + 94);
    o.ringScale = ringScale == 1 ? 2.0f : (ringScale == 2 ? 4.0f : 1.0f);
}

void SynthEngine::setupLayerStartValues(int layer, NoteOscillatorSetup& o)
{
    const int b = kLayerBaseId(layer);
    const LayerSetupTargets& t = layerSetupTargets[layer];
    o.fadeInMode = stepped(b + 23);
    o.smoothingSpeed = getParameter(b + 27);
    o.analogDepth = getParameter(b + 100);
    o.phaseSync = getParameter(b + 101);
    // Phase and analog are read here as numbers, at the target's global value, while the three
    // controls below are handed over as targets.
    o.startPhase = targetValue(t.phase);
    o.analog = targetValue(t.analog);
    // The source renders with its shape, symmetry and hard-sync controls, read each pass.
    o.modulationExtra = t.shape;
    o.modulation = t.symmetry;
    o.secondary = t.hardSync;
}

void SynthEngine::prepareNoteLayers(XjLayeredNote& note, const int layerKeys[kLayerCount],
                                    const float freqs[kLayerCount], int v, int offset,
                                    const int glides[kLayerCount])
{
    // The caller must already have chosen the note's sourceKind, sourceOsc and groove and worked
    // out keys, frequencies and glides: this method only reads them.
    if (!layerSetupTargetsCached) cacheLayerSetupTargets();
    // These arrays live on the stack and are gone on return, so the note must not keep their
    // addresses. The targets they point to belong to the engine and outlive the call.
    NoteOscillatorSetup osc[kLayerCount];
    NoteLayerStart start[kLayerCount];
    NoteLayerEnvelopes env[kLayerCount];
    NoteVoiceMultiplierSetup multipliers[kLayerCount];
    NoteDetuneSetup detunes[kLayerCount];
    int multiplierKinds[kLayerCount] = {};
    // The organ's percussion strikes only on a note that starts a phrase.
    note.noOtherKeyHeld = note.startsPhrase;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        LayerTargets& t = layerTargets[layer];
        const int type = stepped(b);
        NoteOscillatorSetup& o = osc[layer];
        // Tested first, so a groove wins over whatever oscillator type the layer has stored.
        if (note.grooveOsc != nullptr && note.grooveLayer == layer)
        {
            // The layer plays the part's groove instead of its oscillator.
            o.kind = 6;
            o.externalOsc = note.grooveOsc;
        }
        else if (type == 2)
            o.kind = 2;
        else if (type == 10000 || note.sourceKind[layer] != 0)
        {
            // Sampled, SoundFont, imported-sample and shared-sample layers play what the layer start chose.
            o.kind = note.sourceKind[layer] != 0 ? note.sourceKind[layer] : 3;
            // Can be null for a sampled layer, which is why sampledExtras tests it before a voice
            // multiplier is set up.
            o.externalOsc = note.sourceOsc[layer];
        }
        else
        {
            o.kind = type == 8000 ? 5 : 1;
            o.waveform = waveformForOscType(type);
        }
        // A layer key above 127 silences the layer. Kind 3 is left alone, so
        // bindSampledLayerVoices still runs for it, though without a voice multiplier.
        if (layerKeys[layer] > 127 && o.kind != 3) o.kind = 0;
        o.frequency = freqs[layer];
        o.fine = &t.fine;
        o.level = &t.level;
        setupLayerModulators(layer, o);
        setupLayerStartValues(layer, o);
        // Synthesized layers and sampled layers (their oscillator plays the same engines).
        const bool sampledExtras = o.kind == 3 && o.externalOsc != nullptr && layerKeys[layer] < 128;
        if (o.kind == 1 || o.kind == 5 || sampledExtras)
            multiplierKinds[layer] = setupLayerVoiceMultiplier(note, layer, layerKeys[layer], o,
                                                               multipliers[layer], detunes[layer]);

        NoteLayerStart& s = start[layer];
        s.enabled = isLayerEnabled(layer) ? 1 : 0;
        s.pan = &t.pan;
        s.cutoff = &t.cutoff;
        s.resonance = &t.resonance;
        s.pitch = &t.tune;
        // The part-wide amount is centred on 0.5, where it leaves the layer's own amount
        // unchanged. A layer at 0.6 with the part at 0.7 gives 0.6 + 0.7 - 0.5 = 0.8.
        const float e = std::clamp(getParameter(b + 179) + getParameter(2495) - 0.5f, 0.0f, 1.0f);
        // Blends between the velocity curve and unity: with e at 0 each velocity plays at gain 1,
        // with e at 1 the curve applies in full, and 0.5 lies halfway.
        const float velocityGain =
            faderToGain(static_cast<float>(v) * 0.75f / 127.0f) * e + (1.0f - e);
        s.velocityGain = velocityGain;
        s.previousFrequency = lastLayerFrequency[layer];
        // Zero means no glide and must stay zero, so the extra 128 frames go only to a real glide:
        // 1000 becomes 1128.
        s.glideFrames = glides[layer] > 0 ? glides[layer] + 128 : 0;

        NoteLayerEnvelopes& n = env[layer];
        // Points into the engine's per-layer work lists, which successive notes share. They must
        // hold this note's envelopes before the call, as nothing here fills them.
        n.ampList = &workLists[layer][0];
        n.filterList = &workLists[layer][1];
        n.filterListEnabled = getParameter(b + 300) > 0.01f ? 1 : 0;
        n.ampSource = layers[layer]->getAmpEnvelopeSource();
        n.filterSource = layers[layer]->getFilterEnvelopeSource();
        // A routed filter-envelope source runs the filter envelope even with the filter off.
        n.filterSourceOn =
            note.noteId < 128 && n.filterSource != nullptr && n.filterSource->routeCount > 0 ? 1 : 0;
        // A synced list was filled at the host tempo: later tempo changes are measured against it.
        const float ampSync = layerEnvelopeSyncTempo(layer, 0, getTempo());
        const float filterSync = layerEnvelopeSyncTempo(layer, 1, getTempo());
        // A result of zero or less means there is no sync tempo to measure against, and 60, one
        // beat a second, stands in.
        n.ampTempo = ampSync > 0.0f ? ampSync : 60.0f;
        n.filterTempo = filterSync > 0.0f ? filterSync : 60.0f;
        // FineScale offers ranges of 1, 7 and 12 semitones; a part that never stored one plays a semitone.
        n.fineRange = static_cast<float>(std::max(stepped(b + 8), 1));
    }
    note.assignOscillators(kLayerCount, osc, &pitchBendTarget, sampleRate);
    for (int layer = 0; layer < kLayerCount; ++layer)
        if (osc[layer].kind == 3)
            bindSampledLayerVoices(note, layer, multiplierKinds[layer], osc[layer], multipliers[layer],
                                   detunes[layer]);
    // Kind 1 passes the multiplier setup and kind 2 the detune setup, with null for the other;
    // kind 0 leaves the oscillator as assigned.
    for (int layer = 0; layer < kLayerCount; ++layer)
        if (multiplierKinds[layer] != 0)
            note.configureLayerOscillator(layer, multiplierKinds[layer] == 1 ? &multipliers[layer] : nullptr,
                                          multiplierKinds[layer] == 2 ? &detunes[layer] : nullptr);
    startNoteVoiceModulators(note, start, env, offset);
}

void SynthEngine::startNoteVoiceModulators(XjLayeredNote& note, NoteLayerStart start[kLayerCount],
                                           const NoteLayerEnvelopes env[kLayerCount], int offset)
{
    // The voice plays its own copies of the per-voice LFO and modulation envelope, but only
    // when a route takes their source: an unrouted one would publish to nothing.
    ModSource* lfoSource = nullptr;
    const LFO* lfoSettings = nullptr;
    // polyLfo() gives -1 when no LFO is per voice, so the sign is tested before the index is used.
    if (const int p = polyLfo(); p >= 0 && sources.lfos[p].source.routeCount > 0)
    {
        lfoSource = &sources.lfos[p].source;
        lfoSettings = &sources.lfos[p].lfo;
    }
    const MultiModeEnvelopeInitializer* modList = nullptr;
    ModSource* modSource = nullptr;
    ModTarget* modDepth = nullptr;
    if (const int e = polyModEnvelope(); e >= 0 && sources.modEnvelopes[e].routeCount > 0)
    {
        // Fills the one work list the engine keeps for this, so the pointer is good only until the
        // next note builds its own.
        buildModEnvelopeList(e, workEnvelopeList);
        modList = &workEnvelopeList;
        modSource = &sources.modEnvelopes[e];
        modDepth = modEnvDepthTargets[e];
    }
    // The depth target goes in with the start and the envelope's list and source with
    // startEnvelopes. Without a routed envelope or LFO their pointers stay null.
    note.start(note.noteId, 1.0f, sampleRate, kLayerCount, start, offset, nullptr, modDepth);
    note.startEnvelopes(env, modList, modSource, getTempo(), lfoSource, lfoSettings);
}
