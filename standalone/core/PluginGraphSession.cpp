// The processor graph as a document: session files written from the graph and read back into it.

#include "standalone/core/PluginGraph.h"

#include "standalone/core/DocumentsFolder.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/HostedInstrument.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/InternalProcessors.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/MetronomeProcessor.h"
#include "standalone/core/MidiLearnProcessor.h"

// The name is the document's title without an extension, so an unsaved document gives "Unnamed" in
// that folder. Since setLastDocumentOpened stores nothing, the result follows the current file
// alone.
juce::File PluginGraph::getLastDocumentOpened()
{
    return DocumentsFolder::getOrCreate().getChildFile(getDocumentTitle());
}

juce::String PluginGraph::getDocumentTitle()
{
    const juce::File file = getFile();
    // A file that has been set but is no longer on disk also gives "Unnamed"; an existing
    // "Live.session" gives "Live".
    return file.existsAsFile() ? file.getFileNameWithoutExtension() : juce::String("Unnamed");
}

SessionDocumentReader PluginGraph::makeSessionReader()
{
    std::vector<std::string> internalNames;
    const InternalPluginFormat internalFormat;
    // The accepted names come from the format's own list, so a type listed there passes the reader
    // without a second list to maintain.
    for (const auto& description : internalFormat.getAllTypes())
        internalNames.push_back(description.name.toStdString());
    return SessionDocumentReader(HostedInstrument::getLibraryPath().toStdString(), std::move(internalNames));
}

//==============================================================================
juce::Result PluginGraph::saveDocument(const juce::File& file)
{
    const auto session = createSessionXml();
    juce::XmlElement::TextFormat options;
    options.lineWrapLength = 60;
    options.newLineChars = "\r\n";
    // JUCE writes to a temporary file first and then replaces the target, so a failed write leaves
    // an earlier session file in place.
    if (!session->writeTo(file, options)) return juce::Result::fail("Couldn't write to the file");
    return juce::Result::ok();
}

std::unique_ptr<juce::XmlElement> PluginGraph::createSessionXml() const
{
    auto session = std::make_unique<juce::XmlElement>("SESSION");
    // A node that createFilterXml cannot describe is left out of the session without an error.
    for (const auto* node : graph.getNodes())
        if (auto filter = createFilterXml(*node)) session->addChildElement(filter.release());

    for (const auto& connection : graph.getConnections())
    {
        auto* element = session->createNewChildElement("CONNECTION");
        // Both ends are stored as node id and channel index. Audio from the instrument's first
        // channel to the output's first is 5, 0, 3, 0; a MIDI connection carries JUCE's MIDI
        // index, 4096, as its channel at both ends.
        element->setAttribute("srcFilter", static_cast<int>(connection.source.nodeID.uid));
        element->setAttribute("srcChannel", connection.source.channelIndex);
        element->setAttribute("dstFilter", static_cast<int>(connection.destination.nodeID.uid));
        element->setAttribute("dstChannel", connection.destination.channelIndex);
    }

    auto* deviceState = session->createNewChildElement("DEVICESTATE");
    // The element is written even when it stays empty, which happens without a main window or when
    // the device manager has no state to give.
    if (mainWindow != nullptr)
        if (auto state = mainWindow->getDeviceManager().createStateXml()) deviceState->addChildElement(state.release());

    session->addChildElement(createHostParametersXml(true).release());
    return session;
}

std::unique_ptr<juce::XmlElement> PluginGraph::createFilterXml(const juce::AudioProcessorGraph::Node& node) const
{
    juce::AudioProcessor* processor = node.getProcessor();
    juce::PluginDescription description;
    // The graph's own audio and MIDI I/O processors are AudioPluginInstance types in JUCE, so they
    // take this branch along with hosted plug-ins; the program's own processors take the next one.
    if (auto* plugin = dynamic_cast<juce::AudioPluginInstance*>(processor))
        plugin->fillInPluginDescription(description);
    else if (dynamic_cast<HostInternalProcessor*>(processor) != nullptr)
        InternalPlugin::describe(*processor, description);
    else
        return nullptr;

    auto filter = std::make_unique<juce::XmlElement>("FILTER");
    filter->setAttribute("uid", static_cast<int>(node.nodeID.uid));
    // A property that was never set is written as empty text, so the attribute is present either
    // way.
    filter->setAttribute("x", node.properties["x"].toString());
    filter->setAttribute("y", node.properties["y"].toString());
    filter->setAttribute("DPIAware", node.properties["DPIAware"].toString());
    filter->addChildElement(description.createXml().release());

    juce::MemoryBlock state;
    processor->getStateInformation(state);
    // This is JUCE's own encoding, not standard Base64: the byte count, a dot, then six bits per
    // character, so 3 bytes become "3." and four characters. Whatever decodes the element must use
    // the matching JUCE form.
    filter->createNewChildElement("STATE")->addTextElement(state.toBase64Encoding());

    const auto layout = processor->getBusesLayout();
    auto* layoutElement = filter->createNewChildElement("LAYOUT");
    layoutElement->addChildElement(writeBusLayout(layout, true).release());
    layoutElement->addChildElement(writeBusLayout(layout, false).release());
    return filter;
}

std::unique_ptr<juce::XmlElement> PluginGraph::writeBusLayout(const juce::AudioProcessor::BusesLayout& layout,
                                                              bool isInput)
{
    auto element = std::make_unique<juce::XmlElement>(isInput ? "INPUTS" : "OUTPUTS");
    const auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
    for (int i = 0; i < sets.size(); ++i)
    {
        auto* bus = element->createNewChildElement("BUS");
        bus->setAttribute("index", i);
        const auto& set = sets.getReference(i);
        // A disabled bus has no speakers to list, so it gets a word of its own; a stereo bus is
        // written as "L R".
        bus->setAttribute("layout", set.isDisabled() ? juce::String("disabled") : set.getSpeakerArrangementAsString());
    }
    return element;
}

//==============================================================================
juce::Result PluginGraph::loadDocument(const juce::File& file)
{
    // Every check is made before anything changes: a refused document leaves the graph running as it was.
    juce::MemoryBlock text;
    // The size is tested first, so an oversized file is never read into memory. A missing or
    // unreadable file fails in the second test and gives the same message.
    if (file.getSize() > static_cast<juce::int64>(SessionDocumentReader::kMaxDocumentSize) || !file.loadFileAsData(text))
        return juce::Result::fail(SessionDocumentReader::kNotValidText);
    SessionDocumentReader reader = makeSessionReader();
    SessionDocument document;
    if (!reader.read(static_cast<const char*>(text.getData()), text.getSize(), document))
        return juce::Result::fail(juce::String::fromUTF8(reader.getError().c_str()));

    // restoreSession calls changed() as it goes, which would leave a freshly loaded document
    // marked as edited. The call posted after it clears that flag, so these three steps must keep
    // their order.
    stopFollowingGraphChanges();
    restoreSession(document);
    followGraphChangesWhenSettled();
    return juce::Result::ok();
}

void PluginGraph::restoreSession(const SessionDocument& document)
{
    // The editor belongs to the instrument's processor, and JUCE requires an editor to be deleted
    // before its processor, which clearGraph removes.
    if (editorComponent != nullptr) editorComponent->deleteInstrumentEditor();
    clearGraph();
    for (const auto& filter : document.filters)
    {
        restoreNode(filter);
        changed();
    }

    for (const auto& c : document.connections)
    {
        const juce::AudioProcessorGraph::Connection connection{
            {juce::AudioProcessorGraph::NodeID(c.srcFilter), c.srcChannel},
            {juce::AudioProcessorGraph::NodeID(c.dstFilter), c.dstChannel}};
        // All nodes and their bus layouts are in place by now, which this test needs: it refuses
        // missing nodes, channels outside a processor's range and connections already made. A
        // refused connection is dropped and the load goes on.
        if (graph.canConnect(connection)) graph.addConnection(connection);
    }
    graph.removeIllegalConnections();

    // The device stays as it is unless the session holds a setup that parses and has the expected
    // tag. The call asks for no inputs and two outputs, and falls back to a default device when
    // the saved one cannot be opened.
    if (!document.deviceSetupXml.empty() && mainWindow != nullptr)
        if (const auto setup = juce::parseXML(juce::String::fromUTF8(document.deviceSetupXml.c_str())))
            if (setup->hasTagName("DEVICESETUP")) mainWindow->getDeviceManager().initialise(0, 2, setup.get(), true);

    // The metronome in the graph is a new object after the rebuild, so the play head has to be
    // attached again, once the nodes exist.
    attachPlayHead();
    if (document.hasTempo) setHostParameter(HostParameterIndex::kTempo, static_cast<float>(document.tempo));
    // A loaded session never starts a recording or the metronome.
    for (const int index : {HostParameterIndex::kRecOnOff, HostParameterIndex::kMetOnOff, HostParameterIndex::kTapTempo})
        setHostParameter(index, 0.0f, true);
    changed();
}

// The order matters: create the processor, set its buses, add it to the graph, then restore its
// state. A node that fails on the way is skipped silently, and restoreSession then drops its
// connections.
void PluginGraph::restoreNode(const SessionFilter& filter)
{
    juce::PluginDescription description;
    if (filter.hasPlugin)
    {
        juce::XmlElement plugin("PLUGIN");
        for (const auto& [name, value] : filter.pluginAttributes)
            plugin.setAttribute(juce::Identifier(juce::String::fromUTF8(name.c_str())), juce::String::fromUTF8(value.c_str()));
        description.loadFromXml(plugin);
    }

    std::unique_ptr<juce::AudioProcessor> processor;
    // These types are chosen by name and built directly, because the MIDI learn processor and the
    // recorder need pointers into this object that the format manager's call does not take.
    if (description.name == "MIDI Learn")
    {
        auto learn = std::make_unique<MidiLearnProcessor>();
        learn->setGraph(this, &midiLearnState);
        processor = std::move(learn);
    }
    else if (description.name == "Audio/MIDI Recorder")
    {
        auto recorder = std::make_unique<AudioRecorderProcessor>();
        recorder->setLearnedControls(&recorderLearnLookup);
        processor = std::move(recorder);
    }
    else if (description.name == "Metronome")
        processor = std::make_unique<MetronomeProcessor>();
    else if (filter.hasPlugin)
    {
        // The reader let only the instrument's library and the internal types through; the instrument is
        // always made from the program's own library path.
        if (filter.isInstrument) description.fileOrIdentifier = HostedInstrument::getLibraryPath();
        juce::String error;
        // Unlike addPlugin, this creates the plug-in synchronously, so the node is there when
        // restoreSession makes the connections.
        processor = formatManager.createPluginInstance(description, currentSampleRate(), currentBlockSize(), error);
    }
    // This also catches a node saved without a plug-in description, for which none of the branches
    // above creates anything.
    if (processor == nullptr) return;

    if (filter.hasLayout)
    {
        auto layout = processor->getBusesLayout();
        readBusLayout(layout, *processor, filter.inputs, true);
        readBusLayout(layout, *processor, filter.outputs, false);
        // Both directions are set together, before the node joins the graph, so its channel counts
        // are settled when connections are tested.
        processor->setBusesLayout(layout);
    }

    // Ownership moves into the graph on the next line; this pointer stays usable because the node
    // keeps the processor alive.
    auto* raw = processor.get();
    // The saved id is kept because the connections and the fixed ids, such as 5 for the
    // instrument, refer to it. JUCE returns null for an id already in use, so the first node with
    // that id stays.
    auto node = graph.addNode(std::move(processor), juce::AudioProcessorGraph::NodeID(filter.uid));
    if (node == nullptr) return;
    if (description.name == "Nimbra" && editorComponent != nullptr) editorComponent->showInstrumentEditor(node.get());
    if (filter.hasState) raw->setStateInformation(filter.state.data(), static_cast<int>(filter.state.size()));
    node->properties.set("x", filter.x);
    node->properties.set("y", filter.y);
    node->properties.set("DPIAware", filter.dpiAware);
}
