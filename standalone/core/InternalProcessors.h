#pragma once

#include <juce_audio_processors/juce_audio_processors.h>

class HostAudioPlayHead;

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

/** The audio and MIDI recorder: stereo in, MIDI in, nothing out; it records nothing yet (state 0). */
class AudioRecorderProcessor : public HostInternalProcessor
{
public:
    AudioRecorderProcessor();
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The recorder's state value; 0 idle. */
    int getState() const { return 0; }
};

/** The metronome: stereo out; silent until its click is built. Advances nothing yet. */
class MetronomeProcessor : public HostInternalProcessor
{
public:
    MetronomeProcessor();
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    /** The play head the metronome advances while it runs. */
    void setHostPlayHead(HostAudioPlayHead* head) { hostPlayHead = head; }
    HostAudioPlayHead* getHostPlayHead() const { return hostPlayHead; }
    /** Flips at every click. */
    int getBeatFlag() const { return 0; }

private:
    HostAudioPlayHead* hostPlayHead = nullptr;
};

/**
    The MIDI learn processor: MIDI in and out, no audio. The on-screen keyboard's
    notes enter through its keyboard state, which it inserts into each block;
    all MIDI passes on to the instrument and the recorder.
*/
class MidiLearnProcessor : public HostInternalProcessor
{
public:
    MidiLearnProcessor();
    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;
    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }
    /** Makes the processor ignore learned controls. */
    void setLearnedControlsBlocked(bool blocked) { learnedControlsBlocked = blocked; }
    bool areLearnedControlsBlocked() const { return learnedControlsBlocked; }

private:
    juce::MidiKeyboardState keyboardState;
    std::atomic<bool> learnedControlsBlocked{false};
};
