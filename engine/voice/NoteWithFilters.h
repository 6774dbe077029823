#pragma once

#include "engine/modulation/LFO.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/MultiModeEnvelope.h"
#include "engine/voice/CrashOsc.h"
#include "engine/voice/FilterModuleSection.h"
#include "dsp/LinearRamp.h"
#include "dsp/WaveShaperCore.h"
#include "dsp/ShaperSettings.h"
#include "engine/voice/NoiseOsc.h"
#include "engine/voice/Note.h"
#include "engine/voice/NoteMultiVoiceSetup.h"
#include "engine/voice/SynthOsc.h"
#include "engine/voice/SynthOscKernel.h"
#include "engine/voice/VoiceMixerSettings.h"
#include "foundation/HotPath.h"

#include <algorithm>

class TuningTable;
class XjAudioBuffer;

/** Asked per layer while a voice glides: a new cutoff scale for the layer and note id. */
class NoteKeyTrackCallback
{
public:
    virtual ~NoteKeyTrackCallback() = default;
    virtual float keyTrackRatio(int layer, int noteId, int flag) = 0;
};

/** What assignOscillators takes for one layer. */
struct NoteOscillatorSetup
{
    /** Source kind: 0 none, 1 and 5 synth, 2 noise, 3 sampled (oscillator given), 6 and 7 given by the part. */
    int kind = 0;
    /** The oscillator of kinds 3, 6 and 7 (the part starts it). */
    Osc* externalOsc = nullptr;
    float frequency = 440.0f;
    int waveform = 0;
    float startPhase = 0.0f;
    float phaseSync = 1.0f;
    float analog = 0.0f;
    float analogDepth = 0.0f;
    int fadeInMode = 2;
    float smoothingSpeed = 0.05f;
    /** FM and ring modulators: kind 0 none, 1 sine, 2 triangle, 3 saw/square, 4 crash noise, 5 as sine here. */
    int fmKind = 0;
    int fmKeyTrack = 1;
    ModTarget* fmRatio = nullptr;
    ModTarget* fmDepth = nullptr;
    int ringKind = 0;
    int ringKeyTrack = 1;
    ModTarget* ringRatio = nullptr;
    ModTarget* ringDepth = nullptr;
    ModTarget* fine = nullptr;
    /** The oscillator's three render parameters: extra (1), modulation (2) and secondary (3) targets. */
    ModTarget* modulationExtra = nullptr;
    ModTarget* modulation = nullptr;
    int modulationMode = 0;
    ModTarget* secondary = nullptr;
    int secondaryMode = 0;
    ModTarget* level = nullptr;
    ModTarget* oscPan = nullptr;
    float fmRange = 2.0f;
    float ringScale = 1.0f;
    /** Harmony voices of a synthesized layer (null: none); the part keeps the record current. */
    VoiceMixerSettings* voiceMixer = nullptr;
    /** The organ's 29 tonewheel values (null: no organ), read while the note plays. */
    const float* organValues = nullptr;
    /** The tuning through which the organ finds its keys (null: equal temperament). */
    const TuningTable* organTuning = nullptr;
};

/** What start takes for one layer. */
struct NoteLayerStart
{
    int enabled = 0;
    ModTarget* resonance = nullptr;
    ModTarget* cutoff = nullptr;
    ModTarget* pitch = nullptr;
    ModTarget* pan = nullptr;
    Osc* pooledOsc = nullptr;
    Osc* pooledExtra = nullptr;
    float velocityGain = 1.0f;
    /** Hz: the part's previous pitch of the layer, the glide's start. */
    float previousFrequency = 0.0f;
    /** Glide length plus one block (start subtracts 128). */
    int glideFrames = 0;
};

/** What startEnvelopes takes for one layer. */
struct NoteLayerEnvelopes
{
    float fineRange = 1.0f;
    const MultiModeEnvelopeInitializer* ampList = nullptr;
    const MultiModeEnvelopeInitializer* filterList = nullptr;
    /** Starts the filter envelope even when the filter is off. */
    int filterListEnabled = 0;
    ModSource* ampSource = nullptr;
    ModSource* filterSource = nullptr;
    int filterSourceOn = 0;
    float ampTempo = 60.0f;
    float filterTempo = 60.0f;
};

/**
    The timing of the layer envelopes for one render pass, shared by every note of the pass.
    A sync tempo of -1 leaves an envelope at its start tempo; a speed of -1 leaves its speed.
*/
struct NoteTimingValues
{
    float ampTempo[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float filterTempo[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float ampSpeed[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float filterSpeed[4] = {-1.0f, -1.0f, -1.0f, -1.0f};
};

/**
    One sounding note of a part with up to four layers: per layer a source oscillator,
    optional FM and ring modulators, amplitude and filter envelopes, a filter section,
    gain and pan; per voice one LFO and one modulation envelope. Every object it plays
    through is embedded, so it never allocates while it plays.
*/
class NoteWithFilters : public Note
{
public:
    static constexpr int kLegatoCapacity = 16;

    /** A held key of a legato voice. */
    struct LegatoEntry
    {
        float frequency[kLayers] = {};
        int32_t key = 0;
        int32_t releasedUnderSustain = 0;
        int32_t velocity = 0;
        int32_t glideFrames[kLayers] = {};
        int32_t triggerDelay = 0;
        bool retrigger = false;
    };

    explicit NoteWithFilters(int voiceIndex);
    ~NoteWithFilters() override = default;

    void reset() override;
    int getNoteId() override;

    /** Gives the layers their sources and modulators; see NoteOscillatorSetup. */
    virtual void assignOscillators(int count, const NoteOscillatorSetup setup[kLayers], ModTarget* pitchBend,
                                   float sampleRateIn);
    /** Starts the voice: key, gain, layers (see NoteLayerStart), delay and the modulation-envelope depth target. */
    virtual void start(int keyIn, float gain, float sampleRateIn, int count, NoteLayerStart layers[kLayers],
                       int delay, OscGiveBack* givePool, ModTarget* modEnvDepth);
    virtual void setTag(int t) { tag = t; }
    virtual int getTag() const { return tag; }
    /** Starts the layer envelopes, the modulation envelope and the LFO, then applies filter and pitch once. */
    virtual void startEnvelopes(const NoteLayerEnvelopes layers[kLayers], const MultiModeEnvelopeInitializer* modList,
                                ModSource* modSource, float tempo, ModSource* lfoSourceIn, const LFO* lfoSettings);
    /** Renders one sub-block into the layer blocks: -1 while waiting for the start delay, 1 when finished, else 0.
        The block of a layer the note does not play (not active and not the shared path's first, or without a
        source) is left as it was, unread: a caller mixes only the layers the note plays. */
    virtual int render(XjAudioBuffer* blocks[kLayers], int sharedPath, const float* currentLevels,
                       float* previousLevels);
    /** The per-layer stereo insert, run for the layers whose layerInsertOn is set; nothing here. */
    virtual void processLayerInsert(int layer, float* left, float* right, int frames);
    /** Whether processLayerInsert runs for the layer (its layerInsertOn is set). */
    bool hasLayerInsert(int layer) const { return layer >= 0 && layer < kLayers && layerInsertOn[layer] != 0; }

    /** Filter and pitch of every layer for one block; release state 0 held, 1 released, 2 forced. */
    void updateModulation(int releaseState, int frames, int force, int singleLayer);
    void applyPendingLegato(int frames);

    //==============================================================================
    void setFilterSection(int layer, LayerFilterSection* section);
    /** The layer's filter-module settings record (null: the layer passes unfiltered). */
    void setFilterSettings(int layer, FilterModuleSettings* settings);
    LayerFilterSection* getFilterSection(int layer) const { return perLayer[layer].filterModule; }
    /** The layer's wave-shaper settings (not owned; null: no shaper), read at every render. */
    void setShaperSettings(int layer, const WaveShaperSettings* settings) { shaperConfig[layer] = settings; }
    void setFilterAmount(int layer, float amount, ModTarget* amountTarget, int invert);
    void setKeyTrackCallback(NoteKeyTrackCallback* callback) { keyTrackCallback = callback; }
    void setNoteIdentity(int trigger, int velocityIn);
    /** The note-wide frequency factor (pitch bend of the part); applied at once. */
    void setPitchFactor(float factor);
    void scaleVelocityGains(float factor);
    /** 0 pedal up, 1 down, 2 down only while every active layer's source answers 0 from isReady. */
    void setSustain(int state);
    /**
        Hands a synthesized layer (kinds 1 and 5) its granular voice multiplier and its
        detune unison handles; either may be null. Other kinds are left alone. Call after
        assignOscillators.
    */
    void configureLayerOscillator(int layer, const NoteVoiceMultiplierSetup* multiplier,
                                  const NoteDetuneSetup* detune);
    /** Fixes the per-voice speed knob of the layer envelopes (negative values leave them). */
    void setEnvelopeSpeeds(const float ampSpeeds[kLayers], const float filterSpeeds[kLayers], float modSpeed);
    /**
        Takes one render pass's timing: the layer envelopes' sync tempos and speeds, the
        modulation envelope's depth (0..1; its level scale becomes (1 + depth) / 2) and its
        sync tempo (-1 when not synced). Call before each render. change: the caller's count of the
        timing's changes (0: none kept), remembered for hasTakenTiming.
    */
    void applyTimingValues(const NoteTimingValues& timing, float modDepth, float modTempo, uint32_t change = 0);
    /** Whether the note took the timing of change count change (never for 0, nor before its first pass). */
    bool hasTakenTiming(uint32_t change) const { return change != 0 && change == timingTaken; }
    /** Asks the processor to bring in the lines a block of the started layers first reads (their sources,
        envelopes and filter sections), so that their loads overlap instead of waiting one by one. */
    void prefetchBlockState() const;

    //==============================================================================
    // Legato stack
    void addLegatoNote(int keyIn, const float frequencies[kLayers], const int* glide, int velocityIn, bool retrigger,
                       int delay);
    void applyLegatoNote(const LegatoEntry& entry);
    int removeLegatoNote(int keyIn, const int* glide, bool retrigger, int delay);
    void releaseSustainedLegatoNotes();
    bool isKeySustained() const;
    bool legatoStackEmpty() const { return legatoCount == 0; }

    /** clamp(base + global + voice sum, 0, 1) for this voice; 0 for a null target. */
    float valueOf(const ModTarget* target) const
    {
        if (target == nullptr) return 0.0f;
        const float v = target->base + target->globalSum + target->voiceSums[voiceIndex & (kModVoiceCount - 1)];
        return std::min(std::max(v, 0.0f), 1.0f);
    }
    static float pitchRatioFor(float coarse, float fine, float fineRange, float bendSemitones);

    // The fields every block reads come first and the large parts after them, so that a note's
    // per-block work touches few cache lines.
    int32_t voiceIndex;
    int32_t legatoMode[kLayers];
    /** 0 normal; 1 slice playback and 2 click note leave the layer blocks silent. */
    int32_t sliceMode = 0;
    int32_t legatoCount = 0;
    /** 1 while a legato entry may still wait for its trigger delay (see applyPendingLegato); 0 keeps a
        pass off the legato stack. */
    int32_t legatoDelayPending = 0;
    /** The change count of the last timing applied (see applyTimingValues); 0 from the start. */
    uint32_t timingTaken = 0;
    int32_t framesRendered = 0;
    float pitchRatio[kLayers];
    float velocityGain[kLayers];
    float glideRatio[kLayers];
    float glideStep[kLayers];
    int32_t glideFrames[kLayers];
    float cutoffScale[kLayers];
    float envAmount[kLayers] = {};
    int32_t envInvert[kLayers] = {};
    int32_t filterEnvSourceOn[kLayers] = {};
    uint8_t filterEnvOn[kLayers] = {};
    /** Per layer: 1 while processLayerInsert has work to do (the owner sets it). */
    uint8_t layerInsertOn[kLayers] = {};
    /** The done flag of the last amplitude envelope block's last frame. */
    int32_t lastAmpDone = 0;
    float fineRange[kLayers];
    ModTarget* pitchBendTarget = nullptr;
    ModSource* lfoSource = nullptr;
    ModSource* modEnvSource = nullptr;
    /** What one layer's per-pass work reads through pointers, in the order it reads them: its filter section
        and targets, its pitch targets, its source's render targets, then gain and pan. One record to a layer,
        so that a note playing one layer finds them in two cache lines. */
    struct LayerTargets
    {
        /** The layer's own filter module unless a section is plugged in (see setFilterSection). */
        LayerFilterSection* filterModule = nullptr;
        ModTarget* cutoffTarget = nullptr;
        ModTarget* resonanceTarget = nullptr;
        ModTarget* envAmountTarget = nullptr;
        ModSource* filterEnvSource = nullptr;
        ModTarget* pitchTarget = nullptr;
        ModTarget* fineTarget = nullptr;
        /** The source's extra (1), modulation (2) and secondary (3) render parameters. */
        ModTarget* oscParamTarget[3] = {};
        ModTarget* oscPanTarget = nullptr;
        Osc* ringModulator = nullptr;
        ModTarget* levelTarget = nullptr;
        ModSource* ampEnvSource = nullptr;
        ModTarget* panTarget = nullptr;
    };
    LayerTargets perLayer[kLayers];
    /** The smoothing ramps of each layer, four to a layer (see ramp), so that one layer's share cache lines. */
    LinearRamp ramps[16];
    enum RampKind
    {
        kThirdParameterRamp = 0,
        kPanRamp = 1,
        kLevelRamp = 2,
        kRingDepthRamp = 3
    };
    /** The layer's ramp of one kind. */
    LinearRamp& ramp(RampKind kind, int layer) { return ramps[4 * layer + kind]; }
    // Read at the start, on a glide or by a layer's FM or ring modulator only.
    int32_t noOtherKeyHeld = 0;
    int32_t tag = 0;
    float sampleRate = 44100.0f;
    int32_t fmKeyTrack[kLayers] = {};
    int32_t ringKeyTrack[kLayers] = {};
    float fmRange[kLayers];
    float ringScale[kLayers];
    float layerFrequency[kLayers];
    NoteKeyTrackCallback* keyTrackCallback = nullptr;
    ModTarget* modEnvDepthTarget = nullptr;
    ModTarget* fmDepthTarget[kLayers] = {};
    ModTarget* fmRatioTarget[kLayers] = {};
    ModTarget* ringDepthTarget[kLayers] = {};
    ModTarget* ringRatioTarget[kLayers] = {};
    LFO lfo;
    LegatoEntry legatoStack[kLegatoCapacity];
    MultiModeEnvelope ampEnv[kLayers];
    MultiModeEnvelope filterEnv[kLayers];
    MultiModeEnvelope modEnv;
    FilterModuleSection ownFilter[kLayers];
    SynthOsc synthOsc[kLayers];
    NoiseOsc noiseOsc[kLayers];
    SynthOscKernel fmKernel[kLayers];
    SynthOscKernel ringKernel[kLayers];
    CrashOsc fmCrashOsc[kLayers];
    CrashOsc ringCrashOsc[kLayers];
    float fmScratch[kLayers][128];
    float ringScratch[kLayers][128];
    /** The layers' wave-shaper settings (null: none) and their shapers: 0..3 left, 4..7 right channels. */
    const WaveShaperSettings* shaperConfig[kLayers] = {};
    WaveShaperCore shapers[2 * kLayers];
    /** The note's own harmony voice records, one per layer (the intervals depend on the key). */
    VoiceMixerSettings harmonyVoices[kLayers];

private:
    void startModulator(int layer, int kind, int keyTrack, ModTarget* ratio, bool ring, float frequency);
    void renderModulator(Osc& modulator, float* scratch, int frames);
    void renderSources(XjAudioBuffer* blocks[kLayers], int releaseState, int frames, int sharedPath);
    /** The layer's wave shaper over its block when it is on at position (0 before the insert, 1 after the
        filter section, 2 after the pan); leftOnly for a block whose right channel is not written yet. */
    void renderShaper(int layer, XjAudioBuffer& block, int frames, int position, bool leftOnly);
    /** Whether layer i stays mono up to its filter section: its source writes the left channel only and
        the filter section writes the right one (not on the shared path, nor through a layer insert). */
    bool layerRendersMono(int layer, int sharedPath, const XjAudioBuffer& block);
    /** Envelope levels and done flags per frame; null levels and done: restLevel all through, never done. */
    void renderGainStage(int layer, XjAudioBuffer& block, const float* levels, float restLevel, const int* done,
                         int frames, int& finished);
    void renderPan(int layer, XjAudioBuffer& block, int frames);

    // Paths that a plain held note's pass does not run, kept out of its common code (see foundation/HotPath.h).
    /** A glide still running: steps its ratio on by frames and ends it when its time is up. */
    NIMBRA_OUT_OF_LINE void advanceGlide(int layer, int frames, Osc& osc);
    /** FM and ring modulators of a layer (or silent FM input for trigger keys); returns 1 with FM on. */
    NIMBRA_OUT_OF_LINE int renderLayerModulators(int layer, Osc& source, int frames);
    /** The gain stage while the level moves or a ring modulator plays: frame by frame. */
    NIMBRA_OUT_OF_LINE void renderGainRamp(int layer, XjAudioBuffer& block, const float* levels, float restLevel,
                                         int frames);
    /** The pan while it moves toward p: frame by frame. */
    NIMBRA_OUT_OF_LINE void renderPanRamp(int layer, XjAudioBuffer& block, float p, int frames);
    /** Counts the start delay down: -1 (blocks cleared) while it lasts, else the frames of this block it
        still takes (the blocks are shifted by them). */
    NIMBRA_COLD_PATH int advanceStartDelay(XjAudioBuffer* blocks[kLayers], int frames);
    /** The shared path: mixes the layers into the first block at their levels (ramped from the last ones). */
    NIMBRA_OUT_OF_LINE void mixSharedLayers(XjAudioBuffer* blocks[kLayers], int frames, const float* currentLevels,
                                          float* previousLevels);
    /** Slice mode: the layer's block is cleared; its source and envelope tell whether the note goes on. */
    NIMBRA_OUT_OF_LINE void finishSliceLayer(int layer, XjAudioBuffer& block, const int* envDone, int frames,
                                           int& finished);
    /** A fade-out in progress (or finished: silence). */
    NIMBRA_OUT_OF_LINE void applyFade(XjAudioBuffer* blocks[kLayers], int frames);
};
