#pragma once

#include "engine/part/XjEngineCB.h"
#include "plugin/MasterEventList.h"
#include "platform/vst2/Vst2Interface.h"
#include "platform/vst3/AudioEffect.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <atomic>
#include <memory>
#include <vector>

class VST3_EditController;
class XjEngine;
class KestrinMasterEngine;

/** Host parameter ids of the plug-in (the automation slots come first). */
namespace Vst3ParamIds
{
constexpr int kLastAutomationSlot = 1000;
constexpr int kFirstControlChange = 1001;
constexpr int kFirstProgramChange = 3049;
constexpr int kFirstPitchBend = 3065;
constexpr int kFirstChannelPressure = 3081;
constexpr int kBypass = 3097;
constexpr int kCount = 3098;
} // namespace Vst3ParamIds

/**
    The VST 3 audio processor of an instrument: one event input bus, the
    engine's output pairs as stereo output buses, no audio input. Owns the
    master engine, turns each host block into the engine's event list and render
    call, keeps the host's transport for the engine, and answers the host
    parameter queries of its paired edit controller.

    Created processors wait in a process-wide table of ten until a controller
    constructed in the same process takes the oldest one.
*/
class VST3_Processor : public Steinberg::Vst::AudioEffect, public XjEngineCB
{
public:
    /** Events one block can carry to the engine: as many as the master takes. */
    static constexpr int kMaxEvents = MasterEventList::kCapacity;
    /** Frames of each scratch channel at least. */
    static constexpr int kMinScratchFrames = 16384;
    /** Slots of the pending-processor table. */
    static constexpr int kPendingSlots = 10;
    /** Largest chunk a state stream may carry (a 5,000,000-byte buffer less its reserve). */
    static constexpr Steinberg::int64 kMaxChunkBytes = 4998975;
    /** Sample rates a setup may ask for, in Hz. */
    static constexpr double kMinSampleRate = 8000.0;
    static constexpr double kMaxSampleRate = 768000.0;
    /** Length of the bypass fade, in seconds. */
    static constexpr double kBypassFadeSeconds = 0.005;

    explicit VST3_Processor(const Steinberg::FUID& controllerClassId);
    ~VST3_Processor() override;

    /** Takes the processor in the lowest occupied slot of the pending table out of it; null when empty. */
    static VST3_Processor* takePendingProcessor();

    /** Stores the paired controller. */
    void setController(VST3_EditController* controller);
    /** Clears the paired controller when it is that one. */
    void detachController(VST3_EditController* controller);
    VST3_EditController* getController() const { return pairedController.load(); }

    XjEngine* getEngine() const { return engine; }
    /** Clears the engine pointer without deleting the engine (the controller took it over). */
    void forgetEngine()
    {
        engine = nullptr;
        engineHandedOver = false;
    }
    bool isBypassed() const { return bypass.load(std::memory_order_relaxed); }
    /**
        Logs, once per instance, that the output guard silenced a block (or a part) that was not a
        number; the audio thread only sets flags. Called off the audio thread.
    */
    virtual void logSilencedOutput();
    /** A block rendered offline is about to run: the host waits for it, so whatever the engine still makes
        in the background can be made now. Nothing by default. */
    virtual void beforeOfflineBlock() {}

    //==============================================================================
    // Host parameter table, answered for the controller
    /** Always 0; kept for callers of the original interface. */
    virtual int reservedQuery() { return 0; }
    /** The id itself for an automation slot (0..1000), else -1. */
    virtual int getAutomationSlot(int id) const;
    /** MIDI meaning of an id: status kind (176, 192, 224, 208) or 0, with controller and channel. */
    virtual int getMidiAssignment(int id, int& controller, int& channel) const;
    virtual int getParameterCount() const { return Vst3ParamIds::kCount; }
    /** Fills the parameter record of id; false above the last id. */
    virtual Steinberg::tresult getParameterInfo(int id, Steinberg::Vst::ParameterInfo& info);
    /** The parameter of a MIDI channel's controller (129 pitch bend, 128 aftertouch). */
    virtual Steinberg::tresult getMidiControllerAssignment(int channel, int controller,
                                                           Steinberg::Vst::ParamID& id) const;
    virtual int getAudioInputCount() const { return 0; }
    /** The engine parameter bound to an automation slot id; -1 when none. */
    virtual int getEngineParamId(int id) const;
    /** An engine parameter's value as the host sees it (its learn's choices mapped back to 0..1). */
    virtual double toHostValue(int /*param*/, float value) const { return value; }
    /** The engine value of an automation slot's host value (the reverse of toHostValue). */
    virtual float fromHostValue(int /*param*/, float value) const { return value; }
    /** Stops and deletes an engine this class created. */
    static void destroyEngine(XjEngine* engine);
    /** The host-visible value of id (0..1). */
    double getParamNormalized(int id);
    /** The display text of a value of id; ok (an empty text when it has none). */
    Steinberg::tresult getParamStringByValue(int id, double value, Steinberg::Vst::String128 string);

    //==============================================================================
    // IComponent / IAudioProcessor
    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API terminate() SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setIoMode(Steinberg::Vst::IoMode) SMTG_OVERRIDE
    {
        return Steinberg::kResultOk;
    }
    Steinberg::int32 PLUGIN_API getBusCount(Steinberg::Vst::MediaType type,
                                            Steinberg::Vst::BusDirection dir) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getBusInfo(Steinberg::Vst::MediaType type, Steinberg::Vst::BusDirection dir,
                                             Steinberg::int32 index,
                                             Steinberg::Vst::BusInfo& info) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getRoutingInfo(Steinberg::Vst::RoutingInfo& inInfo,
                                                 Steinberg::Vst::RoutingInfo& outInfo) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API activateBus(Steinberg::Vst::MediaType, Steinberg::Vst::BusDirection,
                                              Steinberg::int32, Steinberg::TBool) SMTG_OVERRIDE
    {
        return Steinberg::kResultOk;
    }
    Steinberg::tresult PLUGIN_API setState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getState(Steinberg::IBStream* state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setBusArrangements(Steinberg::Vst::SpeakerArrangement* inputs,
                                                     Steinberg::int32 numIns,
                                                     Steinberg::Vst::SpeakerArrangement* outputs,
                                                     Steinberg::int32 numOuts) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API getBusArrangement(Steinberg::Vst::BusDirection dir, Steinberg::int32 index,
                                                    Steinberg::Vst::SpeakerArrangement& arr) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return 0; }
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setProcessing(Steinberg::TBool state) SMTG_OVERRIDE;
    /** Deactivation tells the engine no audio runs until the next activation. */
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API process(Steinberg::Vst::ProcessData& data) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API notify(Steinberg::Vst::IMessage* message) SMTG_OVERRIDE;

    //==============================================================================
    // XjEngineCB
    /** The host's tempo of the last block; any thread (a restore asks while the audio thread moves it). */
    float getTempo() override { return transport.tempo.load(std::memory_order_relaxed); }
    void getTimeSignature(int& numerator, int& denominator) override;
    double getTransport(XjHostTransport& out, float speed) override;
    void paramTitlesChanged() override;
    void latencyChanged() override;

protected:
    /** Creates the master engine (the product's choice); null on failure. */
    virtual XjEngine* createEngine() = 0;

    XjEngine* engine = nullptr;
    /** Set while a controller holds the engine this processor left at terminate. */
    bool engineHandedOver = false;

private:
    /** The host's transport of the last block; tempo and time signature are also read off the audio thread. */
    struct Transport
    {
        std::atomic<float> tempo{120.0f};
        int samplesToNextBeat = 0;
        int samplesToNextBar = 0;
        int samplesPerBar = 1000;
        int playing = 1;
        double ppqPosition = 0.0;
        std::atomic<int> timeSigNumerator{4};
        std::atomic<int> timeSigDenominator{4};
    };

    /** The host's VstEvents list with room for kMaxEvents pointers. */
    struct EventList
    {
        Steinberg::int32 numEvents = 0;
        intptr_t reserved = 0;
        Vst2::VstEvent* events[kMaxEvents] = {};
    };

    /** One slot, large enough for a MIDI or a system-exclusive record. */
    union EventSlot
    {
        Vst2::VstMidiEvent midi;
        Vst2::VstMidiSysexEvent sysex;
    };

    /** A sized chunk of the state stream, refused beyond kMaxChunkBytes or when the stream is short. */
    static bool readSizedChunk(Steinberg::IBStream& state, Steinberg::int64 size, std::vector<char>& chunk);
    /** The rest of the stream as the chunk; false beyond kMaxChunkBytes. */
    static bool readUnsizedChunk(Steinberg::IBStream& state, std::vector<char>& chunk);
    /** The opaque chunk of a VST 2 bank state ("VstW" header optional, "FBCh" bank); false for other streams. */
    static bool readVst2BankChunk(Steinberg::IBStream& state, std::vector<char>& chunk);
    /** Hands a chunk to the engine; false when the engine found no multi in it. */
    bool handChunkToEngine(std::vector<char>& chunk);
    void readTransport(const Steinberg::Vst::ProcessContext& context);
    void queueParameterChanges(Steinberg::Vst::IParameterChanges& changes);
    void queueInputEvents(Steinberg::Vst::IEventList& events);
    Vst2::VstMidiEvent* appendMidiEvent(int deltaFrames, int flags, int status, int data1, int data2);
    void renderBlock(Steinberg::Vst::ProcessData& data);
    /** Ramps every output channel from the bypass level toward target (1 plays, 0 silent). */
    void fadeOutputs(Steinberg::Vst::ProcessData& data, float target);
    /** Clears the block when any output sample is a NaN or an infinity, and flags it for the log. */
    void silenceNonFiniteOutput(Steinberg::Vst::ProcessData& data);
    void clearOutputs(Steinberg::Vst::ProcessData& data);
    /** Allocates the scratch channels for at least frames (not on the audio thread). */
    void allocateScratch(int frames);
    void freeScratch();
    void removeFromPendingTable();
    void requestRestart(Steinberg::int32 flags);

    std::atomic<VST3_EditController*> pairedController{nullptr};
    std::atomic<bool> bypass{false};
    /** The bypass fade's gain (audio thread): 1 plays, 0 bypassed and silent. */
    float bypassLevel = 1.0f;
    std::atomic<bool> outputSilenced{false};
    /** The latency the host last read or was told of changing to; -1 before it asked. */
    std::atomic<int> toldLatency{-1};
    bool outputSilenceLogged = false;
    Transport transport;
    EventList eventList;
    std::unique_ptr<EventSlot[]> eventSlots;
    Steinberg::Vst::SpeakerArrangement inputArrangement = 0;
    Steinberg::Vst::SpeakerArrangement outputArrangement = Steinberg::Vst::SpeakerArr::kStereo;
    std::unique_ptr<float[]> scratch;
    int scratchFrames = 0;
    float* scratchInputs[2] = {};
    float* scratchOutputs[2] = {};
    float* outputPointers[2 * 9] = {};
};

/** The product's processor: creates the Nimbra master engine and the process-wide start-up settings. */
class KestrinVST3_Processor : public VST3_Processor
{
public:
    explicit KestrinVST3_Processor(const Steinberg::FUID& controllerClassId)
        : VST3_Processor(controllerClassId)
    {
    }
    ~KestrinVST3_Processor() override = default;

    Steinberg::tresult PLUGIN_API initialize(Steinberg::FUnknown* context) SMTG_OVERRIDE;
    Steinberg::tresult PLUGIN_API setupProcessing(Steinberg::Vst::ProcessSetup& setup) SMTG_OVERRIDE;
    /** Activation also has the parts make, in the background, what they held back until then. */
    Steinberg::tresult PLUGIN_API setActive(Steinberg::TBool state) SMTG_OVERRIDE;
    /** Also logs each part that the master silenced, once. */
    void logSilencedOutput() override;
    /** The parts make the notes they still owe, so that a chord struck at once sounds in full. */
    void beforeOfflineBlock() override;
    /** The engine parameter bound to an automation slot through the master's learn table. */
    int getEngineParamId(int id) const override;
    double toHostValue(int param, float value) const override;
    float fromHostValue(int param, float value) const override;
    /**
        A parameter changed inside the engine (editor, learn, remote control, the
        engine's own logic; any thread but the audio thread): the master records
        the undo step and applies it, the editor shows it, and when the parameter
        has a host automation slot the host hears the slot's new value (wrapped in
        begin and end of an edit for a gesture).
    */
    void engineParamChanged(int id, float value, int notifyHost, int gesture) override;

protected:
    XjEngine* createEngine() override;
    /** Sets up a new master for this processor (callback, rate, block size, the user's default multi) and
        answers it; null stays null. */
    XjEngine* setUpMaster(KestrinMasterEngine* master);

private:
    unsigned loggedSilencedParts = 0;
};
