/*
 * Carries a VST 3 host's calls to the engine and the engine's answers back. In a block, the
 * transport is stored first, then parameter changes and note events become one list of MIDI
 * events, the engine takes that list and renders, and the result is checked and faded for bypass.
 * A new processor waits in a shared table until a controller takes it; once they are paired, value
 * changes and restart requests go through that controller. Saving writes the engine's text behind
 * a small header, and loading also accepts two other layouts. The product's subclass adds its
 * master engine, thread pools and waveform tables.
 */
#include "plugin/vst3/Vst3Processor.h"

#include "content/samples/SampleFileSpigot.h"
#include "engine/part/CLocaleFormat.h"
#include "engine/part/XjEngine.h"
#include "engine/voice/SynthWaveforms.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/SystemHelpers.h"
#include "foundation/XjString.h"
#include "gui/toolkit/params/PartUpdateRouting.h"
#include "plugin/KestrinMasterEngine.h"
#include "control/MidiLearnTable.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/ScopedDenormalMode.h"
#include "plugin/vst3/Vst3EditController.h"
#include "plugin/vst3/Vst3Editor.h"
#include "plugin/vst3/Vst3Strings.h"

#include "base/source/fstreamer.h"
#include "pluginterfaces/base/ibstream.h"
#include "base/source/fstring.h"
#include "pluginterfaces/base/ustring.h"
#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <new>
#include <vector>

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// A function-local static is built on first use, and the language makes that safe between threads,
// so a processor created during static initialisation still finds a working mutex.
std::mutex& pendingLock()
{
    static std::mutex lock;
    return lock;
}

// Processors constructed but not yet taken by a controller. The pointers do not own anything, and
// the constructor, takePendingProcessor and removeFromPendingTable touch them with pendingLock
// held.
VST3_Processor* pendingTable[VST3_Processor::kPendingSlots] = {};

/**
    floor(v x 127 + 0.5) in float precision, as the MIDI data bytes are computed;
    a value outside 0..1 from the host is limited so that no data byte exceeds 127.
*/
int toMidiValue(float v)
{
    if (!(v > 0.0f)) return 0; // also a NaN
    if (v >= 1.0f) return 127;
    // Rounds to the nearest step: 0.5 gives 63.5 + 0.5 = 64, and 0.003 gives 0.881, which floors
    // to 0.
    return static_cast<int>(std::floor(v * 127.0f + 0.5f));
}

// First field of a saved state. setState compares it to tell a state with a header from a bare
// chunk, so changing it would make existing states read as bare chunks.
constexpr int64 kStateMagic = 999999999;
// setState treats every version from 1 up as having a size and a bypass field, so a later layout
// that moves these needs its own branch there.
constexpr int64 kStateVersion = 1;
// Bytes moved per stream call, and also the size of the stack buffer in readUnsizedChunk.
constexpr int kStatePiece = 1024;

} // namespace

//==============================================================================
VST3_Processor::VST3_Processor(const FUID& controllerClassId) : eventSlots(new EventSlot[kMaxEvents]())
{
    // The host asks the component for this class id to know which controller to create for it.
    setControllerClass(controllerClassId);
    // Entry i points at slot i from here on. Adding an event therefore means filling the next slot
    // and raising numEvents; the pointers are not written again.
    for (int i = 0; i < kMaxEvents; ++i)
        eventList.events[i] = reinterpret_cast<Vst2::VstEvent*>(&eventSlots[i]);

    std::lock_guard<std::mutex> lock(pendingLock());
    for (auto& slot : pendingTable)
    {
        if (slot == nullptr)
        {
            slot = this;
            return;
        }
    }
    // Reached when every slot is taken. The processor still works as an object, but
    // takePendingProcessor cannot hand it to a controller.
    logMessage("EC: did not reg P");
}

VST3_Processor::~VST3_Processor()
{
    // A processor destroyed before any controller took it must not be found later.
    removeFromPendingTable();
    // The controller hears of this before the engine is deleted below, while the engine pointer it
    // may have been given is still valid.
    if (VST3_EditController* controller = getController()) controller->processorDestroyed(this);
    // After terminate a paired controller owns the engine and deletes it.
    if (!engineHandedOver) destroyEngine(engine);
    freeScratch();
}

// Hands out the first processor found and empties its slot under the same lock, so two controllers
// asking at once cannot get the same one. The order is that of the slots, not of construction:
// with A in slot 0 and B in slot 1, taking A and then constructing C puts C in slot 0, ahead of B.
// Null means none is waiting.
VST3_Processor* VST3_Processor::takePendingProcessor()
{
    std::lock_guard<std::mutex> lock(pendingLock());
    for (auto& slot : pendingTable)
    {
        if (slot != nullptr)
        {
            VST3_Processor* processor = slot;
            slot = nullptr;
            return processor;
        }
    }
    return nullptr;
}

// Does nothing for a processor that a controller has already taken, so the destructor can call it
// without checking.
void VST3_Processor::removeFromPendingTable()
{
    std::lock_guard<std::mutex> lock(pendingLock());
    for (auto& slot : pendingTable)
        if (slot == this) slot = nullptr;
}

void VST3_Processor::setController(VST3_EditController* controller)
{
    pairedController.store(controller);
}

// Clears the pairing only while it still names this controller: a late detach from an earlier
// controller must not cut off the one that replaced it.
void VST3_Processor::detachController(VST3_EditController* controller)
{
    // A failed exchange overwrites its expected value with the one it found, so a local copy is
    // passed.
    VST3_EditController* expected = controller;
    pairedController.compare_exchange_strong(expected, nullptr);
}

//==============================================================================
int VST3_Processor::getAutomationSlot(int id) const
{
    // Automation ids are their own slot numbers, starting at 0; -1 stands for every id outside
    // that range.
    return id >= 0 && id <= Vst3ParamIds::kLastAutomationSlot ? id : -1;
}

// Splits a MIDI parameter id into its parts and returns the status byte for channel 0 (176 control
// change, 192 program change, 224 pitch bend, 208 channel pressure), to which
// queueParameterChanges adds the channel. It returns 0 for any other id and then leaves channel as
// the caller set it. The ranges lie end to end in ascending order, so moving one id constant
// shifts its neighbour's range too.
int VST3_Processor::getMidiAssignment(int id, int& controller, int& channel) const
{
    using namespace Vst3ParamIds;
    if (id >= kFirstControlChange && id < kFirstProgramChange)
    {
        // Each channel has 128 consecutive ids: an offset of 130 is controller 130 % 128 = 2 on
        // channel 130 / 128 = 1.
        controller = (id - kFirstControlChange) % 128;
        channel = std::clamp((id - kFirstControlChange) / 128, 0, 15);
        return 176;
    }
    // The remaining kinds have no controller number.
    controller = -1;
    if (id >= kFirstProgramChange && id < kFirstPitchBend)
    {
        channel = id - kFirstProgramChange;
        return 192;
    }
    if (id >= kFirstPitchBend && id < kFirstChannelPressure)
    {
        channel = id - kFirstPitchBend;
        return 224;
    }
    if (id >= kFirstChannelPressure && id < kBypass)
    {
        channel = id - kFirstChannelPressure;
        return 208;
    }
    return 0;
}

// Two steps, id to slot and slot to engine parameter, either of which can end in -1. Callers take
// a negative result as "no engine parameter here" and go on to the MIDI ids or a default.
int VST3_Processor::getEngineParamId(int id) const
{
    if (engine == nullptr) return -1;
    const int slot = getAutomationSlot(id);
    if (slot < 0) return -1;
    return engine->hostIndexToParameter(slot);
}

tresult VST3_Processor::getParameterInfo(int id, ParameterInfo& info)
{
    using namespace Vst3ParamIds;
    // Fields not set below stay zero, which for the host means no flags, a continuous value and
    // the root unit.
    std::memset(&info, 0, sizeof(info));
    info.id = static_cast<ParamID>(id);
    info.defaultNormalizedValue = 0.5;
    char title[128] = {};
    int controller = 0;
    int channel = 0;
    const int kind = getMidiAssignment(id, controller, channel);

    if (id >= 0 && id <= kLastAutomationSlot)
    {
        const int param = getEngineParamId(id);
        // These three hosts get slots without an engine parameter as automatable "Param n"; other
        // hosts see "Brix n" without the automation flag.
        const bool lenientHost = isHost(kHostLive) || isHost(kHostReaper) || isHost(kHostBitwig);
        if (param >= 0)
        {
            char name[128] = {};
            engine->getParameterShortName(param, name);
            std::snprintf(title, sizeof(title), "%s", name);
        }
        else
        {
            std::snprintf(title, sizeof(title), lenientHost ? "Param %d" : "Brix %d", id);
        }
        // A slot can gain a parameter later, for instance from a restored state, so the flags are
        // worth reading again after kParamTitlesChanged.
        if (param >= 0 || lenientHost) info.flags = ParameterInfo::kCanAutomate;
    }
    else if (kind == 176)
    {
        // The flags stay 0 here and for pitch bend and channel pressure: these ids carry incoming
        // MIDI and are not offered as automation lanes.
        std::snprintf(title, sizeof(title), "MIDI CC %d:%d", controller, channel);
    }
    else if (kind == 192)
    {
        std::snprintf(title, sizeof(title), "Chn %d Program Chg", channel);
        info.flags = ParameterInfo::kIsProgramChange | ParameterInfo::kIsList;
        info.stepCount = 128;
        // Unit 0 is the root unit in VST 3, so channel 0 belongs to unit 1.
        info.unitId = channel + 1;
    }
    else if (kind == 224)
    {
        std::snprintf(title, sizeof(title), "Pitch Bend %d", channel);
    }
    else if (kind == 208)
    {
        std::snprintf(title, sizeof(title), "Channel Pressure %d", channel);
    }
    else if (id == kBypass)
    {
        std::snprintf(title, sizeof(title), "Bypass");
        info.flags = ParameterInfo::kCanAutomate | ParameterInfo::kIsBypass;
        info.stepCount = 1;
        info.defaultNormalizedValue = 0.0;
    }
    else
    {
        // An unknown id still gets a readable title, but the result tells the caller that the
        // parameter does not exist.
        std::snprintf(title, sizeof(title), "Brix %d", id);
        toString128(info.title, title);
        toString128(info.shortTitle, title);
        return kResultFalse;
    }
    toString128(info.title, title);
    toString128(info.shortTitle, title);
    return kResultOk;
}

// The reverse of getMidiAssignment. Controller 7 on channel 2 becomes 2 * 128 + 7 = 263 above
// kFirstControlChange, and 263 % 128 and 263 / 128 give 7 and 2 back. A change to one formula has
// to be made in the other too.
tresult VST3_Processor::getMidiControllerAssignment(int channel, int controller, ParamID& id) const
{
    const auto channel16 = static_cast<int16>(channel);
    const auto controller16 = static_cast<int16>(controller);
    // Channels outside 0..15 would land on the ids of other parameters.
    if (channel16 < 0 || channel16 > 15 || controller16 < 0) return kResultFalse;
    // Plain controllers stop at 127. Pitch bend and aftertouch have numbers above that in VST 3
    // and one id per channel; any other number is refused.
    if (controller16 < 128)
        id = static_cast<ParamID>(channel16 * 128 + controller16 + Vst3ParamIds::kFirstControlChange);
    else if (controller16 == kPitchBend)
        id = static_cast<ParamID>(channel16 + Vst3ParamIds::kFirstPitchBend);
    else if (controller16 == kAfterTouch)
        id = static_cast<ParamID>(channel16 + Vst3ParamIds::kFirstChannelPressure);
    else
        return kResultFalse;
    return kResultOk;
}

// Ids without an engine parameter, the MIDI ids among them, answer 0.5, the same value
// getParameterInfo gives as their default.
double VST3_Processor::getParamNormalized(int id)
{
    if (id == Vst3ParamIds::kBypass) return isBypassed() ? 1.0 : 0.0;
    const int param = getEngineParamId(id);
    if (param < 0) return 0.5;
    // toHostValue undoes the fromHostValue that queueParameterChanges applies, so the host reads
    // values on the scale it writes them.
    return toHostValue(param, engine->getParameterForDisplay(param));
}

tresult VST3_Processor::getParamStringByValue(int id, double value, String128 string)
{
    XjString text;
    char buffer[64] = {};
    int controller = 0;
    int channel = 0;
    const int kind = getMidiAssignment(id, controller, channel);
    const int param = getEngineParamId(id);
    // The engine formats its own parameters from the value passed in, not from the one it holds,
    // so the host can ask for the text of any point of an automation curve.
    if (param >= 0)
    {
        engine->getParameterDisplay(param, text, static_cast<float>(value));
    }
    else if (kind == 176 || kind == 192)
    {
        // The same rounding as toMidiValue, so the number shown is the data byte that would be
        // sent: 0.5 reads as 64.
        std::snprintf(buffer, sizeof(buffer), "%d", static_cast<int>(std::floor(value * 127.0 + 0.5)));
        text = buffer;
    }
    else if (kind == 224 || kind == 208)
    {
        appendFormatC(text, "%.2f", value);
    }
    // Bypass and unassigned slots match no branch and give an empty text with kResultOk.
    toString128(string, text.getText());
    return kResultOk;
}

//==============================================================================
tresult PLUGIN_API VST3_Processor::initialize(FUnknown* context)
{
    // The engine counts as this processor's own again until a terminate hands it to a controller.
    engineHandedOver = false;
    // An engine that already exists is kept, so a repeated call does not build a second one. A
    // failed creation leaves null, which the other methods check for.
    if (engine == nullptr)
    {
        engine = createEngine();
        if (engine != nullptr)
        {
            engine->reset();
            engine->setHostCallback(this);
        }
    }
    // A controller may have been paired before there was an engine, so it is attached here, once
    // the engine is set up.
    if (VST3_EditController* controller = getController()) controller->attachProcessor(this);

    const tresult result = AudioEffect::initialize(context);
    if (result != kResultOk) return result;
    inputArrangement = 0;
    outputArrangement = SpeakerArr::kStereo;
    // Gives renderBlock channels to stand in with even before the host announces its block size;
    // setupProcessing enlarges them when needed.
    if (scratch == nullptr) allocateScratch(kMinScratchFrames);
    return kResultOk;
}

tresult PLUGIN_API VST3_Processor::terminate()
{
    // Who deletes the engine depends on the pairing at this moment: a paired controller takes it
    // over, otherwise it goes here.
    if (VST3_EditController* controller = getController())
    {
        // The controller keeps using the engine and deletes it in its own terminate.
        controller->processorTerminated(this);
        // Read by the destructor, which must not delete an engine that now belongs to the
        // controller.
        engineHandedOver = engine != nullptr;
    }
    else
    {
        destroyEngine(engine);
        // Cleared so that the destructor has nothing left to delete and a later initialize creates
        // a new engine.
        engine = nullptr;
    }
    freeScratch();
    return AudioEffect::terminate();
}

// One zeroed allocation holds two input and two output channels in a row. With 512 frames the
// inputs start at 0 and 512 and the outputs at 1024 and 1536. The old block is freed, so all four
// pointers are set again. As it allocates, it belongs in set-up calls and not in process.
void VST3_Processor::allocateScratch(int frames)
{
    scratch.reset(new float[static_cast<size_t>(frames) * 4]());
    scratchFrames = frames;
    for (int i = 0; i < 2; ++i)
    {
        scratchInputs[i] = scratch.get() + static_cast<size_t>(i) * frames;
        scratchOutputs[i] = scratch.get() + static_cast<size_t>(i + 2) * frames;
    }
}

// With scratch null, renderBlock returns at once, and with scratchFrames at 0 the next
// setupProcessing with a larger block allocates again.
void VST3_Processor::freeScratch()
{
    scratch.reset();
    scratchFrames = 0;
    scratchInputs[0] = scratchInputs[1] = nullptr;
    scratchOutputs[0] = scratchOutputs[1] = nullptr;
}

//==============================================================================
int32 PLUGIN_API VST3_Processor::getBusCount(MediaType type, BusDirection dir)
{
    if (type == kEvent) return dir == kInput ? 1 : 0;
    if (type == kAudio)
    {
        if (dir == kInput) return getAudioInputCount();
        // One stereo bus per engine output bundle. Before initialize there is no engine, hence no
        // output bus.
        return engine != nullptr ? engine->getOutputBundleCount() : 0;
    }
    return 0;
}

tresult PLUGIN_API VST3_Processor::getBusInfo(MediaType type, BusDirection dir, int32 index, BusInfo& info)
{
    // Going through getBusCount also refuses unknown media types and the missing event output, as
    // their count is 0.
    if (index < 0 || index >= getBusCount(type, dir)) return kResultFalse;
    info.mediaType = type;
    info.direction = dir;
    // An event bus counts MIDI channels, an audio bus counts speakers.
    info.channelCount = type == kEvent ? 16 : 2;
    info.busType = kMain;
    info.flags = BusInfo::kDefaultActive;
    // Inputs are numbered from 0 and outputs lettered from A: the event input is "0 Input Event
    // Bus", the first output "A Output Audio Bus".
    char indexText[16] = {};
    if (dir == kInput)
        std::snprintf(indexText, sizeof(indexText), "%d", index);
    else
        std::snprintf(indexText, sizeof(indexText), "%c", static_cast<char>('A' + index));
    char name[64] = {};
    std::snprintf(name, sizeof(name), "%s %s %s Bus", indexText, dir == kInput ? "Input" : "Output",
                  type == kEvent ? "Event" : "Audio");
    toString128(info.name, name);
    return kResultOk;
}

// Whatever input the host asks about, the answer is the first audio output; channel -1 means all
// of its channels.
tresult PLUGIN_API VST3_Processor::getRoutingInfo(RoutingInfo&, RoutingInfo& outInfo)
{
    outInfo.mediaType = kAudio;
    outInfo.busIndex = 0;
    outInfo.channel = -1;
    return kResultOk;
}

tresult PLUGIN_API VST3_Processor::setBusArrangements(SpeakerArrangement*, int32 numIns,
                                                      SpeakerArrangement* outputs, int32 numOuts)
{
    // Only the buses as they are can be had: a request for other counts is refused, not half applied.
    if (numIns != getBusCount(kAudio, kInput) || numOuts != getBusCount(kAudio, kOutput)) return kResultFalse;
    // A count of 0 may come with a null array, so the pointer matters only when there are entries
    // to read.
    if (numOuts > 0 && outputs == nullptr) return kResultFalse;
    // Every output has to be stereo; a single mono or surround entry refuses the whole request.
    for (int32 i = 0; i < numOuts; ++i)
        if (outputs[i] != SpeakerArr::kStereo) return kResultFalse;
    outputArrangement = SpeakerArr::kStereo;
    return kResultOk;
}

// The index is not looked at, since all buses of one direction share one arrangement.
tresult PLUGIN_API VST3_Processor::getBusArrangement(BusDirection dir, int32, SpeakerArrangement& arr)
{
    arr = dir == kInput ? inputArrangement : outputArrangement;
    return kResultOk;
}

// Remembers what the host was told. process compares each rendered block's latency with it and
// asks for a restart when they differ, so a negative latency is turned into 0 here just as it is
// there.
uint32 PLUGIN_API VST3_Processor::getLatencySamples()
{
    const int latency = engine != nullptr ? std::max(0, engine->getLatency()) : 0;
    toldLatency.store(latency, std::memory_order_relaxed);
    return static_cast<uint32>(latency);
}

tresult PLUGIN_API VST3_Processor::setupProcessing(ProcessSetup& setup)
{
    // Only 32-bit samples are processed: a 64-bit setup is refused, not half accepted.
    if (setup.symbolicSampleSize != kSample32 || setup.maxSamplesPerBlock < 0) return kResultFalse;
    // A rate the engine cannot run (none, negative, not a number, far beyond audio) keeps the previous setup.
    if (!(setup.sampleRate >= kMinSampleRate && setup.sampleRate <= kMaxSampleRate)) return kResultFalse;
    // The engine's rate is set only on a real change. The comparison is made in float, the
    // precision in which the engine gets the rate.
    if (engine != nullptr && engine->getSampleRate() != static_cast<float>(setup.sampleRate))
        engine->setSampleRate(static_cast<float>(setup.sampleRate));
    // The scratch channels stand in for missing output arrays: they hold a whole block.
    if (setup.maxSamplesPerBlock > scratchFrames) allocateScratch(setup.maxSamplesPerBlock);
    // Stored after all checks have passed. readTransport and fadeOutputs take the sample rate from
    // here.
    processSetup = setup;
    return kResultOk;
}

tresult PLUGIN_API VST3_Processor::setProcessing(TBool state)
{
    // Processing starts where the switch stands: no fade from a time when nothing played.
    if (state) bypassLevel = isBypassed() ? 0.0f : 1.0f;
    // Only starting resets the engine; a stop leaves it as it is.
    if (state && engine != nullptr) engine->reset();
    return kResultOk;
}

tresult PLUGIN_API VST3_Processor::setActive(TBool state)
{
    // A state restored while audio ran left changes to the render; they are made now, so the next
    // activation starts from the whole restored multi.
    if (!state && engine != nullptr) engine->onAudioStopped();
    return AudioEffect::setActive(state);
}

tresult PLUGIN_API VST3_Processor::notify(IMessage* message)
{
    if (message == nullptr) return kInvalidArgument;
    return AudioEffect::notify(message);
}

//==============================================================================
tresult PLUGIN_API VST3_Processor::process(ProcessData& data)
{
    // Both objects last until the function returns, so they cover the early returns too.
    const AudioThreadLogScope audioThread;
    const ScopedDenormalMode denormals;
    // 64-bit buffers are never written as floats (canProcessSampleSize refuses them).
    if (data.symbolicSampleSize != kSample32) return kResultFalse;
    // Read before the engine gets its events, so that whatever it asks through getTransport
    // already belongs to this block.
    if (data.processContext != nullptr) readTransport(*data.processContext);

    eventList.numEvents = 0;
    if (engine == nullptr)
    {
        // The host's buffers may hold anything on entry, so a block without an engine has to be
        // written as silence.
        clearOutputs(data);
        return kResultOk;
    }
    // Parameter changes go in ahead of the events. Their MIDI messages carry frame 0, so a program
    // change sent this way stands in the list before the notes of the same block.
    if (data.inputParameterChanges != nullptr) queueParameterChanges(*data.inputParameterChanges);
    if (data.inputEvents != nullptr) queueInputEvents(*data.inputEvents);

    // The hook runs after this block's events are collected but before the engine receives them.
    if (data.processMode == kOffline) beforeOfflineBlock();
    // The engine reads the list through a cast, so eventList has to keep the layout of the VST 2
    // event header followed by its pointers.
    engine->processEvents(reinterpret_cast<const Vst2::VstEvents*>(&eventList));
    eventList.numEvents = 0;
    // A host rendering offline may run far ahead of real time: sample streams then read what a
    // note needs at once instead of in the background, so an export never misses a frame.
    SampleFileSpigot::setSynchronousFill(data.processMode == kOffline ? 1 : 0);

    // The bypass switch fades the output out and in; once faded out the engine is not rendered.
    const float target = isBypassed() ? 0.0f : 1.0f;
    // The events above have been delivered by now, so a bypassed engine still receives note-offs
    // and value changes. The exact comparison with 0 works because the fade ends on its target
    // instead of near it.
    if (target == 0.0f && bypassLevel == 0.0f)
    {
        clearOutputs(data);
        return kResultOk;
    }
    renderBlock(data);
    // A latency other than the host last read (a unit with latency chosen, say): the host asks again.
    const int latency = std::max(0, engine->getLatency());
    const int told = toldLatency.load(std::memory_order_relaxed);
    // A negative told value means that the host has not read the latency yet, so there is nothing
    // to correct.
    if (told >= 0 && latency != told)
    {
        // Stored before the request, so one change causes one restart request instead of one in
        // every block until the host reads it again.
        toldLatency.store(latency, std::memory_order_relaxed);
        latencyChanged();
    }
    silenceNonFiniteOutput(data);
    if (bypassLevel != target) fadeOutputs(data, target);
    return kResultOk;
}

// Multiplies the outputs by a straight ramp from bypassLevel toward target. If the fade takes 480
// samples, step is 1/480 and a block of 120 samples moves the level by 0.25, so a fade can span
// several blocks.
void VST3_Processor::fadeOutputs(ProcessData& data, float target)
{
    // Before a setup has given a rate, 44100 keeps the step finite.
    const double rate = processSetup.sampleRate > 0.0 ? processSetup.sampleRate : 44100.0;
    const float step = 1.0f / std::max(1.0f, static_cast<float>(rate * kBypassFadeSeconds));
    // Moves by the given amount in either direction and stops exactly at the target, on which the
    // equality tests in process rely.
    const auto towardTarget = [target](float level, float by)
    { return target > level ? std::min(target, level + by) : std::max(target, level - by); };
    for (int bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
    {
        const AudioBusBuffers& buffers = data.outputs[bus];
        if (buffers.channelBuffers32 == nullptr) continue;
        for (int c = 0; c < buffers.numChannels; ++c)
        {
            float* samples = buffers.channelBuffers32[c];
            // Every channel starts from the same level, so all of them follow one ramp; the member
            // itself moves once, after the loops.
            float level = bypassLevel;
            for (int i = 0; samples != nullptr && i < data.numSamples; ++i)
            {
                level = towardTarget(level, step);
                samples[i] *= level;
            }
        }
    }
    // The whole block in one step. It is outside the channel loops, so the fade also advances when
    // the host gives no output buffers.
    bypassLevel = towardTarget(bypassLevel, step * static_cast<float>(std::max(data.numSamples, 0)));
}

void VST3_Processor::silenceNonFiniteOutput(ProcessData& data)
{
    if (data.outputs == nullptr || data.numSamples <= 0) return;
    // One NaN or infinity anywhere turns the sum into NaN, and it stays so whatever is added
    // later, which spares a test per sample. This needs strict floating-point rules: a build that
    // assumes finite math may drop the check.
    float sum = 0.0f;
    for (int bus = 0; bus < data.numOutputs; ++bus)
    {
        const AudioBusBuffers& buffers = data.outputs[bus];
        if (buffers.channelBuffers32 == nullptr) continue;
        for (int c = 0; c < buffers.numChannels; ++c)
            if (const float* samples = buffers.channelBuffers32[c])
                for (int i = 0; i < data.numSamples; ++i)
                    sum += samples[i] * 0.0f; // 0 for every number, NaN for a NaN or an infinity
    }
    // A NaN compares unequal to 0 and so falls through to the clearing; a negative zero compares
    // equal and passes.
    if (sum == 0.0f) return;
    clearOutputs(data);
    // Only a flag is set during rendering; the message is written when logSilencedOutput is
    // called.
    outputSilenced.store(true, std::memory_order_relaxed);
}

void VST3_Processor::logSilencedOutput()
{
    // The exchange comes first, so the flag is cleared even when the message has been logged
    // before. One instance logs it once, however many blocks are silenced.
    if (outputSilenced.exchange(false, std::memory_order_relaxed) && !outputSilenceLogged)
    {
        outputSilenceLogged = true;
        logMessage("P: output was not a number, block silenced");
    }
}

void VST3_Processor::readTransport(const ProcessContext& context)
{
    const auto tempo = static_cast<float>(context.tempo);
    transport.tempo.store(tempo, std::memory_order_relaxed);
    transport.ppqPosition = context.projectTimeMusic;
    transport.playing = (context.state & ProcessContext::kPlaying) != 0 ? 1 : 0;
    transport.timeSigNumerator.store(context.timeSigNumerator, std::memory_order_relaxed);
    transport.timeSigDenominator.store(context.timeSigDenominator, std::memory_order_relaxed);

    // At 48000 Hz and 120 beats per minute a beat is 24000 samples. A tempo of 0 gives infinity or
    // NaN, which the next test turns away.
    const double samplesPerBeat = processSetup.sampleRate * 60.0 / static_cast<double>(tempo);
    // The remainders below need a beat of at least one sample: a tempo of 0 or a
    // sample rate of 0 leaves the sample counts as they were.
    if (!std::isfinite(samplesPerBeat) || samplesPerBeat < 1.0 || samplesPerBeat > 1.0e9) return;
    const auto beat = static_cast<int32>(samplesPerBeat);
    // In 4/4 with that beat a bar has 96000 samples. The limits below keep the casts within int32;
    // a value beyond them leaves the previous counts in place.
    const double barSamples = context.timeSigNumerator * samplesPerBeat;
    const double sinceBarSamples = (context.projectTimeMusic - context.barPositionMusic) * samplesPerBeat;
    if (!std::isfinite(barSamples) || !std::isfinite(sinceBarSamples) || std::fabs(barSamples) > 2.0e9 ||
        std::fabs(sinceBarSamples) > 2.0e9)
        return;
    transport.samplesPerBar = static_cast<int32>(barSamples);
    const auto sinceBar = static_cast<int32>(sinceBarSamples);
    // Counted from the bar's start: 1.5 beats in, 36000 samples have passed and 60000 remain.
    // Exactly on the bar line the result is a full bar, not 0.
    transport.samplesToNextBar = transport.samplesPerBar - sinceBar;
    // 36000 % 24000 leaves 12000, so 12000 samples remain to the next beat. The outer remainder
    // turns a full beat into 0 when the position lies exactly on one.
    transport.samplesToNextBeat = (beat - sinceBar % beat) % beat;
}

void VST3_Processor::queueParameterChanges(IParameterChanges& changes)
{
    const int32 count = changes.getParameterCount();
    for (int32 i = 0; i < count; ++i)
    {
        IParamValueQueue* queue = changes.getParameterData(i);
        if (queue == nullptr) continue;
        const int32 points = queue->getPointCount();
        int32 offset = 0;
        ParamValue value = 0.0;
        // Only the last point of a queue counts and its frame offset is dropped, so a curve within
        // a block arrives as its final value. A queue without points is skipped.
        if (points <= 0 || queue->getPoint(points - 1, offset, value) != kResultOk) continue;
        const auto id = static_cast<int>(queue->getParameterId());
        const auto v = static_cast<float>(value);

        const int param = getEngineParamId(id);
        if (param >= 0)
        {
            // The engine stores the value; its audio-side effects run at the start of the render.
            const float engineValue = fromHostValue(param, v);
            engine->setParameter(param, engineValue);
            // The editor gets the converted engine value, the scale its controls work in, not the
            // host's 0..1 value.
            if (VST3_EditController* controller = getController()) controller->updateEditor(param, engineValue);
            continue;
        }
        if (id == Vst3ParamIds::kBypass)
        {
            // process reads the switch later in the same block, so the fade starts at once.
            bypass.store(value > 0.5, std::memory_order_relaxed);
            continue;
        }
        int controller = 0;
        int channel = 0;
        const int kind = getMidiAssignment(id, controller, channel);
        if (kind == 0) continue;
        const int m = toMidiValue(v);
        if (kind == 176)
        {
            // The channel fills the low four bits of the status: 176 | 3 is 179, a control change
            // on the fourth channel.
            appendMidiEvent(0, 0, kind | channel, controller, m);
        }
        else if (kind == 192 || kind == 208)
        {
            // Program change and channel pressure have a single data byte, so the second one stays
            // 0.
            appendMidiEvent(0, 0, kind | channel, m, 0);
        }
        else
        {
            const double limited = value > 0.0 ? std::min(value, 1.0) : 0.0; // also a NaN
            // Pitch bend has 14 bits, sent low seven bits first: 0.25 gives 4095, which becomes
            // 127 and 31 (31 * 128 + 127).
            const auto bend = static_cast<int>(limited * 16383.0);
            appendMidiEvent(0, 0, kind | channel, bend % 128, bend / 128);
        }
    }
}

// Fills the next slot and returns it for further fields, or returns null when the list is full and
// the event is dropped. The slot is used again in the next block, so the pointer must not be kept.
Vst2::VstMidiEvent* VST3_Processor::appendMidiEvent(int deltaFrames, int flags, int status, int data1,
                                                    int data2)
{
    if (eventList.numEvents >= kMaxEvents) return nullptr;
    Vst2::VstMidiEvent& event = eventSlots[eventList.numEvents++].midi;
    // Clears the whole slot, not just the MIDI part, because it may still hold a system exclusive
    // event from an earlier block.
    std::memset(&event, 0, sizeof(EventSlot));
    event.type = Vst2::kVstMidiType;
    event.byteSize = sizeof(Vst2::VstMidiEvent);
    event.deltaFrames = deltaFrames;
    event.flags = flags;
    event.midiData[0] = static_cast<char>(status & 0xFF);
    event.midiData[1] = static_cast<char>(data1 & 0xFF);
    event.midiData[2] = static_cast<char>(data2 & 0xFF);
    return &event;
}

void VST3_Processor::queueInputEvents(IEventList& events)
{
    const int32 count = events.getEventCount();
    // The bound stops at a full list, and the system exclusive case relies on it when it takes a
    // slot without a check of its own.
    for (int32 i = 0; i < count && eventList.numEvents < kMaxEvents; ++i)
    {
        Event event{};
        if (events.getEvent(i, event) != kResultOk) continue;
        // Only the live bit is carried over; the host's other event flags are dropped.
        const int flags = event.flags & Event::kIsLive;
        switch (event.type)
        {
        case Event::kNoteOnEvent:
        {
            // A pitch outside 0..127 would index the parts' key tables: dropped here.
            if (event.noteOn.pitch < 0 || event.noteOn.pitch > 127) break;
            // The channel is combined with the status bits, so a larger number would change the
            // message itself: 0x90 | 32 is 0xB0, a control change.
            const int channel = std::clamp<int>(event.noteOn.channel, 0, 15);
            appendMidiEvent(event.sampleOffset, flags, 0x90 | channel, event.noteOn.pitch,
                            toMidiValue(event.noteOn.velocity));
            break;
        }
        case Event::kNoteOffEvent:
        {
            if (event.noteOff.pitch < 0 || event.noteOff.pitch > 127) break;
            const int channel = std::clamp<int>(event.noteOff.channel, 0, 15);
            const int velocity = toMidiValue(event.noteOff.velocity);
            // The release velocity goes into both the data byte and the separate VST 2 field. The
            // pointer is null when the list is full.
            if (Vst2::VstMidiEvent* midi =
                    appendMidiEvent(event.sampleOffset, flags, 0x80 | channel, event.noteOff.pitch, velocity))
                midi->noteOffVelocity = static_cast<char>(velocity & 0xFF);
            break;
        }
        case Event::kPolyPressureEvent:
        {
            // Unlike a note, a pressure event with a pitch outside 0..127 is kept and moved to the
            // nearest valid key.
            const int channel = std::clamp<int>(event.polyPressure.channel, 0, 15);
            appendMidiEvent(event.sampleOffset, flags, 0xA0 | channel,
                            std::clamp<int>(event.polyPressure.pitch, 0, 127),
                            toMidiValue(event.polyPressure.pressure));
            break;
        }
        case Event::kDataEvent:
        {
            if (event.data.type != DataEvent::kMidiSysEx) break;
            Vst2::VstMidiSysexEvent& sysex = eventSlots[eventList.numEvents++].sysex;
            std::memset(&sysex, 0, sizeof(EventSlot));
            sysex.type = Vst2::kVstSysExType;
            sysex.byteSize = sizeof(Vst2::VstMidiSysexEvent);
            sysex.deltaFrames = event.sampleOffset;
            sysex.flags = flags;
            sysex.dumpBytes = static_cast<Vst2::VstInt32>(event.data.size);
            // The bytes are not copied: the event points into the host's memory. That holds
            // because process passes the list on and empties it within the same call.
            sysex.sysexDump = reinterpret_cast<char*>(const_cast<uint8*>(event.data.bytes));
            break;
        }
        default:
            break;
        }
    }
}

// Gives the engine two channel pointers for each output bundle, using the host's buffers where
// they exist and scratch channels elsewhere, so the engine need not deal with missing buses.
void VST3_Processor::renderBlock(ProcessData& data)
{
    if (data.numSamples <= 0 || scratch == nullptr) return;
    // Frames beyond the scratch channels (a host ignoring its own maximum block size) are left silent.
    const int frames = std::min(data.numSamples, scratchFrames);
    const int hostBuses = data.outputs != nullptr ? std::max<int32>(data.numOutputs, 0) : 0;
    const int pairs = std::min<int>(engine->getOutputBundleCount(), hostBuses);
    // Two pointers per bus, so the array's length sets the limit on the number of pairs.
    const int maxPairs = static_cast<int>(std::size(outputPointers) / 2);
    int used = 0;
    for (int bus = 0; bus < std::min(pairs, maxPairs); ++bus)
    {
        AudioBusBuffers& buffers = data.outputs[bus];
        const bool hasArrays = buffers.channelBuffers32 != nullptr && buffers.numChannels > 0;
        for (int c = 0; c < 2; ++c)
        {
            float* channel = nullptr;
            // A mono bus has one channel, so min(1, 0) picks channel 0 again and both sides of the
            // pair get the same buffer.
            if (hasArrays) channel = buffers.channelBuffers32[std::min(c, buffers.numChannels - 1)];
            outputPointers[used++] = channel != nullptr ? channel : scratchOutputs[c];
        }
        // The bus may still carry the silence bits of an earlier clearOutputs, and a host could
        // then skip audio that is there.
        buffers.silenceFlags = 0;
    }
    // Pairs the host gave no bus for still render into the scratch channels.
    while (used < 2 * engine->getOutputBundleCount() && used < static_cast<int>(std::size(outputPointers)))
    {
        // All surplus pairs share the same two channels, and what is rendered there is thrown
        // away. With 4 bundles and 1 host bus, pointers 0 and 1 are the host's and 2 to 7
        // alternate between left and right scratch.
        outputPointers[used] = scratchOutputs[used % 2];
        ++used;
    }
    engine->processReplacing(scratchInputs, outputPointers, frames);
    // Silences the part of the block that was not rendered: with 1024 scratch frames and a block
    // of 1500, the last 476 samples. A block that fits is not touched.
    for (int bus = 0; bus < data.numOutputs && data.outputs != nullptr; ++bus)
    {
        AudioBusBuffers& buffers = data.outputs[bus];
        if (buffers.channelBuffers32 == nullptr) continue;
        for (int c = 0; c < buffers.numChannels; ++c)
            if (buffers.channelBuffers32[c] != nullptr && data.numSamples > frames)
                std::memset(buffers.channelBuffers32[c] + frames, 0,
                            sizeof(float) * static_cast<size_t>(data.numSamples - frames));
    }
}

void VST3_Processor::clearOutputs(ProcessData& data)
{
    if (data.outputs == nullptr || data.numSamples <= 0) return;
    for (int bus = 0; bus < data.numOutputs; ++bus)
    {
        AudioBusBuffers& buffers = data.outputs[bus];
        if (buffers.channelBuffers32 == nullptr) continue;
        for (int c = 0; c < buffers.numChannels; ++c)
            if (buffers.channelBuffers32[c] != nullptr)
                std::memset(buffers.channelBuffers32[c], 0,
                            sizeof(float) * static_cast<size_t>(data.numSamples));
        // One bit per channel tells the host that it is silent: two channels give (1 << 2) - 1 =
        // 3. Shifting a 64-bit value by 64 is undefined, hence the separate case.
        buffers.silenceFlags =
            buffers.numChannels >= 64 ? ~uint64(0) : (uint64(1) << buffers.numChannels) - 1;
    }
}

//==============================================================================
void VST3_Processor::getTimeSignature(int& numerator, int& denominator)
{
    numerator = transport.timeSigNumerator.load(std::memory_order_relaxed);
    denominator = transport.timeSigDenominator.load(std::memory_order_relaxed);
}

// Fills in the transport of the last block that carried one and returns its musical position,
// which speed does not change.
double VST3_Processor::getTransport(XjHostTransport& out, float speed)
{
    out.tempo = transport.tempo.load(std::memory_order_relaxed);
    out.samplesToNextBeat = transport.samplesToNextBeat;
    out.samplesToNextBar = transport.samplesToNextBar;
    out.samplesPerBar = transport.samplesPerBar;
    out.playing = transport.playing != 0;
    // Speeds within a thousandth of 1 count as 1, and zero or negative speeds are ignored, so the
    // division below is defined. At speed 2 a tempo of 120 becomes 240 and 12000 samples to the
    // next beat become 6000.
    if ((speed <= 0.999f || speed >= 1.001f) && speed > 0.0f)
    {
        const float inverse = 1.0f / speed;
        out.tempo *= speed;
        out.samplesToNextBeat = static_cast<int>(static_cast<float>(out.samplesToNextBeat) * inverse);
        out.samplesToNextBar = static_cast<int>(static_cast<float>(out.samplesToNextBar) * inverse);
        out.samplesPerBar = static_cast<int>(static_cast<float>(out.samplesPerBar) * inverse);
    }
    return transport.ppqPosition;
}

// The way to the host leads through the controller; without one the request is dropped.
void VST3_Processor::requestRestart(int32 flags)
{
    if (VST3_EditController* controller = getController()) controller->postRestart(flags);
}

void VST3_Processor::paramTitlesChanged()
{
    requestRestart(kParamTitlesChanged);
}

void VST3_Processor::latencyChanged()
{
    requestRestart(kLatencyChanged);
}

//==============================================================================
tresult PLUGIN_API VST3_Processor::getState(IBStream* state)
{
    // Layout, little-endian: magic, version and chunk size as 64-bit integers, the chunk with its
    // zero, then bypass as a 32-bit integer. setState reads the fields in this order.
    if (state == nullptr) return kResultFalse;
    IBStreamer streamer(state, kLittleEndian);
    if (!streamer.writeInt64(kStateMagic) || !streamer.writeInt64(kStateVersion)) return kResultFalse;
    if (engine == nullptr) return kResultFalse;
    XjString chunk;
    if (engine->getChunk(chunk) <= 0) return kResultFalse;
    // The chunk is the document text with its terminating zero.
    const int64 size = static_cast<int64>(chunk.getLength()) + 1;
    if (!streamer.writeInt64(size)) return kResultFalse;
    const char* bytes = chunk.getText();
    int64 written = 0;
    while (written < size)
    {
        // A chunk of 2500 bytes goes out as 1024, 1024 and 452.
        const auto piece = static_cast<int32>(std::min<int64>(size - written, kStatePiece));
        int32 done = 0;
        // A stream may take fewer bytes than offered, and the loop goes on from there; one that
        // takes none ends the save instead of looping forever.
        if (state->write(const_cast<char*>(bytes + written), piece, &done) != kResultOk || done <= 0)
            return kResultFalse;
        written += done;
    }
    return streamer.writeInt32(isBypassed() ? 1 : 0) ? kResultOk : kResultFalse;
}

tresult PLUGIN_API VST3_Processor::setState(IBStream* state)
{
    if (state == nullptr) return kResultFalse;
    std::vector<char> chunk;
    int64 position = 0;
    // Tried first because such a bank is recognised by its own markers. The attempt moves the
    // stream and may leave bytes in chunk, so the stream is rewound below and the other readers
    // clear chunk first.
    if (readVst2BankChunk(*state, chunk))
    {
        // Only the bank's opaque chunk counts; its programs and bypass are not used.
        return handChunkToEngine(chunk) ? kResultOk : kResultFalse;
    }
    state->seek(0, IBStream::kIBSeekSet, &position);
    IBStreamer streamer(state, kLittleEndian);
    int64 magic = 0;
    if (!streamer.readInt64(magic)) return kResultFalse;
    int64 version = 0;
    int64 size = 0;
    // Without the magic the eight bytes just read belong to the chunk, so reading starts over.
    // Version and size stay 0, which selects the unsized reader.
    if (magic != kStateMagic)
        state->seek(0, IBStream::kIBSeekSet, &position);
    else if (!streamer.readInt64(version) || !streamer.readInt64(size))
        return kResultFalse;

    // Only a sized state has the bypass field at its end; the other forms leave the switch as it
    // is.
    const bool sized = version >= 1 && size > 0;
    if (!(sized ? readSizedChunk(*state, size, chunk) : readUnsizedChunk(*state, chunk))) return kResultFalse;
    int32 flag = 0;
    // The bypass field is read before the chunk is handed over, so a cut stream changes nothing.
    if (sized && !streamer.readInt32(flag)) return kResultFalse;
    if (!handChunkToEngine(chunk)) return kResultFalse;
    // Set after the engine has accepted the chunk, so a refused state leaves the bypass unchanged
    // too.
    if (sized) bypass.store(flag > 0, std::memory_order_relaxed);
    return kResultOk;
}

bool VST3_Processor::readSizedChunk(IBStream& state, int64 size, std::vector<char>& chunk)
{
    // The size comes from the stream: the buffer grows only with bytes actually read.
    if (size > kMaxChunkBytes) return false;
    chunk.clear();
    while (static_cast<int64>(chunk.size()) < size)
    {
        // The last piece is only what is missing, so the reader stops exactly at the field behind
        // the chunk.
        const auto piece = static_cast<int32>(std::min<int64>(size - static_cast<int64>(chunk.size()), kStatePiece));
        const size_t at = chunk.size();
        chunk.resize(at + static_cast<size_t>(piece));
        int32 done = 0;
        // A short read counts as a cut stream and fails, although the vector already holds some
        // bytes; the caller must not use them.
        if (state.read(chunk.data() + at, piece, &done) != kResultOk || done != piece) return false;
    }
    return true;
}

// Reads to the end of the stream, as there is no length to go by. An error or an empty read counts
// as the end, so an empty stream gives true with an empty chunk.
bool VST3_Processor::readUnsizedChunk(IBStream& state, std::vector<char>& chunk)
{
    chunk.clear();
    char piece[kStatePiece];
    for (;;)
    {
        int32 done = 0;
        if (state.read(piece, kStatePiece, &done) != kResultOk || done <= 0) return true;
        // The limit keeps the copy inside the buffer should a stream report more bytes than were
        // asked for.
        chunk.insert(chunk.end(), piece, piece + std::min<int32>(done, kStatePiece));
        if (static_cast<int64>(chunk.size()) > kMaxChunkBytes) return false;
    }
}

// Returns false for anything that is not such a bank and leaves the stream wherever reading
// stopped, so the caller has to rewind it.
bool VST3_Processor::readVst2BankChunk(IBStream& state, std::vector<char>& chunk)
{
    // An optional "VstW" header, then an "fxb" bank whose magic "FBCh" marks an opaque chunk;
    // every field big-endian. A regular "FxBk" bank of programs carries no chunk for this engine.
    int64 position = 0;
    state.seek(0, IBStream::kIBSeekSet, &position);
    IBStreamer streamer(&state, kBigEndian);
    char id[4] = {};
    auto readId = [&](char* out) { return streamer.readRaw(out, 4) == 4; };
    if (!readId(id)) return false;
    if (std::memcmp(id, "VstW", 4) == 0)
    {
        int32 headerSize = 0;
        // The header is skipped by reading it into a 64-byte buffer, so a longer one is refused.
        if (!streamer.readInt32(headerSize) || headerSize < 0 || headerSize > 64) return false;
        char skipped[64];
        if (headerSize > 0 && streamer.readRaw(skipped, headerSize) != headerSize) return false;
        if (!readId(id)) return false;
    }
    if (std::memcmp(id, "CcnK", 4) != 0) return false;
    int32 byteSize = 0;
    char fxMagic[4] = {};
    if (!streamer.readInt32(byteSize) || !readId(fxMagic)) return false;
    if (std::memcmp(fxMagic, "FBCh", 4) != 0) return false;
    // version, fxID, fxVersion, numPrograms, then 128 bytes (current program and reserved space).
    char fields[4 * 4 + 128];
    // Four 32-bit fields and 128 more bytes, 144 in all, are read just to reach the chunk size
    // behind them.
    if (streamer.readRaw(fields, sizeof(fields)) != static_cast<int32>(sizeof(fields))) return false;
    int32 chunkSize = 0;
    if (!streamer.readInt32(chunkSize) || chunkSize <= 0) return false;
    return readSizedChunk(state, chunkSize, chunk);
}

// Passes the text to the engine and, when it was accepted, has the editor and the host read the
// new values. Without an engine it reports success and the chunk is dropped.
bool VST3_Processor::handChunkToEngine(std::vector<char>& chunk)
{
    if (engine == nullptr) return true;
    // The engine reads a zero-terminated text (an empty chunk has no buffer until terminated).
    const size_t size = chunk.size();
    chunk.push_back(0);
    // The length stops at the first zero and stays within the bytes received: a saved chunk of
    // 1001 bytes with its terminator gives 1000, one of 500 bytes without a zero gives 500.
    const auto length = static_cast<int>(strnlen(chunk.data(), size));
    const bool read = engine->setChunk(chunk.data(), length) != 0;
    // The editor refreshes every control on its next tick (this may not be the user-interface thread).
    if (read)
        if (VST3_EditController* controller = getController())
            controller->updateEditor(PartUpdateRouting::kFullRefreshTag,
                                     engine->getParameter(PartUpdateRouting::kFullRefreshTag));
    // The restored learns bind automation slots: the host reads their titles and flags again.
    if (read) requestRestart(kParamTitlesChanged);
    return read;
}

//==============================================================================
tresult PLUGIN_API KestrinVST3_Processor::initialize(FUnknown* context)
{
    // Done before the base class creates the engine, and skipped when one exists already.
    if (engine == nullptr)
    {
        // The pools are configured before ThreadPool::initialize starts them.
        ThreadPool::configureSubPool(1, 24, "Streaming", 2);
        ThreadPool::configureSubPool(0, 12, "General Purpose", 1);
        // Started here, so that the first job a part queues from the audio thread never starts it there.
        ThreadPool::initialize();
        // Only rendering reads the waveform tables: they build beside the engine's set-up, and activation
        // waits for them.
        SynthWaveforms::buildInBackground();
    }
    return VST3_Processor::initialize(context);
}

tresult PLUGIN_API KestrinVST3_Processor::setupProcessing(ProcessSetup& setup)
{
    // The base class checks the setup first, so a refused one does not reach the master engine.
    const tresult result = VST3_Processor::setupProcessing(setup);
    if (result != kResultOk) return result;
    // Some hosts render without activating first: the waveform tables are ready once the setup is.
    SynthWaveforms::get();
    // The base class accepts a maximum block of 0, while the engine is told at least 1.
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine))
        master->setMaximumBlockSize(std::max<int32>(setup.maxSamplesPerBlock, 1));
    return result;
}

tresult PLUGIN_API KestrinVST3_Processor::setActive(TBool state)
{
    // Preparation for playing comes before the base call; for a stop, the base class itself tells
    // the engine.
    if (state)
    {
        // The audio thread reads the waveform tables from its first block on.
        SynthWaveforms::get();
        if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine)) master->onAudioStarting();
    }
    return VST3_Processor::setActive(state);
}

void KestrinVST3_Processor::beforeOfflineBlock()
{
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine)) master->makeOwedNotes();
}

void KestrinVST3_Processor::logSilencedOutput()
{
    VST3_Processor::logSilencedOutput();
    auto* master = static_cast<ZuzavUvivurEngine*>(engine);
    if (master == nullptr) return;
    // Keeps only parts not reported before: with part 1 logged (binary 0001) and parts 1 and 3
    // taken (0101), fresh is 0100 and one line for part 3 is written.
    const unsigned fresh = master->takeSilencedParts() & ~loggedSilencedParts;
    loggedSilencedParts |= fresh;
    for (int i = 0; i < 32; ++i)
        if ((fresh & (1u << i)) != 0) logMessage("P: part %d made samples that are no number or far beyond full scale: cleared", i + 1);
}

int KestrinVST3_Processor::getEngineParamId(int id) const
{
    // The engine is always the master this class created (asked on the audio thread: no dynamic_cast).
    auto* master = static_cast<ZuzavUvivurEngine*>(engine);
    const int slot = getAutomationSlot(id);
    if (master == nullptr || slot < 0) return -1;
    // The master's own assignment of slots replaces the base class's hostIndexToParameter.
    return master->getParamForHostAutomationId(slot);
}

// Needs an engine, as the pointer is used unchecked. Callers come here with a parameter from
// getEngineParamId, which is negative when there is none. Without a learn table the value passes
// unchanged.
double KestrinVST3_Processor::toHostValue(int param, float value) const
{
    MidiLearnTable* learns = static_cast<ZuzavUvivurEngine*>(engine)->getLearnTable();
    return learns != nullptr ? learns->choiceToNormalized(param, value) : value;
}

// The opposite direction of toHostValue, under the same condition that an engine exists.
float KestrinVST3_Processor::fromHostValue(int param, float value) const
{
    MidiLearnTable* learns = static_cast<ZuzavUvivurEngine*>(engine)->getLearnTable();
    return learns != nullptr ? learns->normalizedToChoice(param, value) : value;
}

// Takes a change from the engine's side: first into the master engine, then to the editor's
// controls, and last to the host if the parameter has an automation slot.
void KestrinVST3_Processor::engineParamChanged(int id, float value, int, int gesture)
{
    // The engine is always the master this class created.
    auto* master = static_cast<ZuzavUvivurEngine*>(engine);
    if (master == nullptr) return;
    // While an edit gesture of the editor is in progress, its changes merge into one undo step.
    VST3_EditController* controller = getController();
    const KestrinVST3_Editor* editor = controller != nullptr ? controller->getEditor() : nullptr;
    master->applyEngineParamChange(id, value, editor != nullptr && editor->isEditInProgress());
    // The engine has its new value by now; without a controller there is nobody else to tell.
    if (controller == nullptr) return;
    controller->updateEditor(id, value);
    float hostValue = value;
    const int slot = master->hostAutomationSlotFor(id, hostValue);
    // A negative slot means that the host does not automate this parameter, so only the editor
    // hears of the change.
    if (slot >= 0) controller->engineValueChanged(slot, hostValue, gesture != 0);
}

XjEngine* KestrinVST3_Processor::createEngine()
{
    // A failed allocation gives null instead of an exception; setUpMaster passes it on and
    // initialize goes on without an engine.
    return setUpMaster(new (std::nothrow) KestrinMasterEngine(this));
}

// The callback is set before initialize, and the default multi is loaded last, into an engine that
// already has its sample rate and block size. setupProcessing corrects both when the host
// announces others.
XjEngine* KestrinVST3_Processor::setUpMaster(KestrinMasterEngine* master)
{
    if (master == nullptr) return nullptr;
    master->setHostCallback(this);
    master->initialize(this);
    master->setSampleRate(static_cast<float>(processSetup.sampleRate));
    master->setMaximumBlockSize(std::max<int32>(processSetup.maxSamplesPerBlock, 1));
    // A new instance starts with the user's default multi (the editor would ask for it on opening).
    master->loadDefaultMulti(0);
    return master;
}

// cleanup comes before the delete, while the whole object still exists. Null is accepted: the cast
// gives null and the delete does nothing. The caller's own pointer is not cleared, which terminate
// does itself.
void VST3_Processor::destroyEngine(XjEngine* engine)
{
    if (auto* master = dynamic_cast<ZuzavUvivurEngine*>(engine)) master->cleanup();
    delete engine;
}
