/*
 * Prepares a four-layer voice for playing and manages what can change while it sounds: held legato
 * keys, glides, sustain, envelope timing and pitch. Setup order matters: reset clears the
 * identity, setNoteIdentity must precede assignOscillators, which reads it, start then needs the
 * oscillators' base frequencies, and startEnvelopes comes last because start clears the modulation
 * sources. Legato keys live in a stack whose last entry is the newest; adding, removing or
 * delaying a key ends in applyLegatoNote, which retunes the layers.
 */
#include "engine/voice/NoteWithFilters.h"

#include "engine/modulation/ModMatrix.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include <xmmintrin.h>

NoteWithFilters::NoteWithFilters(int index) : voiceIndex(index)
{
    for (auto& r : ramps)
        r = LinearRamp{};
    // Must come before reset, which carries each filterModule pointer over and would otherwise
    // carry over one that was not set.
    for (int i = 0; i < kLayers; ++i)
        perLayer[i].filterModule = &ownFilter[i];
    std::memset(fmScratch, 0, sizeof(fmScratch));
    std::memset(ringScratch, 0, sizeof(ringScratch));
    // Named explicitly because a virtual call made during construction would not reach a derived
    // override anyway.
    NoteWithFilters::reset();
    framesRendered = 0;
}

void NoteWithFilters::reset()
{
    Note::reset();
    timingTaken = 0;
    for (int i = 0; i < kLayers; ++i)
    {
        legatoMode[i] = 2;
        pitchRatio[i] = 1.0f;
        cutoffScale[i] = 1.0f;
        velocityGain[i] = 1.0f;
        glideRatio[i] = 1.0f;
        glideStep[i] = 0.0f;
        // A negative count means no glide is set.
        glideFrames[i] = -1;
        fmRange[i] = 2.0f;
        ringScale[i] = 1.0f;
        fineRange[i] = 1.0f;
        layerFrequency[i] = 440.0f;
        // These four belong to the modulators and sit outside perLayer, so the wholesale clear
        // below does not reach them.
        fmDepthTarget[i] = fmRatioTarget[i] = ringDepthTarget[i] = ringRatioTarget[i] = nullptr;
        // Every target cleared; the filter section stays plugged in.
        LayerFilterSection* const section = perLayer[i].filterModule;
        perLayer[i] = LayerTargets{};
        perLayer[i].filterModule = section;
        filterEnvSourceOn[i] = 0;
        filterEnvOn[i] = 0;
        envAmount[i] = 0.0f;
        envInvert[i] = 0;
        fmKeyTrack[i] = ringKeyTrack[i] = 0;
    }
    sliceMode = 0;
    legatoCount = 0;
    legatoDelayPending = 0;
    lfoSource = nullptr;
    modEnvSource = nullptr;
    modEnvDepthTarget = nullptr;
    pitchBendTarget = nullptr;
}

int NoteWithFilters::getNoteId()
{
    // With key 60 started and 64 added on top, the id becomes 64, and it returns to 60 once 64 is
    // removed. A key still waiting for its delay already counts, because it is on the stack.
    return legatoCount > 0 ? legatoStack[legatoCount - 1].key : triggerKey;
}

// Multiplies three independent ratios. Coarse spans four octaves each way around 0.5: 0.75 gives
// 16^0.5 = 4, and 0 gives 1/16. Fine covers plus or minus range semitones, and bend is in
// semitones, so 12 comes to about 2.
NIMBRA_HOT_PATH float NoteWithFilters::pitchRatioFor(float coarse, float fine, float range, float bend)
{
    float ratio = 1.0f;
    // The narrow band around the centre counts as exactly 1, so a knob at rest neither detunes the
    // note nor costs a pow call.
    if (coarse <= 0.499f || coarse >= 0.501f) ratio *= std::pow(16.0f, 2.0f * coarse - 1.0f);
    if (fine <= 0.499f || fine >= 0.501f) ratio *= std::pow(1.059463f, (fine - 0.5f) * 2.0f * range);
    if (bend != 0.0f) ratio *= std::pow(1.059463f, bend);
    return ratio;
}

// Chooses and starts a source for each layer from its kind, then stores the targets that later
// modulation reads. It uses triggerKey and velocity, so setNoteIdentity has to run first. All
// setup entries are read whatever count says; count only sets layerCount.
void NoteWithFilters::assignOscillators(int count, const NoteOscillatorSetup setup[kLayers], ModTarget* pitchBend,
                                        float sampleRateIn)
{
    pitchBendTarget = pitchBend;
    layerCount = std::min(std::max(count, 0), static_cast<int>(kLayers));
    sampleRate = sampleRateIn;
    for (int i = 0; i < kLayers; ++i)
    {
        const NoteOscillatorSetup& s = setup[i];
        Osc* source = nullptr;
        // In slice mode the switch is skipped and every layer's source becomes null here.
        if (sliceMode == 0)
        {
            switch (s.kind)
            {
            case 1:
            case 5:
                synthOsc[i].startVoices(s.frequency, sampleRateIn, s.waveform, nullptr, s.startPhase, s.phaseSync,
                                        s.analog, s.analogDepth, s.fadeInMode, s.smoothingSpeed, s.voiceMixer,
                                        triggerKey < 128 ? 1 : 0, s.organValues, noOtherKeyHeld, s.organTuning);
                source = &synthOsc[i];
                break;
            case 2:
                noiseOsc[i].init(s.frequency, sampleRateIn, s.analog);
                source = &noiseOsc[i];
                break;
            case 3:
            case 6:
            case 7:
                source = s.externalOsc;
                break;
            default:
                break;
            }
        }
        layerKind[i] = s.kind;
        layerOsc[i] = source;
        if (source == nullptr) continue;

        // Has to follow the source's start: NoiseOsc::init, for one, sets voiceMixerSettings to
        // null.
        source->voiceMixerSettings = s.voiceMixer;
        // Without a mixer every voice value is 1.
        for (int v = 0; v < VoiceMixerSettings::kVoices; ++v)
            source->voiceValues[v] = s.voiceMixer != nullptr ? s.voiceMixer->level[v] : 1.0f;
        layerFrequency[i] = s.frequency;
        perLayer[i].oscParamTarget[0] = s.modulationExtra;
        perLayer[i].oscParamTarget[1] = s.modulation;
        perLayer[i].oscParamTarget[2] = s.secondary;
        perLayer[i].levelTarget = s.level;
        // Setting target and current together makes the ramp begin at its value rather than slide
        // up from an old one.
        ramp(kLevelRamp, i).target = ramp(kLevelRamp, i).current = valueOf(s.level);
        ramp(kThirdParameterRamp, i).target = ramp(kThirdParameterRamp, i).current = valueOf(s.secondary);
        perLayer[i].fineTarget = s.fine;
        perLayer[i].oscPanTarget = s.oscPan;
        fmRange[i] = s.fmRange;
        ringScale[i] = s.ringScale;
        source->setModulation(s.modulation, s.modulationMode, s.modulationExtra);
        source->setSecondaryModulation(s.secondary, s.secondaryMode);

        fmModulator[i] = nullptr;
        if (s.fmKind != 0)
        {
            fmRatioTarget[i] = s.fmRatio;
            fmDepthTarget[i] = s.fmDepth;
            startModulator(i, s.fmKind, s.fmKeyTrack, s.fmRatio, false, s.frequency);
        }
        perLayer[i].ringModulator = nullptr;
        if (s.ringKind != 0)
        {
            ringRatioTarget[i] = s.ringRatio;
            ringDepthTarget[i] = s.ringDepth;
            ramp(kRingDepthRamp, i).target = ramp(kRingDepthRamp, i).current = valueOf(s.ringDepth);
            startModulator(i, s.ringKind, s.ringKeyTrack, s.ringRatio, true, s.frequency);
        }
    }
    legatoCount = 0;
    legatoDelayPending = 0;
    // Puts the starting key at the bottom of the legato stack, so that removing a later key has
    // something to return to. It needs the layer frequencies filled in by the loop above.
    addLegatoNote(triggerKey, layerFrequency, nullptr, velocity, false, 0);
    // From here start keeps these pointers instead of taking pooled ones, and
    // Note::releaseOscillators stops them without handing them to the pool. This covers external
    // oscillators as well.
    ownsOscillators = 1;
}

// Starts one FM or ring modulator for layer i and stores it with its key-tracking flag. Both uses
// share the kind mapping but have separate oscillators, so a layer can run an FM and a ring
// modulator at once. A null ratio target counts as ratio 0.
void NoteWithFilters::startModulator(int i, int kind, int keyTrack, ModTarget* ratioTarget, bool ring,
                                     float frequency)
{
    // Waveforms: 3 sine, 2 triangle, 1 (FM) or 0 (ring) saw/square; kind 4 is the crash noise;
    // kind 5 (a user bundle) plays the sine until user bundles reach the modulators.
    const float r = ratioTarget != nullptr ? ratioTarget->getValue(-1) : 0.0f;
    Osc* modulator = nullptr;
    if (kind == 4)
    {
        CrashOsc& crash = ring ? ringCrashOsc[i] : fmCrashOsc[i];
        crash.startCrashOsc(r * frequency, sampleRate);
        modulator = &crash;
    }
    else
    {
        int waveform = 3;
        if (kind == 2) waveform = 2;
        if (kind == 3) waveform = ring ? 0 : 1;
        SynthOscKernel& kernel = ring ? ringKernel[i] : fmKernel[i];
        kernel.start(r * frequency, sampleRate, waveform, nullptr, 0.0f, 0.0f, 0, 0.0f);
        modulator = &kernel;
    }
    if (ring)
    {
        perLayer[i].ringModulator = modulator;
        ringKeyTrack[i] = keyTrack;
    }
    else
    {
        fmModulator[i] = modulator;
        fmKeyTrack[i] = keyTrack;
    }
    // Without key tracking the modulator ignores the note: ratio 0.22 gives a fixed 440 Hz. This
    // has to come after the start call, which set the frequency from the note.
    if (keyTrack == 0) modulator->setFrequency(r * 2000.0f);
}

// Arms the layers for a new note once their oscillators exist. Layers without one are made
// inactive and skipped, so their glide, targets and gain keep older values. The legato stack and
// the identity are left alone.
void NoteWithFilters::start(int keyIn, float gain, float sampleRateIn, int count, NoteLayerStart layers[kLayers],
                            int delay, OscGiveBack* givePool, ModTarget* modEnvDepth)
{
    // Slice mode plays layer 0 alone; the flags are overwritten in the caller's array.
    if (sliceMode != 0)
        for (int i = 0; i < kLayers; ++i)
            layers[i].enabled = i == 0 ? 1 : 0;
    startDelay = delay;
    pool = givePool;
    timingTaken = 0;
    sampleRate = sampleRateIn;
    modEnvDepthTarget = modEnvDepth;
    lfoSource = nullptr;
    modEnvSource = nullptr;
    key = keyIn;
    layerCount = std::min(std::max(count, 0), static_cast<int>(kLayers));
    noteOffFrames = 0;
    sustainHeld = 0;
    pitchFactor = 1.0f;
    framesRendered = 0;
    for (int i = 0; i < kLayers; ++i)
    {
        NoteLayerStart& l = layers[i];
        filterEnvOn[i] = 0;
        // Clears the previous note's modulation samples.
        std::memset(fmScratch[i], 0, sizeof(fmScratch[i]));
        layerActive[i] = l.enabled;
        if (ownsOscillators == 0) layerOsc[i] = l.pooledOsc;
        pooledExtra[i] = l.pooledExtra;
        if (layerOsc[i] == nullptr)
        {
            layerActive[i] = 0;
            continue;
        }
        // The incoming glide length carries an offset of 128, so 4928 means 4800 frames and 128 or
        // less means none.
        const int g = l.glideFrames - 128;
        glideFrames[i] = g;
        if (g > 10 && l.previousFrequency > 0.0f)
        {
            layerOsc[i]->gliding = 1;
            // The glide is kept as a ratio to the new pitch. From 220 Hz to 440 Hz over 4800
            // frames the ratio starts at 0.5 and the step is -0.5 / 4800; subtracting the step
            // 4800 times lands on 1.
            glideRatio[i] = l.previousFrequency / layerOsc[i]->baseFrequency;
            glideStep[i] = (glideRatio[i] - 1.0f) / static_cast<float>(g);
        }
        else
        {
            glideRatio[i] = 1.0f;
            glideStep[i] = 0.0f;
        }
        perLayer[i].panTarget = l.pan;
        ramp(kPanRamp, i).target = ramp(kPanRamp, i).current = valueOf(l.pan);
        perLayer[i].cutoffTarget = l.cutoff;
        perLayer[i].resonanceTarget = l.resonance;
        perLayer[i].pitchTarget = l.pitch;
        pitchRatio[i] = 1.0f;
        velocityGain[i] = gain * l.velocityGain;
    }
    forcedRelease = 0;
    noteOffPending = 0;
}

// Starts the envelopes of layers that have an oscillator and connects their modulation sources. It
// relies on start for sampleRate, for the layer pointers and for cleared sources. A null list
// leaves that envelope unstarted, yet its source is still stored.
void NoteWithFilters::startEnvelopes(const NoteLayerEnvelopes layers[kLayers],
                                     const MultiModeEnvelopeInitializer* modList, ModSource* modSource, float tempo,
                                     ModSource* lfoSourceIn, const LFO* lfoSettings)
{
    timingTaken = 0; // restarted envelopes take the next pass's timing
    modEnvSource = modSource;
    if (modList != nullptr) modEnv.start(*modList, modList->loop, 0, tempo, sampleRate, 0.0f, 0, 0, tempo);
    for (int i = 0; i < kLayers; ++i)
    {
        const NoteLayerEnvelopes& l = layers[i];
        if (layerOsc[i] == nullptr)
        {
            perLayer[i].ampEnvSource = perLayer[i].filterEnvSource = nullptr;
            filterEnvSourceOn[i] = 0;
            layerActive[i] = 0;
            filterEnvOn[i] = 0;
            continue;
        }
        fineRange[i] = l.fineRange;
        if (l.ampList != nullptr)
            ampEnv[i].start(*l.ampList, l.ampList->loop, 0, l.ampTempo, sampleRate, 0.0f, 0, 0, l.ampTempo);
        // The filter envelope also runs when it serves only as a modulation source, even if its
        // own list is switched off.
        if (l.filterList != nullptr && (l.filterListEnabled != 0 || l.filterSourceOn != 0))
        {
            filterEnv[i].start(*l.filterList, l.filterList->loop, 0, l.filterTempo, sampleRate, 0.0f, 0, 0,
                               l.filterTempo);
            filterEnvOn[i] = 1;
        }
        else
            filterEnvOn[i] = 0;
        perLayer[i].ampEnvSource = l.ampSource;
        perLayer[i].filterEnvSource = l.filterSource;
        filterEnvSourceOn[i] = l.filterSourceOn;
    }
    updateModulation(0, 1, 1, 0);
    for (int i = 0; i < kLayers; ++i)
        if (layerOsc[i] != nullptr) perLayer[i].filterModule->setSampleRate(sampleRate);
    // The shapers start each note afresh: their smoothed values begin at the settings.
    for (WaveShaperCore& shaper : shapers) shaper.setSampleRate(sampleRate);
    // Assigned after updateModulation, so that first update runs with the LFO source still null
    // from start.
    lfoSource = lfoSourceIn;
    if (lfoSource != nullptr && lfoSettings != nullptr) lfo.copyFrom(*lfoSettings);
}

// Has an effect only after assignOscillators has given the layer its own synthOsc; other layers
// and out-of-range indices return without a change. Either setup may be null, which leaves that
// engine as it was.
void NoteWithFilters::configureLayerOscillator(int layer, const NoteVoiceMultiplierSetup* multiplier,
                                               const NoteDetuneSetup* detune)
{
    // The sampled oscillator has no voice multiplier of its own yet: only the synthesized
    // kinds are set up.
    if (layer < 0 || layer >= kLayers || layerOsc[layer] != &synthOsc[layer]) return;
    if (layerKind[layer] != 1 && layerKind[layer] != 5) return;
    SynthOsc& osc = synthOsc[layer];
    if (multiplier != nullptr)
    {
        const NoteVoiceMultiplierSetup& m = *multiplier;
        osc.enableVoiceMultiplier(m.depth, m.count, m.stepChance, m.walk, m.glide, m.fade, m.gain, m.interval,
                                  m.phase, m.spare, m.gate, m.pitchStepMode, m.pitchAccumulate, m.phaseFollow,
                                  voiceIndex);
    }
    if (detune != nullptr)
        osc.setDetuneHandles(detune->voices, detune->spread, detune->wide, detune->width, detune->octave);
}

void NoteWithFilters::processLayerInsert(int, float*, float*, int) {}

// Plugs in a replacement filter, or with null goes back to the voice's own. The pointer is kept
// and survives reset, so the section must outlive its use here or be unplugged first.
void NoteWithFilters::setFilterSection(int layer, LayerFilterSection* section)
{
    if (layer < 0 || layer >= kLayers) return;
    perLayer[layer].filterModule = section != nullptr ? section : &ownFilter[layer];
}

void NoteWithFilters::setFilterSettings(int layer, FilterModuleSettings* settings)
{
    // The settings go to the voice's own filter even while another section is plugged in.
    if (layer >= 0 && layer < kLayers) ownFilter[layer].setSettings(settings);
}

void NoteWithFilters::setFilterAmount(int layer, float amount, ModTarget* amountTarget, int invert)
{
    if (layer < 0 || layer >= kLayers) return;
    envAmount[layer] = amount;
    perLayer[layer].envAmountTarget = amountTarget;
    envInvert[layer] = invert;
}

void NoteWithFilters::setNoteIdentity(int trigger, int velocityIn)
{
    // The stack entry made in assignOscillators copies both values, so changing them later does
    // not alter that entry.
    triggerKey = trigger;
    velocity = velocityIn;
}

void NoteWithFilters::setPitchFactor(float factor)
{
    pitchFactor = factor;
    for (int i = 0; i < kLayers; ++i)
    {
        if (layerOsc[i] == nullptr) continue;
        Osc* osc = fmModulator[i] != nullptr ? fmModulator[i] : layerOsc[i];
        // Scaling from baseFrequency keeps repeated calls from compounding: a factor of 1.5 on 440
        // Hz gives 660 Hz however often it is set.
        osc->setFrequency(factor * osc->baseFrequency);
    }
}

void NoteWithFilters::scaleVelocityGains(float factor)
{
    // Unlike the pitch factor this does compound: 0.5 applied twice leaves a quarter of the gain.
    // start writes a fresh gain for each layer that has an oscillator.
    for (float& g : velocityGain)
        g *= factor;
}

void NoteWithFilters::setEnvelopeSpeeds(const float ampSpeeds[kLayers], const float filterSpeeds[kLayers],
                                        float modSpeed)
{
    // Clearing the mark lets the next timing values be taken again after speeds were set directly.
    // A null array leaves its group of envelopes alone, while the modulation envelope is always
    // set.
    timingTaken = 0;
    for (int i = 0; i < kLayers; ++i)
    {
        if (layerOsc[i] == nullptr) continue;
        if (ampSpeeds != nullptr) ampEnv[i].setSpeed(ampSpeeds[i]);
        if (filterSpeeds != nullptr) filterEnv[i].setSpeed(filterSpeeds[i]);
    }
    modEnv.setSpeed(modSpeed);
}

namespace
{
/** A new sync tempo (above 0) and speed knob (0..1) for a playing envelope; -1 leaves either. */
void retime(MultiModeEnvelope& env, float tempo, float knob)
{
    Stage8Envelope& e = env.envelope;
    if (tempo > 0.0f && tempo != e.tempo)
    {
        // The tempo ratio reaches the envelope through its speed.
        env.setRateScale(tempo);
        // With knob at -1 the stored knob value is sent again, since a new tempo alone would not
        // take hold.
        env.setSpeed(knob >= 0.0f ? knob : e.speedKnob);
    }
    else if (knob >= 0.0f && knob != e.speedKnob)
        env.setSpeed(knob);
}
} // namespace

// Asks the processor to load what the coming block will touch, in 64-byte steps: 256 bytes means
// four requests. These are only hints, so a wrong size costs speed and does not change the sound.
// Layer 0 is included even when inactive.
NIMBRA_HOT_PATH void NoteWithFilters::prefetchBlockState() const
{
    const auto lines = [](const void* p, int bytes)
    {
        const char* c = static_cast<const char*>(p);
        for (int k = 0; k < bytes; k += 64)
            _mm_prefetch(c + k, _MM_HINT_T0);
    };
    for (int i = 0; i < layerCount; ++i)
    {
        if (layerOsc[i] == nullptr || (i > 0 && layerActive[i] == 0)) continue;
        lines(layerOsc[i], 256);
        lines(&ampEnv[i], 192);
        if (filterEnvOn[i] != 0 || filterEnvSourceOn[i] != 0) lines(&filterEnv[i], 192);
        lines(perLayer[i].filterModule, 384);
    }
}

void NoteWithFilters::applyTimingValues(const NoteTimingValues& timing, float modDepth, float modTempo,
                                        uint32_t change)
{
    prefetchBlockState();
    // Remembers which change was taken; start, startEnvelopes and setEnvelopeSpeeds set it back to
    // 0.
    timingTaken = change;
    // Only envelopes that render are retimed: those of the layers the note started (layer 0's
    // also renders on the shared path) and the modulation envelope while it has a source.
    for (int i = 0; i < kLayers; ++i)
    {
        if (layerOsc[i] == nullptr || (i > 0 && layerActive[i] == 0)) continue;
        retime(ampEnv[i], timing.ampTempo[i], timing.ampSpeed[i]);
        if (filterEnvOn[i] != 0) retime(filterEnv[i], timing.filterTempo[i], timing.filterSpeed[i]);
    }
    if (modEnvSource == nullptr) return;
    // Maps depth -1..1 to a level of 0..1, so depth 0 gives 0.5.
    modEnv.setLevelScale((1.0f + modDepth) * 0.5f);
    retime(modEnv, modTempo, -1.0f);
}

// State 1 holds the note and 0 lets go. State 2 is first turned into one of these: hold if no
// active layer's oscillator reports ready, otherwise let go. With no active layers it therefore
// means hold.
void NoteWithFilters::setSustain(int state)
{
    if (state == 2)
    {
        bool allWaiting = true;
        for (int i = 0; i < layerCount; ++i)
            if (layerActive[i] != 0 && layerOsc[i] != nullptr && layerOsc[i]->isReady() != 0) allWaiting = false;
        state = allWaiting ? 1 : 0;
    }
    // A note already told to stop cannot be caught by a late hold.
    if (state == 1 && noteOffPending != 0) return;
    if (getTag() != 0) return;
    sustainHeld = state == 1 ? 1 : 0;
    // sustainHeld is cleared first, then the keys let go during the hold are dropped.
    if (state == 0) releaseSustainedLegatoNotes();
}

//==============================================================================
void NoteWithFilters::addLegatoNote(int keyIn, const float frequencies[kLayers], const int* glide, int velocityIn,
                                    bool retrigger, int delay)
{
    // A key pressed again during sustain replaces its released entry, so it counts as held and
    // becomes the newest.
    for (int e = 0; e < legatoCount; ++e)
    {
        if (legatoStack[e].key == keyIn && legatoStack[e].releasedUnderSustain != 0)
        {
            for (int m = e; m + 1 < legatoCount; ++m)
                legatoStack[m] = legatoStack[m + 1];
            --legatoCount;
            break;
        }
    }
    if (legatoCount >= kLegatoCapacity)
    {
        // The stack is full: the oldest held key gives way (keeps the audio path free of allocation).
        for (int m = 0; m + 1 < legatoCount; ++m)
            legatoStack[m] = legatoStack[m + 1];
        --legatoCount;
    }
    LegatoEntry& entry = legatoStack[legatoCount++];
    for (int i = 0; i < kLayers; ++i)
    {
        entry.frequency[i] = frequencies[i];
        // Without a glide array the pitch changes with no new glide.
        entry.glideFrames[i] = glide != nullptr ? glide[i] : 0;
    }
    entry.key = keyIn;
    entry.releasedUnderSustain = 0;
    entry.velocity = velocityIn;
    entry.triggerDelay = delay < 1 ? 0 : delay;
    // A delayed key waits in the stack and applyPendingLegato applies it later; until then the old
    // pitch goes on sounding.
    if (delay >= 1) legatoDelayPending = 1;
    entry.retrigger = retrigger;
    if (delay < 1) applyLegatoNote(entry);
}

// Moves the active layers with a legato mode above 1 to the entry's pitch. Other layers keep their
// pitch and envelopes, even when the entry asks for a retrigger.
void NoteWithFilters::applyLegatoNote(const LegatoEntry& entry)
{
    for (int i = 0; i < kLayers; ++i)
    {
        if (layerActive[i] == 0 || legatoMode[i] <= 1 || layerOsc[i] == nullptr) continue;
        Osc& osc = *layerOsc[i];
        const float oldBase = osc.baseFrequency;
        osc.baseFrequency = entry.frequency[i];
        layerFrequency[i] = entry.frequency[i];
        const int g = entry.glideFrames[i];
        if (g > 0 && entry.frequency[i] > 0.0f)
        {
            glideFrames[i] = g;
            // Keeps the sounding pitch continuous when the base changes. A settled 440 Hz moving
            // to 880 Hz starts at ratio 0.5; if a glide was still at 0.75, that is 330 Hz and the
            // new ratio is 0.375.
            glideRatio[i] = glideRatio[i] * oldBase / entry.frequency[i];
            glideStep[i] = (glideRatio[i] - 1.0f) / static_cast<float>(g);
            if (g > 10) osc.gliding = 1;
        }
        if (entry.retrigger)
        {
            ampEnv[i].envelope.restart();
            filterEnv[i].envelope.restart();
        }
    }
}

// Takes a key off the stack and returns 1 if an entry was removed, or 0 if the key was unknown or
// is only marked because sustain holds it. It does not call noteOff itself, even when the stack
// becomes empty.
int NoteWithFilters::removeLegatoNote(int keyIn, const int* glide, bool retrigger, int delay)
{
    if (sustainHeld != 0)
    {
        for (int e = 0; e < legatoCount; ++e)
            if (legatoStack[e].key == keyIn && legatoStack[e].releasedUnderSustain == 0)
            {
                // The entry stays in place so the key goes on sounding;
                // releaseSustainedLegatoNotes removes it later.
                legatoStack[e].releasedUnderSustain = 1;
                return 0;
            }
        return 0;
    }
    int found = -1;
    for (int e = 0; e < legatoCount && found < 0; ++e)
        if (legatoStack[e].key == keyIn) found = e;
    if (found < 0) return 0;
    const bool newest = found == legatoCount - 1;
    for (int m = found; m + 1 < legatoCount; ++m)
        legatoStack[m] = legatoStack[m + 1];
    --legatoCount;
    // Losing an older key does not change the pitch, because the newest one is what sounds.
    if (!newest) return 1;
    if (legatoCount > 0)
    {
        LegatoEntry& current = legatoStack[legatoCount - 1];
        current.retrigger = retrigger;
        for (int i = 0; i < kLayers; ++i)
            current.glideFrames[i] = glide != nullptr ? glide[i] : 0;
        // Returns to the key below, at once or after the delay. If that key is still waiting for
        // its own delay, the running countdown is kept.
        if (delay < 1)
            applyLegatoNote(current);
        else if (current.triggerDelay <= 0)
        {
            current.triggerDelay = delay;
            legatoDelayPending = 1;
        }
    }
    else if (glide != nullptr)
    {
        // The last key is gone, so there is no new pitch to go to. A glide still under way is
        // re-timed from where it stands: ratio 0.8 with 1000 frames gives a step of -0.0002.
        for (int i = 0; i < kLayers; ++i)
        {
            if (layerActive[i] == 0 || legatoMode[i] <= 1 || glide[i] <= 0) continue;
            glideFrames[i] = glide[i];
            glideStep[i] = (glideRatio[i] - 1.0f) / static_cast<float>(glide[i]);
            if (glide[i] > 10 && layerOsc[i] != nullptr) layerOsc[i]->gliding = 1;
        }
    }
    return 1;
}

// Compacts the stack in place, keeping the order of keys still held; kept never passes e, so no
// unread entry is overwritten. If none remain the whole note is released.
void NoteWithFilters::releaseSustainedLegatoNotes()
{
    int kept = 0;
    for (int e = 0; e < legatoCount; ++e)
        if (legatoStack[e].releasedUnderSustain == 0) legatoStack[kept++] = legatoStack[e];
    legatoCount = kept;
    if (legatoCount == 0) noteOff(0);
}

bool NoteWithFilters::isKeySustained() const
{
    // Compares with the key given to start, not with the newest legato key.
    for (int e = 0; e < legatoCount; ++e)
        if (legatoStack[e].key == key && legatoStack[e].releasedUnderSustain != 0) return true;
    return false;
}

// Counts down delayed keys by one block and applies those that are due, oldest first, so the
// newest wins when several fall together. Timing is per block: a delay of 200 with 128-frame
// blocks fires on the second call.
void NoteWithFilters::applyPendingLegato(int frames)
{
    int waiting = 0;
    for (int e = 0; e < legatoCount; ++e)
    {
        LegatoEntry& entry = legatoStack[e];
        // Entries already applied have a delay of 0 and must not fire again.
        if (entry.triggerDelay <= 0) continue;
        entry.triggerDelay -= frames;
        if (entry.triggerDelay <= 0)
        {
            applyLegatoNote(entry);
            entry.triggerDelay = 0;
        }
        else
            waiting = 1;
    }
    // Recomputed on each call, so the flag drops once no entry is waiting.
    legatoDelayPending = waiting;
}
