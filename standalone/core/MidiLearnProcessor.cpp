/*
 * Watches the MIDI stream for messages that are being learned or are already assigned, and turns
 * them into host parameter changes. processBlock classifies each message; an armed learn takes it
 * first, otherwise every matching assignment acts on it. A second pass then silences the notes
 * that were used, so they do not play the instrument. The armed learn is one atomic integer shared
 * between the arming call and the audio callback, and setGraph has to supply the learn state
 * before anything beyond the on-screen keyboard works.
 */
#include "standalone/core/MidiLearnProcessor.h"

#include "standalone/core/PluginGraph.h"

#include <bitset>

namespace
{

// Packs a learn into one integer so that it can be swapped atomically: index in bits 0 to 7, type
// in bits 8 to 15, inversion in bit 16. Index 2 with a type value of 1 and inversion gives 2 + 256
// + 65536 = 65794. A valid index keeps the result non-negative, which leaves -1 free to mean that
// nothing is armed.
constexpr int32_t packLearn(int index, const MidiLearnAssignment& learnTemplate)
{
    return index | ((learnTemplate.type & 0xff) << 8) | ((learnTemplate.inverted ? 1 : 0) << 16);
}

constexpr bool isNoteStatus(juce::uint8 status)
{
    return (status & 0xf0) == 0x80 || (status & 0xf0) == 0x90;
}

} // namespace

MidiLearnProcessor::MidiLearnProcessor() : HostInternalProcessor("MIDI Learn", stereoBuses(false, false), true, true)
{
}

void MidiLearnProcessor::setGraph(PluginGraph* owner, MidiLearnState* state)
{
    graph = owner;
    learnState = state;
}

void MidiLearnProcessor::startMidiLearn(int index, const MidiLearnAssignment& learnTemplate)
{
    // An index out of range leaves a learn that is already armed untouched.
    if (!juce::isPositiveAndBelow(index, MidiLearnState::kNumLists)) return;
    armedLearn.store(packLearn(index, learnTemplate));
}

int MidiLearnProcessor::getLearningIndex() const
{
    const int32_t armed = armedLearn.load();
    return armed < 0 ? -1 : (armed & 0xff);
}

int MidiLearnProcessor::classifyMessage(const juce::uint8* data, int size, int& number, int& value)
{
    if (size < 3) return 0;
    // Masking off the low nibble drops the channel, so messages match on all channels.
    const int status = data[0] & 0xf0;
    if (status == 0x80 || status == 0x90)
    {
        number = data[1] & 0x7f;
        value = data[2] & 0x7f;
        return MidiLearnAssignment::kNote;
    }
    if (status != 0xb0 || learnState == nullptr) return 0;
    number = data[1] & 0x7f;
    value = data[2] & 0x7f;
    bool isNrpn = false;
    // This runs before the armed check in processBlock, so the parser sees controller messages
    // during a learn too.
    if (!learnState->parseControllerMessage(number, value, isNrpn)) return 0;
    return isNrpn ? MidiLearnAssignment::kNrpn : MidiLearnAssignment::kController;
}

bool MidiLearnProcessor::learnFrom(int32_t armed, int kind, int number)
{
    const int index = armed & 0xff;
    const int templateType = (armed >> 8) & 0xff;
    MidiLearnAssignment learned;
    learned.inverted = ((armed >> 16) & 1) != 0;
    learned.number = number;
    if (kind == MidiLearnAssignment::kNote && templateType == MidiLearnAssignment::kNote)
    {
        learned.type = MidiLearnAssignment::kNote;
    }
    else if ((kind == MidiLearnAssignment::kController || kind == MidiLearnAssignment::kNrpn)
             && templateType == MidiLearnAssignment::kController)
    {
        // Controller learns of the tap trigger act on every press.
        learned.type = kind;
        learned.momentary = index == HostParameterIndex::kTapTempo;
    }
    else
    {
        // A message of the wrong kind does not end the learn, which keeps waiting for a fitting
        // one.
        return false;
    }
    // A learn armed again meanwhile stays armed: this message belonged to the one it replaced.
    int32_t expected = armed;
    if (!armedLearn.compare_exchange_strong(expected, -1)) return false;
    // learnState is not checked here because processBlock returns early without it.
    learnState->handOverLearnedAssignment(index, learned);
    if (graph != nullptr) graph->notifyHostParameterChange();
    return true;
}

void MidiLearnProcessor::toggleHostParameter(int index)
{
    if (learnedControlsBlocked.load() || graph == nullptr) return;
    // Values below 0.5 become 1, all others 0, so exactly 0.5 switches off.
    graph->setHostParameter(index, graph->getHostParameter(index) < 0.5f ? 1.0f : 0.0f, false);
    graph->notifyHostParameterChange();
}

void MidiLearnProcessor::applyAssignment(const MidiLearnAssignment& assignment, int index, bool active)
{
    // Inversion swaps the two states: controller value 0 on an inverted assignment sets the
    // parameter to 1. A momentary one instead toggles on each effective message and ignores the
    // opposite state.
    const bool effective = active != assignment.inverted;
    if (assignment.momentary)
    {
        if (effective) toggleHostParameter(index);
        return;
    }
    if (learnedControlsBlocked.load() || graph == nullptr) return;
    graph->setHostParameter(index, effective ? 1.0f : 0.0f, false);
    graph->notifyHostParameterChange();
}

void MidiLearnProcessor::processBlock(juce::AudioBuffer<float>& buffer, juce::MidiBuffer& midi)
{
    // Merges the on-screen keyboard's notes into the buffer first, so they can be learned and act
    // like played ones. The keyboard state also sees learned notes before they are turned into
    // note-offs.
    keyboardState.processNextMidiBuffer(midi, 0, buffer.getNumSamples(), true);
    if (learnState == nullptr) return;

    std::bitset<128> consumedNotes;
    const MidiLearnState::AudioLists& lists = learnState->getAudioLists();
    for (const auto event : midi)
    {
        int number = 0;
        int value = 0;
        const int kind = classifyMessage(event.data, event.numBytes, number, value);
        if (kind == 0) continue;

        // While a learn is armed no assignment acts.
        if (const int32_t armed = armedLearn.load(); armed >= 0)
        {
            if (learnFrom(armed, kind, number) && kind == MidiLearnAssignment::kNote)
                consumedNotes.set(static_cast<size_t>(number));
            continue;
        }

        // There is no early exit, so one message can drive several parameters.
        for (int index = 0; index < MidiLearnState::kNumLists; ++index)
            for (const MidiLearnAssignment& assignment : lists[static_cast<size_t>(index)])
            {
                if (assignment.type != kind || assignment.number != number) continue;
                if (kind != MidiLearnAssignment::kNote)
                {
                    applyAssignment(assignment, index, value >= 1);
                    continue;
                }
                // A note-on with velocity 0 counts as a release. Normal assignments toggle on the
                // press, inverted ones on the release, and the note is consumed either way, even
                // while learned controls are blocked.
                const bool on = (event.data[0] & 0xf0) == 0x90 && value != 0;
                if (on != assignment.inverted) toggleHostParameter(index);
                consumedNotes.set(static_cast<size_t>(number));
            }
    }
    if (consumedNotes.none()) return;

    // Learned notes become note-offs in place: same size, same position, same order.
    juce::uint8* const bytes = midi.data.getRawDataPointer();
    for (const auto event : midi)
    {
        if (event.numBytes != 3 || !isNoteStatus(event.data[0]) || !consumedNotes.test(event.data[1] & 0x7f)) continue;
        // The iterator gives read-only data, so its offset is applied to the writable pointer. A
        // note-on 0x93 60 100 becomes 0x83 60 0, with the channel kept.
        juce::uint8* const message = bytes + (event.data - midi.data.begin());
        message[0] = static_cast<juce::uint8>(0x80 | (message[0] & 0x0f));
        message[1] = static_cast<juce::uint8>(message[1] & 0x7f);
        message[2] = 0;
    }
}
