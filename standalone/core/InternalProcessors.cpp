/*
 * Stores the fixed traits that the base class reports and builds the bus sets for its processors.
 */
#include "standalone/core/InternalProcessors.h"

HostInternalProcessor::HostInternalProcessor(const juce::String& processorName, const BusesProperties& buses,
                                             bool acceptsMidiInput, bool producesMidiOutput)
    : juce::AudioProcessor(buses), name(processorName), midiIn(acceptsMidiInput), midiOut(producesMidiOutput)
{
}

// Both buses are declared even when disabled: stereoBuses(false, true) has one bus each way, with
// 0 input and 2 output channels.
juce::AudioProcessor::BusesProperties HostInternalProcessor::stereoBuses(bool input, bool output)
{
    return BusesProperties()
        .withInput("Input", input ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled(), input)
        .withOutput("Output", output ? juce::AudioChannelSet::stereo() : juce::AudioChannelSet::disabled(), output);
}
