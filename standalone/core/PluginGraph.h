#pragma once

#include "standalone/core/HostAudioPlayHead.h"
#include "standalone/core/LiveMidiInput.h"
#include "standalone/core/MidiLearnState.h"
#include "standalone/core/NodeWindow.h"
#include "standalone/core/RecorderLearnLookup.h"
#include "standalone/core/session/SessionDocumentReader.h"

#include <juce_audio_processors/juce_audio_processors.h>
#include <juce_gui_extra/juce_gui_extra.h>

#include <array>
#include <atomic>
#include <vector>

class HostEditorComponent;
class MainHostWindow;

/** The six host parameters: 0 tempo, 1 recording on, 2 metronome on, 3 tap tempo, 4 metronome volume, 5 files to save. */
namespace HostParameterIndex
{
enum
{
    kTempo = 0,
    kRecOnOff,
    kMetOnOff,
    kTapTempo,
    kMetVolume,
    kRecFilesToSave,
    kCount
};
} // namespace HostParameterIndex

/**
    The program's processor graph: the hosted instrument beside the program's
    own processors (MIDI learn, recorder, metronome, Studio EQ) and the audio
    and MIDI I/O nodes, at fixed node ids. Beside the graph it keeps the six
    host parameters (atomics: the audio thread sets them too), the play head
    every node sees and the MIDI learn lists of the host parameters. It is the
    program's document: a session file (".session", root "SESSION") holds its
    nodes with their states and layouts, its connections, the audio device setup
    and the tempo. Everything
    else runs on the message thread; what the audio thread reports (learned
    controls, host-parameter changes) the graph's timer passes on to it.
*/
class PluginGraph : public juce::FileBasedDocument,
                    public juce::AudioProcessorListener,
                    public juce::ChangeListener,
                    private juce::Timer
{
public:
    /** Fixed node ids of the default graph. */
    enum NodeId
    {
        kMidiInputNode = 2,
        kAudioOutputNode = 3,
        kStudioEqNode = 4,
        kInstrumentNode = 5,
        kRecorderNode = 6,
        kMetronomeNode = 7,
        kMidiLearnNode = 8
    };
    /** The MIDI pin of a node (JUCE's MIDI channel index). */
    static constexpr int kMidiChannel = juce::AudioProcessorGraph::midiChannelIndex;

    explicit PluginGraph(juce::AudioPluginFormatManager& formatManager);
    ~PluginGraph() override;

    juce::AudioProcessorGraph& getGraph() { return graph; }
    /** The live MIDI the graph takes at the start of each block (not owned; null for none). Set before playing. */
    void setLiveMidiInput(LiveMidiInput* input) { graph.liveInput = input; }
    /** Stores the host editor component and the main window (not owned). */
    void setOwners(HostEditorComponent* editor, MainHostWindow* window);

    //==============================================================================
    /** Builds the default graph around the instrument; false when the instrument cannot be created. */
    bool buildDefaultGraph(const juce::PluginDescription& instrumentDescription);
    /** Removes every node. */
    void clearGraph();
    /**
        Creates a plug-in asynchronously with the graph's sample rate and block size and adds it at a
        position (fractions of the chain editor's area, each held within 0..1); a plug-in that cannot be
        created is reported in a "Couldn't create plugin" alert.
    */
    void addPlugin(const juce::PluginDescription& description, juce::Point<double> position);
    /** The completion of addPlugin: adds the instance with a new id, or shows the error. */
    void addPluginNode(std::unique_ptr<juce::AudioPluginInstance> instance, const juce::String& error,
                       juce::Point<double> position);
    /** Configures count buses of one direction to the channel set of text (empty: unchanged); see the class notes. */
    static void configureBuses(juce::AudioProcessor& processor, juce::AudioProcessor::BusesLayout& layout, int count,
                               const juce::String& channelSetText, bool isInput);
    /** Makes the play head the graph's and the metronome's. */
    void attachPlayHead();
    /** The connections of the default graph, in order. */
    const std::vector<juce::AudioProcessorGraph::Connection>& getDefaultConnections() const { return defaultConnections; }

    //==============================================================================
    juce::AudioProcessor* getProcessorForNode(int id) const;
    juce::Point<double> getNodePosition(int id) const;
    /** Sets "x" and "y", each clamped to 0..1. */
    void setNodePosition(int id, juce::Point<double> position);
    int getRecorderState() const;
    /**
        Saves the recorder's finished take under basePath (the WAV file there, the MIDI file beside it);
        an empty path discards it. The result says what went wrong: a take that could not be moved is
        kept where it was, and blocks lost while recording are counted.
    */
    juce::Result saveRecording(const juce::String& basePath);
    int getMetronomeBeatFlag() const;
    juce::MidiKeyboardState* getKeyboardState() const;
    void setLearnedControlsBlocked(bool blocked);
    /**
        Routes the instrument's first pair through the Studio EQ (true) or straight to
        the audio output (false). The recorder follows: it takes the EQ's output while
        the EQ is in the path and the instrument's directly while it is not, so a
        bypassed EQ never silences a recording.
    */
    void setStudioEqEnabled(bool enabled);
    /**
        Sets the first band of the Studio EQ at node 4: gain dB, frequency Hz and Q, as the normalised
        parameters (gain + 18) / 36, ln(frequency / 20) / ln(1000) and ln(Q / 0.2) / ln(40). Nothing when
        node 4 holds no Studio EQ.
    */
    void applyLowBoostToStudioEq(float gainDb, float frequencyHz, float q);

    //==============================================================================
    /** A host parameter; 0 outside the six. Any thread. */
    float getHostParameter(int index) const;
    /**
        Sets a host parameter (outside the six: nothing); tempo and metronome switch reach
        the play head. Any thread, the audio thread included. With broadcast,
        notifyHostParameterChange follows.
    */
    void setHostParameter(int index, float value, bool broadcast = true);
    int getNumHostParameters() const { return static_cast<int>(hostParameters.size()); }
    /**
        Tells the main window's listeners that host parameters changed: at once on the
        message thread, from other threads at the next turn of the graph's timer.
    */
    void notifyHostParameterChange();
    HostAudioPlayHead& getPlayHead() { return playHead; }
    /** The element "HOSTPARAMETERS": the session form holds the tempo, the settings form the metronome volume and the files to save. */
    std::unique_ptr<juce::XmlElement> createHostParametersXml(bool sessionForm) const;
    /** Restores the host parameters of that form from an element "HOSTPARAMETERS"; other elements do nothing. */
    void restoreHostParameters(const juce::XmlElement& element, bool sessionForm);

    //==============================================================================
    /** The learn lists and controller parser that the MIDI learn processor uses. */
    MidiLearnState& getMidiLearnState() { return midiLearnState; }
    /** The learned controls of a host parameter, null when the index is not below the number of lists. */
    const MidiLearnState::List* getMidiLearnAssignment(int index) const { return midiLearnState.getList(index); }
    /** Replaces the learned controls of a host parameter by copies of the given ones. */
    void setMidiLearnAssignment(int index, const MidiLearnState::List& list) { midiLearnState.setList(index, list); }
    void clearMidiLearnAssignment(int index) { midiLearnState.clearList(index); }
    /** Arms a learn for a host parameter in the MIDI learn processor (node 8), when it exists. */
    void startMidiLearn(int index, const MidiLearnAssignment& learnTemplate);
    /** The element "MIDILEARNINGS" of the learnable parameters' lists. */
    std::unique_ptr<juce::XmlElement> createMidiLearningsXml() const { return midiLearnState.createMidiLearningsXml(); }
    void restoreMidiLearnings(const juce::XmlElement& element) { midiLearnState.restoreMidiLearnings(element); }
    /**
        Passes on what the audio thread reported: learned controls join their lists
        (and are saved), and a pending host-parameter change is broadcast. Runs on the
        graph's timer.
    */
    void handOverAudioThreadChanges();

    //==============================================================================
    /** The file's name without its extension when the document has an existing file, else "Unnamed". */
    juce::String getDocumentTitle() override;
    /**
        Reads and checks the session file, then replaces the graph by it. A document that is
        refused (not a session, a plug-in other than the instrument or an internal type, a
        damaged state) leaves the running graph untouched and gives the reason.
    */
    juce::Result loadDocument(const juce::File& file) override;
    /** Writes the session ("Couldn't write to the file" when that fails). */
    juce::Result saveDocument(const juce::File& file) override;
    /** A file in the documents folder (made when missing), where the session dialogs start. */
    juce::File getLastDocumentOpened() override;
    void setLastDocumentOpened(const juce::File&) override {}

    /** The element "SESSION": every node, every connection, the device state and the tempo. */
    std::unique_ptr<juce::XmlElement> createSessionXml() const;
    /** The element "FILTER" of a node, or null when its processor cannot be described. */
    std::unique_ptr<juce::XmlElement> createFilterXml(const juce::AudioProcessorGraph::Node& node) const;
    /** Replaces the graph by the session read; switches recording, metronome and tap tempo off. */
    void restoreSession(const SessionDocument& document);
    /** Creates and adds the node of one session node; nothing when its processor cannot be created. */
    void restoreNode(const SessionFilter& filter);
    /** The element "INPUTS" or "OUTPUTS" of a layout. */
    static std::unique_ptr<juce::XmlElement> writeBusLayout(const juce::AudioProcessor::BusesLayout& layout,
                                                            bool isInput);
    /** Applies saved buses of one direction to the layout and the processor (see the class notes of configureBuses). */
    static void readBusLayout(juce::AudioProcessor::BusesLayout& layout, juce::AudioProcessor& processor,
                              const std::vector<SessionBus>& buses, bool isInput);
    /** The reader with this program's rules: the instrument's library and the internal types. */
    static SessionDocumentReader makeSessionReader();

    //==============================================================================
    /**
        The open window of the node and type, else a new one from the registered factory. A node without
        a processor gets none; so does the instrument and any internal plug-in without an editor: for
        them the "Settings" command runs instead.
    */
    NodeWindow* getOrCreatePluginWindow(juce::AudioProcessorGraph::Node* node, int windowType);
    /** Closes every node window; true when at least one was open. */
    bool closeAllPluginWindows();
    /** The open node windows; the list owns them. */
    juce::OwnedArray<NodeWindow>& getOpenWindows() { return openWindows; }

    /** Whether the instrument's node exists (the default graph was built). */
    bool hasInstrument() const { return getProcessorForNode(kInstrumentNode) != nullptr; }

    //==============================================================================
    /** The processor graph changed: windows whose node has gone are closed, and the document counts as changed. */
    void changeListenerCallback(juce::ChangeBroadcaster* source) override;
    void audioProcessorChanged(juce::AudioProcessor*, const ChangeDetails&) override {}
    void audioProcessorParameterChanged(juce::AudioProcessor*, int, float) override {}

private:
    template <typename Processor>
    Processor* findProcessor(int id) const;
    /** Adds a processor at a fixed id with one bus of each direction set to the texts (null text: unchanged). */
    juce::AudioProcessorGraph::Node* addNodeWithBuses(std::unique_ptr<juce::AudioProcessor> processor, int id,
                                                      juce::Point<double> position, const char* inputSet,
                                                      const char* outputSet);
    std::unique_ptr<juce::AudioPluginInstance> createInternal(int type, juce::String& error);
    /** The effects of the host parameters on the recorder and the metronome. */
    void applyToRecorderAndMetronome(int index, float value);
    double currentSampleRate() const;
    int currentBlockSize() const;
    void connect(int sourceNode, int sourceChannel, int destNode, int destChannel);
    void disconnect(int sourceNode, int sourceChannel, int destNode, int destChannel);

    /** The processor graph that first takes the live MIDI into the block's MIDI. */
    struct LiveInputGraph : juce::AudioProcessorGraph
    {
        void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
        {
            if (liveInput != nullptr) liveInput->takeMessages(midi, buffer.getNumSamples(), getSampleRate());
            juce::AudioProcessorGraph::processBlock(buffer, midi);
        }
        void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override
        {
            if (liveInput != nullptr) liveInput->takeMessages(midi, buffer.getNumSamples(), getSampleRate());
            juce::AudioProcessorGraph::processBlock(buffer, midi);
        }
        LiveMidiInput* liveInput = nullptr;
    };

    LiveInputGraph graph;
    juce::AudioPluginFormatManager& formatManager;
    juce::OwnedArray<NodeWindow> openWindows;
    HostEditorComponent* editorComponent = nullptr;
    MainHostWindow* mainWindow = nullptr;
    HostAudioPlayHead playHead;
    void timerCallback() override { handOverAudioThreadChanges(); }
    /** Stops following the graph's changes while it is rebuilt; a posted call clears the changed flag and follows again. */
    void stopFollowingGraphChanges() { graph.removeChangeListener(this); }
    void followGraphChangesWhenSettled();

    std::array<std::atomic<float>, HostParameterIndex::kCount> hostParameters{};
    std::atomic<bool> hostParameterChangePending{false};
    MidiLearnState midiLearnState;
    RecorderLearnLookup recorderLearnLookup{midiLearnState};
    std::vector<juce::AudioProcessorGraph::Connection> defaultConnections;

    JUCE_DECLARE_WEAK_REFERENCEABLE(PluginGraph)
};
