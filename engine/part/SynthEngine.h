#pragma once

#include "content/groove/Arpeggiator.h"
#include "content/groove/LayerGroove.h"
#include "content/groove/SlicedLoopOsc.h"
#include "content/index/ObjectLoader.h"
#include "content/index/ThinningRule.h"
#include "dsp/LatencyDelayLine.h"
#include "effects/rack/EffRack.h"
#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "engine/modulation/ModMatrix.h"
#include "engine/modulation/MultiModeEnvelope.h"
#include "engine/part/ModControllerDispatch.h"
#include "engine/part/ModControllerMap.h"
#include "engine/part/NamedChoiceQueue.h"
#include "engine/part/OrbRecorder.h"
#include "engine/part/OrbSceneManager.h"
#include "engine/part/PartEnvelopeGrooves.h"
#include "engine/part/HarmoniaSettings.h"
#include "engine/part/LayerGrainSnapshot.h"
#include "engine/part/WaveShaperSettings.h"
#include "engine/modulation/ToneFilter.h"
#include "engine/part/LayerWaveformTables.h"
#include "engine/part/PartLayer.h"
#include "engine/part/PartModSources.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/PartParamBlocks.h"
#include "engine/part/SingleDataBackgroundLoadManager.h"
#include "engine/part/SoundsourceLoadController.h"
#include "engine/part/Pool.h"
#include "engine/part/XjSynthEngine.h"
#include "engine/part/XjLayeredNote.h"
#include "content/samples/MultisampleWithSegues.h"
#include "dsp/GainRampState.h"
#include "engine/voice/SampledWaveOsc.h"
#include "engine/voice/TSSC.h"
#include "engine/voice/TuningTable.h"
#include "dsp/XjAudioBuffer.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ChordNoMalloc.h"

#include <algorithm>
#include <atomic>
#include <memory>
#include <mutex>
#include <vector>

class LearnRemapListener;
class SoundFontLibrary;
class UndoManager;

/**
    A part engine: 2936 parameters, four layers, the part's pools, modulation
    matrix and sources, controller map and racks, all built once by the
    constructor so that rendering allocates nothing.
*/
class SynthEngine : public XjSynthEngine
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
        modEnvCount: the modulation envelopes the part uses; buildNotes: fill the
        note pool with 65 layered notes now (a derived class that brings its own
        note class passes false and calls fillNotePool itself).
    */
    SynthEngine(void* plug, int programCount, int parameterCount, bool skipSampledOscs, int modEnvBase,
                bool timeScaled, int modEnvCount, bool buildNotes = true);
    ~SynthEngine() override;

    /** Stores a change; solo on/off stops every note at the next render, 2550 plays the audition note. */
    void setParameter(int id, float value) override;
    void applyParameter(int id, float value) override;
    /**
        Applies the 48 modulation routes again from their stored parameters (source, target, range, depth,
        mute, smoothing, all layers), so that every controller source reaches its targets as the stored
        routes say. The audio thread applies them on its next passes.
    */
    void reapplyControllerSources() override;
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
    void applyPitchBendToAll();
    /** Stops a running bend (release-free fade of the notes first) and centres the bend. */
    void resetPitchBend();

    //==============================================================================
    // Bend curve: a pitch-bend gesture of points {frame, 14-bit value} walked by the render.
    static constexpr int kBendCurveCapacity = 64;
    struct BendPoint
    {
        float frame, value;
    };
    /** Replaces the curve's points (at most kBendCurveCapacity); the curve does not run yet. */
    void setBendCurve(const BendPoint* points, int count);
    /** Starts the curve at its first segment; frames is the first segment's countdown. */
    void startBendCurve(int frames);
    /** One pass of the running curve: advances n frames and sets the pitch bend. */
    void advanceBendCurve(int n);
    /** The slope (value per frame) of segment k; 0 for equal frames or a missing segment. */
    double bendSegmentSlope(int k) const;
    int getBendPoint() const { return bendPoint; }
    double getBendValue() const { return bendValue; }

    //==============================================================================
    // Layered notes: legato hand-over, flourishes, pedal noises
    /** Queues a note-on (velocity > 0) and, with sendOff or velocity 0, its note-off after duration frames. */
    void queueNoteEvents(int key, int arpValue, int velocity, int duration, int tag, void* originator, int sendOff,
                         int delay, int maxOffDelay);
    /** Queues the steps of the layer's flourish template for key. */
    void playFlourish(int key, int velocity, int layer, int offset);
    /** The gain of a pedal-noise note: the pedal level, quieter with no key held, by the last velocity. */
    float pedalNoiseGain();
    /** The held keys (key, velocity pairs) of the oldest unreleased non-arpeggiator note. */
    int collectHeldKeys(int* keyVelocityPairs, int capacity, bool sort);

    //==============================================================================
    // Arpeggiator and loop notes (SynthEngineArpeggiator.cpp)
    Arpeggiator& getArpeggiator() { return arpeggiator; }
    /** Editor thread: gives the arpeggiator a new pattern, between two audio blocks. */
    void setArpPattern(const ArpPattern& pattern);
    /** Editor thread: writes the arpeggiator's parameters and pattern to path as an "Arp" preset document; 1 when written. */
    int saveArpPreset(const char* path);
    /**
        Editor thread: reads an "Arp" preset document (parameters, and the pattern and feel groove it holds,
        none when it holds none) between two audio blocks,
        then sets part parameter 1 to 1.0 unless signal is off; 1 when read, 0 (nothing changed) otherwise.
    */
    int loadArpPreset(const char* path, bool signal = true);
    /** Editor thread: sets (null or empty: removes) the arpeggiator's feel groove and its name, between two audio blocks. */
    void setArpFeelGroove(const SliceSequence* groove, const char* name);
    /**
        Editor thread: the groove lock of a MIDI file the user drops or chooses: the
        file's notes become the feel groove, named by path. 0 (nothing changed) when
        the file cannot be read or holds no notes; else 1.
    */
    int importArpFeelGroove(const XjString& path);
    /**
        Editor thread: asks for a recording of bars bars of what the arpeggiator
        plays; client follows it. A recording in progress is dropped unwritten. The
        file is written by the recording's worker, never on the audio thread.
    */
    void startArpRecording(ArpeggiatorRecordingClient_API* client, int bars);
    /** Editor thread: ends any recording; its client is told "Reset done". */
    void resetArpRecording();
    /**
        Editor thread: forgets client as the recording's client, waiting until
        neither the audio thread nor the recording's writer can still call it.
        An editor page calls it before it goes.
    */
    void detachArpRecording(ArpeggiatorRecordingClient_API* client);
    /**
        Editor thread: the arpeggiator back to a new patch's (its on/off kept), as
        one change between audio blocks; signals a load so that editors re-read it.
    */
    void resetArpToDefaults();
    /**
        Editor's idle: lastPosition receives the beat of the last step the pattern
        began, recordingState (when given) the recording state (0 idle, 1 finished,
        2 waiting, 3 recording). 1 when the arpeggiator is on.
    */
    int pollArpState(float& lastPosition, int* recordingState = nullptr);
    bool isArpeggiatorOn() { return getParameter(Arpeggiator::kOnOffId) > 0.01f; }
    /** Registers the six arpeggiator modulation targets; the part's constructor chain calls it last. */
    void registerArpTargets();
    /** The modulation target of an arpeggiator parameter; null when it has none or none is registered. */
    ModTarget* getArpTarget(int id);
    /**
        Each pass: a changed gate (ArpLen) marks the pattern for rebuild, a changed swing sets the
        groove's swing, a changed speed reaches the loop note, ArpReset rising above 0.05 restarts.
    */
    void updateArpTargets();
    /** The render's hook after the modulation tick of each pass. */
    virtual void onSubBlock(int frames);
    /** The voice limit to enforce: with the arpeggiator on 2 (solo switch) or polyphony + 2; else limit. */
    int arpVoiceLimit(int limit);
    /** The sounding loop note (mode 1, not stolen); null when none. */
    XjLayeredNote* findLoopNote() const;
    /** The loop of the sounding loop note; null when none. */
    SlicedLoopOsc* findActiveLoopOsc() const;
    /** -1 when the arpeggiator is off or no loop note sounds, else the running loop's position. */
    double activeLoopIndex();
    /** The host's song position in beats at the start of the current pass. */
    double getSongPosition();
    /** How far the song position moves in a frame (beats, at the part's time-scaled tempo). */
    double songBeatsPerFrame();
    /** The tempo at which the part's song position runs: the host's, scaled by the part's time scale. */
    double songTempo();
    /**
        Appends {key, mapped key, 0} for every sounding normal-mode note, under the state lock; when
        another thread holds that lock nothing is appended and the answer is false.
    */
    bool collectSoundingNotes(Chord_NoMalloc& list);
    /** Appends {key, velocity, 0} for every queued arpeggiator note-on; nothing when the queue is busy. */
    void collectPendingNotes(Chord_NoMalloc& list);
    /** The arpeggiator block's display names; other ids as the engine names them. */
    const char* getParameterName(int id, XjString& text) override;
    /** ArpSpd shows its speed ratio ("%.2f" from the centre up, "%.3f" below); other ids as the engine shows them. */
    void getParameterDisplay(int id, XjString& text, float value) override;
    bool isLegatoPending() const { return legatoPending; }
    int getLastLayerKey() const { return lastLayerKey; }
    void setLatchMode(bool on) { latchMode = on; }
    void setSustainPedalEnabled(int on) { sustainPedalEnabled = on; }
    /** 1 when a note-on arrived since the last call (the editor's activity light). */
    int takeNoteActivity()
    {
        const int a = noteActivity;
        noteActivity = 0;
        return a;
    }

    /** How many times the voice resources have grown since the notes were made (one per document read). */
    int getVoiceGrowthCount() const { return voiceGrowths.load(std::memory_order_relaxed); }

    //==============================================================================
    // Soundsources
    /** Gives the part its sample database, building its loader on the first call (off the audio thread). */
    void setSampleLoadService(SampleLoadService* service);
    /** Where the sample database reports this part's loads (the instance's client); it installs them. */
    void setLoadHandler(SampleDatabaseClient* handler) { loadHandler.store(handler); }
    /** The part's soundsource slots and loading; null before setSampleLoadService. */
    SoundsourceLoadController* getSoundsourceLoader() const { return soundsourceLoader.load(); }
    /** 1 when all four layers are sampled and none holds a named main soundsource. */
    int isEmptyOfSoundsources();
    /** Hands every loaded multisample of the 4 layers x 3 slots to visit; answers how many. */
    int forEachMultisample(void (*visit)(InstrumentMultisample*, int layer, int slot, void* data), void* data);
    /**
        For the sample database: the thinning of every slot that holds multisample,
        copied (the first) or merged into rule; count grows per slot, reverse is set
        when such a layer plays reversed; active sublayers are marked wanted.
        Answers the slots found.
    */
    int collectThinningForMultisample(InstrumentMultisample* multisample, int& count, ThinningRule& rule,
                                      bool& reverse);
    /** The filter key-tracking ratio of layer for key (compensate: key in played-key terms). */
    float filterKeyTrackRatio(int layer, int key, bool compensate);
    /** Hands the note its layers' filter settings and amounts and starts its filter modules. */
    void prepareNoteFilters(XjLayeredNote& note, const int layerKeys[kLayerCount]);
    /** Draws count points of the layer's waveform (which -2 FM, -3 ring); answers the layer's OscType. */
    int getWaveformPreview(int kind, int layer, int count, float* values, int reserved, int which);
    /**
        The full form. A synthesized layer, or any layer when which is not -1, draws as above
        (copied into outMin and outMax too when given). A layer playing a multisample answers
        10000 and looks up its zone at velocity 120: with display, at key 60, where outName gets
        the zone's sample file name and outMin and outMax the smallest and largest value of each of
        count equal stretches of the whole sample (without outMin, values gets count frames of the
        sample at its own pitch); without display, values gets count frames of the zone of the key
        nearest frequency (100 Hz when negative) played at that frequency. Nothing is written when
        no zone (or no sample file) is found.
    */
    int getWaveformPreview(int kind, int layer, int count, float* values, float frequency, int which,
                           float* outMin, float* outMax, XjString* outName, bool display);
    /**
        Band-limits layer 0's waveform into the 64 tables of a user waveform (rerender:
        each table renders the layer again at its own pitch) and saves them as
        "$HOME/<patch name>.stmwf". 0, with an error message, when no file can be named.
    */
    int buildUserWaveform(bool rerender);
    /** The solo switch is on, or the arpeggiator is on (its loop note holds the keys). */
    bool isSoloMode() { return getParameter(2520) > 0.5f || isArpeggiatorOn(); }
    bool isLayerEnabled(int layer) { return layer <= 3 && getParameter(kLayerBaseId(layer) + 196) > 0.01f; }
    /** The stored value; final, so the render path's many reads are direct loads. */
    float getParameter(int id) final { return XjEngine::getParameter(id); }
    /** The stepped value of a parameter (a value outside 0..1 counts as its end, so no sum overflows). */
    int stepped(int id) { return paramToIntValue(std::clamp(getParameter(id), 0.0f, 1.0f)); }
    int velocityCurveValue(int v) const { return velocityTable[v < 0 ? 0 : (v > 127 ? 127 : v)]; }
    /** Advances LFOs, modulation envelopes and the wheel glide by one pass. */
    void tickModulationSources(int frames, bool anyKeyNote, bool allKeysReleased);

    //==============================================================================
    // Modulation (SynthEngineModulation.cpp)
    /**
        Restarts LFO which (all eight when negative) in time with the host by its
        reset trigger: mode 2 at frame when frame >= 0, mode 3 at once with its
        synced rate (and the notes' copies for the polyphonic LFO). LFOs whose sync
        is off never restart here. 1 when an LFO restarted.
    */
    virtual int restartLfos(int which, int frame);
    int restartAllLfos(int frame) { return restartLfos(-1, frame); }
    /** Note-on of a key: restarts the routed LFOs by their reset trigger at offset. */
    void restartLfosForNote(int offset, bool startsPhrase);
    /** Note-on of a key: the eight Bias sources from the key and their split keys. */
    void updateBiasSources(int key, int voice);
    /**
        Registers every modulated part parameter that has no target yet, in the
        fixed order of the part (layers' sound-source and voice parameters, part
        parameters, rack units, orb); safe to call again.
    */
    void registerParameterTargets();
    /** The registered target of a part parameter; null when it has none. */
    ModTarget* findParameterTarget(int id);
    /** Every route whose target is parameter fromId gets the target of parameter toId. */
    void retargetRoutes(int fromId, int toId);
    /** Binds a rack slot's parameter unless a modulation route targets it. */
    void bindEffectUnit(EffRack& rack, int slot, const char* text, int id, float& value, int which) override;
    /** A rack unit parameter's latest modulated value while it is modulated, else its stored value. */
    float getRackUnitValue(int id) override;

    //==============================================================================
    // Parameter changes (SynthEngineParameters.cpp)
    /** setParameter with an optional name instead of a value (routes) and the notification flag. */
    virtual void setParameter(int id, float value, const char* text, int notify);
    /** setParameter(id, intToParam(n)). */
    void setSteppedParameter(int id, int n) { setParameter(id, intToParam(n)); }
    /** Replaces the text of a text-valued parameter; other ids are ignored. */
    void setParameterText(int id, const char* text);
    /** Fills the velocity table from the curve (0, 0), (x, y), (1, 1) with gain and bias. */
    void buildVelocityCurveTable(float x, float y, float gain, float bias);
    /** The layer settings that applyParameter keeps up to date for the voices. */
    FilterModuleSettings& getFilterSettings(int layer) { return filterSettings[layer]; }
    HarmoniaSettings& getHarmonia(int layer) { return harmonia[layer]; }
    /** The organ values the notes of an organ layer read (29 entries). */
    const float* getTonewheelSnapshot(int layer) const { return tonewheelSnapshot[layer]; }
    WaveShaperSettings& getWaveShaper(int layer) { return waveShapers[layer]; }
    /** Whether the part's master filter rests (the tone crossfade moves to the unfiltered signal). */
    bool isMasterFilterBypassed() const { return masterFilterBypassed; }
    ToneFilter& getToneFilter(int channel) { return toneFilters[channel]; }
    /** The route that takes the scene-morph source, -1 when none. */
    int getMorphRoute() const { return morphRoute; }

    /** Sounding notes, oldest first. */
    XjLayeredNote* firstSoundingNote() const { return static_cast<XjLayeredNote*>(soundingHead); }
    int countSoundingNotes() const;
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
    /**
        Frames by which the part's output comes out late: the racks that run delay it by their 32-frame
        blocking and their units' latencies (every layer's rack runs once one layer's does, so the layers
        stay in line). Any thread.
    */
    int getLatency() const override;
    /** The racks' 32-frame blocking alone: a layer rack's, the part rack's and the aux rack's when they run. */
    int getBlockingDelay() const override;
    EffRack& getAuxRack() { return auxRack; }
    SynthEngineParamBlock& getEngineBlock() { return engineBlock; }
    NotePool& getNotePool() { return notePool; }
    SampledWaveOscPool& getSampledWaveOscPool() { return sampledWaveOscPool; }
    /** The sampled oscillators made so far (0 until a layer plays samples, then 65). */
    int getSampledOscCount() const { return sampledOscsMade.load(std::memory_order_acquire); }
    SlicedLoopOscPool& getSlicedLoopOscPool() { return slicedLoopOscPool; }
    /** The part's edit groups: one group, which every layer groove's slices play through. */
    EditGroupBundle& getEditGroups() { return editGroups; }

    //==============================================================================
    // Layer groove (SynthEngineGroove.cpp)
    /**
        Makes groove (or none) the loop that one layer plays instead of its oscillator,
        in time with the host's tempo. Off the audio thread: under the render lock the
        notes playing the previous groove fall silent, the pool's loop oscillators make
        room for the new loop and the edit group takes the groove's settings; the
        previous groove is deleted afterwards, outside the lock.
    */
    void setLayerGroove(std::unique_ptr<LayerGroove> groove);
    const LayerGroove* getLayerGroove() const { return layerGroove.get(); }
    /** The groove of a patch's "GROOVE" element (none without one); a groove that cannot play is logged and dropped. */
    void readLayerGroove(const ArchiveElement* element);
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

    //==============================================================================
    // Housekeeping (SynthEngineHousekeeping.cpp)
    /** Signal parameters: never read back, set to 1.0 to tell the listeners what changed. */
    static constexpr int kStateChangedSignalId = 1;
    static constexpr int kPatchReadSignalId = 2;
    static constexpr int kIdentityChangedSignalId = 5;
    static constexpr int kRefreshSignalId = 2691;
    /** Set to 1.0 after a whole-object read that carried custom-control data. */
    static constexpr int kControlsPendingId = 4;

    /** Kills every note at the next render, resets the racks, output ramps and pitch bend (never on the audio thread). */
    void reset() override;
    /** The host's tempo (at least 10; 120 without a host) times the factor of the part's time scale ("tscl"). */
    float getTempo() override;
    /**
        The transport's tempo moved: tempo-synced LFOs take the rate of their sync value at the part's tempo,
        and the modulation envelopes with sync on take the tempo. Nothing while the tempo (to 0.001 BPM)
        is the one last taken; while a load holds the render lock the next render takes it up. Answers 1.
    */
    int onTempoChanged(float tempo) override;
    /** Scales the host transport by the part's time scale ("tscl") before storing it. */
    void setTransport(int samplesToNextBeat, int samplesToNextBar, int samplesPerBeat, int samplesPerBar,
                      float tempo, float songPosition) override;
    /** Stores the flag and signals the identity; a clear during a suppressed (unrecorded) load is ignored. */
    void setModified(int flag) override;
    /**
        Ends a read: the custom controls' values follow their targets, then a state change is
        signalled (and a whole-patch read under load-mask bit 0).
    */
    int afterArchiveRead(int flags) override;
    /** Each custom control with a target takes the value its first target shows, without side effects. */
    void recomputeCustomControlValues();
    /** Signals a state change unless an archive is being read. */
    void notifyIfIdle();
    /** Asks the editor to refresh its views. */
    virtual void requestRefresh();
    /** The identity's name becomes descriptorText, its path pathText when given; signals the identity. */
    virtual int setPatchIdentity(const char* descriptorText, const char* pathText);
    virtual int setPatchIdentityText(const char* descriptorText) { return setPatchIdentity(descriptorText, nullptr); }
    /** Name (file name without extension) and folder from a file path; signals the identity. */
    virtual int setPatchIdentityFromPath(const char* path);
    /** The identity's name and, when asked, its folder (of the entry descriptor). */
    void getPatchIdentity(XjString& name, XjString* folder) const;
    /** The extension of the file the patch was saved as (recorded by a patch save). */
    void setPatchExtension(const char* extension) { patchExtension = extension != nullptr ? extension : ""; }
    const XjString& getPatchExtension() const { return patchExtension; }
    /**
        Saves the part as a patch file: written beside the target and renamed into
        place, so a failed save keeps the old file. On success the file becomes the
        part's identity, with attributes (an attribute text) as its pairs when given.
        1 when saved, 0 otherwise (the identity then stays as it was).
    */
    int savePatchFile(const char* path, const char* library, const char* attributes = nullptr);
    /** Loads the identity's patch file again; false when its name, library or extension is unknown or unsafe. */
    bool reloadCurrentPatch(int mask);
    /** A non-empty file name without "/", "\" or "..": safe to join below a folder. */
    static bool isPlainFileName(const char* name);
    /** The library and path of the document being read (the master hands them over for a multi's parts). */
    void setKnownSource(const char* library, const char* path)
    {
        knownSourceLibrary = library != nullptr ? library : "";
        knownSourcePath = path != nullptr ? path : "";
    }
    const XjString& getKnownSourceLibrary() const { return knownSourceLibrary; }
    const XjString& getKnownSourcePath() const { return knownSourcePath; }
    /** Loads a patch file into the part; the product engine answers it (1 loaded, 0 failed). */
    virtual int loadPatchFromFile(const char* /*path*/, const char* /*library*/, int /*mask*/) { return 0; }
    /**
        A learned controller's value for part-local id: quantised to the learn's
        choices (menus; 0 or 1 continuous). Layer A's octave also sets the
        octave of layers B to D. Answers the value to set.
    */
    virtual float applyLearnedValue(int id, float value, int choices);
    /** Send level of aux bus min(bus, 3); a negative bus stores bus 0. */
    virtual void setAuxSend(int bus, float level);
    float getAuxSend(int bus) const { return auxSends[bus < 0 ? 0 : (bus > 3 ? 3 : bus)]; }
    /** Receive channel 0..15 or -1 (every channel); the send channel follows, 0 for -1. */
    void setMidiChannel(int channel);
    int getReceiveChannel() const { return receiveChannel; }
    int getSendChannel() const { return sendChannel; }
    /**
        Loads the layer's soundsource slots again (after its thinning, reverse or
        sublayer settings changed): each named slot is cleared and reloaded through
        the background loader; the legato slot stays empty when the rule drops legato.
    */
    void reloadLayerSources(int layer);
    /**
        After a layer's "Reverse" or "Thinning" switch turned (not while a document is read): the
        part's pending loads are cancelled and awaited and the layer's soundsources load again for
        the new setting; the other layers' slots whose loads the cancel stopped load again too. From
        the audio thread (host automation) a background job does it.
    */
    void reloadSourcesAfterSwitch(int layer);
    /** The key offset of layer A's "TuneOctave": 24 - 12 x its step. */
    int octaveOffset();
    /** The layer's voice multiplier is the organ and above 0.01. */
    bool isLayerOrganActive(int layer);
    /** The step of "lMEnvP" when below 4 and the part has modulation envelopes, else -1. */
    virtual int polyModEnvelope();
    int polyModEnvelopeOrZero();
    /** The LFO (0..7) that "lLFOP" makes per-voice, -1 when it names none (999). */
    int polyLfo();
    /** The factor of a "tscl" step: 0.25, 0.3333, 0.5, 1, 2, 3, 4 (1 for any other step). */
    static float timeScaleFactor(int step);
    /**
        The undo history the part records into (the master's; not owned; may be null):
        soundsource loads suppress it, and its suppression guards the modified flag.
    */
    void setUndoManager(UndoManager* manager) { undoManager = manager; }
    /** The undo history the part records into; null when it has none. */
    UndoManager* getUndoManager() const { return undoManager; }
    /** The listener told where custom controls moved when a patch was read (not owned; may be null). */
    void setRemapListener(LearnRemapListener* listener) { remapListener = listener; }
    /** Tells the remap listener the old and new ids of every custom control the last read moved. */
    void notifyCustomControlRemap();
    /** The filter-curve refresh after a parameter stopped being a modulation target; nothing here. */
    virtual void refreshFilterCurves(int /*id*/) {}
    /**
        The velocity step of a note start: per layer the amplitude-envelope level from the velocity
        sensitivities and the depth target, the filter-envelope amount, and the modulation envelope's speed.
        The product engine scales the note's layer gains first.
    */
    virtual void applyNoteVelocity(XjLayeredNote& note, int key, int velocity);

    //==============================================================================
    // Patch document (SynthEnginePatchDocument.cpp)
    /** The "SYNTHENG" element: writes its attributes and children, or reads them; the caller opens and ends it. */
    void archiveContents(ArchiveElement& element, int idBase, bool writing, void* entryPathCallback) override;
    /**
        The layered part's patch element around the part's own: writing adds an "ARP"
        child (the arpeggiator) and a "SYNTHENG" child with archiveContents. Reading
        takes the first "SYNTHENG"/"SYNTHENG2" child (or the element itself when it has
        none) and then the "ARP" child when the load mask lets the arpeggiator load;
        a whole patch first switches the arpeggiator off.
    */
    void archiveLayeredPatchElement(ArchiveElement& element, bool writing, void* entryPathCallback);
    /** Whether a layer slot's sound source or a layer's waveform table comes from the add-on library (the patch
     * element is then written as "SYNTHENG2"). */
    bool usesAddOnContent();
    /** The arpeggiator switch, the note pool, the sounding notes, the layer meters and four samples of the
     * transport clock 100 ms apart (blocks the caller for 300 ms). */
    void writeDebugDump(FILE* file, int index) override;
    /** The velocity-curve attributes, and "VCname" when withName is set. */
    void archiveVelocityCurve(ArchiveElement& element, bool writing, bool withName);
    /** Completes a patch that held fewer than four layers from the initial multi. */
    void fillMissingLayers(int count);
    /** The attribute text of a stored patch without loading it; false when the patch has none. */
    static bool findPatchAttributes(const ArchiveElement& element, XjString& attributeText);
    /** 0 synthesised only, 1 sampled only, 2 both; false when no enabled layer was found. */
    static bool findPatchSourceKind(const ArchiveElement& element, int& result);
    /** Writes or reads a descriptor as the attributes "name", "library" and "ATTRIB_VALUE_DATA". */
    static void archiveEntryDescriptor(ArchiveElement& element, SoundsourceEntry& entry, bool writing);
    /** The entry descriptor of the loaded patch ("ENTRYDESCR"). */
    SoundsourceEntry& getEntryDescriptor() { return entryDescriptor; }
    /** The library and name under which the patch was first stored. */
    const XjString& getOriginalLibraryName() const { return originalLibraryName; }
    const XjString& getOriginalPatchName() const { return originalPatchName; }

    //==============================================================================
    // Patch element archivers (SynthEngineElementArchivers.cpp); writing 1 writes, 0 reads
    /** One "VOICE" element; layerBase = 7 + 422 x layer. */
    virtual void archiveLayer(ArchiveElement& element, int layerBase, int layer, bool writing,
                              void* entryPathCallback, int version);
    /** The attributes of one envelope's parameter block (amplitude, filter or modulation envelope). */
    virtual void archiveEnvelopeParams(ArchiveElement& element, int base, bool writing);
    /** The "OSC" element of a layer. */
    virtual void archiveOscillator(ArchiveElement& element, int layerBase, int layer, bool writing,
                                   void* entryPathCallback, int version);
    /** One "MULTISAMPLE" element; base = 2032 + 34 x layer; sampled: the layer plays a sound source. */
    virtual void archiveMultisample(ArchiveElement& element, int base, int layer, bool writing,
                                    void* entryPathCallback, bool sampled);
    /** Reads one sampled instrument of a layer (slot 0 main, 1 release, 2 legato) and loads it. */
    virtual void readSampledInstrument(ArchiveElement& element, int layer, int slot, void* entryPathCallback);
    /** Writes the descriptor of a layer's slot as a child named name (into element itself without a name). */
    virtual void writeLayerInstrument(ArchiveElement& element, int layer, int slot, const char* name);
    /** The granular attributes of a layer's oscillator. */
    virtual void archiveGranular(ArchiveElement& element, int layerBase, bool writing);
    /** Sets a layer's organ block (layer base + 32 .. 60) to the values of a layer that is not an organ. */
    void setNeutralOrgan(int layerBase);
    /**
        Gives a new part its stored values (envelope summaries, the neutral organ, the open part filter,
        the document defaults) and applies every one of them, so that the live objects play what is stored
        and reading the part's own document changes nothing.
    */
    void initialiseStoredValues();
    /** The document defaults of the filter modules, harmonias, envelopes, LFOs and velocity curve. */
    void takeDocumentDefaults();
    /** Every registered modulation target takes the stored value of its parameter as its base. */
    void takeStoredTargetValues();
    /** The "wf%d" attributes of a waveform table: 0..3 harmonia voices, -1 main, -2 FM, -3 ring modulation. */
    virtual void archiveWaveformList(ArchiveElement& element, int layer, bool writing, int table);
    /** The 48 routes; layer -1 the whole matrix, 0..3 the routes of one layer; base = 1695. */
    virtual void archiveModMatrix(ArchiveElement& element, int base, int stride, bool writing, int layer,
                                  int version);
    /** The eight "LFO" elements; base = 2169. */
    virtual void archiveLfoSet(ArchiveElement& element, int base, bool writing, int version);
    /** archiveEnvelopeParams for a modulation envelope. */
    virtual void archiveModEnvelopeParams(ArchiveElement& element, int base, bool writing);
    /** Four "EFFMODULE" elements, unit u at base + 17 u; units no element fills get no effect. */
    void archiveEffectRack(ArchiveElement& element, int base, bool writing, int mask) override;
    /** The "WAVESHAPER" contents at base (layer base + 409); when writing, closes the start tag. */
    static void archiveWaveShaper(ArchiveElement& element, int base, bool writing, XjEngine& engine);

    //==============================================================================
    // Hooks of the archivers for sound sources, SoundFonts and custom controls. Sound sources go
    // through the part's loader when it has one; without one the part keeps only the descriptors,
    // so that a patch reads and writes the same.
    /** Prepares a slot for entry: cleared unless it already holds the same sound source and rule. */
    virtual void prepareSoundsourceSlot(int layer, int slot, const SoundsourceEntry& entry);
    virtual void clearSoundsourceSlot(int layer, int slot);
    /** Loads the slot's sound source with the rule through the background loader; the part loads nothing. */
    virtual void loadSoundsource(int layer, int slot, const SoundsourceEntry& entry, const ThinningRule& rule);
    /**
        Commits a change of the layers' sound sources (after a "MULTISAMPLE" or "OSC" element was read):
        the sample database releases the streams no loaded multisample uses.
    */
    virtual void commitSoundsourceChange() { releaseIdleStreams(); }
    /** Asks the part's sample database, when it has one, to release the streams no multisample uses. */
    void releaseIdleStreams();
    /** An instrument stored inside the document; the part loads nothing. */
    virtual void readInlineInstrument(ArchiveElement&, int /*layer*/, int /*slot*/) {}
    /** The thinning rule the sound-source loader holds while a patch loads, or null. */
    virtual const ThinningRule* getLoaderThinningRule() { return nullptr; }
    /** The descriptor of a layer's slot (empty when the slot holds nothing). */
    void getSoundsourceSlotEntry(int layer, int slot, SoundsourceEntry& out);
    /** The thinning rule a layer asks for. */
    ThinningRule& getLayerThinningRule(int layer) { return layerThinningRules[layer]; }
    /** Shared in-memory samples (oscillator types 9000 ..). */
    virtual int getSharedSampleCount() { return 0; }

    //==============================================================================
    // Sampled layers (SynthEngineSampledLayers.cpp)
    /** One recorded note start of a sampled layer: zone key, velocity, 0. */
    struct RecordedNote
    {
        int32_t key, velocity, spare;
    };
    static constexpr int kRecordedNoteCapacity = 1024;
    /** Starts recording (emptying the list) or stops it; starts beyond the capacity are not kept. */
    void setRecordNotes(bool on);
    int getRecordedNoteCount() const { return recordedNoteCount.load(std::memory_order_acquire); }
    /** Recorded start i (0 <= i < getRecordedNoteCount()). */
    const RecordedNote& getRecordedNote(int i) const { return recordedNotes[i]; }
    /** The soundsource holder of layer 0..3, its slots following the part's loaded soundsources. */
    virtual MultisampleWithSegues* getLayerHolder(int layer);
    /** The holder of the part's SoundFont (a preset plays when it has one) and of imported samples. */
    virtual MultisampleWithSegues* getSoundFontHolder() { return &soundFontHolder; }
    virtual MultisampleWithSegues* getImportedSampleHolder() { return &importedSampleHolder; }
    /** The layer's "timbre" control (its modulated value, 0..1). */
    float timbreValue(int layer);
    /** The zone-key factor of a layer: 1 unless Timbre Mode is 1 and key tracking is not 1. */
    float timbreFactor(int layer);
    /** The key whose tuning frequency lies nearest to frequency. */
    int nearestKey(float frequency) const;
    /** The layer's time-stretch streams (built by the loader of a sampled organ). */
    TSSC& getLayerTimeStretch(int layer) { return layerTimeStretch[layer]; }
    /** kind 2: entries of the SoundFont library (-1 without one; off the audio thread it waits for the library's
     * catalogue); kind 3: presets of the loaded SoundFont. */
    virtual int getSoundFontCount(int kind);
    /** The name of entry or preset i; null out of range. */
    virtual const char* getSoundFontName(int kind, int i);
    /**
        The SoundFont library whose instruments layers may play (OscType 9000 + shared
        count + program); not owned, and it must outlive the part. The files of the
        programs the layers select are pinned open. Not on the audio thread.
    */
    void setSoundFontLibrary(SoundFontLibrary* library);
    /**
        While deferred, the notes that parameter changes off the audio thread ask for (a raised
        polyphony) are made by a background job and join the pool as they are made, rather than before
        the change returns. Used while an instance reads its starting multi.
    */
    void setNoteMakingDeferred(bool deferred);
    /** The notes a part started quickly makes at once unless told otherwise: a chord's worth. */
    static constexpr int kQuickStartNotes = 8;
    /**
        While on, parts constructed on the calling thread make only their first notes (notes of them, at
        least one); each one's finishQuickStart, called once it is constructed, has the rest made by a
        background job (they join the pool as they are made).
    */
    static void setQuickStart(bool on, int notes = kQuickStartNotes);
    /** Has the notes a quickly started part still lacks made in the background (not on the audio thread). */
    void finishQuickStart();
    /**
        Makes on the calling thread the notes the background growth still owes, if any. For a render that
        may wait (offline): a chord struck before the growth caught up then sounds in full. Never called on a
        real-time audio thread.
    */
    void makeOwedNotes();
    /**
        While held, the background growth that calls off the audio thread ask for (the notes beyond the
        first, the streaming threads) waits: an instance a host only scans, or has not yet activated, makes
        nothing it may never use. Releasing the hold, or the first rendered block, asks for what waited.
    */
    void holdVoiceGrowth(bool held);
    /** The notes made so far (the pool takes them in at a block start). */
    int getNotesMade() const { return notesMade.load(std::memory_order_acquire); }
    /** The library program layer's type selects; -1 when it selects none. */
    int layerFontProgram(int layer);
    /** The program's file as a path below the library folder (into out, also returned); "" when none. */
    const char* getSoundFontFile(int program, XjString& out);
    /** The library program named name in that file (after the catalogue is built); -1 when the library lists no
     * such file or name. Not on an audio thread. */
    int findSoundFontProgram(const char* file, const char* name);
    /** Writes ("CustomData2") or reads (the element itself) the custom-control data. */
    virtual void archiveCustomControlData(ArchiveElement& element, bool writing);

    //==============================================================================
    // Envelope shapes and summaries (SynthEngineEnvelopeShapes.cpp); an envelope is named by its base id
    /** Copies a point list into the envelope named by base. */
    virtual void setEnvelopeShape(int base, const Stage8& shape);
    /** Replaces summary value k (clamped to 0..4) and rebuilds the shape. */
    virtual void setEnvelopeSummaryValue(int base, int k, float value);
    /** Builds and stores a shape: preset 1 three segments, 2 four, else the current shape re-timed. */
    virtual void buildEnvelopeFromSummary(int base, float attack, float hold, float decay, float sustain,
                                          float release, int preset);
    /** Reads the shape out, re-derives its zoom and stores it back. */
    virtual void reapplyEnvelopeShape(int base);
    /** The action of an envelope's "smp" parameter (id = base + 1). */
    void simplifyEnvelope(int id, float value);
    /** Sets the five summary parameters (base + 19 ..) from the shape. */
    void refreshEnvelopeSummary(int base);
    /** Stores the shape's five summary values into base + 19 .. directly (no side effects, no notification). */
    void storeEnvelopeSummary(int base);
    /** storeEnvelopeSummary for every envelope of the part. */
    void storeAllEnvelopeSummaries();
    /** The first id of modulation envelope k (0..5), -1 otherwise. */
    int modEnvelopeBase(int k) const
    {
        return k == 0 ? kModEnvelope1Base : (k >= 1 && k <= 5 ? modEnvBase + kModEnvelopeStride * (k - 1) : -1);
    }
    /**
        Restarts the routed modulation envelopes in time with the host transport: an envelope whose
        trigger class is 2 starts frame + beats of the tempo into its list, class 1 at its start.
        Answers 1.
    */
    virtual int syncModEnvelopes(float tempo, float beats, int frame);
    /** Whether a shape has been stored into modulation envelope k (0..3). */
    bool isModEnvelopeShapeSet(int k) const { return k >= 0 && k < 4 && modEnvelopeShapeSet[k]; }
    /** The play position (0..1) of a modulation envelope as the render last left it; 0 for any other base. Any thread. */
    float getEnvelopePosition(int base) const;
    /**
        The playing notes of a layer (0..3) with their grains, as the render last published them
        (SynthEngineGrainSnapshots.cpp); asks the render for the next snapshot. False, with an empty
        out, before the first one. Never on the audio thread; does not wait for it.
    */
    bool readLayerGrains(int layer, LayerGrainSnapshot& out);

    //==============================================================================
    // Presets, tuning file, effect-slot lookup and envelope access (SynthEnginePresets.cpp,
    // SynthEngineTuningFile.cpp, SynthEngineEnvelopeAccess.cpp)
    /** Loads a "TESSELEffect" document into the effect slot at unitFirstId; 1 when read, 0 when refused. */
    virtual int loadEffectPreset(const char* path, int unitFirstId, int source, int flags);
    /** Loads a "TESSELEffectRack" document into the rack at rackFirstId; 1 when read, 0 when refused. */
    virtual int loadEffectRackPreset(const char* path, int rackFirstId, int source);
    /** Loads a "MorphableTableOfWaveforms" document into the layer's main table; 1 when read, 0 when refused. */
    virtual int loadWavetablePreset(int layer, const char* path);
    /** Loads an "ENV" document (file or text) into the envelope at base; 1 when read, 0 when refused. */
    virtual int loadEnvelopePreset(int base, const char* path);
    virtual int loadEnvelopeText(int base, const char* text);
    /** Loads a "Granularity" document (file or text) into the layer's granular settings; 1 read, 0 refused. */
    virtual int loadGranularityPreset(int layer, const char* path);
    virtual int loadGranularityText(int layer, const char* text);
    /**
        Loads a "FilterModule" document into the filter module at base; flags bit 0 reads the short
        form (the cutoff group is left as it is). 1 when read, 0 when refused.
    */
    static int loadFilterModulePreset(int base, const char* path, XjEngine& engine, int flags);
    /**
        Loads the tuning file that name points to (its text from "Settings Library/Presets/Tuning File"
        on, below the data folder); equal temperament when there is none or it is malformed. With
        fromPatch, nothing is loaded unless the preference "ScaleScope" is 2, and name is kept as the
        table's file name. 1 when a file was applied.
    */
    virtual int setTuningFile(const char* name, bool fromPatch);
    const XjString& getTuningFileName() const { return tuningFileName; }
    /**
        Sets the master tune of the part's tuning table (a reference above 220 Hz). A reference that
        changes the pitch is written while the part is out of the render; an equal one leaves the part
        rendering.
    */
    void setTuningReference(float hz);
    /**
        The rack and unit behind a part parameter id: 2335..2403 the part rack (kind 0), 2404..2472 the
        aux rack (kind 1), layer L's slots (kind L + 2); null and kind -1 for any other id. Any
        out-parameter may be null.
    */
    EffRack* locateEffectSlot(int id, EffModule** unit, int* unitIndex, int* index, int* rackKind);
    /** The point list of the envelope whose parameters start at base; null when there is none. */
    Stage8* findEnvelopeShape(int base);
    /** Copies the point list of the envelope at base; false (stages unchanged) when there is none. */
    bool getEnvelopeStages(int base, Stage8& stages);
    /** The five display values of the envelope at base (times as sqrt(5 t)); zeros when there is none. */
    void summarizeEnvelope(int base, float& attack, float& hold, float& decay, float& sustain, float& release);
    /** 0 repeat, 1 halve the count, 2 double times, 3 halve times, 4 set one stage; stores the list back. */
    int reshapeEnvelope(int base, int operation, int stage, float level, float time, float curve, int shape,
                        int extra);
    /** 1 or 2 while every sounding note is key-released (by the "TrigMode" step), else 0; 1 for other steps. */
    int envelopeTriggerClass(int base);
    /**
        The stage list a note starts with for the envelope at base: a layer's amplitude or filter
        envelope with its trims applied, a modulation envelope's list, or else 8 stages built from the
        parameters at base (levels x level, times in samples at tempo). stages should have room for
        the envelope's points, so that no memory is taken on the audio thread.
    */
    void buildEnvelope(Stage8& stages, int base, int tempoIndex, float tempo, float level, int mode);
    /**
        The sample project whose "Groove Envelopes" category the envelopes' grooves come from (null =
        none: groove-mode envelopes play their points). Call off the audio thread.
    */
    void setSampleProject(SampleProject* project);
    SampleProject* getSampleProject() const { return envelopeGrooves.getProject(); }
    /**
        Finds and prepares the groove of every envelope in groove mode, so that a note-on only takes
        the published groove. Reads files: the loader calls it after a patch loads and after an
        envelope's mode or groove index changes.
    */
    void refreshEnvelopeGrooves();
    /** refreshEnvelopeGrooves when an envelope's mode or groove index changed since the last refresh. */
    void refreshEnvelopeGroovesIfStale();
    /** Marks the grooves stale when id is an envelope's mode or groove index (lock-free, any thread). */
    void noteEnvelopeGrooveParameter(int id);
    /** The prepared groove of index (null when none), as the audio thread sees it. */
    GrooveEnvelopeGroove* getEnvelopeGroove(int index) const { return envelopeGrooves.get(index); }
    /** Part rack slots read and write their presets through the sub-preset documents. */
    int loadEffectRackPresetFile(const char* path, int base, int mask) override;
    int saveEffectRackPresetFile(const char* path, int base) override;
    int loadEffectPresetFile(const char* path, int base, int mask, int option) override;
    int saveEffectPresetFile(const char* path, int base) override;
    EffRack* getEffectRackAt(int base) override;
    /** The wavetable folder of the part with "~BundleArchives" appended. */
    void getBundleArchivesFolder(XjString& path);
    /** The last layer key and velocity a note started with (64 and 64 at first). */
    void getLastKeyAndVelocity(int& key, int& velocity) const
    {
        key = lastLayerKey;
        velocity = lastLayerVelocity;
    }
    /** A process-wide source number the waveform code watches (0 at start). */
    static int& getWatchedSourceNumber();

    //==============================================================================
    // Layer sub-block elements (SynthEngineLayerElements.cpp)
    /**
        Writes or reads a layer's filter module at base (layer base + 300): its attributes
        (shortForm omits the cutoff group), "NameStr", then, when writing, closes the start tag and
        writes the children "EQ12", "EQ2" and "DIST". The caller writes the start and end tags.
    */
    static void archiveFilterModule(ArchiveElement& element, int base, bool writing, XjEngine& engine,
                                    bool shortForm);
    /**
        Writes or reads a layer's harmonia block at base (layer base + 102): 36 voice attributes and
        the block's two values; when writing, closes the start tag. The caller writes the start and
        end tags.
    */
    static void archiveHarmony(ArchiveElement& element, int base, bool writing, XjEngine& engine);
    /** Writes or reads "Active" and "P0".."P14" of the fixed effect whose slot starts at firstId. */
    static void archiveEffectSlotParams(ArchiveElement& element, int firstId, bool writing, XjEngine& engine);

    //==============================================================================
    // Oscillator waveform files (SynthEngineWaveformFiles.cpp)
    /** The layer's waveform tables; null for a layer above 3. */
    LayerWaveformTables* getWaveformTables(int layer);
    /** A layer's table by code (-1 main, -2 FM, -3 ring, 0..3 harmonia voice); null when absent. */
    MorphableTableOfWaveforms* getWaveformTable(int layer, int table);
    /**
        Loads the waveform file path (relative to the wavetables folder) into entry min(index, 16) of
        the layer's table and selects that table; 1 when the entry holds the file afterwards.
    */
    int loadWaveformFile(int layer, int index, const char* path, int table);
    /**
        For a negative value and a non-empty name: turns the waveform name into the choice value of
        the table (loading a waveform folder's bundle when needed), stores it into id and answers 1.
        Otherwise answers 0 and does nothing.
    */
    static int selectWaveformByName(SynthEngine& engine, float value, int id, const char* name, int layer,
                                    int table);
    /** Loads the bundle in folder path (its "archiveMetadata.wfbarmd") into the table; 1 when every file loaded. */
    int loadWavetableBundle(const char* path, int layer, int table);
    /** Reads a bundle metadata document into list; false when it does not parse. */
    static bool readWaveformBundle(const char* path, XjStringList& list);
    /** Rotates waveform index of the layer's main table to start offset (0..4095) samples into its cycle. */
    virtual void setWaveformPhase(int layer, int index, int offset);
    /** Rewrites every ".stmwf" file below the wavetables folder (maintenance). */
    virtual void convertWaveformFiles();
    virtual void convertWaveformFolder(const char* folder);
    /** The feature bits of mask the engine has: every one. */
    virtual int supportsFeature(int mask) { return mask; }

    //==============================================================================
    // Sub-preset documents (SynthEngineSubPresets.cpp); the save operations write atomically.
    virtual int saveEffectRackPreset(const char* path, int rackFirstId);
    virtual int saveEffectPreset(const char* path, int unitFirstId);
    virtual int saveVelocityCurvePreset(const char* path, bool withName);
    virtual void saveWavetablePreset(int layer, const char* path);
    virtual void saveEnvelopePreset(int base, const char* path);
    virtual void writeEnvelopePreset(int base, XjString& text);
    /** Reads a "VoiceModule" document into layer (its parameters, routes and sound-source settings). */
    virtual void readVoiceModule(int layer, const char* text);
    /** The "VoiceModule" document of layer 0..3; empty for another layer. */
    virtual void writeVoiceModule(int layer, XjString& text);
    virtual void loadVoiceModuleFile(int layer, const char* path);
    /** True when the file was written. */
    virtual bool saveVoiceModule(int layer, const char* path);
    virtual void saveGranularityPreset(int layer, const char* path);
    virtual void writeGranularityPreset(int layer, XjString& text);
    /** The filter-module documents of the module at base F and its three fixed effects. */
    static int saveFilterModulePreset(int base, const char* path, XjEngine& engine);
    static void writeFilterModulePreset(int base, XjString& text, XjEngine& engine);
    static int saveFlameDistortionPreset(int base, const char* path, XjEngine& engine);
    static void writeFlameDistortionPreset(int base, XjString& text, XjEngine& engine);
    static int saveGraphicEqPreset(int base, const char* path, XjEngine& engine);
    static void writeGraphicEqPreset(int base, XjString& text, XjEngine& engine);
    static int saveTwoBandEqPreset(int base, const char* path, XjEngine& engine);
    static void writeTwoBandEqPreset(int base, XjString& text, XjEngine& engine);

    /** What a parameter chosen by entry name needs off the audio thread (see namedChoiceKind). */
    enum NamedChoiceKind
    {
        kNamedNone,
        kNamedRoute,
        kNamedRackValue,
        kNamedWaveform
    };
    /**
        Which kind of name id takes that must be looked up off the audio thread: a route's source or target
        (the target list changes with the racks), a rack unit's value (its entries are files) or a layer's
        waveform choice (read from files); kNamedNone for the others.
    */
    static NamedChoiceKind namedChoiceKind(int id);

protected:
    static constexpr int kLayerBaseId(int layer) { return kLayerBase + kLayerStride * layer; }
    static int paramToIntValue(float x) { return paramToInt(x); }
    /** A request flag's value, left cleared; a clear flag is only read, so the passes take no locked
        exchange while nothing is asked. */
    template <typename T>
    static T takeFlag(std::atomic<T>& flag)
    {
        return flag.load(std::memory_order_relaxed) == T{} ? T{} : flag.exchange(T{});
    }

    /** The modulation targets of one layer that its notes read. */
    struct LayerTargets
    {
        ModTarget pan, cutoff, resonance, tune, fine, level, ampDepth, filterDepth, ampSpeed, filterSpeed, auxSend;
    };
    struct BendRecord
    {
        int lsb, msb, frame, channel;
    };
    /** The targets a note start hands to one layer's oscillator, modulators and voice multiplier. */
    struct LayerSetupTargets
    {
        ModTarget *fmRatio, *fmDepth, *ringRatio, *ringDepth, *phase, *analog, *harmonyMix;
        /** The source's three render controls: shape, symmetry and hard sync. */
        ModTarget *shape, *symmetry, *hardSync;
        ModTarget* harmonyLevel[4];
        ModTarget* harmonyTune[4];
        /** The nine drawbars, then the two pedal drawbars. */
        ModTarget* tonewheel[11];
        /** Voices, spread, wide selector, width, octave of the detune unison. */
        ModTarget* unison[5];
        /** In the order of the voice multiplier's handles (depth, count, ..., gate). */
        ModTarget* granular[11];
    };
    /** Values of a layer's organ block that the notes read. */
    static constexpr int kTonewheelValues = 29;
    static constexpr int kBendRecordCapacity = 512;

    void buildNotePool();
    /**
        Makes the first count notes (the derived class's note type, at most 65) and puts them
        into the pool. Runs once, off the audio thread, under a process-wide mutex; later notes
        are made by growVoiceResources.
    */
    void fillNotePool(int count);
    /** Grows the pool to count notes (at most 65) from the notes made so far; never allocates and
        leaves sounding notes alone. Notes not made yet are asked of growVoiceResources. */
    void resizeNotePool(int count);
    /**
        Makes what the part's settings ask of its notes: the notes up to the Polyphony's pool
        size, the sampled oscillators once a layer plays samples and, for every layer whose voice
        multiplier is on, each note's voice bank of that layer; for every layer with a modal filter
        type, each note's modal filter buffers of that layer; for every filter slot with an effect-unit
        type (vowel filter, phaser, flanger), each note's units of that slot, sized for the part's
        rate. Off the audio thread only; the audio thread takes the new notes at its next block.
        Without makeNotes, the notes not made yet are left to a background job (the rest is done at once).
    */
    void growVoiceResources(bool makeNotes = true);
    /** The notes the pool should hold: the polyphony's worth and what was asked for, up to its capacity. */
    int wantedNoteCount();
    /** Grows the voice resources for a change of a parameter that sizes them: at once off the audio
        thread (the new notes through a background job while note making is deferred), else through a
        background job; while a document is read, once after it. */
    void voiceResourceParameterChanged(int id);
    /** Grows the voice resources once for the sizing changes a document read put off (none: nothing). */
    void growDeferredVoiceResources();
    /** Whether layer's notes need their voice banks: its voice multiplier is on. */
    bool layerNeedsVoiceBank(int layer);
    /** Whether layer's oscillator type plays samples (sampled, shared-sample and preset types). */
    bool layerPlaysSamples(int layer);
    /** Whether either filter slot of layer's filter section has a modal type (its notes need modal buffers). */
    bool layerUsesModalFilter(int layer);
    /** Whether slot (0, 1) of layer's filter section, set to type, needs effect units its notes lack. */
    bool effectUnitsWanted(int layer, int slot, int type);
    /** Whether a filter slot of any layer has an effect-unit type (its notes need the units). */
    bool usesEffectUnitFilter();
    /** Pins the library file of each layer's program open and unpins the files no layer selects any more
        (voiceGrowthMutex held). */
    void pinLayerSoundFonts();
    /** Unpins every file the layers pinned (voiceGrowthMutex held). */
    void unpinLayerSoundFonts();
    /** Queues growVoiceResources on the thread pool (from the audio thread: never waits, and false when the
        pool was busy; the next block then asks again). */
    bool requestVoiceGrowth();
    static void voiceGrowthJob(void* part);
    /** Drops a queued growth job and waits for a running one, which stops after its current note (before the
        part is taken down). */
    void stopVoiceGrowth();
    /** The thread-pool key of the part's growth jobs. */
    uint64_t voiceGrowthKey() const;
    /** The layer whose "Reverse" or "Thinning" switch value turns (on to off or back); else -1. */
    int sourceSwitchLayer(int id, float value);
    /** Part-job work beside the layers' reload bits: the racks' loading values, the racks' waiting types. */
    static constexpr uint32_t kJobRackLoads = 1u << kLayerCount;
    static constexpr uint32_t kJobRackTypes = kJobRackLoads << 1;
    /** Part-job work: choices by entry name the audio thread left in namedChoices. */
    static constexpr uint32_t kJobNamedChoices = kJobRackTypes << 1;
    /** The value of the entry a rack unit's value id names (its file menu, else its presets); false when none. */
    bool findRackEntryValue(int id, const char* name, float& value);
    /** Makes the choices by name the audio thread left, off it (the part job). */
    void makeNamedChoices();
    /** Marks a waiting rack type (pendingRackTypes) chosen by name. */
    static constexpr int kRackTypeByName = 1 << 24;
    /**
        From the audio thread: leaves work (layer reload bits, kJobRackLoads, kJobRackTypes) for the part
        job and queues it without waiting.
    */
    void postPartJob(uint32_t work);
    /** Queues the part job unless it is queued or running; never waits (the next block retries a refusal). */
    void queuePartJob();
    static void partJob(void* part);
    /** Does work the audio thread left, off the audio thread. */
    void runPartJobWork(uint32_t work);
    /** Drops a queued part job and waits for a running one (before the part is taken down). */
    void stopPartJob();
    /** The index of a rack slot in pendingRackTypes (part, aux, then each layer's rack); -1 for none. */
    int rackSlotIndex(const EffRack& rack, int slot) const;
    /** Builds the units of the rack slots whose type the audio thread left waiting. */
    void buildPendingRackUnits();
    /**
        Under rackBuildLock: builds the type the audio thread left waiting in rack slot index r (with its default
        preset when chosen by name), again while a newer choice arrives meanwhile. A default preset read or an
        editor's choice under way when the type was chosen has stored its own type over it: the waiting type,
        the later choice, is stored back.
    */
    void buildWaitingRackType(int r);
    /** Loads a type's default preset into rack slot index r: a type the audio thread chooses meanwhile waits
        for the read's end (the preset's own type, written back by the read, does not replace it). */
    void loadRackTypeDefaults(int r, int type, int first);
    /** A new note of the part's note class with its pool number. */
    virtual std::unique_ptr<XjLayeredNote> createNote(int number);
    /** Starting values of the layer targets the notes read and of the layers' filter switches. */
    void initNoteTargets();
    void linkNote(XjLayeredNote& note);
    void unlinkNote(XjLayeredNote& note);
    void freeNote(XjLayeredNote& note);
    /** One pass of n frames into the host bundle's block for the pass (the bundle has blocks blocks). */
    void renderPass(XjAudioBufferStereoBundle& bundle, int blocks, int n, bool racksActive);
    void processLayerOutput(int layer, int frames, XjAudioBuffer& buffer, int mode);
    void processPartOutput(int frames, XjAudioBuffer& buffer, int mode);
    /** Layers whose racks run (the first layer alone on the shared path); 0 while the part's racks are off. */
    int layersWithRacks() const;
    /** A stop of the sounding notes asked for from another thread: 1 releases them, 2 stops them. */
    void applyPendingStop(int stop);
    /** The host transport as the part's time scale stretches it (time scaling on). */
    void followTimeScale(int frames);
    /** The shared path's layer gains from the layers' fader positions. */
    void takeSharedLevels(const float* layerLevel);
    /** A note that has not yet taken this pass's timing (it started, or the timing moved) takes it. */
    void retimeNote(XjLayeredNote& note, const ModTarget* depthTarget, float envTempo);
    /** A pedal-noise note: the layers without pedal effects go to the bypass mix, the others to their mix. */
    void mixPedalNote(const bool* rendered, bool* layerFilled, int n);
    /** Adds the pedal noises that skipped the racks into the part's output, at the part's level. */
    void addPedalMix(int n);
    /** The pitch bends received during this block that fall into the current pass. */
    void applyPitchBendEvents();
    /** Runs a rack that holds units over buffer at the current tempo. */
    void runRack(EffRack& rack, XjAudioBuffer& buffer, int mode);
    /** Adds buffer, scaled by send, into the aux send mix. */
    void addToAuxSend(const XjAudioBuffer& buffer, float send, int n);
    /** Crossfades the master filter's copy of buffer in (the crossfade is off the dry signal). */
    void applyMasterFilter(XjAudioBuffer& buffer, int n);
    void prepareNoteLayers(XjLayeredNote& note, const int layerKeys[kLayerCount], const float freqs[kLayerCount],
                           int v, int offset, const int glides[kLayerCount]);
    void setNoteSources(int key, int v, int voice);
    /** Starts the note with the part's per-voice LFO and modulation envelope where a route takes them. */
    void startNoteVoiceModulators(XjLayeredNote& note, NoteLayerStart start[kLayerCount],
                                  const NoteLayerEnvelopes env[kLayerCount], int offset);
    /** Looks up every layer's LayerSetupTargets (once; the targets live as long as the part). */
    void cacheLayerSetupTargets();
    /** FM and ring modulators of a layer from its FM and ring sections (kinds, key tracking, scales). */
    void setupLayerModulators(int layer, NoteOscillatorSetup& o);
    /** Start values of a layer's synthesized oscillator: phase, analog, drift, phase sync, slope, damping. */
    void setupLayerStartValues(int layer, NoteOscillatorSetup& o);
    /**
        The layer's voice multiplier when "Multiplier" is on: harmony voices into the note's record,
        the organ's snapshot, or the handles of the detune unison or the granular multiplier.
        Answers 1 when multiplier, 2 when detune was filled, else 0.
    */
    int setupLayerVoiceMultiplier(XjLayeredNote& note, int layer, int layerKey, NoteOscillatorSetup& o,
                                  NoteVoiceMultiplierSetup& multiplier, NoteDetuneSetup& detune);
    /** Hands a sampled layer's multiplier choice (kind as setupLayerVoiceMultiplier answered)
        to the note's sampled oscillator: the detune or multiplier handles, or the organ. */
    void bindSampledLayerVoices(XjLayeredNote& note, int layer, int kind, const NoteOscillatorSetup& o,
                                const NoteVoiceMultiplierSetup& multiplier, const NoteDetuneSetup& detune);
    /** The stepped "Voice Multiplier Type" of a layer whose "Multiplier" is on; -1 when it is off. */
    int layerVoiceMultiplierType(int layer);
    /** The layer's organ values, the drawbars taken from their modulated targets. */
    void refreshTonewheelSnapshot(int layer);
    /** Copies the layer's harmonia into a note's voice record; the intervals stay as the note began. */
    void copyHarmonyVoices(int layer, VoiceMixerSettings& voices);
    /** Per pass: the harmony voices' modulated levels and tunes, and the organ snapshots. */
    void updateLayerVoiceMultipliers();
    /** A layer's harmony levels and tunes from their targets, its organ snapshot and its multiplier type. */
    void takeLayerMultiplierValues(int layer);
    /**
        The layered part of a note start, before the note's layers are prepared:
        sampled layers (legato decision, zone keys, which replace layerKeys, their
        samples and oscillators), the note's mode (flourish) and its timbre stages.
        Answers the factor for the note's velocity gains.
    */
    virtual float startLayers(XjLayeredNote& note, int layerKeys[kLayerCount], const float layerFrequencies[kLayerCount],
                              int velocity);
    /** The legato decision of a sampled note start: hands the key over from a near held note. */
    bool decideLegato(XjLayeredNote& note);
    /** Steps of the layer start for a sampled-soundsource layer (OscType 10000); may change layerKeys[layer]. */
    void startSampledLayer(XjLayeredNote& note, int layer, int layerKeys[kLayerCount], float frequency, int velocity,
                           bool legato);
    /** A layer that plays a SoundFont preset or an imported sample (OscType 9000 + shared count and above). */
    void startPresetLayer(XjLayeredNote& note, int layer, int type, int key, float frequency, int velocity);
    /** A normal note's layers: timbre stages and the sampled layers' oscillators. */
    void startLayerSources(XjLayeredNote& note);
    /** The layer's oscillator target when a modulation route reaches it, else null. */
    ModTarget* layerOscTarget(int layer);
    /** The time-stretch streams of each sampled organ layer advance by frames (after updateLayerVoiceMultipliers). */
    void advanceSampledTonewheels(int frames);
    /**
        Builds a sampled layer's wheel cache from its main multisample (rebuilt only when the
        multisample's name changes), or clears it when the layer plays no multisample. Waits for
        the cache: never on the audio thread, where it does nothing.
    */
    void rebuildWheelCache(int layer);
    /** Whether the layer plays its own sampled soundsource, the only source its wheel cache is built from. */
    bool layerBuildsWheels(int layer);
    /** Puts the sampled oscillators made since the last call into sampledWaveOscPool; answers how many went in. */
    int poolSampledOscs();
    /** A note-off event at frame for key with tag (held keys, glides, tagged notes). */
    void handleNoteOff(int key, int frame, int tag);
    /**
        Fills the layer's amplitude and filter working lists, each at its own sync tempo, with the
        published groove its own parameters choose in groove mode (nothing is read or made here).
    */
    void updateLayerEnvelopeLengths(int layer, float hostTempo);
    /** The sync tempo of a layer's amplitude (0) or filter (1) envelope: hostTempo when synced, else -1. */
    float layerEnvelopeSyncTempo(int layer, int envelope, float hostTempo);
    /** The per-pass timing that every note of a pass takes, and the layers' modulated filter values. */
    void prepareLayerTiming();
    /** The inputs a per-pass stage last ran on: the matrix's count of target and routing changes, the
        parameters applied so far and the tempo. */
    struct PassInputs
    {
        uint32_t targets = 0;
        uint32_t parameters = 0;
        float tempo = 0.0f;
        bool taken = false;
    };
    /** True when nothing a stage that read seen reads has moved since (no parameter waits to be applied
        either), so what it derived stands; else takes the current inputs into seen and returns false. */
    bool passInputsUnchanged(PassInputs& seen);
    /** Parameters applied so far (applyParameter): the values the per-pass stages read change through it. */
    uint32_t appliedParameters = 0;
    PassInputs layerTimingInputs;
    PassInputs voiceMultiplierInputs;
    /** Each layer's voice multiplier type as updateLayerVoiceMultipliers last read it. */
    int voiceMultiplierTypes[kLayerCount] = {-1, -1, -1, -1};
    /** Which part-wide sources the tick advances, as the routing and parameters last said. */
    struct TickRouting
    {
        PassInputs inputs;
        int poly = -1;
        int polyEnv = -1;
        /** A target fed is read several times per pass: the sources tick in 32-frame chunks. */
        bool chunked = false;
        bool lfo[PartModSources::kLfoCount] = {};
        bool envelope[PartModSources::kModEnvelopeCount] = {};
        bool dualSource = false;
    };
    TickRouting tickRouting;
    /** Brings tickRouting up to date when its inputs moved. */
    void updateTickRouting();
    /** Part LFO k takes its modulated depth and rate after a target of them moved. */
    void retuneLfo(int k, float tempo);
    /** Advances routed modulation envelope j by n frames (release as the keys stand) into its source. */
    void tickModEnvelope(int j, int n, int release);
    /** The dual source's value from its two inputs and their crossfade (while routed). */
    void updateDualSource();

    std::unique_ptr<XjLayeredNote> notes[Pool::kCapacity];
    /** Notes made so far (notes[0 .. count - 1]); grows off the audio thread, read by it. */
    std::atomic<int> notesMade{0};
    /** The pool size the Polyphony last asked for, waiting for notes still to be made. */
    std::atomic<int> wantedPoolCount{0};
    /** A sizing value changed while a document was read: the growth waits for the read's end. */
    std::atomic<bool> voiceGrowthDeferred{false};
    /** A growth the audio thread asked for while the pool was busy: asked again from the next block. */
    std::atomic<bool> voiceGrowthRetry{false};
    /** Growth asked for off the audio thread waits for holdVoiceGrowth(false) (it sets voiceGrowthRetry). */
    std::atomic<bool> voiceGrowthHeld{false};
    std::atomic<int> voiceGrowths{0};
    /** Serialises growVoiceResources. */
    std::mutex voiceGrowthMutex;
    /** Work the audio thread left for the part job (see postPartJob). */
    std::atomic<uint32_t> partJobWork{0};
    /** Set while the part job is queued or running: one runs at a time. */
    std::atomic<bool> partJobQueued{false};
    /** One more than the type waiting to be built in each rack slot (part, aux, then each layer's rack), 0 when
        none; with kRackTypeByName when the type was chosen by name (its default preset is loaded after). */
    std::atomic<int> pendingRackTypes[(2 + kLayerCount) * 4]{};
    /** Serialises the building of rack units between the part job and other threads (recursive: a type
        chosen by name loads the type's default preset, which sets the type again). */
    std::recursive_mutex rackBuildLock;
    /** Choices by entry name that the audio thread leaves for the part job. */
    NamedChoiceQueue namedChoices;
    /** Set on the part job's thread while it makes a choice by name (its own stores cancel nothing). */
    static thread_local bool makingNamedChoice;
    /** The rack slot index whose default preset is being read, -1 when none (under rackBuildLock). */
    int rackDefaultsSlot = -1;
    Link* soundingHead = nullptr;
    Link* soundingTail = nullptr;
    /** Set when a loop note starts or one is linked, cleared when no note sounds: while it is clear no
        sounding note is a loop note, and the passes need not look for one. */
    bool loopNoteMaySound = false;
    /** The start offset (frames into the pass) of the note whose layers startNote is starting. */
    int startingNoteOffset = 0;
    bool notesAllocated = false;
    std::atomic<int> pendingNoteStop{0};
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
    /** Leading frames of auxSendBuffer a send, delay or rack may have written since it was last cleared. */
    int auxSendWritten = 128;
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
    /**
        The part's sampled oscillators (about 14 KB each), lent out through sampledWaveOscPool.
        growVoiceResources makes them when a layer plays samples and publishes them through
        sampledOscsMade; they join the pool at the next sampled note (storing pointers only, so
        the audio thread may do it). Until then a sampled layer finds none and stays silent.
    */
    std::unique_ptr<SampledWaveOsc> sampledOscs[Pool::kCapacity];
    std::atomic<int> sampledOscsMade{0};
    /** The sampled oscillators already in the pool (audio thread). */
    int sampledOscsPooled = 0;
    /** Per layer the soundsource holder; the holders of SoundFont presets and of imported samples. */
    MultisampleWithSegues layerHolders[kLayerCount];
    MultisampleWithSegues soundFontHolder;
    SoundFontLibrary* soundFontLibrary = nullptr;
    /** Per layer: the library file its program pins open (-1 none), and that program (read by the audio thread). */
    int32_t pinnedFontFile[kLayerCount] = {-1, -1, -1, -1};
    std::atomic<int32_t> pinnedFontProgram[kLayerCount] = {-1, -1, -1, -1};
    /** Set when the part is taken down: a growth job makes no further note. */
    std::atomic<bool> voiceGrowthStopping{false};
    /** Parameter changes off the audio thread leave the notes they ask for to a background job. */
    std::atomic<bool> noteMakingDeferred{false};
    /** A layer has played samples: voice growth also grows the streaming threads (under voiceGrowthMutex). */
    bool streamThreadsWanted = false;
    /** The library's catalogue was not published when it was set: the first block after it is pins the layers. */
    std::atomic<bool> fontCatalogueAwaited{false};
    MultisampleWithSegues importedSampleHolder;
    /** Per layer the time-stretch streams of a sampled organ. */
    TSSC layerTimeStretch[kLayerCount];
    /** Held while a wheel cache is built or the rate it is built for changes (loaders, the host's setup). */
    std::mutex wheelCacheLock;
    /** The notes that sampled layers started while recording is on. */
    RecordedNote recordedNotes[kRecordedNoteCapacity];
    std::atomic<int> recordedNoteCount{0};
    std::atomic<bool> recordNotes{false};
    ModMatrix matrix;
    ModControllerMap controllerMap;
    PartModSources sources;
    ModTarget noteVolume;
    EffRack partRack{4};
    EffRack auxRack{4};
    XjAudioBuffer rackBuffers[2];
    MultiModeEnvelopeInitializer modEnvelopeShapes[6];
    /** The table's frequencies become table's; a change is written while the part is out of the render. */
    void installTuning(const TuningTable& table);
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
    int receiveChannel = -1;
    int sendChannel = 0;
    /** The extension of the file the loaded patch was saved as (its identity is the entry descriptor). */
    XjString patchExtension;
    /** The library and path of the patch file being read (empty outside a file load). */
    XjString knownSourceLibrary;
    XjString knownSourcePath;
    UndoManager* undoManager = nullptr;
    LearnRemapListener* remapListener = nullptr;
    /** The file name of the part's tuning (kept from the patch). */
    XjString tuningFileName;
    LayerWaveformTables waveformTables[kLayerCount];
    std::vector<std::unique_ptr<SlicedLoopOsc>> slicedLoopOscs;

    BendPoint bendCurve[kBendCurveCapacity] = {};
    int bendCurveCount = 0;
    int bendPoint = -1;
    int bendCountdown = 0;
    double bendValue = 8192.0;
    double bendSlope = 0.0;
    bool legatoPending = false;
    int legatoSourceKey = -1;
    int noteActivity = 0;
    /**
        Per key, the generation of its flourish: queued steps carry it in their spare
        data byte, and a cancelled flourish moves it on, so that steps already queued
        are dropped even when the queue cannot be edited (while it is delivering).
    */
    uint8_t flourishGeneration[128] = {};

    /** What the arpeggiator reads and sets of this part. */
    class ArpHost : public ArpeggiatorHost
    {
    public:
        explicit ArpHost(SynthEngine& p) : part(p) {}
        float getArpParameter(int id) override { return part.getParameter(id); }
        void setArpParameter(int id, float value) override { part.setParameter(id, value); }
        float getArpModulatedValue(int id) override;
        void collectHeldNotes(Chord_NoMalloc& chord, bool sorted) override;
        void queueArpNote(int pitch, int stepVelocity, int playedVelocity, int length, int offset,
                          int latestEnd) override;
        float getArpTempo() override { return part.getTempo(); }
        float getArpSampleRate() override { return part.getSampleRate(); }
        double getArpSongPosition() override { return part.getSongPosition(); }
        void getArpPresetTitle(XjString& title) override { part.getPresetTitle(title, false); }
        void collectSoundingArpKeys(Chord_NoMalloc& sounding, Chord_NoMalloc& pending) override;
        bool getArpLoopPosition(double& beats) override;
        void stopArpNotes() override { part.stopNotes(4); }
        void startArpBendRamp(const ArpBendPoint* points, int count, int firstFrames, float bend) override;
        void endArpBendRamp() override;

    private:
        SynthEngine& part;
    };
    ArpHost arpHost{*this};
    Arpeggiator arpeggiator{&arpHost, 0};
    /** Stores the arpeggiator block's starting values (the values a document without them gives). */
    bool storeArpDefaults();
    bool arpDefaultsStored = storeArpDefaults();
    /** The arpeggiator's targets, in registration order, and their values at the last pass. */
    static constexpr int kArpTargetCount = 6;
    static const int kArpTargetIds[kArpTargetCount];
    ModTarget arpTargets[kArpTargetCount];
    float arpTargetValues[kArpTargetCount] = {};
    bool arpTargetsRegistered = false;
    /** Set when the arpeggiator was switched; the next pass centres the pitch bend. */
    std::atomic<bool> arpBendResetPending{false};
    /** The arpeggiator's reactions before and after a parameter is stored, and when it is applied. */
    void beforeArpParameterSet(int id, float& value);
    void afterArpParameterSet(int id);
    void applyArpParameter(int id, float value);
    /** The layer start's loop-note mode: the note becomes a silent loop note that carries the pattern. */
    void startLoopNote(XjLayeredNote& note);
    /** A played note's groove layer takes a loop oscillator from the pool and starts the part's groove on it. */
    void startGrooveLayer(XjLayeredNote& note);

    /** The tempo a layer groove follows: the part's (the host's tempo times the part's factor). */
    class GrooveClock : public SequenceCallback
    {
    public:
        explicit GrooveClock(SynthEngine& p) : part(p) {}
        int onSequenceEvent(int, int, int, int, int, int, float, float, float, const Loop*) override { return 0; }
        float getTempo() override { return part.getTempo(); }

    private:
        SynthEngine& part;
    };
    GrooveClock grooveClock{*this};
    EditGroupBundle editGroups{1};
    std::unique_ptr<LayerGroove> layerGroove;

    /** What the soundsource loader needs of this part. */
    class LoadHost : public SoundsourceLoadHost
    {
    public:
        explicit LoadHost(SynthEngine& p) : part(p) {}
        void* getLoadEngine() override;
        SampleDatabaseClient* getLoadHandler() override { return part.loadHandler.load(); }
        int getPartIndex() override;
        int getLoadMode() override;
        bool isLayerReversed(int layer) override;
        void deriveEffectiveThinning(int layer, int slot, const ThinningRule& requested,
                                     ThinningRule& effective) override;
        void stopAllNotes() override;
        void refreshVoiceMultiplier(int layer) override;
        UndoManager* getUndoManager() override { return part.undoManager; }
        void queueAuditionNote() override;

    private:
        SynthEngine& part;
    };
    /** Key-tracking ratios for gliding notes. */
    class KeyTrackHost : public NoteKeyTrackCallback
    {
    public:
        explicit KeyTrackHost(SynthEngine& p) : part(p) {}
        float keyTrackRatio(int layer, int noteId, int flag) override;

    private:
        SynthEngine& part;
    };
    LoadHost loadHost{*this};
    std::atomic<SampleDatabaseClient*> loadHandler{nullptr};
    KeyTrackHost keyTrackHost{*this};
    std::atomic<SoundsourceLoadController*> soundsourceLoader{nullptr};
    /** Declared last so that it is destroyed first: its workers may still call the part. */
    std::unique_ptr<SoundsourceLoadController> soundsourceOwner;
    // Patch document state
    void writeChildren(ArchiveElement& element, void* entryPathCallback);
    void readChildren(ArchiveElement& element, void* entryPathCallback, int version);
    /** The common end of writing and reading: the orb's scene control is set again to its own value. */
    void finishArchive();
    SoundsourceEntry entryDescriptor;
    /** The slots' descriptors while the part has no soundsource loader. */
    SoundsourceEntry slotEntries[kLayerCount * kSlotsPerLayer];
    ThinningRule layerThinningRules[kLayerCount];
    XjString originalLibraryName;
    XjString originalPatchName;
    bool modEnvelopeShapeSet[4] = {};
    /** Where each modulation envelope stands (0..1), published by the render for the editor. */
    std::atomic<float> modEnvelopePositions[6] = {};
    /**
        Per layer: the grain snapshots the render hands to the editor, made by the first reader (a part
        whose grains nobody shows touches none of their memory); the render skips them until then.
    */
    std::unique_ptr<std::array<LayerGrainExchange, kLayerCount>> grainExchangeStore;
    std::atomic<std::array<LayerGrainExchange, kLayerCount>*> grainExchanges{nullptr};
    std::mutex grainExchangeMutex;
    /** Fills the snapshot of every layer whose reader asked for one (audio thread). */
    void publishGrainSnapshots();
    /** The lists syncModEnvelopes restarts the modulation envelopes with (built once, reused). */
    MultiModeEnvelopeInitializer modEnvelopeLists[6];
    /** The version of the element being read (-1 when it has none). */
    int readVersion = 29;
    /** Targets of modulated parameters that no other object owns (made by registerParameterTargets),
        in blocks of kTargetBlock: a part has hundreds of them. */
    static constexpr int kTargetBlock = 64;
    /** Targets a part's matrix makes room for before registering them (a part registers several hundred). */
    static constexpr int kTargetListRoom = 1024;
    std::vector<std::unique_ptr<ModTarget[]>> parameterTargets;
    int parameterTargetsUsed = kTargetBlock;
    /** The next unused target of the last block (a new block when it is full). */
    ModTarget* newParameterTarget();
    std::unique_ptr<ModValueTextConverter> targetTextConverter;
    /** Cached targets the modulation tick reads: LFO depth and rate, dual-source inputs. */
    ModTarget* lfoDepthTargets[PartModSources::kLfoCount] = {};
    ModTarget* lfoRateTargets[PartModSources::kLfoCount] = {};
    ModTarget* dualSourceTargets[3] = {};
    /** Modulation envelope k's depth and speed targets (registered by the product layer). */
    ModTarget* modEnvDepthTargets[6] = {};
    ModTarget* modEnvSpeedTargets[6] = {};
    /**
        Per layer the targets of the per-pass timing: amplitude and filter envelope speed, then
        filter mix, variant and the six filter slot offsets (null where not registered).
    */
    ModTarget* layerTimingTargets[kLayerCount][10] = {};
    /** The racks' unit parameters as modulation targets: racks 0..3 the layers', 4 the part's, 5 the aux rack. */
    static constexpr int kModulatedRacks = kLayerCount + 2;
    static constexpr int kRackUnitTargets = 4 * 15;
    ModTarget* rackTargets[kModulatedRacks][kRackUnitTargets] = {};
    /** The value last handed to each unit parameter while it was modulated; NaN while it is not. */
    float rackApplied[kModulatedRacks][kRackUnitTargets] = {};
    /**
        The latest modulated value of each unit parameter (as rackApplied, NaN while it is not modulated),
        also while the slot's new unit is still to be built: the audio thread writes it, a unit's build reads it.
    */
    std::atomic<float> rackModulated[kModulatedRacks][kRackUnitTargets];
    /** The unit kind of each rack slot when its modulated values were last handed over. */
    int rackAppliedKind[kModulatedRacks][4] = {};
    /** Audio thread: hands modulated unit parameters (base plus the routings' sums) to the racks' units. */
    void applyRackModulation();
    EffRack* modulatedRack(int rack);
    /** The part-local id of the first slot's kind of modulated rack 0..5. */
    static int modulatedRackFirstId(int rack);
    /** Fills rackTargets from the matrix; nothing is modulated yet. */
    void cacheRackTargets();
    /** This pass's envelope timing and the layers' pedal-effects switches (prepareLayerTiming). */
    NoteTimingValues passTiming;
    /** Counts the recomputes of passTiming (never 0): a note that took this count retimes nothing. */
    uint32_t passTimingCount = 1;
    bool passPedal[kLayerCount] = {};
    int morphRoute = -1;
    HarmoniaSettings harmonia[kLayerCount];
    /** The modulated harmony tune each layer's voices last took and the ratio it gave (-1: none yet). */
    float harmonyTuneTaken[kLayerCount][HarmoniaSettings::kVoices] = {{-1.0f, -1.0f, -1.0f, -1.0f},
                                                                       {-1.0f, -1.0f, -1.0f, -1.0f},
                                                                       {-1.0f, -1.0f, -1.0f, -1.0f},
                                                                       {-1.0f, -1.0f, -1.0f, -1.0f}};
    float harmonyTuneRatio[kLayerCount][HarmoniaSettings::kVoices] = {};
    WaveShaperSettings waveShapers[kLayerCount];
    LayerSetupTargets layerSetupTargets[kLayerCount] = {};
    bool layerSetupTargetsCached = false;
    /** Each layer's organ values, kept current by the render while the layer is an organ. */
    float tonewheelSnapshot[kLayerCount][kTonewheelValues] = {};
    /** The master filter: one tone filter per channel, crossfaded in by the smoother (target 1 = unfiltered). */
    ToneFilter toneFilters[2];
    ParamSmoother toneSmoother;
    XjAudioBuffer toneCopy;
    /** 32-frame delays that keep the aux send (sendDelay) and the dry part signal (returnDelay) in line
     * with a rack that runs, which delays its output by its 32-frame blocking. */
    LatencyDelayLine sendDelay;
    LatencyDelayLine returnDelay;
    /** Clears both alignment delays. */
    void clearAlignmentDelays();
    bool masterFilterBypassed = true;
    /** A working stage list for the audio thread's envelope rebuilds, made with room for every segment count. */
    MultiModeEnvelopeInitializer workEnvelopeList{Stage8::kMaxSegments};
    /** workEnvelopeList made a fresh list of eight segments, for the parameter pass's envelope rebuilds (which
        a summary value, the simplify switch or the chaos trigger start on the audio thread): no allocation. */
    MultiModeEnvelopeInitializer& freshRebuildList();
    /** The grooves that envelopes in groove mode follow, prepared off the audio thread. */
    PartEnvelopeGrooves envelopeGrooves;
    /** Set when a mode or groove index changed; the loader's next refresh clears it. */
    std::atomic<bool> envelopeGroovesStale{false};
    /** Gives a list built for base the groove its mode and index parameters choose (or none). */
    void applyEnvelopeGroove(Stage8& stages, int base, int tempoIndex);
    /** Applies the master filter's cutoff, resonance and mode (id 2523..2525 taking value). */
    void applyMasterFilter(int id, float value);
    /** The chaos trigger of an envelope: moves its inner levels and its curves at random by the two amounts. */
    void scrambleEnvelope(int base, float levelAmount, float curveAmount);
    /** The stage list of modulation envelope k from its shape, its sync and loop parameters. */
    void buildModEnvelopeList(int k, MultiModeEnvelopeInitializer& list);
    /**
        Segment lengths in samples from the list's times at tempo: each point's position is truncated to
        whole samples and a segment lasts the difference of its two points (one time unit is
        6000.0005 x sampleRate / tempo samples, a hundred seconds at 60 BPM).
    */
    void fillEnvelopeLengths(Stage8& list, float tempo) const;
    /** Fills the cached target pointers from the matrix. */
    void cacheModulationTargets();
    /**
        Registers target (a new one the part owns when null) for parameter id under the
        parameter's display name, with the part's value texts, unless id has a target
        already; answers the target of id. Its update kind is raised to updateKind.
    */
    virtual ModTarget* registerModulationTarget(ModTarget* target, int id, int updateKind);
    /** Registers target (a new one the part owns when null) under a fixed name unless it is registered; answers it. */
    ModTarget* registerNamedTarget(ModTarget* target, const char* name, int id);

    //==============================================================================
    // The orb: scene morphing, dice, recorded animation and one-step modulation (SynthEngineOrb.cpp)
public:
    static constexpr int kOrbAngleId = 2536;
    static constexpr int kOrbRadiusId = 2537;
    static constexpr int kOrbDepthId = 2538;
    static constexpr int kOrbComponentFirstId = 2539;
    static constexpr int kOrbAnimatedId = 2544;
    static constexpr int kOrbDiceId = 2545;
    static constexpr int kOrbSwitchId = 2546;
    static constexpr int kOrbRecordId = 2549;
    /** The dice seed that makes the orb drive its own modulation source alone. */
    static constexpr int kOrbSourceSeed = 100000;

    /** Fills the four components from the tables (0..3) for seed; 100000 gives the orb-source component. */
    void buildOrbComponents(int seed, int table);
    /**
        Takes back the last dice's variation; with apply while the orb is active, rolls again from seed
        (0: a random seed 0..8191), rebuilding the components and varying layers and their fourth effect
        units. Answers the seed used. Does nothing while an archive is read. On the audio thread while
        another thread holds the render lock (a dice or a restore there), the dice waits for the next
        render, which makes it, and the seed asked for is answered.
    */
    int diceOrb(int seed, bool apply);
    /** Once per render pass: morphs the components by the angle and radius, and ends a recording. */
    void updateOrb(bool force);
    /** Scene component c (0..3) on or off. */
    void setOrbComponentEnabled(int c, bool on) { orb.setComponentEnabled(c, on); }
    /** 1 turns a complete recording into looping modulation envelopes 5 and 6; 0 removes them. */
    void setOrbAnimation(bool fromRecording);
    /** 3 with the moving angle and radius while the orb animates; else the recorder's display state. */
    int getOrbState(float& angle, float& radius);
    /** Posts the orb's record display (and the moving position) to the observers; answers getOrbState. */
    int refreshOrbDisplay();
    /** Switches the orb on (1) or off (0): counts the requests; the last off takes the dice back. */
    void orbActivity(bool on);
    bool orbIsAnimating() { return getParameter(kOrbAnimatedId) > 0.01f; }
    bool orbIsActive() { return orbActivityCount.load() > 0 || orbIsAnimating(); }
    /** The seed the dice takes for n while the orb is active; n otherwise. */
    int orbStepFor(int n) { return orbIsActive() ? diceOrb(n, true) : n; }
    /** Arms the recorder for the orb's angle and radius (mode: 0 until closed, m > 0 steps of 4 beats). */
    void startOrbRecording(int mode, bool fromMenu);
    /** Offers a parameter change to the recorder; 3 when the recording has just completed. */
    int offerToRecorder(double time, int id, float value) { return orbRecorder.offer(time, id, value); }
    OrbSceneManager& getOrb() { return orb; }
    OrbRecorder& getOrbRecorder() { return orbRecorder; }
    int getOrbActivityCount() const { return orbActivityCount.load(); }
    /** The ids the last dice switched on or filled (taken back by the next dice). */
    int getDiceCount() const { return diceCount; }
    int getDiceId(int i) const { return i >= 0 && i < diceCount ? diceList[i] : -1; }
    /** Dice effect presets still waiting for their worker. */
    int pendingOrbPresetLoads() const;
    /** Waits until the dice's effect presets queued so far have been loaded. */
    void waitForOrbPresetLoads();

    /**
        Routes a source of kind (the editor's source pages) to part parameter targetId in the first free
        routing row. 0 when no row is free (or kind or targetId names nothing), 2 when the whole family
        of the source is in use and its first member is used again, else 1. editBase: the page of the
        source; routingId: the row's first id.
    */
    virtual int assignModulation(int targetId, int kind, int& editBase, int& routingId);
    /**
        Which LFO or envelope modulation source number (1-based, as a routing's source stores it) is:
        family 0 and index 0..7 for an LFO; family 1 for an envelope, index 0 a layer's filter envelope,
        1 a layer's amplitude envelope, 2..7 modulation envelopes 1..6. 0 when it is none of these.
    */
    int locateModSource(int number, int& family, int& index);
    /** Takes the first routing of each of the 17 parameters of the effect slot at firstId away. */
    virtual void clearUnitModulation(int firstId);
    /**
        Routings aimed at P0..P14 of the effect slot at firstA move to the same parameters of the slot at
        firstB and the other way round (both part-local first ids of slots, kind first).
    */
    void exchangeUnitModulation(int firstA, int firstB);
    /** Every routing with a source and a target tells listener of its target's part-local id, as (id, -1). */
    void reportModulationTargets(XjEngineParamListener* listener) override;
    /**
        Of rack 0..3 (the layers' racks), 4 (the part rack) or 5 (the aux rack): "unit - parameter" of every
        parameter of the units it holds into texts and the parameter's target name into keys (empty for a
        parameter that cannot be modulated). Nothing for another rack.
    */
    void listEffectTargets(int rack, XjStringList& texts, XjStringList& keys);
    /** Transport started: the LFOs restart in time; stopped with latch on: the notes release. */
    void onTransportStateChanged(bool stopped, bool latched);
    using XjSynthEngine::onTransportStateChanged;

private:
    /** A dice's effect unit whose default preset is loaded on a worker (the audio thread does no file I/O). */
    struct OrbPresetLoad
    {
        std::atomic<int> state{0};
        int unitId = 0;
        int type = 0;
        int param = 0;
        float value = 0.0f;
        int scaleChoice = 0;
        int generation = 0;
    };
    static constexpr int kOrbPresetLoadCapacity = 8;
    static constexpr int kDiceCapacity = 12;

    /** setParameter's orb side effects before the store; false when the value is not to be stored. */
    bool beforeOrbParameterSet(int id, float& value, bool reading);
    /** applyParameter's orb side effects; true when the change is used up (a recording completed). */
    bool applyOrbParameter(int id, float value);
    void initOrb();
    void diceLayerPair(int x, int y, int kind, int sub, bool applyFirst);
    void diceEffectUnit(int layer, int choice, int scaleChoice);
    void fillDicedEffectUnit(const OrbPresetLoad& load);
    void setDiced(int id, float value);
    void rememberDiced(int id);
    void postOrbPresetLoads();
    static void orbPresetJob(void* part);
    void stopOrbPresetLoads();
    uint64_t orbPresetKey() const;
    /** Writes the recorded channel (0 angle, 1 radius) into modulation envelope k's shape, at most 64 segments. */
    void writeOrbEnvelopeShape(int channel, const float* values, int count, float length, Stage8& shape);
    /** Keeps the synced envelopes that replay a recording at the song position and its tempo (once a pass). */
    void followOrbReplay();
    /** The song position of followOrbReplay's last pass. */
    double orbReplaySongBeats = -1.0;

    OrbSceneManager orb{*this, matrix};
    OrbRecorder orbRecorder;
    std::atomic<int> orbActivityCount{0};
    std::atomic<int> orbForce{0};
    int orbEnvelopeTrigger = 2;
    int diceList[kDiceCapacity] = {};
    int diceCount = 0;
    /** A dice the audio thread could not make at once: 1 + (seed << 1 | apply), 0 for none. */
    std::atomic<int> pendingDice{0};
    /** Makes the dice left in pendingDice; in the render, under its lock. */
    void applyPendingDice();
    OrbPresetLoad orbPresetLoads[kOrbPresetLoadCapacity];
    std::atomic<int> diceGeneration{0};
    std::atomic<bool> orbPresetPostPending{false};
    std::mutex orbPresetMutex;
};
