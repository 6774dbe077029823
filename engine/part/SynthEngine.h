#pragma once

#include "content/groove/SlicedLoopOsc.h"
#include "content/index/ThinningRule.h"
#include "effects/rack/EffRack.h"
#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/MultiModeEnvelope.h"
#include "engine/part/ModControllerDispatch.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/PartLayer.h"
#include "engine/part/PartModSources.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartParamBlocks.h"
#include "engine/part/Pool.h"
#include "engine/part/XjEngine.h"
#include "engine/part/XjLayeredNote.h"
#include "engine/voice/GainRampState.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"

#include <atomic>
#include <memory>
#include <vector>

/**
    A part engine: 2936 parameters, four layers, the part's pools, modulation
    matrix and sources, controller map and racks, all built once by the
    constructor so that rendering allocates nothing.
*/
class SynthEngine : public XjEngine
{
public:
    static constexpr int kLayerCount = 4;
    /** Soundsource slots of a layer: main, release, legato. */
    static constexpr int kSlotsPerLayer = 3;
    /** Text-valued parameters: the velocity-curve name and each layer's filter and wave-shaper names. */
    static constexpr int kVelocityCurveNameId = 2513;

    /**
        plug: the owning shell object or null; skipSampledOscs: the caller fills
        the sampled-wave oscillator pool itself; modEnvBase: the first id of
        modulation envelopes 2..6; timeScaled: tempo follows "tscl";
        modEnvCount: the modulation envelopes the part uses.
    */
    SynthEngine(void* plug, int programCount, int parameterCount, bool skipSampledOscs, int modEnvBase,
                bool timeScaled, int modEnvCount);
    ~SynthEngine() override;

    /** Stores a change; solo on/off stops every note at the next render, 2550 plays the audition note. */
    void setParameter(int id, float value) override;
    void applyParameter(int id, float value) override;
    /**
        Renders one host block into bundles[0] in passes of 128 frames: events at
        their frames, modulation, every sounding note's layers, layer and part
        output stages. level is the master's gain for the part, second its pan.
    */
    int render(XjAudioBufferStereoBundle** bundles, int frames, int a, void* work, float level, float second,
               int c, int d) override;
    int processEvent(const Vst2::VstEvent& event, int lateness) override;
    void onNoteOnDispatched(int limit) override;
    void setSampleRate(float rate) override;

    //==============================================================================
    // Notes
    /** Handles one MIDI event at its frame; 0 when it is not a MIDI event. */
    int pe(const Vst2::VstEvent& event, int spare, int pedalFlag);
    /** Starts a note (key 0..127, or 128/129 pedal noises); null when dropped. */
    XjLayeredNote* startNote(int key, int velocity, int frameOffset, int tag);
    /** 0 release all at the next render, 2 kill all at the next render, 1 kill now, 3..5 fades and steals. */
    void stopNotes(int mode);
    /** Queues a note of the part (tag 54): mode 0 on and off after length frames, 1 on only, 2 off only. */
    void queueNote(int key, int mode, int length, int velocity);
    virtual void releaseNote(XjLayeredNote& note, int frame);
    /** Frees the oldest stolen or key-released note for a note-on that found the pool empty. */
    bool stealNote();
    virtual void sustainPedal(bool down, int makeNoise);
    void setPitchBend(int lsb, int msb);
    void applyPitchBend(XjLayeredNote& note);
    bool isSoloMode() { return getParameter(2520) > 0.5f; }
    bool isLayerEnabled(int layer) { return layer <= 3 && getParameter(kLayerBaseId(layer) + 196) > 0.01f; }
    /** The stepped value of a parameter. */
    int stepped(int id) { return paramToIntValue(getParameter(id)); }
    int velocityCurveValue(int v) const { return velocityTable[v < 0 ? 0 : (v > 127 ? 127 : v)]; }
    /** Advances LFOs, modulation envelopes and the wheel glide by one pass. */
    void tickModulationSources(int frames, bool anyKeyNote, bool allKeysReleased);

    /** Sounding notes, oldest first. */
    XjLayeredNote* firstSoundingNote() const { return static_cast<XjLayeredNote*>(soundingHead); }
    int countSoundingNotes() const;
    /** 0 ready, 1 an archive is being read, 2 a patch archive has just been read. */
    void setLoadingState(int state) { loadingState.store(state); }
    int getLoadingState() const { return loadingState.load(); }
    int getPendingNoteStop() const { return pendingNoteStop.load(); }
    float getExpression() const { return expression; }
    bool isSustainDown() const { return sustainDown; }
    unsigned getSilentFrames() const { return silentFrames; }
    /** The mapped key of each sounding note id below 128, and which mapped keys sound (master's display). */
    const int* getNoteMappedKeys() const { return noteMappedKey; }
    const int* getMappedKeysSounding() const { return mappedKeySounding; }
    /** The layer's filter section of a pooled note (the voice's pass-through when none is plugged in). */
    XjLayeredNote& getNote(int i) { return *notes[i]; }
    void setTriggerMode(int mode) { triggerMode = mode; }
    ModTarget& getPitchBendTarget() { return pitchBendTarget; }
    float getPartMeter(int channel) const { return channel == 0 ? partMeterL : partMeterR; }

    //==============================================================================
    PartLayer& getLayer(int layer) { return *layers[layer]; }
    ModMatrix& getModMatrix() { return matrix; }
    PartModSources& getModSources() { return sources; }
    ModControllerMap& getControllerMap() { return controllerMap; }
    EffRack& getPartRack() { return partRack; }
    EffRack& getAuxRack() { return auxRack; }
    SynthEngineParamBlock& getEngineBlock() { return engineBlock; }
    NotePool& getNotePool() { return notePool; }
    SampledWaveOscPool& getSampledWaveOscPool() { return sampledWaveOscPool; }
    SlicedLoopOscPool& getSlicedLoopOscPool() { return slicedLoopOscPool; }
    OscPoolBundle& getOscPoolBundle() { return oscPoolBundle; }
    TuningTable& getTuningTable() { return tuningTable; }
    int getModEnvelopeCount() const { return modEnvCount; }
    /** Modulation envelope k (0..5); null when it could not be made. */
    MultiModeEnvelope* getModEnvelope(int k) { return k >= 0 && k < 6 ? modEnvelopes[k].get() : nullptr; }
    /** The point list of modulation envelope k (0..5). */
    Stage8& getModEnvelopeShape(int k) { return modEnvelopeShapes[k]; }
    int getModEnvelopeBase() const { return modEnvBase; }
    bool isTimeScaled() const { return timeScaled; }
    float getPitchBendValue() const { return pitchBendValue; }
    /** The effective thinning rule of a layer's soundsource slot. */
    ThinningRule& getEffectiveThinning(int layer, int slot)
    {
        return effectiveThinning[layer * kSlotsPerLayer + slot];
    }

    /**
        The effective thinning rule of a layer's slot from the layer's sound
        parameters and the requested rule: reversed playback, no thinning when
        thinning is off, else the requested rule (with at least one release round
        robin for the release slot); the sublayers follow their "active" switches.
    */
    void deriveEffectiveThinning(int layer, int slot, const ThinningRule& requested, ThinningRule& effective);

protected:
    static constexpr int kLayerBaseId(int layer) { return kLayerBase + kLayerStride * layer; }
    static int paramToIntValue(float x) { return paramToInt(x); }

    /** The modulation targets of one layer that its notes read. */
    struct LayerTargets
    {
        ModTarget pan, cutoff, resonance, tune, fine, level, ampDepth, filterDepth, ampSpeed, filterSpeed, auxSend;
    };
    struct BendRecord
    {
        int lsb, msb, frame, channel;
    };
    static constexpr int kBendRecordCapacity = 512;

    void buildNotePool();
    void registerModulationTargets();
    void linkNote(XjLayeredNote& note);
    void unlinkNote(XjLayeredNote& note);
    void freeNote(XjLayeredNote& note);
    void renderPass(XjAudioBufferStereoBundle& bundle, int n, bool racksActive);
    void processLayerOutput(int layer, int frames, XjAudioBuffer& buffer, int mode);
    void processPartOutput(int frames, XjAudioBuffer& buffer, int mode);
    void prepareNoteLayers(XjLayeredNote& note, const int layerKeys[kLayerCount], const float freqs[kLayerCount],
                           int v, int offset, const int glides[kLayerCount]);
    void setNoteSources(int key, int v, int voice);
    void updateLayerEnvelopeLengths(int layer, float tempo);

    std::unique_ptr<XjLayeredNote> notes[Pool::kCapacity];
    Link* soundingHead = nullptr;
    Link* soundingTail = nullptr;
    bool notesAllocated = false;
    std::atomic<int> pendingNoteStop{0};
    std::atomic<int> loadingState{0};
    int subBlockIndex = 0;
    BendRecord pitchBendEvents[kBendRecordCapacity];
    int pitchBendEventCount = 0;
    double bendAmount = 0.0;
    ModTarget pitchBendTarget;
    bool expressionEnabled = false;
    float expression = 1.0f;
    bool sustainDown = false;
    bool latchMode = false;
    float partGain = 1.0f;
    float partPan = 0.5f;
    int noteMappedKey[128] = {};
    int mappedKeySounding[128] = {};
    unsigned silentFrames = 0;
    float layerMeter[kLayerCount] = {};
    float partMeterL = 0.0f;
    float partMeterR = 0.0f;
    float lastLayerGain[kLayerCount] = {-1.0f, -1.0f, -1.0f, -1.0f};
    float sharedLevels[kLayerCount] = {};
    float sharedPrevious[kLayerCount] = {-1.0f, -1.0f, -1.0f, -1.0f};
    XjAudioBuffer layerMix[kLayerCount];
    XjAudioBuffer noteLayerOut[kLayerCount];
    XjAudioBuffer bypassMix;
    bool bypassUsed = false;
    XjAudioBuffer auxSendBuffer;
    float auxReturnGain = 0.0f;
    ModTarget partAuxSend;
    ModTarget auxReturn;
    LayerTargets layerTargets[kLayerCount];
    GainRampState partOutputRamp;
    WheelGlide wheelGlide;
    int velocityTable[128];
    float lastLayerFrequency[kLayerCount] = {};
    int triggerMode = 0;
    bool anyNoteThisPass = false;
    /** The layers' filter-module settings, written by applyParameter, read by the notes' filters. */
    FilterModuleSettings filterSettings[kLayerCount];
    void applyFilterModuleParameter(int k, float value, FilterModuleSettings& settings);
    /** Working envelope lists of each layer (amplitude, filter), rebuilt at each note start. */
    MultiModeEnvelopeInitializer workLists[kLayerCount][2];

    /**
        Fills the pools, creates the LFO sources and registers every modulation
        source, the text-valued parameters and the note-volume destination.
    */
    void registerModulationSources(bool skipSampledOscs);
    /** A new sampled-wave oscillator for the pool, owned by the class that makes it; the base makes none. */
    virtual void* newSampledWaveOsc() { return nullptr; }

    SynthEngineParamBlock engineBlock;
    int sustainMode = 0;
    int sustainPedalEnabled = 1;
    ThinningRule effectiveThinning[kLayerCount * kSlotsPerLayer];
    bool timeScaled;
    NotePool notePool;
    SampledWaveOscPool sampledWaveOscPool;
    SlicedLoopOscPool slicedLoopOscPool;
    OscPoolBundle oscPoolBundle{&sampledWaveOscPool, &slicedLoopOscPool};
    ModMatrix matrix;
    ModControllerMap controllerMap;
    PartModSources sources;
    ModTarget noteVolume;
    EffRack partRack{4};
    EffRack auxRack{4};
    XjAudioBuffer rackBuffers[2];
    MultiModeEnvelopeInitializer modEnvelopeShapes[6];
    TuningTable tuningTable;
    MultiModeEnvelopeInitializer globalEnvelopeShape;
    XjString texts[6];
    GainRampState gainRamps[kLayerCount + 1];
    XjAudioBuffer workBlocks[9];
    std::unique_ptr<MultiModeEnvelope> modEnvelopes[6];
    int lastLayerKey = 64;
    int lastLayerVelocity = 64;
    std::unique_ptr<PartLayer> layers[kLayerCount];
    float auxSends[4] = {};
    float layerReferenceFrequencies[kLayerCount] = {};
    float pitchBendValue = 8192.0f;
    int modEnvBase;
    int modEnvCount;
    std::vector<std::unique_ptr<SlicedLoopOsc>> slicedLoopOscs;
};
