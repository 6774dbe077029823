#include "content/samples/SoundFontLibrary.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartQueries.h"
#include "engine/part/SynthEngine.h"
#include "dsp/FaderTaper.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <mutex>

#include <xmmintrin.h>

namespace
{
/** A target's part-wide value (its base and global modulation), clamped to 0..1. */
float globalValue(const ModTarget& target)
{
    return std::clamp(target.base + target.globalSum, 0.0f, 1.0f);
}

/** Asks for the head of a note: its list link and the fields the part's walks read (id, released flag,
    key, sustain state), which lie together at its start. */
void prefetchNoteHead(const Link* l)
{
    if (l == nullptr) return;
    _mm_prefetch(reinterpret_cast<const char*>(l), _MM_HINT_T0);
    _mm_prefetch(reinterpret_cast<const char*>(&static_cast<const XjLayeredNote*>(l)->triggerKey), _MM_HINT_T0);
}

/** Whether a note renders into layer i's block; the blocks of layers it has not started it leaves
    silent, so they need no mixing. Layers past its count keep whatever they held and are mixed. */
bool rendersLayer(const XjLayeredNote& note, int i, bool shared)
{
    if (i >= note.layerCount) return true;
    const bool sharedFirst = shared && i == 0 && note.layerOsc[0] != nullptr;
    return (note.layerActive[i] != 0 || sharedFirst) && note.layerOsc[i] != nullptr;
}

/** Adds a note's block for a layer into the layer's mix; filled tells whether the mix holds a note yet. */
void mixIntoLayer(XjAudioBuffer& mix, const XjAudioBuffer& noteOut, bool& filled, int n)
{
    // The first note into a layer's mix is copied rather than added to a cleared block.
    if (filled)
        mix.addFramesFrom(noteOut, n);
    else
    {
        const float* channels[2] = {noteOut.channels[0], noteOut.channels[1]};
        mix.copyFromChannels(channels, 2, n);
    }
    filled = true;
}
} // namespace

NIMBRA_HOT_PATH int SynthEngine::render(XjAudioBufferStereoBundle** bundles, int frames, int, void*, float level, float pan, int,
                        int)
{
    // A load holds the render lock while it changes the part; so do other threads, briefly. When it is
    // busy this block stays silent rather than wait on the audio thread, and touches nothing: events and
    // a pending stop wait for the next block.
    std::unique_lock<std::recursive_mutex> lock(renderLock, std::try_to_lock);
    if (!lock.owns_lock()) return 0;

    const int stop = takeFlag(pendingNoteStop);
    if (stop != 0) applyPendingStop(stop);

    applyDeferredParameters();
    applyPendingDice();
    // Work left for the part job whose queueing the pool refused (its queue was busy) is queued again.
    if (partJobWork.load(std::memory_order_relaxed) != 0 && !partJobQueued.load(std::memory_order_relaxed))
        queuePartJob();
    // The block after a patch read is silent too, while the values it deferred are applied.
    int expected = 2;
    const int loading = loadingState.load();
    if (loading == 1 || (loading == 2 && loadingState.compare_exchange_strong(expected, 0))) return 0;
    if (!notesAllocated || bundles == nullptr || bundles[0] == nullptr) return 0;
    // The SoundFont catalogue built since: the layers that name its programs open their files off this thread.
    if (fontCatalogueAwaited.load(std::memory_order_acquire) && soundFontLibrary != nullptr &&
        soundFontLibrary->isCatalogueReady() && requestVoiceGrowth())
        fontCatalogueAwaited.store(false, std::memory_order_relaxed);
    if (voiceGrowthRetry.load(std::memory_order_relaxed)) requestVoiceGrowth();
    // Notes made in the background since the Polyphony asked for them join the pool.
    if (notePool.getCount() < wantedPoolCount.load(std::memory_order_relaxed) &&
        notePool.getCount() < notesMade.load(std::memory_order_acquire))
        resizeNotePool(wantedPoolCount.load(std::memory_order_relaxed));

    pitchBendEventCount = 0;
    dispatchQueuedEvents(0);

    bool racksActive = partRack.hasActiveUnit() || auxRack.hasActiveUnit();
    for (auto& layer : layers)
        racksActive = racksActive || layer->getRack().hasActiveUnit();

    if (timeScaled) followTimeScale(frames);
    // A tempo handed over while a load held the render lock reaches the synced sources now.
    onTempoChanged(transport.tempo);
    if (expressionEnabled) level *= expression;
    partGain = faderToGain(getParameter(2499)) * level;
    partPan = pan;
    std::fill(std::begin(noteMappedKey), std::end(noteMappedKey), 0);
    std::fill(std::begin(mappedKeySounding), std::end(mappedKeySounding), 0);

    const int subBlocks = frames / 128;
    const int remainder = frames % 128;
    const int hostBlocks = bundles[0]->blockCount();
    for (subBlockIndex = 0; subBlockIndex <= subBlocks; ++subBlockIndex)
        renderPass(*bundles[0], hostBlocks, subBlockIndex < subBlocks ? 128 : remainder, racksActive);
    subBlockIndex = 0;
    return 0;
}

NIMBRA_COLD_PATH void SynthEngine::applyPendingStop(int stop)
{
    if (stop == 1)
    {
        for (Link* l = soundingHead; l != nullptr; l = l->next)
            static_cast<XjLayeredNote*>(l)->noteOff(0);
    }
    else if (stop == 2)
        stopNotes(1);
}

NIMBRA_OUT_OF_LINE void SynthEngine::followTimeScale(int frames)
{
    updateHostTransport(frames, timeScaleFactor(stepped(PartQueries::kTimeScaleId)));
}

NIMBRA_HOT_PATH void SynthEngine::renderPass(XjAudioBufferStereoBundle& bundle, int blocks, int n, bool racksActive)
{
    // a. Dampers.
    bool anyKeyNote = false;
    bool allKeysReleased = true;
    const int damperThreshold = 127 - stepped(2512) - (24 - 12 * stepped(kLayerBase + 12));
    prefetchNoteHead(soundingHead);
    for (Link* l = soundingHead; l != nullptr; l = l->next)
    {
        auto& note = *static_cast<XjLayeredNote*>(l);
        prefetchNoteHead(l->next);
        if (note.noteId >= 128) continue;
        if (!latchMode)
        {
            int state = sustainDown ? 1 : 0;
            if (!sustainDown && note.getKey() > damperThreshold) state = 2;
            if (state != (note.sustainHeld != 0 ? 1 : 0)) note.setSustain(state);
        }
        anyKeyNote = true;
        if (note.released == 0) allKeysReleased = false;
    }
    if (n == 0) return;

    // c. The orb.
    updateOrb(takeFlag(orbForce) != 0);

    // d. Harmony voices and organ snapshots take their modulated values.
    updateLayerVoiceMultipliers();
    advanceSampledTonewheels(n);
    tickModulationSources(n, anyKeyNote, allKeysReleased);
    applyRackModulation();
    onSubBlock(n);

    // A layer's mix is cleared when the first note renders into it or its rack runs; a layer no note
    // played and no rack runs on is silent, and the pass leaves it alone.
    bool layerFilled[kLayerCount] = {};
    for (int layer = 0; layer < kLayerCount; ++layer)
        noteLayerOut[layer].frameCount = static_cast<uint32_t>(std::min(n, 128));
    // The send mix is cleared only where an earlier pass wrote it; a part without sends skips the clear.
    if (auxSendWritten > 0) auxSendBuffer.clear(std::max(n, auxSendWritten));
    auxSendBuffer.frameCount = static_cast<uint32_t>(n);
    auxSendWritten = 0;
    bypassUsed = false;

    // The layers' fader positions for the meters and the shared path, as they stand before this pass
    // applies anything.
    float layerLevel[kLayerCount];
    for (int layer = 0; layer < kLayerCount; ++layer)
        layerLevel[layer] = getParameter(kLayerBaseId(layer) + 1);
    const bool shared = getParameter(2477) > 0.01f;
    // On the shared path each note scales its layers by their levels itself (no layer gain is applied
    // after the mix), ramping from the levels of the last pass.
    if (shared) takeSharedLevels(layerLevel);

    // The poly modulation envelope's sync tempo and depth target, handed to every note.
    const int polyEnv = polyModEnvelopeOrZero();
    const int polyBase = modEnvelopeBase(polyEnv);
    const float envTempo = polyBase >= 0 && getParameter(polyBase + 11) > 0.01f ? getTempo() : -1.0f;
    const ModTarget* depthTarget = modEnvDepthTargets[polyEnv];

    int mode = 1;
    bool anyNote = false;
    XjAudioBuffer* outs[kLayerCount] = {&noteLayerOut[0], &noteLayerOut[1], &noteLayerOut[2], &noteLayerOut[3]};
    for (Link* l = soundingHead; l != nullptr;)
    {
        auto& note = *static_cast<XjLayeredNote*>(l);
        l = l->next;
        // The next note's head arrives while this one renders (its own block state it asks for itself).
        prefetchNoteHead(l);
        if (!anyNote)
        {
            silentFrames = 0;
            anyNote = true;
            prepareLayerTiming();
        }
        // The timing and the depth follow the inputs prepareLayerTiming watches: a note that took them
        // since they last moved has nothing to retime.
        if (note.hasTakenTiming(passTimingCount))
            note.prefetchBlockState();
        else
            retimeNote(note, depthTarget, envTempo);
        if (note.noteId >= 0 && note.noteId < 128)
        {
            noteMappedKey[note.noteId] = note.noteId;
            mappedKeySounding[note.noteId] = 1;
        }
        for (auto* out : outs)
            out->frameCount = static_cast<uint32_t>(n);
        // Taken before the render: a note never starts a layer while it renders, but a fade-out may stop it.
        bool rendered[kLayerCount];
        for (int layer = 0; layer < kLayerCount; ++layer)
            rendered[layer] = rendersLayer(note, layer, shared);
        // Every note ramps from the same previous levels: each gets its own copy to update.
        float previousLevels[kLayerCount];
        std::copy(sharedPrevious, sharedPrevious + kLayerCount, previousLevels);
        const int result = note.render(outs, shared ? 1 : 0, sharedLevels, previousLevels);
        if (result == 1)
        {
            freeNote(note);
            continue;
        }
        if (note.noteId >= 128)
        {
            mixPedalNote(rendered, layerFilled, n);
            continue;
        }
        for (int layer = 0; layer < kLayerCount; ++layer)
            if (rendered[layer]) mixIntoLayer(layerMix[layer], noteLayerOut[layer], layerFilled[layer], n);
    }

    publishGrainSnapshots();

    // Off the shared path there is no previous level: switching it on starts at the current levels.
    for (int layer = 0; layer < kLayerCount; ++layer)
        sharedPrevious[layer] = shared ? sharedLevels[layer] : -1.0f;

    if (subBlockIndex > 0) applyDeferredParameters();
    advanceBendCurve(n);

    if (pitchBendEventCount > 0) applyPitchBendEvents();

    dispatchQueuedEvents(n);

    if (!anyNote)
    {
        silentFrames += static_cast<unsigned>(n);
        if (static_cast<float>(silentFrames) > 20.0f * sampleRate)
            mode = 2;
        else if (static_cast<float>(silentFrames) <= 0.1f * sampleRate)
            mode = 1;
        else
            mode = 0;
        // A rack that rings keeps every rack of the part running: its tail passes through the others.
        int ringing = std::max(partRack.getTailKind(), auxRack.getTailKind());
        for (auto& layer : layers)
            ringing = std::max(ringing, layer->getRack().getTailKind());
        if (ringing == 2 || (ringing == 1 && mode == 0)) mode = 1;
    }

    const int count = shared ? 1 : 4;
    // Once one layer's rack runs, every layer's does: each delays by the same blocking.
    const bool layerRacksRun = layersWithRacks() > 0;
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        if (layer < count)
        {
            if (layerFilled[layer] || layerRacksRun)
            {
                if (!layerFilled[layer]) layerMix[layer].clear(n);
                layerFilled[layer] = true;
                processLayerOutput(layer, n, layerMix[layer], mode);
            }
            else if (!shared)
                lastLayerGain[layer] = faderToGain(getParameter(kLayerBaseId(layer) + 1)); // as its gain stage would
        }
        const float peak = layerFilled[layer] ? (std::fabs(layerMix[layer].left()[0]) +
                                                 std::fabs(layerMix[layer].right()[0])) *
                                                    faderToGain(layerLevel[layer])
                                              : 0.0f;
        layerMeter[layer] = std::max(layerMeter[layer], peak);
    }

    if (!(anyNote || racksActive)) return;
    if (!layerFilled[0]) layerMix[0].clear(n);
    if (!shared)
        for (int layer = 1; layer < kLayerCount; ++layer)
            if (layerFilled[layer]) layerMix[0].addFramesFrom(layerMix[layer], n);
    processPartOutput(n, layerMix[0], mode);
    if (bypassUsed) addPedalMix(n);
    XjAudioBuffer* target = bundle.block(std::min(subBlockIndex, std::max(blocks - 1, 0)));
    if (target != nullptr) target->addFramesFrom(layerMix[0], n);
}

NIMBRA_COLD_PATH void SynthEngine::mixPedalNote(const bool* rendered, bool* layerFilled, int n)
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        if (!passPedal[layer])
        {
            if (!bypassUsed) bypassMix.clear(n);
            bypassUsed = true;
            if (rendered[layer]) bypassMix.addFramesFrom(noteLayerOut[layer], n);
        }
        else if (rendered[layer])
            mixIntoLayer(layerMix[layer], noteLayerOut[layer], layerFilled[layer], n);
    }
}

NIMBRA_COLD_PATH void SynthEngine::addPedalMix(int n)
{
    // Pedal noises skip the racks but not the part's level: a muted part stays silent.
    bypassMix.applyGain(partGain);
    layerMix[0].addFramesFrom(bypassMix, n);
}

NIMBRA_OUT_OF_LINE void SynthEngine::takeSharedLevels(const float* layerLevel)
{
    for (int layer = 0; layer < kLayerCount; ++layer)
        sharedLevels[layer] = faderToGain(layerLevel[layer]);
}

NIMBRA_OUT_OF_LINE void SynthEngine::retimeNote(XjLayeredNote& note, const ModTarget* depthTarget, float envTempo)
{
    float depth = 1.0f;
    if (depthTarget != nullptr)
    {
        // Depth means what it means for a part-wide envelope: 1 passes the envelope whole, 0 nothing.
        // A note without a voice slot takes the part-wide value.
        const bool slot = note.voiceIndex >= 0 && note.voiceIndex < kModVoiceCount;
        depth = slot ? depthTarget->getValue(note.voiceIndex) : globalValue(*depthTarget);
    }
    note.applyTimingValues(passTiming, depth, envTempo, passTimingCount);
}

NIMBRA_OUT_OF_LINE void SynthEngine::applyPitchBendEvents()
{
    for (int i = 0; i < pitchBendEventCount; ++i)
    {
        const BendRecord& r = pitchBendEvents[i];
        if (r.frame >= 128 * subBlockIndex && r.frame < 128 * subBlockIndex + 128) setPitchBend(r.lsb, r.msb);
    }
}

NIMBRA_HOT_PATH bool SynthEngine::passInputsUnchanged(PassInputs& seen)
{
    const float tempo = getTempo();
    const uint32_t targets = matrix.getGeneration();
    if (seen.taken && seen.targets == targets && seen.parameters == appliedParameters &&
        seen.tempo == tempo && pendingUpdates.load(std::memory_order_acquire) <= 0)
        return true;
    seen = {targets, appliedParameters, tempo, true};
    return false;
}

NIMBRA_HOT_PATH void SynthEngine::prepareLayerTiming()
{
    // Its values come from parameters, modulation targets and the tempo: while none moved, last pass's stand.
    if (passInputsUnchanged(layerTimingInputs)) return;
    if (++passTimingCount == 0) passTimingCount = 1;
    const float tempo = getTempo();
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        ModTarget* const* t = layerTimingTargets[layer];
        passPedal[layer] = getParameter(kMultisampleBase + 22 + 34 * layer) > 0.01f;
        passTiming.ampTempo[layer] = layerEnvelopeSyncTempo(layer, 0, tempo);
        passTiming.filterTempo[layer] = layerEnvelopeSyncTempo(layer, 1, tempo);
        // A Speed target times only a looping envelope.
        passTiming.ampSpeed[layer] =
            t[0] != nullptr && getParameter(b + 169) > 0.01f ? globalValue(*t[0]) : -1.0f;
        passTiming.filterSpeed[layer] =
            t[1] != nullptr && getParameter(b + 273) > 0.01f ? globalValue(*t[1]) : -1.0f;

        // The filter modules read their modulated mix, variant and slot offsets from the settings record.
        FilterModuleSettings& s = filterSettings[layer];
        float* const fields[8] = {&s.mix,
                                  &s.variant,
                                  &s.filter1CutoffOffset,
                                  &s.filter1ResonanceOffset,
                                  &s.filter1VariantOffset,
                                  &s.filter2CutoffOffset,
                                  &s.filter2ResonanceOffset,
                                  &s.filter2VariantOffset};
        for (int i = 0; i < 8; ++i)
        {
            if (t[2 + i] == nullptr) continue;
            const float v = globalValue(*t[2 + i]);
            if (*fields[i] == v) continue;
            *fields[i] = v;
            s.changed = 1;
        }
    }
}

NIMBRA_HOT_PATH void SynthEngine::processLayerOutput(int layer, int n, XjAudioBuffer& buffer, int mode)
{
    const int b = kLayerBaseId(layer);
    const bool shared = getParameter(2477) > 0.01f;
    if (layersWithRacks() > 0) runRack(layers[layer]->getRack(), buffer, mode);
    const float gain = faderToGain(getParameter(b + 1));
    const bool post = getParameter(b + 268) > 0.01f;
    auto applyLayerGain = [&]() {
        if (lastLayerGain[layer] >= 0.0f && lastLayerGain[layer] != gain)
            buffer.applyGainRamp(lastLayerGain[layer], gain);
        else if (gain != 1.0f)
            buffer.applyGain(gain);
        lastLayerGain[layer] = gain;
    };
    if (!shared && post) applyLayerGain();
    const float send = layerTargets[layer].auxSend.getValue(-1);
    if (send > 0.0f) addToAuxSend(buffer, send, n);
    if (shared || post) return;
    applyLayerGain();
}

NIMBRA_HOT_PATH void SynthEngine::processPartOutput(int n, XjAudioBuffer& buffer, int mode)
{
    if (getParameter(2507) <= 0.01f)
    {
        const bool partRackRuns = !partRack.isEmpty();
        if (partRackRuns) runRack(partRack, buffer, mode);
        if (partRackRuns && partRack.getProcessingMode() != 1)
        {
            // The layer sends wait for the part rack's blocking delay.
            float* send[2] = {auxSendBuffer.left(), auxSendBuffer.right()};
            sendDelay.process(send, send, n);
            auxSendWritten = n;
        }
        const float send = partAuxSend.getValue(-1);
        if (send > 0.0f) addToAuxSend(buffer, send, n);
        const bool auxRackRuns = !auxRack.isEmpty();
        if (auxRackRuns)
        {
            runRack(auxRack, auxSendBuffer, mode);
            auxSendWritten = n;
        }
        if (auxRackRuns && auxRack.getProcessingMode() != 1)
        {
            // The dry part signal waits for the aux rack's blocking delay.
            float* dry[2] = {buffer.left(), buffer.right()};
            returnDelay.process(dry, dry, n);
        }
        const float target = auxReturn.getValue(-1);
        const float old = auxReturnGain;
        if (auxReturnGain < 0.0f)
            auxReturnGain = target;
        else
        {
            const float step = 0.001f * static_cast<float>(n);
            auxReturnGain = target > auxReturnGain ? std::min(target, auxReturnGain + step)
                                                   : std::max(target, auxReturnGain - step);
        }
        if (old > 0.0f || auxReturnGain > 0.0f) buffer.addRampedFrom(auxSendBuffer, old, auxReturnGain);
    }
    partOutputRamp.applyBalance(buffer, partPan, partGain);
    // Master filter: a filtered copy is crossfaded in unless the crossfade rests on the dry signal.
    if (!toneSmoother.isAtUnity()) applyMasterFilter(buffer, n);
    partMeterL = std::max(partMeterL, buffer.left()[0]);
    partMeterR = std::max(partMeterR, buffer.right()[0]);
}

int SynthEngine::layersWithRacks() const
{
    if (getParameterValueAt(2507) > 0.01f) return 0;
    const int count = getParameterValueAt(2477) > 0.01f ? 1 : kLayerCount;
    int running = 0;
    for (int layer = 0; layer < count; ++layer)
        if (!layers[layer]->getRack().isEmpty()) ++running;
    return running;
}

int SynthEngine::getBlockingDelay() const
{
    if (getParameterValueAt(2507) > 0.01f) return 0;
    int frames = layersWithRacks() > 0 ? SubBlockAdapter::kBlock : 0;
    if (!partRack.isEmpty()) frames += SubBlockAdapter::kBlock;
    // The dry part waits for the aux rack's blocking.
    if (!auxRack.isEmpty()) frames += SubBlockAdapter::kBlock;
    return frames;
}

int SynthEngine::getLatency() const
{
    const int blocking = getBlockingDelay();
    if (blocking == 0) return 0;
    // Of the units, the slowest layer rack's and the part rack's (the aux rack's stay on the send path).
    int units = 0;
    if (layersWithRacks() > 0)
    {
        const int count = getParameterValueAt(2477) > 0.01f ? 1 : kLayerCount;
        for (int layer = 0; layer < count; ++layer)
            units = std::max(units, layers[layer]->getRack().getUnitLatency());
    }
    if (!partRack.isEmpty()) units += partRack.getUnitLatency();
    return blocking + units;
}

NIMBRA_OUT_OF_LINE void SynthEngine::runRack(EffRack& rack, XjAudioBuffer& buffer, int mode)
{
    rack.setTempo(getTempo());
    rack.process(buffer, mode);
}

NIMBRA_OUT_OF_LINE void SynthEngine::addToAuxSend(const XjAudioBuffer& buffer, float send, int n)
{
    auxSendBuffer.addScaledFrom(buffer, send);
    auxSendWritten = n;
}

NIMBRA_OUT_OF_LINE void SynthEngine::applyMasterFilter(XjAudioBuffer& buffer, int n)
{
    toneCopy.copyFrom(buffer);
    toneFilters[0].process(toneCopy.left(), n);
    toneFilters[1].process(toneCopy.right(), n);
    toneSmoother.crossfade(toneCopy, buffer);
}
