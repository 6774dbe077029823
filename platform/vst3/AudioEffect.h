#pragma once

#include "public.sdk/source/vst/vstcomponent.h"
#include "pluginterfaces/vst/ivstaudioprocessor.h"

namespace Steinberg
{
namespace Vst
{

/**
    The base of an audio processor component: a Component with audio and event
    bus lists that also answers IAudioProcessor and IProcessContextRequirements.
    Keeps the last process setup; processes 32-bit samples by default.
*/
class AudioEffect : public Component, public IAudioProcessor, public IProcessContextRequirements
{
public:
    AudioEffect();

    /** Adds an audio input bus with the given arrangement; the new bus. */
    AudioBus* addAudioInput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    /** Adds an audio output bus with the given arrangement; the new bus. */
    AudioBus* addAudioOutput(const TChar* name, SpeakerArrangement arrangement, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    /** Adds an event input bus of channelCount channels; the new bus. */
    EventBus* addEventInput(const TChar* name, int32 channelCount = 16, BusType busType = kMain,
                            int32 flags = BusInfo::kDefaultActive);
    /** Adds an event output bus of channelCount channels; the new bus. */
    EventBus* addEventOutput(const TChar* name, int32 channelCount = 16, BusType busType = kMain,
                             int32 flags = BusInfo::kDefaultActive);
    /** The audio input or output bus at index, null when out of range. */
    AudioBus* getAudioInput(int32 index);
    AudioBus* getAudioOutput(int32 index);

    //--- IAudioProcessor
    tresult PLUGIN_API setBusArrangements(SpeakerArrangement* inputs, int32 numIns,
                                          SpeakerArrangement* outputs, int32 numOuts) SMTG_OVERRIDE;
    tresult PLUGIN_API getBusArrangement(BusDirection dir, int32 index,
                                         SpeakerArrangement& arr) SMTG_OVERRIDE;
    tresult PLUGIN_API canProcessSampleSize(int32 symbolicSampleSize) SMTG_OVERRIDE;
    uint32 PLUGIN_API getLatencySamples() SMTG_OVERRIDE { return 0; }
    tresult PLUGIN_API setupProcessing(ProcessSetup& setup) SMTG_OVERRIDE;
    tresult PLUGIN_API setProcessing(TBool) SMTG_OVERRIDE { return kNotImplemented; }
    uint32 PLUGIN_API getTailSamples() SMTG_OVERRIDE { return kNoTail; }

    //--- IProcessContextRequirements
    uint32 PLUGIN_API getProcessContextRequirements() SMTG_OVERRIDE { return 0; }

    OBJ_METHODS(AudioEffect, Component)
    DEFINE_INTERFACES
    DEF_INTERFACE(IAudioProcessor)
    DEF_INTERFACE(IProcessContextRequirements)
    END_DEFINE_INTERFACES(Component)
    REFCOUNT_METHODS(Component)

protected:
    ProcessSetup processSetup;
};

} // namespace Vst
} // namespace Steinberg
