/*
 * Runs the host's processor graph: it builds the default nodes and connections, adds plug-ins,
 * passes host parameters on to the play head, recorder and metronome, and tracks the open node
 * windows. Built-in nodes have fixed ids and are looked up and cast at each use, so a call meant
 * for an absent node falls through without effect. Host parameters are atomics; a change made off
 * the message thread raises a flag that handOverAudioThreadChanges later turns into a message to
 * the main window. The graph's own change messages close the windows of removed nodes and mark the
 * document as changed.
 */
#include "standalone/core/PluginGraph.h"

#include "standalone/core/AudioRecorderProcessor.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/InternalProcessors.h"
#include "standalone/core/MetronomeProcessor.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/MidiLearnProcessor.h"

#include <cmath>

namespace
{

using NodeID = juce::AudioProcessorGraph::NodeID;
using Connection = juce::AudioProcessorGraph::Connection;

Connection makeConnection(int sourceNode, int sourceChannel, int destNode, int destChannel)
{
    return {{NodeID(static_cast<juce::uint32>(sourceNode)), sourceChannel},
            {NodeID(static_cast<juce::uint32>(destNode)), destChannel}};
}

// In host parameter index order, since buildDefaultGraph passes each position as the index.
constexpr float kHostParameterDefaults[HostParameterIndex::kCount] = {120.0f, 0.0f, 0.0f, 0.0f, 1.0f, 6.0f};

} // namespace

PluginGraph::PluginGraph(juce::AudioPluginFormatManager& manager)
    : juce::FileBasedDocument(".session", "*.session", "Load a Session", "Save a Session"), formatManager(manager)
{
    graph.addListener(this);
    const int midi = kMidiChannel;
    // MIDI goes through the learn node to both instrument and recorder, while the instrument's
    // sound passes the equalizer before it reaches the output and the recorder. The metronome is
    // wired to the output alone, which keeps its click out of recordings.
    defaultConnections = {
        makeConnection(kMidiInputNode, midi, kMidiLearnNode, midi),
        makeConnection(kMidiLearnNode, midi, kInstrumentNode, midi),
        makeConnection(kMidiLearnNode, midi, kRecorderNode, midi),
        makeConnection(kInstrumentNode, 0, kStudioEqNode, 0),
        makeConnection(kInstrumentNode, 1, kStudioEqNode, 1),
        makeConnection(kStudioEqNode, 0, kAudioOutputNode, 0),
        makeConnection(kStudioEqNode, 1, kAudioOutputNode, 1),
        makeConnection(kStudioEqNode, 0, kRecorderNode, 0),
        makeConnection(kStudioEqNode, 1, kRecorderNode, 1),
        makeConnection(kMetronomeNode, 0, kAudioOutputNode, 0),
        makeConnection(kMetronomeNode, 1, kAudioOutputNode, 1),
    };
    startTimer(20);
    followGraphChangesWhenSettled();
}

PluginGraph::~PluginGraph()
{
    // The timer and both listeners go first, so that clearing the graph cannot call back into an
    // object that is being destroyed.
    stopTimer();
    graph.removeChangeListener(this);
    graph.removeListener(this);
    graph.clear();
    // The windows hold their nodes: those go only now, and find no graph to prepare again.
    masterReference.clear();
    openWindows.clear();
}

void PluginGraph::setOwners(HostEditorComponent* editor, MainHostWindow* window)
{
    editorComponent = editor;
    mainWindow = window;
}

double PluginGraph::currentSampleRate() const
{
    // Before the graph is first prepared it reports no usable rate; plug-ins created that early
    // are given 44.1 kHz instead of 0.
    return graph.getSampleRate() > 0.0 ? graph.getSampleRate() : 44100.0;
}

int PluginGraph::currentBlockSize() const
{
    // The same fallback for the block size, 512 samples.
    return graph.getBlockSize() > 0 ? graph.getBlockSize() : 512;
}

//==============================================================================
void PluginGraph::clearGraph()
{
    // Windows hold counted references to their nodes, so they must close first for the nodes to be
    // released by the clear.
    closeAllPluginWindows();
    graph.clear();
    // The graph remembers which node ids it has prepared, not which processors: a new processor
    // added under an id used before would never be prepared. Releasing and preparing the empty
    // graph again makes it forget them.
    const double sampleRate = graph.getSampleRate();
    const int blockSize = graph.getBlockSize();
    // A graph that was never prepared has nothing to forget, and no rate or block size to be
    // prepared with.
    if (sampleRate > 0.0 && blockSize > 0)
    {
        graph.releaseResources();
        graph.prepareToPlay(sampleRate, blockSize);
    }
}

void PluginGraph::configureBuses(juce::AudioProcessor& processor, juce::AudioProcessor::BusesLayout& layout, int count,
                                 const juce::String& channelSetText, bool isInput)
{
    // Builds one entry per bus, numbered from 0 and all with the same channel set, so that
    // readBusLayout brings the direction to exactly count buses where the processor allows it. A
    // negative count is treated as 0.
    std::vector<SessionBus> buses(static_cast<size_t>(std::max(0, count)));
    for (int i = 0; i < count; ++i)
        buses[static_cast<size_t>(i)] = {i, channelSetText.toStdString()};
    readBusLayout(layout, processor, buses, isInput);
}

// Buses are added to and removed from the processor at once, but channel sets go into layout
// alone; they take effect when the caller passes layout to setBusesLayout.
void PluginGraph::readBusLayout(juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& processor,
                                const std::vector<SessionBus>& buses, bool isInput)
{
    auto& sets = isInput ? layout.inputBuses : layout.outputBuses;
    int used = 0;
    for (const auto& bus : buses)
    {
        const int index = bus.index;
        // A processor that refuses another bus ends the work here: the sets read so far stay in
        // layout, and surplus buses are not trimmed.
        while (processor.getBusCount(isInput) < index + 1)
            if (!processor.addBus(isInput)) return;
        // layout is a copy and does not grow with addBus, so the missing entries are filled from
        // the processor. With 2 entries and bus index 4, entries 2, 3 and 4 are appended, which
        // keeps positions equal to bus numbers.
        while (sets.size() < index + 1)
        {
            const auto* current = processor.getBus(isInput, sets.size());
            sets.add(current != nullptr ? current->getCurrentLayout() : juce::AudioChannelSet::disabled());
        }
        // An entry without a layout text keeps the set the bus already has.
        if (!bus.layout.empty())
            sets.getReference(index) = bus.layout == "disabled"
                                           ? juce::AudioChannelSet::disabled()
                                           : juce::AudioChannelSet::fromAbbreviatedString(juce::String(bus.layout));
        // Counts up to the highest index, not the number of entries: buses 0 and 3 give 4, so the
        // unnamed ones between them survive.
        used = std::max(used, index + 1);
    }
    // The processor is asked first and layout is shortened only if it agrees, so the two keep the
    // same length; the first refusal ends the loop.
    while (sets.size() > used && processor.removeBus(isInput))
        sets.removeLast();
}

// The graph owns the node; the returned pointer is just a view of it. Null means there was no
// processor or the graph did not take it, for instance because the id is in use.
juce::AudioProcessorGraph::Node* PluginGraph::addNodeWithBuses(std::unique_ptr<juce::AudioProcessor> processor, int id,
                                                               juce::Point<double> position, const char* inputSet,
                                                               const char* outputSet)
{
    if (processor == nullptr) return nullptr;
    auto layout = processor->getBusesLayout();
    // A null set leaves that direction as the processor made it, which differs from "disabled",
    // where the bus exists but has no channels.
    if (inputSet != nullptr) configureBuses(*processor, layout, 1, inputSet, true);
    if (outputSet != nullptr) configureBuses(*processor, layout, 1, outputSet, false);
    // Applied before the node joins the graph, because the graph checks connections against the
    // processor's channel counts.
    processor->setBusesLayout(layout);
    auto node = graph.addNode(std::move(processor), NodeID(static_cast<juce::uint32>(id)));
    if (node != nullptr)
    {
        node->properties.set("x", position.x);
        node->properties.set("y", position.y);
    }
    return node.get();
}

std::unique_ptr<juce::AudioPluginInstance> PluginGraph::createInternal(int type, juce::String& error)
{
    InternalPluginFormat internalFormat;
    const auto& types = internalFormat.getAllTypes();
    // The type numbers start at 1 and the list at 0, so type 1 is entry 0. A failure returns null,
    // which addNodeWithBuses accepts.
    return formatManager.createPluginInstance(types[static_cast<size_t>(type - 1)], currentSampleRate(),
                                              currentBlockSize(), error);
}


void PluginGraph::followGraphChangesWhenSettled()
{
    // Queued behind the change messages that building the graph has already posted: those go out
    // while nobody listens, so a freshly built graph does not count as edited. The weak reference
    // turns the callback into a no-op if this object is gone by then.
    juce::MessageManager::callAsync([safe = juce::WeakReference<PluginGraph>(this)] {
        if (auto* self = safe.get())
        {
            self->setChangedFlag(false);
            self->graph.addChangeListener(self);
        }
    });
}

void PluginGraph::addPlugin(const juce::PluginDescription& description, juce::Point<double> position)
{
    // Creation may finish much later, even after this object is destroyed, so the callback holds a
    // weak reference and checks it before use.
    formatManager.createPluginInstanceAsync(
        description, currentSampleRate(), currentBlockSize(),
        [safe = juce::WeakReference<PluginGraph>(this), position](std::unique_ptr<juce::AudioPluginInstance> instance,
                                                                  const juce::String& error) {
            if (auto* self = safe.get()) self->addPluginNode(std::move(instance), error, position);
        });
}

void PluginGraph::addPluginNode(std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                                juce::Point<double> position)
{
    if (instance == nullptr)
    {
        juce::AlertWindow::showMessageBoxAsync(juce::MessageBoxIconType::WarningIcon,
                                               juce::translate("Couldn't create plugin"), error);
        return;
    }
    // Done before the node is added, so that the graph sees the full channel counts from the
    // start.
    instance->enableAllBuses();
    // No id is given, so the graph picks a free one; the position is then stored under it.
    auto node = graph.addNode(std::move(instance));
    if (node == nullptr) return;
    setNodePosition(static_cast<int>(node->nodeID.uid), position);
    changed();
}

bool PluginGraph::buildDefaultGraph(const juce::PluginDescription& instrumentDescription)
{
    clearGraph();
    // The changes made while building must not reach changeListenerCallback, which would mark the
    // document as changed; following resumes at the end.
    stopFollowingGraphChanges();
    juce::String error;
    addNodeWithBuses(createInternal(InternalPluginFormat::kMidiInput, error), kMidiInputNode, {0.351, 0.125},
                     "disabled", "disabled");
    addNodeWithBuses(createInternal(InternalPluginFormat::kAudioOutput, error), kAudioOutputNode, {0.17, 0.8548},
                     "L R", "disabled");
    auto midiLearn = std::make_unique<MidiLearnProcessor>();
    // The processor has to know its graph and learn state before it can process a block, so they
    // are set before it becomes a node.
    midiLearn->setGraph(this, &midiLearnState);
    addNodeWithBuses(std::move(midiLearn), kMidiLearnNode, {0.351, 0.223}, "disabled", "disabled");
    addNodeWithBuses(std::make_unique<DizudodaPEQAudioProcessor>(), kStudioEqNode, {0.2712, 0.4899}, "L R", "L R");
    auto recorder = std::make_unique<AudioRecorderProcessor>();
    recorder->setLearnedControls(&recorderLearnLookup);
    addNodeWithBuses(std::move(recorder), kRecorderNode, {0.3212, 0.8549}, "L R", "disabled");
    addNodeWithBuses(std::make_unique<MetronomeProcessor>(), kMetronomeNode, {0.17, 0.125}, "disabled", "L R");

    // The instrument: only its output direction is configured, eight stereo buses.
    auto instrument =
        formatManager.createPluginInstance(instrumentDescription, currentSampleRate(), currentBlockSize(), error);
    // On failure the nodes added above stay in the graph, but connections, play head and parameter
    // defaults have not been set up.
    if (instrument == nullptr) return false;
    auto layout = instrument->getBusesLayout();
    configureBuses(*instrument, layout, 8, "L R", false);
    instrument->setBusesLayout(layout);
    auto node = graph.addNode(std::move(instrument), NodeID(static_cast<juce::uint32>(kInstrumentNode)));
    if (node == nullptr) return false;
    if (editorComponent != nullptr) editorComponent->showInstrumentEditor(node.get());
    node->properties.set("x", 0.44);
    node->properties.set("y", 0.32);

    changed();
    for (const auto& connection : defaultConnections)
        graph.addConnection(connection);
    // Drops connections that no longer fit the channels their nodes really have, for example after
    // a processor refused a requested layout.
    graph.removeIllegalConnections();
    attachPlayHead();
    // Must follow the creation of the nodes, since each default is also pushed to the recorder and
    // metronome. Broadcasting is off here so that one notification after the loop covers them all.
    for (int i = 0; i < HostParameterIndex::kCount; ++i)
        setHostParameter(i, kHostParameterDefaults[i], false);
    // The views built with the editor (the transport bar) read the defaults on this message.
    notifyHostParameterChange();
    followGraphChangesWhenSettled();
    return true;
}

void PluginGraph::attachPlayHead()
{
    graph.setPlayHead(&playHead);
    if (auto* metronome = findProcessor<MetronomeProcessor>(kMetronomeNode)) metronome->setHostPlayHead(&playHead);
}

//==============================================================================
template <typename Processor>
Processor* PluginGraph::findProcessor(int id) const
{
    juce::AudioProcessor* processor = getProcessorForNode(id);
    // Built-in processors made through the format manager sit inside an InternalPlugin, while
    // those added directly do not; unwrapping first lets one cast serve both. A missing node or
    // another processor type gives null.
    if (auto* wrapped = dynamic_cast<InternalPlugin*>(processor)) processor = &wrapped->getInner();
    return dynamic_cast<Processor*>(processor);
}

juce::AudioProcessor* PluginGraph::getProcessorForNode(int id) const
{
    auto* node = graph.getNodeForId(NodeID(static_cast<juce::uint32>(id)));
    return node != nullptr ? node->getProcessor() : nullptr;
}

juce::Point<double> PluginGraph::getNodePosition(int id) const
{
    auto* node = graph.getNodeForId(NodeID(static_cast<juce::uint32>(id)));
    // An unknown node gives 0, 0, and so does a node without stored coordinates, because an empty
    // property converts to 0.
    if (node == nullptr) return {};
    return {static_cast<double>(node->properties["x"]), static_cast<double>(node->properties["y"])};
}

// Coordinates are fractions limited to 0..1: 1.3 is stored as 1 and -0.2 as 0.
void PluginGraph::setNodePosition(int id, juce::Point<double> position)
{
    auto* node = graph.getNodeForId(NodeID(static_cast<juce::uint32>(id)));
    if (node == nullptr) return;
    // A fraction that is no number counts as 0, as an absent one does.
    const auto fraction = [](double v) { return std::isfinite(v) ? juce::jlimit(0.0, 1.0, v) : 0.0; };
    node->properties.set("x", fraction(position.x));
    node->properties.set("y", fraction(position.y));
}

int PluginGraph::getRecorderState() const
{
    const auto* recorder = findProcessor<AudioRecorderProcessor>(kRecorderNode);
    return recorder != nullptr ? recorder->getRecorderState() : 0;
}

juce::Result PluginGraph::saveRecording(const juce::String& basePath)
{
    auto* recorder = findProcessor<AudioRecorderProcessor>(kRecorderNode);
    // Without a recorder there is nothing to save, which counts as success.
    if (recorder == nullptr) return juce::Result::ok();
    // Must come before the absolute-path test, which would refuse an empty path; the recorder
    // receives an empty File instead.
    if (basePath.isEmpty()) return recorder->saveRecording({});
    // A path that names no place is refused; the take stays ready rather than being discarded.
    if (!juce::File::isAbsolutePath(basePath))
        return juce::Result::fail("The recording cannot be saved as \"" + basePath + "\": that is not a full path.");
    return recorder->saveRecording(juce::File(basePath));
}

int PluginGraph::getMetronomeBeatFlag() const
{
    const auto* metronome = findProcessor<MetronomeProcessor>(kMetronomeNode);
    return metronome != nullptr ? metronome->getBeatFlag() : 0;
}

juce::MidiKeyboardState* PluginGraph::getKeyboardState() const
{
    auto* learn = findProcessor<MidiLearnProcessor>(kMidiLearnNode);
    return learn != nullptr ? &learn->getKeyboardState() : nullptr;
}

void PluginGraph::setLearnedControlsBlocked(bool blocked)
{
    if (auto* learn = findProcessor<MidiLearnProcessor>(kMidiLearnNode)) learn->setLearnedControlsBlocked(blocked);
}

//==============================================================================
void PluginGraph::connect(int sourceNode, int sourceChannel, int destNode, int destChannel)
{
    const auto connection = makeConnection(sourceNode, sourceChannel, destNode, destChannel);
    // The check makes connecting repeatable, so setStudioEqEnabled can be called again in the
    // state it already has.
    if (!graph.isConnected(connection)) graph.addConnection(connection);
}

void PluginGraph::disconnect(int sourceNode, int sourceChannel, int destNode, int destChannel)
{
    graph.removeConnection(makeConnection(sourceNode, sourceChannel, destNode, destChannel));
}

// Reroutes both stereo channels between instrument, equalizer and output, and switches the
// recorder along with the output so that it records what is heard. The old route is removed before
// the new one is added, or the signal could arrive both directly and through the equalizer. The
// equalizer node itself stays in the graph with its settings.
void PluginGraph::setStudioEqEnabled(bool enabled)
{
    for (int channel = 0; channel < 2; ++channel)
    {
        if (enabled)
        {
            disconnect(kInstrumentNode, channel, kAudioOutputNode, channel);
            disconnect(kInstrumentNode, channel, kRecorderNode, channel);
            connect(kInstrumentNode, channel, kStudioEqNode, channel);
            connect(kStudioEqNode, channel, kAudioOutputNode, channel);
            connect(kStudioEqNode, channel, kRecorderNode, channel);
        }
        else
        {
            disconnect(kInstrumentNode, channel, kStudioEqNode, channel);
            disconnect(kStudioEqNode, channel, kAudioOutputNode, channel);
            disconnect(kStudioEqNode, channel, kRecorderNode, channel);
            connect(kInstrumentNode, channel, kAudioOutputNode, channel);
            connect(kInstrumentNode, channel, kRecorderNode, channel);
        }
    }
    graph.removeIllegalConnections();
}

void PluginGraph::applyLowBoostToStudioEq(float gainDb, float frequencyHz, float q)
{
    if (auto* eq = findProcessor<DizudodaPEQAudioProcessor>(kStudioEqNode)) eq->setBandOne(gainDb, frequencyHz, q);
}

//==============================================================================
float PluginGraph::getHostParameter(int index) const
{
    return juce::isPositiveAndBelow(index, HostParameterIndex::kCount) ? hostParameters[static_cast<size_t>(index)].load()
                                                                       : 0.0f;
}

void PluginGraph::setHostParameter(int index, float value, bool broadcast)
{
    if (!juce::isPositiveAndBelow(index, HostParameterIndex::kCount)) return;
    // Stored before anything is notified, so a listener that calls getHostParameter reads the new
    // value.
    hostParameters[static_cast<size_t>(index)].store(value);
    if (index == HostParameterIndex::kTempo) playHead.setTempo(value);
    applyToRecorderAndMetronome(index, value);
    // Switches count as on from 0.5 upwards, the same threshold that applyToRecorderAndMetronome
    // uses.
    if (index == HostParameterIndex::kMetOnOff) playHead.setMetronomeRunning(value >= 0.5f);
    if (broadcast) notifyHostParameterChange();
}

// The raised flag is collected by handOverAudioThreadChanges, so several changes between two of
// its calls end in a single message.
void PluginGraph::notifyHostParameterChange()
{
    // Posting a message may lock and allocate: the audio thread only raises a flag.
    if (!juce::MessageManager::existsAndIsCurrentThread())
        hostParameterChangePending.store(true);
    else if (mainWindow != nullptr)
        mainWindow->sendChangeMessage();
}

void PluginGraph::handOverAudioThreadChanges()
{
    // Collected first, so that the save and the message below already see the new assignments.
    const bool learned = midiLearnState.collectLearnedAssignments();
    if (learned && mainWindow != nullptr) mainWindow->saveMidiLearnings();
    // The exchange must stand before learned: the other way round, || would skip it whenever
    // something was learned, leaving the flag set for a second message on the next call.
    if ((hostParameterChangePending.exchange(false) || learned) && mainWindow != nullptr) mainWindow->sendChangeMessage();
}

void PluginGraph::startMidiLearn(int index, const MidiLearnAssignment& learnTemplate)
{
    if (auto* learn = findProcessor<MidiLearnProcessor>(kMidiLearnNode)) learn->startMidiLearn(index, learnTemplate);
}

void PluginGraph::applyToRecorderAndMetronome(int index, float value)
{
    // Looked up on each call, because rebuilding the graph replaces these processors.
    auto* recorder = findProcessor<AudioRecorderProcessor>(kRecorderNode);
    auto* metronome = findProcessor<MetronomeProcessor>(kMetronomeNode);
    const bool on = value >= 0.5f;
    switch (index)
    {
        case HostParameterIndex::kTempo:
            if (recorder != nullptr) recorder->setTempo(value);
            if (metronome != nullptr) metronome->setTempo(value);
            break;
        case HostParameterIndex::kRecOnOff:
            if (recorder != nullptr)
            {
                if (on)
                    recorder->startRecording();
                else
                    recorder->stopRecording();
            }
            break;
        case HostParameterIndex::kMetOnOff:
            if (metronome != nullptr) metronome->setEnabled(on);
            break;
        case HostParameterIndex::kMetVolume:
            if (metronome != nullptr) metronome->setVolume(value);
            break;
        case HostParameterIndex::kRecFilesToSave:
            if (recorder != nullptr) recorder->setRecordingFiles(value);
            break;
        // Host parameters without a case are stored by setHostParameter but drive neither
        // processor.
        default:
            break;
    }
}

// The two forms hold different values: the session form the tempo, the other one the metronome
// volume and the recording files. restoreHostParameters must be given the same flag, or it finds
// none of its attributes.
std::unique_ptr<juce::XmlElement> PluginGraph::createHostParametersXml(bool sessionForm) const
{
    auto element = std::make_unique<juce::XmlElement>("HOSTPARAMETERS");
    const auto value = [this](int index) { return getHostParameter(index); };
    if (sessionForm)
    {
        element->setAttribute("tempo", juce::String(value(HostParameterIndex::kTempo)));
    }
    else
    {
        element->setAttribute("metVolume", juce::String(value(HostParameterIndex::kMetVolume)));
        element->setAttribute("recFilesToSave", juce::String(value(HostParameterIndex::kRecFilesToSave)));
    }
    return element;
}

void PluginGraph::restoreHostParameters(const juce::XmlElement& element, bool sessionForm)
{
    if (!element.hasTagName("HOSTPARAMETERS")) return;
    if (sessionForm)
    {
        // The default of -1 stands for an absent attribute, which leaves the current tempo alone.
        // A tempo that is present is clamped before it is applied.
        const double tempo = element.getDoubleAttribute("tempo", -1.0);
        if (tempo > -1.0)
            setHostParameter(HostParameterIndex::kTempo, static_cast<float>(SessionDocumentReader::clampTempo(tempo)));
        return;
    }
    const double volume = element.getDoubleAttribute("metVolume", -1.0);
    // Goes through setHostParameter rather than straight into the array, so the metronome takes on
    // the restored volume too.
    if (volume > -1.0) setHostParameter(HostParameterIndex::kMetVolume, static_cast<float>(volume));
    const double files = element.getDoubleAttribute("recFilesToSave", -1.0);
    if (files > -1.0) setHostParameter(HostParameterIndex::kRecFilesToSave, static_cast<float>(files));
}

//==============================================================================
NodeWindow* PluginGraph::getOrCreatePluginWindow(juce::AudioProcessorGraph::Node* node, int windowType)
{
    // A node has at most one window of each type here; asking again returns the one already open.
    for (auto* window : openWindows)
        if (window->getNode() == node && window->getWindowType() == windowType) return window;
    if (node == nullptr || node->getProcessor() == nullptr) return nullptr;

    // The instrument's editor is the main window's content, and an internal plug-in without an
    // editor has nothing of its own to show: the settings window opens or closes instead.
    if (auto* instance = dynamic_cast<juce::AudioPluginInstance*>(node->getProcessor()))
    {
        const auto description = instance->getPluginDescription();
        if ((!instance->hasEditor() && description.pluginFormatName == "Internal") || description.name == "Nimbra")
        {
            if (mainWindow != nullptr)
                mainWindow->getCommandManager()->invokeDirectly(MainHostWindow::kShowSettings, false);
            // Null here does not mean failure: the command has been invoked in place of a window,
            // if there is a main window.
            return nullptr;
        }
    }

    auto* window = NodeWindow::create(*this, node, windowType);
    // Listed so that later calls find it and closeAllPluginWindows or changeListenerCallback can
    // close it. A missing factory gives null, which stays out of the list.
    if (window != nullptr) openWindows.add(window);
    return window;
}

bool PluginGraph::closeAllPluginWindows()
{
    // The result tells the caller whether there was a window to close.
    if (openWindows.isEmpty()) return false;
    openWindows.clear();
    return true;
}

void PluginGraph::changeListenerCallback(juce::ChangeBroadcaster* source)
{
    if (source != &graph) return;
    // Runs backwards because removing an entry shifts the ones after it.
    for (int i = openWindows.size(); --i >= 0;)
    {
        auto* node = openWindows[i]->getNode();
        // Compares the node itself and not just its id: after a rebuild a new node can carry the
        // same id, while the window still holds the old one.
        if (node == nullptr || graph.getNodeForId(node->nodeID) != node) openWindows.remove(i);
    }
    changed();
}
