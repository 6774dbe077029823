#pragma once

#include "standalone/core/AudioRecorderProcessor.h"
#include "standalone/core/MidiLearnState.h"

/**
    Tells the recorder which messages are learned controls of the host
    parameters, so that a learned record or metronome control never starts a
    take or lands in its MIDI file. Audio thread only, like the recorder. It
    parses controllers with a parser of its own: the learn processor's parser
    has already seen the same messages.
*/
class RecorderLearnLookup final : public RecorderLearnedControls
{
public:
    explicit RecorderLearnLookup(MidiLearnState& state) : learnState(state) {}

    int classifyMessage(const juce::uint8* data, int size, int& number) override;
    bool isLearned(int kind, int number) const override;

private:
    MidiLearnState& learnState;
    MidiControllerParser parser;
};
