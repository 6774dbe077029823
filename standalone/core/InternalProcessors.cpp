#include "standalone/core/InternalProcessors.h"

HostInternalProcessor::HostInternalProcessor(const juce::String& processorName, const BusesProperties& buses,
                                             bool acceptsMidiInput, bool producesMidiOutput)
    : juce::AudioProcessor(buses), name(processorName), midiIn(acceptsMidiInput), midiOut(producesMidiOutput)
{
}

juce::AudioProcessor::BusesProperties HostInternalProcessor::stereoBuses(bool input, bool output)
{
    return BusesProperties()
        .withInput("Input", input ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled(), input)
        .withOutput("Output", output ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled(), output);
}

AudioRecorderProcessor::AudioRecorderProcessor()
    : HostInternalProcessor("Audio/MIDI Recorder", stereoBuses(true, false), true, false)
{
}

void AudioRecorderProcessor::processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer& midi)
{
    midi.clear();
}

MetronomeProcessor::MetronomeProcessor() : HostInternalProcessor("Metronome", stereoBuses(false, true), false, false)
{
}

void MetronomeProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    buffer.clear();
    midi.clear();
}

MidiLearnProcessor::MidiLearnProcessor() : HostInternalProcessor("MIDI Learn", stereoBuses(false, false), true, true)
{
}

void MidiLearnProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    keyboardState.processNextMidiBuffer(midi, 0, buffer.getNumSamples(), true);
}
