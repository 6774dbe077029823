#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

#include <functional>
#include <memory>
#include <vector>

/**
    A processor of the program's own presented as a plug-in instance: owns the
    inner processor, forwards to it and describes it as an internal plug-in
    (format "Internal", manufacturer "JUCE").
*/
class InternalPlugin : public juce::AudioPluginInstance
{
public:
    explicit InternalPlugin(std::unique_ptr<juce::AudioProcessor> inner);

    juce::AudioProcessor& getInner() { return *inner; }

    void fillInPluginDescription(juce::PluginDescription& description) const override;
    /** The description of one of the program's own processors as an internal plug-in. */
    static void describe(const juce::AudioProcessor& processor, juce::PluginDescription& description);
    const juce::String getName() const override { return inner->getName(); }
    juce::StringArray getAlternateDisplayNames() const override { return inner->getAlternateDisplayNames(); }
    void prepareToPlay(double sampleRate, int blockSize) override;
    void releaseResources() override { inner->releaseResources(); }
    void memoryWarningReceived() override { inner->memoryWarningReceived(); }
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override { inner->processBlock(buffer, midi); }
    void processBlock(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override { inner->processBlock(buffer, midi); }
    void processBlockBypassed(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override
    {
        inner->processBlockBypassed(buffer, midi);
    }
    void processBlockBypassed(juce::AudioBuffer<double>& buffer, juce::MidiBuffer& midi) override
    {
        inner->processBlockBypassed(buffer, midi);
    }
    bool supportsDoublePrecisionProcessing() const override { return inner->supportsDoublePrecisionProcessing(); }
    double getTailLengthSeconds() const override { return inner->getTailLengthSeconds(); }
    bool acceptsMidi() const override { return inner->acceptsMidi(); }
    bool producesMidi() const override { return inner->producesMidi(); }
    bool supportsMPE() const override { return inner->supportsMPE(); }
    bool isMidiEffect() const override { return inner->isMidiEffect(); }
    void reset() override { inner->reset(); }
    void setNonRealtime(bool isNonRealtime) noexcept override { inner->setNonRealtime(isNonRealtime); }
    juce::AudioProcessorEditor* createEditor() override { return inner->createEditor(); }
    bool hasEditor() const override { return inner->hasEditor(); }
    int getNumPrograms() override { return inner->getNumPrograms(); }
    int getCurrentProgram() override { return inner->getCurrentProgram(); }
    void setCurrentProgram(int index) override { inner->setCurrentProgram(index); }
    const juce::String getProgramName(int index) override { return inner->getProgramName(index); }
    void changeProgramName(int index, const juce::String& name) override { inner->changeProgramName(index, name); }
    void getStateInformation(juce::MemoryBlock& data) override { inner->getStateInformation(data); }
    void getCurrentProgramStateInformation(juce::MemoryBlock& data) override
    {
        inner->getCurrentProgramStateInformation(data);
    }
    void setStateInformation(const void* data, int size) override { inner->setStateInformation(data, size); }
    void setCurrentProgramStateInformation(const void* data, int size) override
    {
        inner->setCurrentProgramStateInformation(data, size);
    }
    void numChannelsChanged() override { inner->numChannelsChanged(); }
    void numBusesChanged() override { inner->numBusesChanged(); }
    void processorLayoutsChanged() override { inner->processorLayoutsChanged(); }
    void setPlayHead(juce::AudioPlayHead* head) override { inner->setPlayHead(head); }
    void updateTrackProperties(const TrackProperties& properties) override { inner->updateTrackProperties(properties); }
    bool isBusesLayoutSupported(const BusesLayout& layout) const override;
    bool canAddBus(bool) const override { return true; }
    bool canRemoveBus(bool) const override { return true; }
    juce::AudioProcessorParameter* getBypassParameter() const override { return nullptr; }

private:
    std::unique_ptr<juce::AudioProcessor> inner;
};

/** The creators of the internal processors and their descriptions, at the same positions. */
struct InternalPluginFactory
{
    std::vector<std::function<std::unique_ptr<juce::AudioPluginInstance>()>> creators;
    std::vector<juce::PluginDescription> descriptions;
};

/**
    The plug-in format "Internal": the graph's four I/O processors and the
    program's five own processors, in a fixed order (positions 1 to 9: audio
    input, MIDI input, audio output, MIDI output, Studio EQ, Vintage EQ2,
    recorder, metronome, MIDI learn). Building the format creates and deletes
    each processor once to read its description.
*/
class InternalPluginFormat : public juce::AudioPluginFormat
{
public:
    /** Positions of the types, counting from 1. */
    enum Type
    {
        kAudioInput = 1,
        kMidiInput,
        kAudioOutput,
        kMidiOutput,
        kStudioEq,
        kVintageEq,
        kRecorder,
        kMetronome,
        kMidiLearn,
        kTypeCount = kMidiLearn
    };

    InternalPluginFormat();

    /** The nine descriptions, in table order. */
    const std::vector<juce::PluginDescription>& getAllTypes() const { return factory.descriptions; }
    /** A new processor for the description of that name, or null. */
    std::unique_ptr<juce::AudioPluginInstance> createInstance(const juce::String& name) const;

    juce::String getName() const override { return "Internal"; }
    void findAllTypesForFile(juce::OwnedArray<juce::PluginDescription>&, const juce::String&) override {}
    bool fileMightContainThisPluginType(const juce::String&) override { return true; }
    juce::String getNameOfPluginFromIdentifier(const juce::String& identifier) override { return identifier; }
    bool pluginNeedsRescanning(const juce::PluginDescription&) override { return false; }
    bool doesPluginStillExist(const juce::PluginDescription&) override { return true; }
    bool canScanForPlugins() const override { return false; }
    bool isTrivialToScan() const override { return true; }
    juce::StringArray searchPathsForPlugins(const juce::FileSearchPath&, bool, bool) override { return {}; }
    juce::FileSearchPath getDefaultLocationsToSearch() override { return {}; }

private:
    void createPluginInstance(const juce::PluginDescription& description, double sampleRate, int blockSize,
                              PluginCreationCallback callback) override;
    bool requiresUnblockedMessageThreadDuringCreation(const juce::PluginDescription&) const override { return false; }

    InternalPluginFactory factory;
};
