/*
 * Presents the program's own processors to JUCE's plug-in hosting. InternalPluginFormat fills a
 * table of creators, runs each one once to get its description, and later finds a creator by the
 * description's name. The graph's I/O processors are plug-in instances already and go in directly,
 * while the others are wrapped in an InternalPlugin that takes on the bus layout of its inner
 * processor.
 */
#include "standalone/core/InternalPluginFormat.h"

#include "standalone/core/AudioRecorderProcessor.h"
#include "standalone/core/MetronomeProcessor.h"
#include "standalone/core/InternalProcessors.h"
#include "standalone/core/MidiLearnProcessor.h"

// The inner processor must not be null: it is used here at once and by the forwarding methods
// without a check.
InternalPlugin::InternalPlugin(std::unique_ptr<juce::AudioProcessor> innerProcessor) : inner(std::move(innerProcessor))
{
    for (const bool isInput : {true, false})
    {
        // The break matters: a refused bus leaves the count unchanged, and the loop would never
        // end.
        while (getBusCount(isInput) < inner->getBusCount(isInput))
            if (!addBus(isInput)) break;
        while (getBusCount(isInput) > inner->getBusCount(isInput))
            if (!removeBus(isInput)) break;
    }
    // Comes after the bus counts have been matched, because isBusesLayoutSupported rejects a
    // layout whose counts differ from the inner processor's.
    setBusesLayout(inner->getBusesLayout());
}

void InternalPlugin::fillInPluginDescription(juce::PluginDescription& description) const
{
    describe(*inner, description);
}

void InternalPlugin::describe(const juce::AudioProcessor& processor, juce::PluginDescription& description)
{
    const int ins = processor.getTotalNumInputChannels();
    const int outs = processor.getTotalNumOutputChannels();
    const bool midi = processor.acceptsMidi();
    const juce::String name = processor.getName();
    description.name = name;
    description.descriptiveName = name;
    description.fileOrIdentifier = name;
    description.pluginFormatName = "Internal";
    // Inputs decide first: 2 inputs give "Effect" even with MIDI, 0 inputs with MIDI give "Synth",
    // and 0 without give "Generator".
    description.category = ins != 0 ? "Effect" : (midi ? "Synth" : "Generator");
    description.manufacturerName = "JUCE";
    description.version = "1.2.2c";
    // The id is derived from the name, so renaming a processor changes its id as well as the key
    // createInstance looks for.
    description.uniqueId = name.hashCode();
    description.deprecatedUid = description.uniqueId;
    description.isInstrument = ins == 0 && midi;
    description.numInputChannels = ins;
    description.numOutputChannels = outs;
    description.lastFileModTime = juce::Time();
    description.lastInfoUpdateTime = juce::Time();
}

void InternalPlugin::prepareToPlay(double sampleRate, int blockSize)
{
    // The inner processor keeps its own rate and block size, separate from the wrapper's. They are
    // set first so that its prepareToPlay can already query them.
    inner->setRateAndBufferSizeDetails(sampleRate, blockSize);
    inner->prepareToPlay(sampleRate, blockSize);
}

bool InternalPlugin::isBusesLayoutSupported(const BusesLayout& layout) const
{
    if (layout.inputBuses.size() != inner->getBusCount(true) || layout.outputBuses.size() != inner->getBusCount(false))
        return false;
    return inner->checkBusesLayoutSupported(layout);
}

//==============================================================================
namespace
{

std::unique_ptr<juce::AudioPluginInstance> makeIoProcessor(juce::AudioProcessorGraph::AudioGraphIOProcessor::IODeviceType type)
{
    return std::make_unique<juce::AudioProcessorGraph::AudioGraphIOProcessor>(type);
}

template <typename Processor>
std::unique_ptr<juce::AudioPluginInstance> makeWrapped()
{
    return std::make_unique<InternalPlugin>(std::make_unique<Processor>());
}

} // namespace

InternalPluginFormat::InternalPluginFormat()
{
    using IO = juce::AudioProcessorGraph::AudioGraphIOProcessor;
    // The order must follow the Type enum, which counts from 1 while this vector counts from 0:
    // kMetronome is 8 and its creator is at index 7.
    factory.creators = {
        [] { return makeIoProcessor(IO::audioInputNode); },
        [] { return makeIoProcessor(IO::midiInputNode); },
        [] { return makeIoProcessor(IO::audioOutputNode); },
        [] { return makeIoProcessor(IO::midiOutputNode); },
        makeWrapped<DizudodaPEQAudioProcessor>,
        makeWrapped<PEQ2BAudioProcessor>,
        makeWrapped<AudioRecorderProcessor>,
        makeWrapped<MetronomeProcessor>,
        makeWrapped<MidiLearnProcessor>,
    };
    // Descriptions are appended in creator order, which keeps both vectors aligned for the lookup
    // by index in createInstance.
    for (const auto& create : factory.creators)
    {
        juce::PluginDescription description;
        create()->fillInPluginDescription(description);
        factory.descriptions.push_back(description);
    }
}

std::unique_ptr<juce::AudioPluginInstance> InternalPluginFormat::createInstance(const juce::String& name) const
{
    // Names are compared exactly and the first match wins, so two processors sharing a name would
    // leave the second unreachable.
    for (size_t i = 0; i < factory.descriptions.size(); ++i)
        if (factory.descriptions[i].name == name) return factory.creators[i]();
    return nullptr;
}

void InternalPluginFormat::createPluginInstance(const juce::PluginDescription& description, double, int,
                                                PluginCreationCallback callback)
{
    // The callback runs before this method returns, once on either path.
    if (auto instance = createInstance(description.name))
        callback(std::move(instance), {});
    else
        callback(nullptr, "Invalid internal plugin name");
}
