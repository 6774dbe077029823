#pragma once

#include "tools/vst3-host/Vst3HostContext.h"
#include "tools/vst3-host/Vst3HostEvents.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"
#include "pluginterfaces/vst/ivstcomponent.h"
#include "pluginterfaces/vst/ivstmessage.h"
#include "pluginterfaces/vst/ivstprocesscontext.h"

#include <string>
#include <vector>

/**
    One plug-in instance as a host drives it: the component created from the
    factory's first audio module class, its controller created from the class
    id the component names, both initialised with the host context and
    connected. setup prepares processing; process renders one block into the
    host's output buffers (one stereo pair per output bus) with the events and
    parameter changes queued for it.
*/
class Vst3HostPlugin
{
public:
    explicit Vst3HostPlugin(Vst3HostContext& context);
    ~Vst3HostPlugin();
    Vst3HostPlugin(const Vst3HostPlugin&) = delete;
    Vst3HostPlugin& operator=(const Vst3HostPlugin&) = delete;

    /** Creates, initialises and connects processor and controller; false with a message on failure. */
    bool create(Steinberg::IPluginFactory* factory, std::string& error);
    /** Stops processing, disconnects, terminates and releases both. */
    void destroy();

    /** setupProcessing (32-bit, real time), activates every bus, setActive and setProcessing. False when
        the plug-in refuses the set-up (or a block is below one frame): the instance stays stopped and the
        host keeps its previous rate, block size and buffers. */
    bool setup(double sampleRate, int maxBlockSize);
    /** The process mode of the next setup and of every block (kRealtime unless set). */
    void setProcessMode(Steinberg::int32 mode) { processMode = mode; }
    /** setProcessing(false) and setActive(false). */
    void stop();

    /** Renders one block of frames (at most the maximum block size, none before a set-up was accepted) with
     * the queued events and changes, then clears them; kInvalidArgument for more frames. */
    Steinberg::tresult process(int frames);
    /** Calls process on the component with data as given (for unusual calls). */
    Steinberg::tresult processRaw(Steinberg::Vst::ProcessData& data);

    Vst3HostEventList& getEvents() { return events; }
    Vst3HostParameterChanges& getParameterChanges() { return changes; }
    /** The process context sent with the next blocks; null sends none. */
    void setProcessContext(const Steinberg::Vst::ProcessContext* context);
    /** Channel c of output bus b of the last block. */
    const float* getOutput(int bus, int channel) const;
    int getOutputBusCount() const { return static_cast<int>(outputBuses.size()); }
    /** Silence flags of output bus b after the last block. */
    Steinberg::uint64 getSilenceFlags(int bus) const
    {
        return outputBuses[static_cast<size_t>(bus)].silenceFlags;
    }

    /** The component's state, and restoring it (the controller gets it through setComponentState). */
    bool getState(std::vector<char>& bytes);
    bool setState(const std::vector<char>& bytes);

    Steinberg::Vst::IComponent* getComponent() const { return component; }
    Steinberg::Vst::IAudioProcessor* getProcessor() const { return processor; }
    Steinberg::Vst::IEditController* getController() const { return controller; }
    Vst3HostComponentHandler& getComponentHandler() { return handler; }
    Vst3HostContext& getContext() { return context; }
    int getMaxBlockSize() const { return maxBlock; }
    double getSampleRate() const { return sampleRate; }

private:
    void allocateOutputs();

    Vst3HostContext& context;
    Vst3HostComponentHandler handler;
    Steinberg::Vst::IComponent* component = nullptr;
    Steinberg::Vst::IAudioProcessor* processor = nullptr;
    Steinberg::Vst::IEditController* controller = nullptr;
    Steinberg::Vst::IConnectionPoint* componentPoint = nullptr;
    Steinberg::Vst::IConnectionPoint* controllerPoint = nullptr;
    bool active = false;
    bool processing = false;
    double sampleRate = 48000.0;
    int maxBlock = 0;
    Steinberg::int32 processMode = Steinberg::Vst::kRealtime;

    Vst3HostEventList events;
    Vst3HostParameterChanges changes;
    Steinberg::Vst::ProcessContext processContext{};
    bool hasContext = false;
    std::vector<std::vector<float>> channelStorage;
    std::vector<float*> channelPointers;
    std::vector<Steinberg::Vst::AudioBusBuffers> outputBuses;
};
