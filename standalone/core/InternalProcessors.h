#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

/**
    The common base of the program's own processors: no editor, no programs, no
    state, no tail. Each processor declares one input and one output bus.
*/
class HostInternalProcessor : public juce::AudioProcessor
{
public:
    HostInternalProcessor(const juce::String& name, const BusesProperties& buses, bool acceptsMidiInput,
                          bool producesMidiOutput);

    const juce::String getName() const override { return name; }
    void prepareToPlay(double, int) override {}
    void releaseResources() override {}
    double getTailLengthSeconds() const override { return 0.0; }
    bool acceptsMidi() const override { return midiIn; }
    bool producesMidi() const override { return midiOut; }
    juce::AudioProcessorEditor* createEditor() override { return nullptr; }
    bool hasEditor() const override { return false; }
    int getNumPrograms() override { return 1; }
    int getCurrentProgram() override { return 0; }
    void setCurrentProgram(int) override {}
    const juce::String getProgramName(int) override { return {}; }
    void changeProgramName(int, const juce::String&) override {}
    void getStateInformation(juce::MemoryBlock&) override {}
    void setStateInformation(const void*, int) override {}

    /** A bus set of the channel abbreviations "L R", or disabled. */
    static BusesProperties stereoBuses(bool input, bool output);

private:
    juce::String name;
    bool midiIn;
    bool midiOut;
};

// The two equalizers live in their own files; this header's users see them as before.
#include "standalone/core/DizudodaPEQAudioProcessor.h"
#include "standalone/core/PEQ2BAudioProcessor.h"
