#pragma once

#include <juce_audio_basics/juce_audio_basics.h>
#include <juce_core/juce_core.h>

#include <mutex>
#include <vector>

/**
    The MIDI played into the graph live: what the MIDI devices, the on-screen
    keyboard's pedal and the program's own commands send. The message thread
    and the MIDI device threads queue messages; the audio thread takes them at
    the start of the next block, the first at the block's first frame and the
    others at their distance from it, so that a key sounds within one period.

    The audio thread never waits: writers queue into a ring under a lock of
    their own, and the reader takes from it without one. Nothing is allocated
    after construction.
*/
class LiveMidiInput
{
public:
    /** The most bytes the ring holds (a message with its header); a larger message is refused. */
    static constexpr int kCapacity = 1 << 16;

    LiveMidiInput();

    /** Queues a message (its time stamp is not used: the time it is queued counts); false when it does not fit. */
    bool addMessageToQueue(const juce::MidiMessage& message);

    /**
        Audio thread: moves the queued messages into a block of numSamples at sampleRate. Messages queued
        more than a second ago (while no device played) are dropped.
    */
    void takeMessages(juce::MidiBuffer& destination, int numSamples, double sampleRate);

private:
    struct Header
    {
        double queuedMs;
        int size;
    };
    void write(int start, const void* data, int size);
    void read(int start, void* data, int size) const;

    std::mutex writers;
    juce::AbstractFifo fifo{kCapacity};
    std::vector<juce::uint8> ring;
    std::vector<juce::uint8> message;
};
