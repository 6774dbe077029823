// MIDI learn: the controller parser, the learn processor against the graph's host parameters and learn
// lists, and the lists' saved form, without a window; the learn controls on a private X display (JUCE's
// desktop opens a display as soon as a component is shown), with their bubbles inside a parent component.

#include "standalone/core/MIDILearnComponent.h"
#include "standalone/core/MidiLearnProcessor.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/RecorderLearnLookup.h"

#include "foundation/testing/AllocationCounter.h"
#include "platform/gui/testing/XvfbDisplay.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>
#include <vector>

namespace
{

// Builds an assignment in one expression, so that lists can be written and compared inline. The
// number -1 makes a learn template, whose control is still to be found.
MidiLearnAssignment assignment(int type, int number, bool inverted = false, bool momentary = false)
{
    MidiLearnAssignment a;
    a.type = type;
    a.number = number;
    a.inverted = inverted;
    a.momentary = momentary;
    return a;
}

constexpr int kNote = MidiLearnAssignment::kNote;
constexpr int kCC = MidiLearnAssignment::kController;
constexpr int kNrpn = MidiLearnAssignment::kNrpn;

/** A learn processor wired to a graph of its own, fed one block at a time. */
class LearnProcessor : public ::testing::Test
{
protected:
    // The processor works on the graph's own learn state, so a list set through the graph is the
    // one it matches. Rate and block size are set by hand because no host prepares it.
    LearnProcessor()
    {
        processor.setGraph(&graph, &graph.getMidiLearnState());
        processor.setRateAndBufferSizeDetails(44100.0, 256);
    }

    /** Runs one block holding the messages (at positions 0, 1, 2, ...) and returns what the processor passed on. */
    std::vector<juce::MidiMessage> run(std::initializer_list<juce::MidiMessage> messages)
    {
        // processBlock edits this buffer in place, so reading it afterwards gives what would go on
        // to the instrument. Rising positions keep the messages in the order of the call.
        juce::MidiBuffer midi;
        int position = 0;
        for (const auto& message : messages)
            midi.addEvent(message, position++);
        processor.processBlock(audio, midi);
        std::vector<juce::MidiMessage> out;
        for (const auto event : midi)
            out.push_back(event.getMessage());
        return out;
    }
    /** A block of one controller message. */
    void cc(int number, int value, int channel = 1) { run({juce::MidiMessage::controllerEvent(channel, number, value)}); }
    /** Arms a learn and feeds one block; the learned control reaches its list on the message thread. */
    void learn(int index, int templateType, bool inverted, std::initializer_list<juce::MidiMessage> messages)
    {
        // The whole list goes into one block, so a control made of several messages, such as an
        // NRPN, can be learned too. Without the hand-over at the end the graph's list would still
        // lack the new entry.
        processor.startMidiLearn(index, assignment(templateType, -1, inverted));
        run(messages);
        graph.handOverAudioThreadChanges();
    }
    float parameter(int index) const { return graph.getHostParameter(index); }

    // The order of the members matters: JUCE is initialised first and shut down last, and the
    // processor is destroyed before the graph it points to.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::AudioPluginFormatManager formats;
    PluginGraph graph{formats};
    MidiLearnProcessor processor;
    // No channels, since these tests look at MIDI alone; the 256 samples match the size given in
    // the constructor.
    juce::AudioBuffer<float> audio{0, 256};
};

} // namespace

// The parser works on its arguments: it may rewrite number and value, sets the NRPN flag, and
// returns whether the message can act as a control. False marks a step that only prepares an NRPN.
// Each row holds the input and the expected result of one call.
TEST(MidiLearnParser, ControllerSequencesGiveControllersAndNrpns)
{
    // cc and value go in; used is the expected return value, and number, result and nrpn are what
    // the arguments must hold afterwards.
    struct Step
    {
        int cc;
        int value;
        bool used;
        int number;
        int result;
        bool nrpn;
    };
    // Numbers and values are joined from two 7-bit halves: CC 99 = 1 and CC 98 = 5 select 1 * 128
    // + 5 = 133, and CC 6 = 2 with CC 38 = 3 give 2 * 128 + 3 = 259. The selection and the upper
    // half are kept, so a further CC 38 = 0 gives 256 at once. After CC 6 alone the number is
    // already 133, but the value is still the plain 2.
    const struct
    {
        const char* name;
        std::vector<Step> steps;
    } cases[] = {
        {"NRPN 133 = 259, then another LSB, then a lone MSB",
         {{99, 1, false, 99, 1, false},
          {98, 5, false, 98, 5, false},
          {6, 2, false, 133, 2, false},
          {38, 3, true, 133, 259, true},
          {38, 0, true, 133, 256, true},
          {6, 7, false, 133, 7, false}}},
        {"lowest and highest NRPN", {{99, 0, false, 99, 0, false}, {98, 0, false, 98, 0, false}, {6, 0, false, 0, 0, false},
                                     {38, 0, true, 0, 0, true}, {99, 127, false, 99, 127, false},
                                     {98, 127, false, 98, 127, false}, {6, 127, false, 16383, 127, false},
                                     {38, 127, true, 16383, 16383, true}}},
        {"a repeated selection is a plain controller", {{99, 1, false, 99, 1, false}, {99, 2, true, 99, 2, false}}},
        {"CC 98 before CC 99 is lost", {{98, 5, false, 98, 5, false}, {99, 1, false, 99, 1, false},
                                        {6, 2, true, 6, 2, false}, {38, 3, true, 38, 3, false}}},
        {"RPN controllers pass as plain controllers", {{101, 0, true, 101, 0, false}, {100, 0, true, 100, 0, false},
                                                       {6, 2, true, 6, 2, false}, {38, 0, true, 38, 0, false}}},
        {"a data LSB without its MSB", {{99, 1, false, 99, 1, false}, {98, 5, false, 98, 5, false},
                                        {38, 3, true, 38, 3, false}}},
        {"other controllers", {{7, 100, true, 7, 100, false}, {121, 0, true, 121, 0, false}, {64, 127, true, 64, 127, false}}},
    };
    for (const auto& c : cases)
    {
        // The parser remembers earlier messages, so each case needs a fresh state; a leftover
        // selection would change how the next case reads CC 6 and CC 38.
        MidiLearnState state;
        for (size_t i = 0; i < c.steps.size(); ++i)
        {
            const Step& step = c.steps[i];
            int number = step.cc;
            int value = step.value;
            // Starting from true shows that the parser itself clears the flag for plain
            // controllers.
            bool nrpn = true;
            EXPECT_EQ(state.parseControllerMessage(number, value, nrpn), step.used) << c.name << ", step " << i;
            EXPECT_EQ(number, step.number) << c.name << ", step " << i;
            EXPECT_EQ(value, step.result) << c.name << ", step " << i;
            EXPECT_EQ(nrpn, step.nrpn) << c.name << ", step " << i;
            // The state keeps the rewritten number, not the one received: after CC 6 of the first
            // case it holds 133.
            EXPECT_EQ(state.lastController, step.number) << c.name << ", step " << i;
        }
    }
}

// Lists 2 and 3 are written with different flags, list 1 stays empty, and list 4 is filled to show
// that it is left out of the saved form.
TEST(MidiLearnLists, SavedFormRoundTripsAndRestoresAsWritten)
{
    MidiLearnState state;
    state.setList(2, {assignment(kCC, 7, true, false), assignment(kNote, 60, false, true)});
    state.setList(3, {assignment(kNrpn, 133, false, true)});
    state.setList(4, {assignment(kCC, 9)});
    const auto xml = state.createMidiLearningsXml();
    ASSERT_TRUE(xml->hasTagName("MIDILEARNINGS"));
    // Host parameters 1 to 3 each get an element, even the one without learns; that element
    // carries the param attribute alone.
    ASSERT_EQ(xml->getNumChildElements(), 3);
    const char* const params[] = {"recOnOff", "metOnOff", "tapTempo"};
    for (int i = 0; i < 3; ++i)
    {
        EXPECT_TRUE(xml->getChildElement(i)->hasTagName("MIDILEARN"));
        EXPECT_EQ(xml->getChildElement(i)->getStringAttribute("param"), params[i]);
    }
    EXPECT_EQ(xml->getChildElement(0)->getNumAttributes(), 1);
    const juce::XmlElement* met = xml->getChildElement(1);
    ASSERT_EQ(met->getNumAttributes(), 3);
    // An attribute's name holds the kind, the place in the list and the flags, and its value is
    // the control's number. The place keeps the names apart, since XML allows a name once per
    // element.
    EXPECT_EQ(met->getAttributeName(1), "midiCC0_inv");
    EXPECT_EQ(met->getAttributeValue(1), "7");
    EXPECT_EQ(met->getAttributeName(2), "midiNote1_mom");
    EXPECT_EQ(met->getAttributeValue(2), "60");
    EXPECT_EQ(xml->getChildElement(2)->getStringAttribute("midiNRPN0_mom"), "133");

    MidiLearnState restored;
    // Going through text and the parser checks the form that would be stored, not just the tree in
    // memory.
    restored.restoreMidiLearnings(*juce::parseXML(xml->toString()));
    for (int index : {1, 2, 3})
        EXPECT_EQ(*restored.getList(index), *state.getList(index)) << index;
    // The list of host parameter 4 is not saved.
    EXPECT_TRUE(restored.getList(4)->empty());
    // An index without a list gives null, which a caller must tell apart from the empty list given
    // for index 4.
    EXPECT_EQ(restored.getList(6), nullptr);
    EXPECT_EQ(restored.getList(-1), nullptr);
}

// Lists 0 to 2 start filled, so that a list replaced by the restore can be told from one merely
// added to.
TEST(MidiLearnLists, RestoreTakesWhatItCanReadAndReplacesWholeLists)
{
    MidiLearnState state;
    state.setList(0, {assignment(kCC, 1)});
    state.setList(1, {assignment(kCC, 2)});
    state.setList(2, {assignment(kCC, 3)});
    // Of the metOnOff attributes, the number -1 and the unknown name knob2 are dropped, while
    // "abc" reads as note 0. The NRPN keeps both flags, and the gap in the numbering does no harm.
    // The recOnOff element has no learns and so empties list 1; the element with the other tag is
    // passed over, which leaves list 3 empty.
    const auto xml = juce::parseXML(R"(<MIDILEARNINGS>
        <MIDILEARN param="recOnOff"/>
        <MIDILEARN param="metOnOff" midiCC0="-1" midiNote1_inv="abc" knob2="5" midiNRPN3_inv_mom="300"/>
        <MIDILEARN param="volume" midiCC0="11"/>
        <OTHER param="tapTempo" midiCC0="12"/>
      </MIDILEARNINGS>)");
    ASSERT_NE(xml, nullptr);
    state.restoreMidiLearnings(*xml);
    EXPECT_TRUE(state.getList(1)->empty());
    EXPECT_EQ(*state.getList(2), (MidiLearnState::List{assignment(kNote, 0, true), assignment(kNrpn, 300, true, true)}));
    // A parameter that cannot be learned names list 0.
    EXPECT_EQ(*state.getList(0), MidiLearnState::List{assignment(kCC, 11)});
    EXPECT_TRUE(state.getList(3)->empty());

    // A root element with another tag changes nothing: list 2 still holds the two entries from
    // before.
    state.restoreMidiLearnings(juce::XmlElement("HOSTPARAMETERS"));
    EXPECT_EQ(state.getList(2)->size(), 2u);
}

// The recorder's view of the learns keeps a parser of its own, so the learn processor
// having parsed the same block first changes nothing of what the recorder sees.
TEST(RecorderLearnLookup, LearnedControlsAreKnownWhateverTheLearnProcessorParsedBefore)
{
    MidiLearnState state;
    state.setList(0, {assignment(kCC, 20), assignment(kNrpn, 133)});
    state.setList(1, {assignment(kNote, 60)});
    RecorderLearnLookup lookup(state);

    // These are raw bytes: 0xb0 is a controller on channel 1, 0xb3 one on channel 4, 0x90 a
    // note-on and 0x80 a note-off. The first four messages together make NRPN 133, and CC 20 comes
    // on another channel to show that the channel plays no part.
    const std::vector<std::vector<juce::uint8>> block = {
        {0xb0, 99, 1}, {0xb0, 98, 5}, {0xb0, 6, 2}, {0xb0, 38, 3}, {0xb3, 20, 64}, {0xb0, 21, 64},
        {0x90, 60, 100}, {0x80, 61, 0}};
    // The learn processor's parser runs over the block first, as in the graph.
    for (const auto& m : block)
    {
        int controller = m[1], value = m[2];
        bool isNrpn = false;
        // The mask drops the channel, leaving the message type. The results are thrown away; the
        // run matters because it moves the state's own parser on to the end of the block.
        if ((m[0] & 0xf0) == 0xb0) state.parseControllerMessage(controller, value, isNrpn);
    }
    struct Expected { int kind; int number; bool learned; };
    // Kind 0 stands for a message that only prepares an NRPN. CC 21 and note 61 are classified as
    // well, but are not in any list.
    const std::vector<Expected> expected = {{0, 0, false}, {0, 0, false}, {0, 0, false}, {kNrpn, 133, true},
                                            {kCC, 20, true}, {kCC, 21, false}, {kNote, 60, true}, {kNote, 61, false}};
    for (size_t i = 0; i < block.size(); ++i)
    {
        int number = -1;
        const int kind = lookup.classifyMessage(block[i].data(), 3, number);
        EXPECT_EQ(kind, expected[i].kind) << "message " << i;
        // Such a message has no control to name, so its number and learned state are not checked.
        if (kind == 0) continue;
        EXPECT_EQ(number, expected[i].number) << "message " << i;
        EXPECT_EQ(lookup.isLearned(kind, number), expected[i].learned) << "message " << i;
    }
}

// Follows one learn from armed to stored, then uses the learned controller. Index 2 below is
// kMetOnOff.
TEST_F(LearnProcessor, ControllerLearnWaitsForAControllerAndActsOnEveryChannel)
{
    processor.startMidiLearn(HostParameterIndex::kMetOnOff, assignment(kCC, -1));
    EXPECT_EQ(processor.getLearningIndex(), 2);
    // A note does not suit a controller learn: it passes and the learn stays armed.
    const auto passed = run({juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(90))});
    ASSERT_EQ(passed.size(), 1u);
    EXPECT_TRUE(passed[0].isNoteOn());
    EXPECT_EQ(processor.getLearningIndex(), 2);

    // Any value is learned, 0 included; the list grows on the message thread only.
    cc(7, 0);
    // The learn ends on the audio side within the block, while the list is still empty; the entry
    // waits for handOverAudioThreadChanges.
    EXPECT_EQ(processor.getLearningIndex(), -1);
    EXPECT_TRUE(graph.getMidiLearnAssignment(2)->empty());
    EXPECT_EQ(parameter(2), 0.0f);
    graph.handOverAudioThreadChanges();
    EXPECT_EQ(*graph.getMidiLearnAssignment(2), MidiLearnState::List{assignment(kCC, 7)});

    // A plain controller follows its value: 0 switches off and anything above switches on, even 1.
    // The repeated 64 shows that it sets the state and does not toggle it. An assignment holds no
    // channel, so channels 1, 3 and 16 act alike.
    const struct
    {
        int channel;
        int value;
        float expected;
    } steps[] = {{1, 127, 1.0f}, {1, 0, 0.0f}, {16, 1, 1.0f}, {3, 0, 0.0f}, {1, 64, 1.0f}, {1, 64, 1.0f}};
    for (const auto& step : steps)
    {
        cc(7, step.value, step.channel);
        EXPECT_EQ(parameter(2), step.expected) << step.channel << " " << step.value;
    }
    // Learned controllers still reach the instrument.
    const auto out = run({juce::MidiMessage::controllerEvent(1, 7, 0)});
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].isController());
}

// The first two assignments are learned and the third is set directly, so the flags are tried from
// both sources.
TEST_F(LearnProcessor, InvertedAndMomentaryControllersSwitchAsTheirFlagsSay)
{
    // Controller learns of the tap trigger are momentary: each press toggles.
    learn(HostParameterIndex::kTapTempo, kCC, false, {juce::MidiMessage::controllerEvent(1, 20, 127)});
    learn(HostParameterIndex::kRecOnOff, kCC, true, {juce::MidiMessage::controllerEvent(1, 21, 127)});
    graph.setMidiLearnAssignment(2, {assignment(kCC, 22, true, true)});
    // The template asked for no momentary flag; parameter 3 gets it all the same, while parameter
    // 1 keeps the flags of its template.
    EXPECT_EQ(*graph.getMidiLearnAssignment(3), MidiLearnState::List{assignment(kCC, 20, false, true)});
    EXPECT_EQ(*graph.getMidiLearnAssignment(1), MidiLearnState::List{assignment(kCC, 21, true, false)});

    // The rows run in order, each starting from the state the last one left. The momentary
    // controller toggles on 127 and on 5 and ignores 0. The inverted one is on at 0 and off at
    // 127. With both flags, each 0 toggles and 127 does nothing. The first row also shows that the
    // learning message did not act: a toggle then would make this one give 0.
    const struct
    {
        int number;
        int value;
        int index;
        float expected;
    } steps[] = {
        {20, 127, 3, 1.0f}, {20, 0, 3, 1.0f}, {20, 5, 3, 0.0f}, {20, 0, 3, 0.0f}, // momentary
        {21, 0, 1, 1.0f},   {21, 127, 1, 0.0f},                                   // inverted
        {22, 127, 2, 0.0f}, {22, 0, 2, 1.0f}, {22, 0, 2, 0.0f},                   // inverted momentary
    };
    for (const auto& step : steps)
    {
        cc(step.number, step.value);
        EXPECT_EQ(parameter(step.index), step.expected) << step.number << " " << step.value;
    }
}

// Learned notes serve as switches, so the instrument must not sound them; each is replaced by a
// note-off, not removed, and the number of messages stays the same.
TEST_F(LearnProcessor, LearnedNotesToggleAndReachTheInstrumentAsNoteOffs)
{
    // A note learn ignores controllers and takes the first note; that note does not sound.
    processor.startMidiLearn(HostParameterIndex::kRecOnOff, assignment(kNote, -1));
    // All three messages share one block: the learn lets the controller pass, takes note 60, and
    // is over by the time note 64 arrives.
    auto out = run({juce::MidiMessage::controllerEvent(1, 7, 10), juce::MidiMessage::noteOn(2, 60, static_cast<juce::uint8>(100)),
                    juce::MidiMessage::noteOn(2, 64, static_cast<juce::uint8>(100))});
    graph.handOverAudioThreadChanges();
    EXPECT_EQ(*graph.getMidiLearnAssignment(1), MidiLearnState::List{assignment(kNote, 60)});
    ASSERT_EQ(out.size(), 3u);
    EXPECT_TRUE(out[0].isController());
    // Passing false makes JUCE refuse a note-on of velocity 0 as a note-off, so the message must
    // really have the note-off status.
    EXPECT_TRUE(out[1].isNoteOff(false));
    EXPECT_EQ(out[1].getChannel(), 2);
    EXPECT_EQ(out[1].getNoteNumber(), 60);
    EXPECT_EQ(out[1].getVelocity(), 0);
    EXPECT_TRUE(out[2].isNoteOn());
    EXPECT_EQ(out[2].getNoteNumber(), 64);
    // The note that completes a learn does not also switch the parameter.
    EXPECT_EQ(parameter(1), 0.0f);

    // A plain note toggles on note-on and ignores note-off; an inverted one toggles on note-off and velocity 0.
    graph.setMidiLearnAssignment(2, {assignment(kNote, 62, true)});
    // Note 60 switches on at its first note-on, ignores the note-off, and switches off at the next
    // note-on, even with velocity 1 on channel 5. Note 62 is inverted: its note-on does nothing,
    // the note-off switches on, and the note-on with velocity 0 counts as a release and switches
    // off.
    const struct
    {
        juce::MidiMessage message;
        int index;
        float expected;
    } steps[] = {
        {juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)), 1, 1.0f},
        {juce::MidiMessage::noteOff(1, 60), 1, 1.0f},
        {juce::MidiMessage::noteOn(5, 60, static_cast<juce::uint8>(1)), 1, 0.0f},
        {juce::MidiMessage::noteOn(1, 62, static_cast<juce::uint8>(100)), 2, 0.0f},
        {juce::MidiMessage::noteOff(1, 62, static_cast<juce::uint8>(64)), 2, 1.0f},
        {juce::MidiMessage::noteOn(1, 62, static_cast<juce::uint8>(0)), 2, 0.0f},
    };
    for (const auto& step : steps)
    {
        // Note 70 is not learned; following in the same block, it shows that replacing one message
        // leaves the next one whole.
        out = run({step.message, juce::MidiMessage::noteOn(1, 70, static_cast<juce::uint8>(80))});
        EXPECT_EQ(parameter(step.index), step.expected) << step.message.getDescription();
        ASSERT_EQ(out.size(), 2u);
        EXPECT_EQ(out[0].getRawDataSize(), 3);
        EXPECT_TRUE(out[0].isNoteOff(false)) << out[0].getDescription();
        // The replacement keeps the channel but not the velocity: the note-off sent with 64 comes
        // out with 0.
        EXPECT_EQ(out[0].getVelocity(), 0);
        EXPECT_EQ(out[0].getChannel(), step.message.getChannel());
        EXPECT_TRUE(out[1].isNoteOn());
        EXPECT_EQ(out[1].getNoteNumber(), 70);
    }
}

// A controller learn can end as an NRPN learn, because the parser holds back the preparing
// messages until CC 38 completes the value.
TEST_F(LearnProcessor, NrpnLearnActsOnItsFourteenBitValue)
{
    learn(HostParameterIndex::kMetOnOff, kCC, false,
          {juce::MidiMessage::controllerEvent(1, 99, 1), juce::MidiMessage::controllerEvent(1, 98, 5),
           juce::MidiMessage::controllerEvent(1, 6, 2), juce::MidiMessage::controllerEvent(1, 38, 3)});
    EXPECT_EQ(*graph.getMidiLearnAssignment(2), MidiLearnState::List{assignment(kNrpn, 133)});
    // The learning message had the value 259, yet the parameter is still 0: learning a control
    // does not operate it.
    EXPECT_EQ(parameter(2), 0.0f);
    // The selection and the upper half 2 are remembered from the learning block, so this one
    // message gives 2 * 128 + 0 = 256. That is above 0 and switches on, although the byte sent is
    // 0.
    cc(38, 0);
    EXPECT_EQ(parameter(2), 1.0f);
    // Now both halves are 0, so the whole value is 0 and the parameter switches off.
    run({juce::MidiMessage::controllerEvent(1, 99, 1), juce::MidiMessage::controllerEvent(1, 98, 5),
         juce::MidiMessage::controllerEvent(1, 6, 0), juce::MidiMessage::controllerEvent(1, 38, 0)});
    EXPECT_EQ(parameter(2), 0.0f);
    // A plain controller with the same number as the NRPN's low byte does not match.
    run({juce::MidiMessage::controllerEvent(1, 5, 127)});
    EXPECT_EQ(parameter(2), 0.0f);
}

// Blocking stops the effect on the parameters, not the recognition of the controls: a learned note
// must still be kept from the instrument.
TEST_F(LearnProcessor, BlockedControlsChangeNothingButLearnedNotesStaySilent)
{
    graph.setMidiLearnAssignment(1, {assignment(kCC, 7)});
    graph.setMidiLearnAssignment(3, {assignment(kNote, 48)});
    processor.setLearnedControlsBlocked(true);
    cc(7, 127);
    const auto out = run({juce::MidiMessage::noteOn(1, 48, static_cast<juce::uint8>(100))});
    EXPECT_EQ(parameter(1), 0.0f);
    EXPECT_EQ(parameter(3), 0.0f);
    ASSERT_EQ(out.size(), 1u);
    EXPECT_TRUE(out[0].isNoteOff(false));
    // The assignments were kept while blocked, so the same message works again at once.
    processor.setLearnedControlsBlocked(false);
    cc(7, 127);
    EXPECT_EQ(parameter(1), 1.0f);
}

// Notes from the on-screen keyboard take the same path as incoming ones: note 48 switches its
// parameter and is silenced, note 50 sounds.
TEST_F(LearnProcessor, OnScreenKeyboardNotesAreMergedBeforeMatching)
{
    graph.setMidiLearnAssignment(3, {assignment(kNote, 48)});
    processor.getKeyboardState().noteOn(1, 48, 1.0f);
    processor.getKeyboardState().noteOn(1, 50, 1.0f);
    // The block itself is empty, so both messages that come out were added from the keyboard
    // state.
    const auto out = run({});
    EXPECT_EQ(parameter(3), 1.0f);
    ASSERT_EQ(out.size(), 2u);
    EXPECT_TRUE(out[0].isNoteOff(false));
    EXPECT_EQ(out[0].getNoteNumber(), 48);
    EXPECT_TRUE(out[1].isNoteOn());
    EXPECT_EQ(out[1].getNoteNumber(), 50);
}

// kCount and -1 are no host parameters, so no learn is armed for them.
TEST_F(LearnProcessor, AnArmedLearnForAnUnknownParameterIsRefused)
{
    processor.startMidiLearn(HostParameterIndex::kCount, assignment(kCC, -1));
    processor.startMidiLearn(-1, assignment(kCC, -1));
    EXPECT_EQ(processor.getLearningIndex(), -1);
    // A template of another type never completes.
    processor.startMidiLearn(1, assignment(kNrpn, -1));
    cc(7, 1);
    run({juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100))});
    graph.handOverAudioThreadChanges();
    // Unlike the two refused calls, this learn was accepted; it stays armed because neither
    // message suited its template.
    EXPECT_EQ(processor.getLearningIndex(), 1);
    EXPECT_TRUE(graph.getMidiLearnAssignment(1)->empty());
}

// Covers the paths of the audio thread that might allocate: matching a controller, a note and an
// NRPN, completing a learn, and picking up changed lists.
TEST_F(LearnProcessor, LearningAndMatchingAllocateNothing)
{
    graph.setMidiLearnAssignment(1, {assignment(kCC, 7), assignment(kNote, 60)});
    graph.setMidiLearnAssignment(3, {assignment(kNrpn, 133, false, true)});
    juce::MidiBuffer midi;
    // Space is reserved in advance, so that the processor's edits of the buffer do not make it
    // grow inside the counted call.
    midi.ensureSize(4096);
    // One block holds a learned controller, a learned note with its release, and a complete NRPN
    // sequence.
    const auto fill = [&midi] {
        midi.clear();
        int position = 0;
        for (const auto& message : {juce::MidiMessage::controllerEvent(1, 7, 127), juce::MidiMessage::noteOn(1, 60, 0.5f),
                                    juce::MidiMessage::controllerEvent(1, 99, 1), juce::MidiMessage::controllerEvent(1, 98, 5),
                                    juce::MidiMessage::controllerEvent(1, 6, 2), juce::MidiMessage::controllerEvent(1, 38, 3),
                                    juce::MidiMessage::noteOff(1, 60)})
            midi.addEvent(message, position++);
    };
    long allocations = 0;
    AllocationCounter::markThisThread(true);
    for (int block = 0; block < 8; ++block)
    {
        // The messages are written anew each time, because processBlock replaces the learned notes
        // in the buffer.
        fill();
        // Every other block learns, which also refreshes the lists the processor reads.
        if (block % 2 == 1) processor.startMidiLearn(2, assignment(block % 4 == 1 ? kCC : kNote, -1));
        {
            // The counter lives for this one call; filling the buffer and handing over the changes
            // happen outside it and may allocate.
            AllocationCounter counter(true);
            processor.processBlock(audio, midi);
            allocations += counter.allocations();
        }
        graph.handOverAudioThreadChanges();
    }
    AllocationCounter::markThisThread(false);
    EXPECT_EQ(allocations, 0);
    // Blocks 1, 3, 5 and 7 each complete a learn, by turns a controller and a note. Each adds one
    // entry, although the messages are the same every time.
    EXPECT_EQ(graph.getMidiLearnAssignment(2)->size(), 4u);
}

// Unlabelled: the standalone's tests need JUCE, which the ThreadSanitizer build leaves out.
TEST_F(LearnProcessor, ListsReplacedWhileTheAudioThreadMatches)
{
    // blocks tells the main thread how far the other one has come, and stop ends that thread's
    // loop.
    std::atomic<bool> stop{false};
    std::atomic<int> blocks{0};
    std::thread audioThread([&] {
        juce::MidiBuffer midi;
        juce::AudioBuffer<float> buffer(0, 64);
        while (!stop.load())
        {
            midi.clear();
            // The value changes from block to block, so a learned parameter 1 is switched again
            // and again while its list is being replaced.
            midi.addEvent(juce::MidiMessage::controllerEvent(1, 7, blocks.load() % 2 == 0 ? 127 : 0), 0);
            midi.addEvent(juce::MidiMessage::noteOn(1, 60, 0.5f), 1);
            processor.processBlock(buffer, midi);
            blocks.fetch_add(1);
        }
    });
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(300);
    int rounds = 0;
    // Both conditions must be met: 300 ms have passed and at least 100 blocks have run. A slow
    // machine thus still gets enough overlap.
    while (std::chrono::steady_clock::now() < end || blocks.load() < 100)
    {
        MidiLearnState::List list;
        // The lists run from one entry to five and start over, with CC 7 and note 60 by turns;
        // round 4, for example, gives three controllers and two notes. The reader thus meets lists
        // that grow and shrink.
        for (int i = 0; i <= rounds % 5; ++i)
            list.push_back(assignment(i % 2 == 0 ? kCC : kNote, i % 2 == 0 ? 7 : 60));
        graph.setMidiLearnAssignment(1, list);
        graph.clearMidiLearnAssignment(3);
        graph.handOverAudioThreadChanges();
        ++rounds;
    }
    // The final lists are set while the audio thread still runs: CC 7 moves from parameter 1 to
    // parameter 2.
    graph.clearMidiLearnAssignment(1);
    graph.setMidiLearnAssignment(2, {assignment(kCC, 7)});
    stop.store(true);
    audioThread.join();
    // The values are reset after the join, when the other thread can no longer change them. If the
    // processor still matched an old list, CC 7 would now switch parameter 1.
    graph.setHostParameter(1, 0.0f, false);
    graph.setHostParameter(2, 0.0f, false);
    cc(7, 127);
    EXPECT_EQ(parameter(1), 0.0f);
    EXPECT_EQ(parameter(2), 1.0f);
}

//==============================================================================
namespace
{

/** A text button with learn that records its menu requests instead of opening the menu. */
class LearnButton : public TextButtonWithMIDILearn
{
public:
    using TextButtonWithMIDILearn::TextButtonWithMIDILearn;
    // Counting keeps a modal menu out of tests that only ask whether one was requested.
    void showLearnMenu() override { ++menusShown; }
    int menusShown = 0;
};

/** Records what a learn control tells its listeners. */
struct RecordingListener : MIDILearnComponent<juce::TextButton>::MIDILearnListener
{
    void midiLearnStarted(MIDILearnComponent<juce::TextButton>*, const MidiLearnAssignment& learnTemplate) override
    {
        templates.push_back(learnTemplate);
    }
    void midiAssignmentsCleared(MIDILearnComponent<juce::TextButton>*) override { ++clears; }
    std::vector<MidiLearnAssignment> templates;
    int clears = 0;
};

/** A learn button inside a parent that takes its bubbles; one X display for the suite. */
class LearnControl : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        // The display must run before a JUCE component is shown, as that is when JUCE's desktop
        // connects to it.
        display = new XvfbDisplay();
        // As in the program, JUCE counts this process as a standalone application (it then handles X errors itself).
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
    }
    static void TearDownTestSuite()
    {
        // Takes back the setting made for this suite, so that suites run later in the same process
        // do not inherit it.
        juce::JUCEApplicationBase::createInstance = nullptr;
        delete display;
        display = nullptr;
    }
    // The check stands here because GoogleTest's fatal assertions return from the function, which
    // a constructor does not allow.
    void SetUp() override { ASSERT_TRUE(display->isRunning()) << display->getError(); }

    // The button sits low in its parent, which leaves room for a bubble above it. With the popup
    // parent set, bubbles become children of that component and need no desktop window.
    LearnControl()
    {
        parent.setSize(400, 300);
        button.setBounds(150, 200, 100, 30);
        // With toggling on, an unwanted click shows in the button's toggle state.
        button.setClickingTogglesState(true);
        parent.addAndMakeVisible(button);
        button.setPopupParent(&parent);
        button.addListener(&listener);
    }

    /** The bubble's text, empty when none is shown. */
    juce::String bubbleText() const
    {
        // Bubbles are found by their type, because the button is a child of the same parent.
        for (auto* child : parent.getChildren())
            if (auto* bubble = dynamic_cast<MIDILearnComponent<juce::TextButton>::PopupDisplayComponent*>(child))
                return bubble->getText();
        return {};
    }
    // Makes a single click without a drag at (10, 10) inside the button, so the handlers can be
    // called without a real pointer.
    juce::MouseEvent mouse(juce::ModifierKeys modifiers)
    {
        return juce::MouseEvent(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f}, modifiers, 0.0f, 0.0f,
                                0.0f, 0.0f, 0.0f, &button, &button, juce::Time::getCurrentTime(), {10.0f, 10.0f},
                                juce::Time::getCurrentTime(), 1, false);
    }
    // Lists the menu without opening it. A separator is given the id -1, so it cannot be mistaken
    // for a choice, and each entry is checked to be enabled and unticked on the way.
    std::vector<std::pair<int, juce::String>> menuItems()
    {
        std::vector<std::pair<int, juce::String>> items;
        auto menu = button.createLearnMenu();
        for (juce::PopupMenu::MenuItemIterator it(menu); it.next();)
        {
            const auto& item = it.getItem();
            items.emplace_back(item.isSeparator ? -1 : item.itemID, item.text);
            EXPECT_TRUE(item.isSeparator || item.isEnabled) << item.text;
            EXPECT_FALSE(item.isTicked) << item.text;
        }
        return items;
    }

    static XvfbDisplay* display;
    // Declared before the components, so that JUCE is still initialised when they are destroyed.
    juce::ScopedJuceInitialiser_GUI juce;
    juce::Component parent;
    LearnButton button{"TAP"};
    RecordingListener listener;
};

XvfbDisplay* LearnControl::display = nullptr;

} // namespace

TEST_F(LearnControl, MenuListsTheLearnsAndTheAssignmentsToUnlearn)
{
    using Items = std::vector<std::pair<int, juce::String>>;
    // Without assignments the menu ends after the four learns, with no separator and no unlearn
    // item.
    EXPECT_EQ(menuItems(), (Items{{100, "MIDI CC Learn"}, {101, "MIDI CC Learn Inverted"}, {102, "MIDI Note Learn"},
                                  {103, "MIDI Note Learn Inverted"}}));
    button.learnCompleted(assignment(kCC, 64));
    button.learnCompleted(assignment(kNote, 60));
    auto items = menuItems();
    ASSERT_EQ(items.size(), 6u);
    EXPECT_EQ(items[4].first, -1);
    // Note 60 is called C3 here, and a single item lists all assignments in the order they were
    // learned.
    EXPECT_EQ(items[5], (std::pair<int, juce::String>{104, "Unlearn CC 64, Note C3"}));

    // A second control starts with an empty list, so its text shows just these three entries.
    LearnButton other("Metronome");
    other.setPopupParent(&parent);
    other.learnCompleted(assignment(kCC, 7, true));
    other.learnCompleted(assignment(kCC, 8, true));
    other.learnCompleted(assignment(kNrpn, 133));
    // The space after "Inverted" belongs to the text, so it also stands before the comma.
    EXPECT_EQ(other.getUnlearnText(), "Unlearn CC 7 Inverted , CC 8 Inverted , NRPN 133");
}

TEST_F(LearnControl, MenuChoicesStartLearnsAndClear)
{
    // The ids 100 to 103 start learns. 0 is JUCE's answer for a menu closed without a choice, and
    // 99 and 105 lie just outside the items; these three must do nothing, so seven results give
    // four templates.
    for (int id : {100, 101, 102, 103, 0, 105, 99})
        button.handleLearnMenuResult(id);
    ASSERT_EQ(listener.templates.size(), 4u);
    const MidiLearnAssignment expected[] = {assignment(kCC, -1), assignment(kCC, -1, true), assignment(kNote, -1),
                                            assignment(kNote, -1, true)};
    for (size_t i = 0; i < 4; ++i)
        EXPECT_EQ(listener.templates[i], expected[i]) << i;
    // The results without an item came after the last learn and did not cancel it.
    EXPECT_TRUE(button.isLearning());
    EXPECT_EQ(bubbleText(), "MIDI Learn In Progress");

    // A completed learn replaces the bubble; a clear during another bubble is not shown.
    button.learnCompleted(assignment(kNote, 61));
    EXPECT_FALSE(button.isLearning());
    EXPECT_EQ(bubbleText(), "Learned MIDI Note C#3");
    button.handleLearnMenuResult(104);
    // The clear reaches the listener and empties the list, although its own bubble is held back.
    EXPECT_EQ(listener.clears, 1);
    EXPECT_TRUE(button.getAssignments().empty());
    EXPECT_EQ(bubbleText(), "Learned MIDI Note C#3");
    EXPECT_EQ(menuItems().size(), 4u);
}

TEST_F(LearnControl, CompletedLearnsTellWhatWasLearnedInABubbleAboveTheButton)
{
    // The octave is the note number divided by 12, less 2: 127 = 10 * 12 + 7 is the G of octave 8,
    // and 0 is the C of octave -2. Type 0 stands for a cancelled learn.
    const struct
    {
        MidiLearnAssignment learned;
        const char* text;
    } cases[] = {{assignment(kNote, 0), "Learned MIDI Note C-2"},   {assignment(kNote, 127), "Learned MIDI Note G8"},
                 {assignment(kCC, 64), "Learned MIDI CC 64"},       {assignment(kNrpn, 16383), "Learned MIDI NRPN 16383"},
                 {assignment(0, -1), "Learn Canceled"}};
    for (const auto& c : cases)
    {
        button.learnCompleted(c.learned);
        EXPECT_EQ(bubbleText(), c.text);
    }
    EXPECT_EQ(button.getAssignments().size(), 5u);

    // The bubble was added to the parent after the button, which makes it the last child.
    auto* bubble = dynamic_cast<MIDILearnComponent<juce::TextButton>::PopupDisplayComponent*>(parent.getChildren().getLast());
    ASSERT_NE(bubble, nullptr);
    EXPECT_TRUE(bubble->isVisible());
    // It points at the button from above.
    EXPECT_LT(bubble->getBounds().getCentreY(), button.getY());
    // Two pixels are allowed, because centring one whole-pixel width over another can be off by
    // rounding.
    EXPECT_NEAR(bubble->getBounds().getCentreX(), button.getBounds().getCentreX(), 2);
    int width = 0;
    int height = 0;
    bubble->getContentSize(width, height);
    const juce::Font font;
    // The width is the text's width rounded up plus 18 pixels; the height is 1.6 times the font's
    // height with the fraction cut off.
    EXPECT_EQ(width, static_cast<int>(std::ceil(font.getStringWidthFloat("Learn Canceled"))) + 18);
    EXPECT_EQ(height, static_cast<int>(font.getHeight() * 1.6f));

    // The bubble draws its text in the button's text colour.
    button.setColour(juce::TextButton::textColourOffId, juce::Colours::red);
    const juce::Image image = parent.createComponentSnapshot(bubble->getBounds());
    int red = 0;
    for (int y = 0; y < image.getHeight(); ++y)
        for (int x = 0; x < image.getWidth(); ++x)
        {
            const auto pixel = image.getPixelAt(x, y);
            // The limits are loose because the edges of letters are blended with the background;
            // more than ten clearly red pixels are enough as proof.
            if (pixel.getRed() > 150 && pixel.getGreen() < 90 && pixel.getBlue() < 90) ++red;
        }
    EXPECT_GT(red, 10);

}

TEST_F(LearnControl, BubbleGoesWhenItsTimeIsUp)
{
    button.showPopup("Soon gone", 50);
    EXPECT_EQ(bubbleText(), "Soon gone");
    // The bubble asks for 50 ms; the 5 s are merely a limit, so that a bubble that stays fails the
    // test and does not hang it.
    const auto end = juce::Time::getMillisecondCounter() + 5000;
    while (bubbleText().isNotEmpty() && juce::Time::getMillisecondCounter() < end)
        juce::MessageManager::getInstance()->runDispatchLoopUntil(20);
    EXPECT_TRUE(bubbleText().isEmpty());
    // The one child left is the button: the bubble was taken out of the parent, not just hidden.
    EXPECT_EQ(parent.getNumChildComponents(), 1);
    // Without a time the bubble stays until a completed learn replaces it.
    button.showPopup("Stays", 0);
    // The wait is twice as long as the time given to the first bubble, so a 0 treated as a short
    // time would show.
    juce::MessageManager::getInstance()->runDispatchLoopUntil(100);
    EXPECT_EQ(bubbleText(), "Stays");
}

// Press, drag and release are sent as a whole, because any of them could press the button or ask
// for a second menu.
TEST_F(LearnControl, RightButtonOpensTheMenuInsteadOfPressing)
{
    const juce::ModifierKeys right(juce::ModifierKeys::rightButtonModifier);
    button.mouseDown(mouse(right));
    EXPECT_FALSE(button.isDown());
    button.mouseDrag(mouse(right));
    button.mouseUp(mouse(right));
    EXPECT_EQ(button.menusShown, 1);
    EXPECT_FALSE(button.getToggleState());

    const juce::ModifierKeys left(juce::ModifierKeys::leftButtonModifier);
    button.mouseDown(mouse(left));
    // The left button still reaches the normal button handling and asks for no menu, so the count
    // stays at 1.
    EXPECT_TRUE(button.isDown());
    button.mouseUp(mouse(left));
    EXPECT_EQ(button.menusShown, 1);
}

// Uses the real menu and real windows from the click to the bubble. Focus, menu and answers arrive
// through the message loop, so each step lets it run before checking.
TEST_F(LearnControl, RightClickOpensTheMenuWhoseChoiceStartsALearnWithDesktopBubbles)
{
    // A button in a window of its own; its bubbles become desktop windows.
    juce::Component window;
    window.setBounds(100, 300, 300, 100);
    // Held by a pointer, so that the control can be deleted later while its menu is open.
    auto control = std::make_unique<TextButtonWithMIDILearn>("TAP");
    control->setBounds(100, 40, 100, 30);
    window.addAndMakeVisible(*control);
    window.addToDesktop(0);
    window.setVisible(true);
    // The window takes the focus: a menu of a program in the background closes itself.
    window.setWantsKeyboardFocus(true);
    window.toFront(true);
    RecordingListener learns;
    control->addListener(&learns);
    const auto settle = [] { juce::MessageManager::getInstance()->runDispatchLoopUntil(50); };
    // Looks among the desktop's windows, since this control has no popup parent; a hidden bubble
    // counts as none.
    const auto desktopBubble = []() -> juce::String {
        auto& desktop = juce::Desktop::getInstance();
        for (int i = 0; i < desktop.getNumComponents(); ++i)
            if (auto* bubble = dynamic_cast<MIDILearnComponent<juce::TextButton>::PopupDisplayComponent*>(desktop.getComponent(i)))
                return bubble->isVisible() ? bubble->getText() : juce::String();
        return {};
    };
    const auto rightClick = [&control] {
        const juce::MouseEvent event(juce::Desktop::getInstance().getMainMouseSource(), {10.0f, 10.0f},
                                     juce::ModifierKeys(juce::ModifierKeys::rightButtonModifier), 0.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, control.get(), control.get(), juce::Time::getCurrentTime(), {10.0f, 10.0f},
                                     juce::Time::getCurrentTime(), 1, false);
        control->mouseDown(event);
        control->mouseUp(event);
    };
    // The focus comes from the X server after a delay; 40 rounds of 50 ms allow about 2 s for it.
    for (int i = 0; i < 40 && !juce::Process::isForegroundProcess(); ++i)
        settle();
    ASSERT_TRUE(juce::Process::isForegroundProcess());

    // The menu is up: the first item is "MIDI CC Learn".
    rightClick();
    settle();
    // Index 0 is the modal component in front, here the menu's window.
    auto* menu = juce::ModalComponentManager::getInstance()->getModalComponent(0);
    ASSERT_NE(menu, nullptr);
    EXPECT_TRUE(menu->isOnDesktop());
    EXPECT_FALSE(control->getToggleState());
    // The down key highlights the first item and return chooses it, with no need to know where the
    // menu lies on the screen.
    menu->keyPressed(juce::KeyPress(juce::KeyPress::downKey));
    menu->keyPressed(juce::KeyPress(juce::KeyPress::returnKey));
    // The choice arrives later through the message loop, so the wait goes on for up to ten rounds
    // of 50 ms.
    for (int i = 0; i < 10 && learns.templates.empty(); ++i)
        settle();
    ASSERT_EQ(learns.templates.size(), 1u);
    EXPECT_EQ(learns.templates[0], assignment(kCC, -1));
    EXPECT_EQ(desktopBubble(), "MIDI Learn In Progress");
    control->learnCompleted(assignment(kCC, 7));
    EXPECT_EQ(desktopBubble(), "Learned MIDI CC 7");

    // A control deleted while its menu is open: the menu's answer goes nowhere.
    rightClick();
    settle();
    ASSERT_NE(juce::ModalComponentManager::getInstance()->getModalComponent(0), nullptr);
    control.reset();
    // The bubble that told of CC 7 goes together with the control that showed it.
    EXPECT_EQ(desktopBubble(), "");
    // Closing the menu lets its answer arrive after the control is gone; the listener must still
    // have just the one template, and no modal component may remain.
    juce::PopupMenu::dismissAllActiveMenus();
    settle();
    EXPECT_EQ(learns.templates.size(), 1u);
    EXPECT_EQ(juce::ModalComponentManager::getInstance()->getNumModalComponents(), 0);
}
