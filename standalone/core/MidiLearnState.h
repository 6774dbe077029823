#pragma once

#include <juce_core/juce_core.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

/** One learned MIDI control of a host parameter: a note, a controller or an NRPN. */
struct MidiLearnAssignment
{
    /** Kinds of control; any other value means no assignment. */
    enum Type
    {
        kNone = 0,
        kNote = 1,
        kController = 2,
        kNrpn = 3
    };

    int32_t type = kNone;
    /** Note 0..127, controller 0..127 or NRPN parameter 0..16383; -1 in a learn template. */
    int32_t number = -1;
    /** The control's on and off states are swapped. */
    bool inverted = false;
    /** Each activation toggles the parameter. */
    bool momentary = false;

    bool operator==(const MidiLearnAssignment&) const = default;
};

/**
    The controller parser that turns controller messages into plain controllers
    and NRPN messages. Each reader of a MIDI stream keeps its own: the state
    follows the messages one reader has seen.
*/
struct MidiControllerParser
{
    /**
        Runs one controller message through the parser. CC 99 and 98 select an NRPN
        parameter (MSB, LSB), CC 6 holds the data MSB and CC 38 completes the value:
        then controller becomes the NRPN number, value the 14-bit value and isNrpn
        true. Returns whether the message is to be used; a selection, or a data MSB
        waiting for its LSB, is not.
    */
    bool parse(int& controller, int& value, bool& isNrpn);

    /** Parser state: the last controller number and value the parser passed (NRPN numbers replace 6 and 38). */
    int32_t lastController = -1;
    int32_t lastValue = 0;
    int32_t nrpnParamLsb = -1;
    int32_t nrpnParamMsb = -1;
    int32_t dataEntryMsb = -1;
};

/**
    The learned controls of the six host parameters, one list each, and the
    learn processor's controller parser.

    The lists belong to the message thread, which reads, replaces and clears
    them. The audio thread reads its own fixed-size copy (getAudioLists), which
    it refreshes when the lists changed and it gets their lock without waiting;
    otherwise it keeps the copy it has. An assignment learned on the audio
    thread is not appended there: it is queued (handOverLearnedAssignment) and
    the message thread moves it into its list (collectLearnedAssignments).
    The parser state is the audio thread's.
*/
class MidiLearnState : public MidiControllerParser
{
public:
    static constexpr int kNumLists = 6;
    /** Most assignments a list holds; further ones are not kept. */
    static constexpr int kMaxAssignments = 64;
    using List = std::vector<MidiLearnAssignment>;

    /** One list as the audio thread sees it. */
    struct AudioList
    {
        std::array<MidiLearnAssignment, kMaxAssignments> items{};
        int size = 0;
        const MidiLearnAssignment* begin() const { return items.data(); }
        const MidiLearnAssignment* end() const { return items.data() + size; }
    };
    using AudioLists = std::array<AudioList, kNumLists>;

    MidiLearnState() = default;

    //==============================================================================
    // Message thread
    /** The list of a host parameter, or null when the index is not below the number of lists. */
    const List* getList(int index) const;
    /** Replaces a list by copies of the given assignments, in order. */
    void setList(int index, const List& assignments);
    /** Empties a list. */
    void clearList(int index);
    /** Moves the assignments learned on the audio thread to the ends of their lists; true when any arrived. */
    bool collectLearnedAssignments();

    /** The element "MIDILEARNINGS": one "MIDILEARN" each for recOnOff, metOnOff and tapTempo. */
    std::unique_ptr<juce::XmlElement> createMidiLearningsXml() const;
    /** Replaces lists from an element "MIDILEARNINGS"; other elements do nothing. */
    void restoreMidiLearnings(const juce::XmlElement& element);

    //==============================================================================
    // Audio thread
    /** The lists as the audio thread uses them: never waits, never allocates. */
    const AudioLists& getAudioLists();
    /** Queues an assignment learned for a list; false when the index is out of range or the queue is full. */
    bool handOverLearnedAssignment(int index, const MidiLearnAssignment& assignment);
    /** Runs one controller message through the learn processor's parser (see MidiControllerParser::parse). */
    bool parseControllerMessage(int& controller, int& value, bool& isNrpn) { return parse(controller, value, isNrpn); }

private:
    void listsChanged();
    std::unique_ptr<juce::XmlElement> createMidiLearnXml(const juce::String& name, int index) const;

    struct Learned
    {
        int index = 0;
        MidiLearnAssignment assignment;
    };

    std::array<List, kNumLists> lists;
    std::mutex listsLock;
    std::atomic<uint32_t> listsVersion{1};
    uint32_t audioVersion = 0;
    AudioLists audioLists{};

    static constexpr int kLearnedQueueSize = 16;
    juce::AbstractFifo learnedFifo{kLearnedQueueSize};
    std::array<Learned, kLearnedQueueSize> learnedQueue{};
};
