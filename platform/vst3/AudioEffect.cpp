/*
 * Keeps the bus lists and processing setup of an audio processor and answers the host's queries
 * from them. The add methods append to the lists, so a bus's index is the order in which it was
 * added within its list. The arrangement methods read those lists through the index getters, and
 * setupProcessing stores the host's setup only after canProcessSampleSize accepts its sample size.
 */
#include "platform/vst3/AudioEffect.h"

namespace Steinberg
{
namespace Vst
{

AudioEffect::AudioEffect()
{
    // These values hold until the first successful setupProcessing replaces the whole record.
    processSetup.processMode = kRealtime;
    processSetup.symbolicSampleSize = kSample32;
    processSetup.maxSamplesPerBlock = 1024;
    processSetup.sampleRate = 44100.0;
}

AudioBus* AudioEffect::addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                     int32 flags)
{
    auto* bus = new AudioBus(name, busType, flags, arrangement);
    // With false, IPtr takes over the reference the new bus starts with instead of adding one,
    // which would keep the bus alive after the list is gone. The caller gets a borrowed pointer.
    audioInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType,
                                      int32 flags)
{
    auto* bus = new AudioBus(name, busType, flags, arrangement);
    audioOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* AudioEffect::addEventInput(const TChar* name, int32 channelCount, BusType busType, int32 flags)
{
    auto* bus = new EventBus(name, busType, flags, channelCount);
    eventInputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

EventBus* AudioEffect::addEventOutput(const TChar* name, int32 channelCount, BusType busType, int32 flags)
{
    auto* bus = new EventBus(name, busType, flags, channelCount);
    eventOutputs.push_back(IPtr<Bus>(bus, false));
    return bus;
}

AudioBus* AudioEffect::getAudioInput(int32 index)
{
    // The test is made on the signed index because a negative one would turn into a huge value in
    // the size_t cast.
    if (index < 0 || index >= static_cast<int32>(audioInputs.size())) return nullptr;
    return FCast<AudioBus>(audioInputs.at(static_cast<size_t>(index)));
}

AudioBus* AudioEffect::getAudioOutput(int32 index)
{
    if (index < 0 || index >= static_cast<int32>(audioOutputs.size())) return nullptr;
    return FCast<AudioBus>(audioOutputs.at(static_cast<size_t>(index)));
}

tresult PLUGIN_API AudioEffect::setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                                   SpeakerArrangement* outputs, int32 numOuts)
{
    // Accepts exactly the arrangements the buses already have.
    if (numIns != static_cast<int32>(audioInputs.size()) ||
        numOuts != static_cast<int32>(audioOutputs.size()))
        return kResultFalse;
    // A null array is refused only when there is a bus to compare, so an effect without inputs
    // accepts numIns 0 with null.
    for (int32 i = 0; i < numIns; ++i)
        if (inputs == nullptr || getAudioInput(i)->getArrangement() != inputs[i]) return kResultFalse;
    for (int32 i = 0; i < numOuts; ++i)
        if (outputs == nullptr || getAudioOutput(i)->getArrangement() != outputs[i]) return kResultFalse;
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::getBusArrangement(BusDirection dir, int32 index, SpeakerArrangement& arr)
{
    // Any direction other than kInput is looked up among the outputs.
    AudioBus* bus = dir == kInput ? getAudioInput(index) : getAudioOutput(index);
    if (bus == nullptr) return kInvalidArgument;
    arr = bus->getArrangement();
    return kResultTrue;
}

tresult PLUGIN_API AudioEffect::canProcessSampleSize(int32 symbolicSampleSize)
{
    return symbolicSampleSize == kSample32 ? kResultTrue : kResultFalse;
}

tresult PLUGIN_API AudioEffect::setupProcessing(ProcessSetup& setup)
{
    // This is a virtual call, so a subclass that accepts more sample sizes widens this check too.
    // On refusal the previous setup stays in force.
    if (canProcessSampleSize(setup.symbolicSampleSize) != kResultTrue) return kResultFalse;
    processSetup = setup;
    return kResultOk;
}

} // namespace Vst
} // namespace Steinberg
