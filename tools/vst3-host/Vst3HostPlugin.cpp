/*
 * Carries one VST3 instance through its life cycle: create obtains the interface pointers, setup
 * configures and activates them, process renders block by block, and stop and destroy undo those
 * steps in reverse. The raw pointers each hold a reference that destroy gives back, and the active
 * and processing flags record how far setup got, so stop undoes just that much. Events and
 * parameter changes queued between blocks are handed over by process together with output buffers
 * sized in setup. State travels as plain bytes through a memory stream, first to the component and
 * then to the controller.
 */
#include "tools/vst3-host/Vst3HostPlugin.h"

#include "public.sdk/source/common/memorystream.h"

#include <cstring>

using namespace Steinberg;
using namespace Steinberg::Vst;

Vst3HostPlugin::Vst3HostPlugin(Vst3HostContext& context) : context(context) {}

Vst3HostPlugin::~Vst3HostPlugin()
{
    // The plug-in was initialised with a pointer to context, so the context has to outlive this
    // object.
    destroy();
}

bool Vst3HostPlugin::create(IPluginFactory* factory, std::string& error)
{
    // Lets one object be used for several instances in turn: the previous one is released before
    // its pointers are overwritten.
    destroy();
    if (factory == nullptr)
    {
        error = "no factory";
        return false;
    }
    TUID processorClass = {};
    bool found = false;
    for (int32 i = 0; i < factory->countClasses() && !found; ++i)
    {
        PClassInfo info{};
        if (factory->getClassInfo(i, &info) == kResultOk &&
            std::strcmp(info.category, kVstAudioEffectClass) == 0)
        {
            // The id is copied out because info lives for one pass of the loop; found then ends
            // the search at the first match.
            std::memcpy(processorClass, info.cid, sizeof(TUID));
            found = true;
        }
    }
    if (!found)
    {
        error = "the factory lists no audio module class";
        return false;
    }
    if (factory->createInstance(processorClass, IComponent::iid, reinterpret_cast<void**>(&component)) !=
            kResultOk ||
        component == nullptr)
    {
        error = "cannot create the processor";
        component = nullptr;
        return false;
    }
    if (component->initialize(static_cast<IHostApplication*>(&context)) != kResultOk)
    {
        error = "the processor's initialize failed";
        destroy();
        return false;
    }
    // The result is checked further down, after the controller is made; destroy copes with
    // whatever subset of pointers exists by then.
    component->queryInterface(IAudioProcessor::iid, reinterpret_cast<void**>(&processor));

    TUID controllerClass = {};
    if (component->getControllerClassId(controllerClass) == kResultOk &&
        factory->createInstance(controllerClass, IEditController::iid,
                                reinterpret_cast<void**>(&controller)) == kResultOk &&
        controller != nullptr)
    {
        if (controller->initialize(static_cast<IHostApplication*>(&context)) != kResultOk)
        {
            error = "the controller's initialize failed";
            destroy();
            return false;
        }
        controller->setComponentHandler(&handler);
        component->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&componentPoint));
        controller->queryInterface(IConnectionPoint::iid, reinterpret_cast<void**>(&controllerPoint));
        if (componentPoint != nullptr && controllerPoint != nullptr)
        {
            // Each side is told of the other, since a connection point sends only to the peer it
            // was given.
            componentPoint->connect(controllerPoint);
            controllerPoint->connect(componentPoint);
        }
    }
    else
    {
        // A missing controller is no failure: the instance still renders, and null makes destroy
        // and setState pass over it.
        controller = nullptr;
    }
    if (processor == nullptr)
    {
        error = "the processor answers no IAudioProcessor";
        destroy();
        return false;
    }
    return true;
}

void Vst3HostPlugin::destroy()
{
    // Has to come first, as stop still calls through the processor and component released below.
    stop();
    if (componentPoint != nullptr && controllerPoint != nullptr)
    {
        // Disconnecting needs both ends alive, so it precedes both releases.
        componentPoint->disconnect(controllerPoint);
        controllerPoint->disconnect(componentPoint);
    }
    if (componentPoint != nullptr) componentPoint->release();
    if (controllerPoint != nullptr) controllerPoint->release();
    componentPoint = controllerPoint = nullptr;
    if (controller != nullptr)
    {
        controller->setComponentHandler(nullptr);
        controller->terminate();
        controller->release();
        controller = nullptr;
    }
    if (processor != nullptr)
    {
        // This pointer came from queryInterface and carries a reference of its own, so it is
        // released here, while terminate is called once, through component.
        processor->release();
        processor = nullptr;
    }
    if (component != nullptr)
    {
        component->terminate();
        component->release();
        component = nullptr;
    }
}

bool Vst3HostPlugin::setup(double rate, int maxBlockSize)
{
    // A block of no frames is no set-up any host asks for.
    if (processor == nullptr || maxBlockSize < 1) return false;
    // VST3 accepts setupProcessing and bus activation only while the component is inactive, so a
    // running instance is halted before it is set up again.
    stop();
    ProcessSetup setup{processMode, kSample32, maxBlockSize, rate};
    // A refused set-up leaves the instance stopped, and the host's buffers and sizes as they were.
    if (processor->setupProcessing(setup) != kResultOk) return false;
    sampleRate = rate;
    maxBlock = maxBlockSize;
    for (int32 b = 0; b < component->getBusCount(kAudio, kOutput); ++b)
        component->activateBus(kAudio, kOutput, b, true);
    for (int32 b = 0; b < component->getBusCount(kEvent, kInput); ++b)
        component->activateBus(kEvent, kInput, b, true);
    // Uses the maxBlock stored above and must be done before the first block, which writes through
    // these pointers.
    allocateOutputs();
    if (component->setActive(true) != kResultOk) return false;
    active = true;
    processor->setProcessing(true);
    processing = true;
    return true;
}

// Goes in the opposite order to setup: processing ends before the component is deactivated. The
// flags turn a second call, or one before any setup, into a no-op.
void Vst3HostPlugin::stop()
{
    if (processing && processor != nullptr) processor->setProcessing(false);
    processing = false;
    if (active && component != nullptr) component->setActive(false);
    active = false;
}

void Vst3HostPlugin::allocateOutputs()
{
    const int buses = component->getBusCount(kAudio, kOutput);
    // Channels lie flat, two per bus: with two buses there are four vectors, and bus 1 owns
    // indices 2 and 3.
    channelStorage.assign(static_cast<size_t>(buses) * 2,
                          std::vector<float>(static_cast<size_t>(maxBlock), 0.0f));
    channelPointers.resize(channelStorage.size());
    // Addresses are taken only once both vectors have their final size; resizing either later
    // would leave the buses pointing at freed memory.
    for (size_t i = 0; i < channelStorage.size(); ++i)
        channelPointers[i] = channelStorage[i].data();
    outputBuses.assign(static_cast<size_t>(buses), AudioBusBuffers{});
    for (int b = 0; b < buses; ++b)
    {
        outputBuses[static_cast<size_t>(b)].numChannels = 2;
        outputBuses[static_cast<size_t>(b)].channelBuffers32 = channelPointers.data() + b * 2;
    }
}

// Keeps a copy, so the caller's struct may go away, and process can advance the position without
// touching it.
void Vst3HostPlugin::setProcessContext(const ProcessContext* processContextIn)
{
    hasContext = processContextIn != nullptr;
    if (hasContext) processContext = *processContextIn;
}

// A block refused for its size returns early and leaves the queued events and changes waiting for
// the next call.
tresult Vst3HostPlugin::process(int frames)
{
    // Only what the buffers hold: before a set-up was accepted they hold nothing.
    if (frames < 0 || frames > maxBlock) return kInvalidArgument;
    // The host's buffers hold garbage before each block, as in any host.
    for (auto& channel : channelStorage)
        std::fill(channel.begin(), channel.end(), 1.0e3f);
    ProcessData data;
    data.processMode = processMode;
    data.symbolicSampleSize = kSample32;
    data.numSamples = frames;
    data.numInputs = 0;
    data.numOutputs = static_cast<int32>(outputBuses.size());
    data.outputs = outputBuses.empty() ? nullptr : outputBuses.data();
    data.inputParameterChanges = &changes;
    data.inputEvents = &events;
    data.processContext = hasContext ? &processContext : nullptr;
    const tresult result = processor->process(data);
    // Cleared whatever the result, so that nothing queued for this block is played again in the
    // next.
    events.clear();
    changes.clear();
    if (hasContext)
    {
        // Moves the song position on for the next block. At 48000 Hz and tempo 120, 512 frames add
        // 512 * 120 / (60 * 48000), about 0.0213 quarter notes.
        processContext.projectTimeSamples += frames;
        processContext.projectTimeMusic += frames * processContext.tempo / (60.0 * sampleRate);
    }
    return result;
}

// Bypasses the host's queues, buffers, context and frame limit: nothing is filled beforehand,
// cleared afterwards or advanced. Needs a created instance.
tresult Vst3HostPlugin::processRaw(ProcessData& data)
{
    return processor->process(data);
}

// The right channel of bus 1 is index 1 * 2 + 1 = 3. Channel must be 0 or 1 and bus below the bus
// count; the samples last until the next process, the pointer until the next accepted setup.
const float* Vst3HostPlugin::getOutput(int bus, int channel) const
{
    return channelStorage[static_cast<size_t>(bus * 2 + channel)].data();
}

bool Vst3HostPlugin::getState(std::vector<char>& bytes)
{
    // owned takes over the reference the new object starts with, so the stream is freed on every
    // return path.
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    if (component->getState(stream) != kResultOk) return false;
    bytes.assign(stream->getData(), stream->getData() + stream->getSize());
    return true;
}

bool Vst3HostPlugin::setState(const std::vector<char>& bytes)
{
    IPtr<MemoryStream> stream = owned(new MemoryStream());
    int32 written = 0;
    stream->write(const_cast<char*>(bytes.data()), static_cast<int32>(bytes.size()), &written);
    // Writing left the position at the end, where the component would find nothing to read.
    stream->seek(0, IBStream::kIBSeekSet, nullptr);
    if (component->setState(stream) != kResultOk) return false;
    if (controller != nullptr)
    {
        // The component's reading moved the position, so the controller needs its own rewind to
        // see the same bytes.
        stream->seek(0, IBStream::kIBSeekSet, nullptr);
        controller->setComponentState(stream);
    }
    return true;
}
