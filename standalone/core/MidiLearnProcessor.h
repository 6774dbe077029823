#pragma once

#include "standalone/core/InternalProcessors.h"
#include "standalone/core/MidiLearnState.h"

#include <atomic>
#include <cstdint>

class PluginGraph;

/**
    The MIDI learn processor: MIDI in and out, no audio. Per block it merges the
    on-screen keyboard's notes into the MIDI, learns the first suitable message
    while a learn is armed, and otherwise turns messages that match a learned
    control into host-parameter changes (0 or 1, toggled for notes and momentary
    controls). Learned notes reach the instrument as note-offs; everything else
    passes on unchanged.

    The learn lists and the controller parser are the graph's (MidiLearnState);
    a learned assignment is handed to the message thread, never appended here.
*/
class MidiLearnProcessor : public HostInternalProcessor
{
public:
    MidiLearnProcessor();

    /** The graph that receives host-parameter changes and its learn state (neither owned); set before processing. */
    void setGraph(PluginGraph* owner, MidiLearnState* state);

    /**
        Arms a learn for a host parameter: the template's type says what may be learned
        (1 a note, 2 a controller or NRPN) and its inverted flag is copied into the
        result. Replaces an armed learn; an index outside the host parameters arms nothing.
        Message thread.
    */
    void startMidiLearn(int index, const MidiLearnAssignment& learnTemplate);
    /** The host parameter being learned, -1 when no learn is armed. */
    int getLearningIndex() const;
    /** While set, matched controls change no host parameter (learned notes are still kept from the instrument). */
    void setLearnedControlsBlocked(bool blocked) { learnedControlsBlocked.store(blocked); }
    bool areLearnedControlsBlocked() const { return learnedControlsBlocked.load(); }
    /** The keyboard state the on-screen keyboard plays into. */
    juce::MidiKeyboardState& getKeyboardState() { return keyboardState; }

    void processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi) override;

    /**
        Classifies one raw message as 0 ignored, 1 note, 2 controller or 3 NRPN (the types
        of MidiLearnAssignment): a note gives its number and velocity, a controller runs
        through the learn state's parser (a selection or a waiting data MSB gives 0).
    */
    int classifyMessage(const juce::uint8* data, int size, int& number, int& value);

private:
    /** Sets or toggles host parameter index as the assignment and the control's state say. */
    void applyAssignment(const MidiLearnAssignment& assignment, int index, bool active);
    /** Learns from a classified message when it suits the armed template; true when it was learned. */
    bool learnFrom(int32_t armed, int kind, int number);
    void toggleHostParameter(int index);

    PluginGraph* graph = nullptr;
    MidiLearnState* learnState = nullptr;
    juce::MidiKeyboardState keyboardState;
    /** The armed learn packed in one word (index, template type, inverted), -1 when idle. */
    std::atomic<int32_t> armedLearn{-1};
    std::atomic<bool> learnedControlsBlocked{false};
};
