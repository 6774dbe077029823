// Handing a saved take to the instrument, on the running program: the hand-off file holds the take's base
// path, and the hand-off message travels the graph's MIDI road to where the instrument sits (a probe node
// beside the instrument, fed by the same MIDI learn output, records what arrives) only for the files-to-save
// choices that share the sounds. The same bytes sent by a MIDI device never get there.

#include "standalone/core/tests/RecordingFileChecks.h"
#include "standalone/ui/tests/TransportAppTest.h"

#include "foundation/testing/SignalChecks.h"
#include "standalone/core/InternalProcessors.h"
#include "standalone/core/RecordingHandOff.h"

#include <array>
#include <atomic>
#include <cstring>
#include <vector>

namespace
{

/** Records the system-exclusive messages and counts the note-ons that reach its MIDI input. */
class HandOffProbe : public HostInternalProcessor
{
public:
    HandOffProbe() : HostInternalProcessor("Probe", BusesProperties(), true, false) {}

    struct Message
    {
        std::array<juce::uint8, 32> bytes{};
        int size = 0;
    };
    static constexpr int kCapacity = 64;

    void processBlock(juce::AudioBuffer<float>&, juce::MidiBuffer& midi) override
    {
        for (const auto event : midi)
        {
            if (event.numBytes > 0 && event.data[0] == 0xF0)
            {
                const int i = count.load(std::memory_order_relaxed);
                if (i >= kCapacity) continue;
                auto& slot = messages[static_cast<size_t>(i)];
                slot.size = std::min(event.numBytes, static_cast<int>(slot.bytes.size()));
                std::memcpy(slot.bytes.data(), event.data, static_cast<size_t>(slot.size));
                count.store(i + 1, std::memory_order_release);
            }
            else if (event.numBytes == 3 && (event.data[0] & 0xF0) == 0x90 && event.data[2] > 0)
                notes.fetch_add(1, std::memory_order_relaxed);
        }
    }
    using juce::AudioProcessor::processBlock;

    std::vector<std::vector<juce::uint8>> received() const
    {
        std::vector<std::vector<juce::uint8>> out;
        const int n = count.load(std::memory_order_acquire);
        for (int i = 0; i < n; ++i)
            out.emplace_back(messages[static_cast<size_t>(i)].bytes.begin(),
                             messages[static_cast<size_t>(i)].bytes.begin() + messages[static_cast<size_t>(i)].size);
        return out;
    }
    std::atomic<int> notes{0};

private:
    std::array<Message, kCapacity> messages{};
    std::atomic<int> count{0};
};

const std::vector<juce::uint8> kHandOffBytes(std::begin(RecordingHandOff::kShareSoundsSysEx),
                                             std::end(RecordingHandOff::kShareSoundsSysEx));

/** The running program with a probe that hears what the MIDI learn processor passes to the instrument. */
class HandOffApp : public TransportApp
{
protected:
    void SetUp() override
    {
        TransportApp::SetUp();
        if (HasFatalFailure()) return;
        auto& graph = window->getGraph()->getGraph();
        auto node = graph.addNode(std::make_unique<HandOffProbe>());
        ASSERT_NE(node, nullptr);
        probe = dynamic_cast<HandOffProbe*>(node->getProcessor());
        const int midi = PluginGraph::kMidiChannel;
        ASSERT_TRUE(graph.addConnection({{juce::AudioProcessorGraph::NodeID(PluginGraph::kMidiLearnNode), midi},
                                         {node->nodeID, midi}}));
        idle(0.2);
    }
    /** Waits until the probe has received that many system-exclusive messages (or a short while passed). */
    std::vector<std::vector<juce::uint8>> receivedAfter(size_t expected)
    {
        runUntil([&] { return probe->received().size() >= expected; }, 2.0);
        idle(0.1); // anything more that would still come
        return probe->received();
    }
    static double now() { return juce::Time::getMillisecondCounterHiRes() * 0.001; }
    /** Records a short note as a take and stops it; the save dialog answers with chosen. */
    void recordATake(const juce::File& chosen)
    {
        AudioFileSaveDialog::setDialogHooks([chosen](const juce::File&) { return chosen; }, {});
        click(bar->getRecordButton());
        ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 1; }, 5.0));
        auto& midiInput = window->getHostEditorComponent()->getMidiInput();
        midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(90)).withTimeStamp(now()));
        ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 2; }, 5.0));
        idle(0.3);
        midiInput.addMessageToQueue(juce::MidiMessage::noteOff(1, 69).withTimeStamp(now()));
        idle(0.1);
        click(bar->getRecordButton());
        ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 0; }, 5.0));
    }

    HandOffProbe* probe = nullptr;
};

} // namespace

TEST(RecordingHandOff, BasePathDropsOnlyTheFileNamesExtension)
{
    const std::pair<const char*, const char*> cases[] = {
        {"/home/user/takes/my take.wav", "/home/user/takes/my take"},
        {"/home/user/takes.2024/2024-03-05 Nimbra 01 (bpm=97.5).wav", "/home/user/takes.2024/2024-03-05 Nimbra 01 (bpm=97.5)"},
        {"/home/user/takes.2024/take", "/home/user/takes.2024/take"},
    };
    for (const auto& [chosen, base] : cases)
        EXPECT_EQ(RecordingHandOff::getBasePath(chosen), base) << chosen;
}

TEST_F(HandOffApp, ASavedTakeIsHandedOverOnlyWhenItsChoiceSharesTheSounds)
{
    // The message itself, for each files-to-save value (rounded half to even).
    const std::pair<float, bool> choices[] = {{0.0f, false}, {1.0f, false}, {2.0f, true}, {3.0f, false}, {4.0f, true},
                                              {5.0f, true},  {6.0f, true},  {0.5f, false}, {1.5f, true}, {2.5f, true},
                                              {3.5f, true}};
    size_t expected = 0;
    for (const auto& [choice, shares] : choices)
    {
        window->setHostParameter(HostParameterIndex::kRecFilesToSave, choice);
        EXPECT_EQ(window->sendShareSoundsSysEx(), shares) << choice;
        if (shares) ++expected;
        const auto received = receivedAfter(expected);
        ASSERT_EQ(received.size(), expected) << choice;
        for (const auto& message : received)
            EXPECT_EQ(message, kHandOffBytes);
    }

    // The instrument goes on playing after the messages: a note is heard at its pitch.
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)).withTimeStamp(now()));
    idle(0.1);
    const auto heard = capture(9600);
    EXPECT_GT(peakOf(heard), 0.05f);
    EXPECT_NEAR(risingZeroCrossingFrequency(heard, 0, PacedNullAudioDevice::kSampleRate), 440.0, 440.0 * 0.01);
    midiInput.addMessageToQueue(juce::MidiMessage::noteOff(1, 69).withTimeStamp(now()));
    idle(0.3);

    // Sounds only: no audio or MIDI file, but the base path is written and the message sent.
    const juce::File takes = juce::File(folder).getChildFile("takes.v2");
    ASSERT_TRUE(takes.createDirectory());
    const juce::File handOff = juce::File(folder).getChildFile("cache/Halcyra/hcy_temp_path.txt");
    window->setHostParameter(HostParameterIndex::kRecFilesToSave, 2.0f);
    const size_t before = probe->received().size();
    recordATake(takes.getChildFile("sounds only.wav"));
    const auto received = receivedAfter(before + 1);
    ASSERT_EQ(received.size(), before + 1);
    EXPECT_EQ(received.back(), kHandOffBytes);
    juce::MemoryBlock bytes;
    ASSERT_TRUE(handOff.loadFileAsData(bytes)) << handOff.getFullPathName();
    EXPECT_EQ(bytes.toString(), takes.getChildFile("sounds only").getFullPathName()); // no BOM, no newline
    EXPECT_FALSE(takes.getChildFile("sounds only.wav").exists());
    EXPECT_FALSE(takes.getChildFile("sounds only.mid").exists());

    // Audio and MIDI without sharing: the files, the hand-off file replaced, and no message.
    window->setHostParameter(HostParameterIndex::kRecFilesToSave, 3.0f);
    recordATake(takes.getChildFile("files only.wav"));
    EXPECT_EQ(receivedAfter(before + 2).size(), before + 1);
    EXPECT_EQ(handOff.loadFileAsString(), takes.getChildFile("files only").getFullPathName());
    SoxWav wav;
    EXPECT_TRUE(readWavWithSox(takes.getChildFile("files only.wav").getFullPathName().toStdString(), wav))
        << "sox is needed";
    EXPECT_TRUE(takes.getChildFile("files only.mid").existsAsFile());

    // A cancelled dialog hands nothing over and leaves the file as it was.
    window->setHostParameter(HostParameterIndex::kRecFilesToSave, 6.0f);
    recordATake(juce::File());
    EXPECT_EQ(receivedAfter(before + 2).size(), before + 1);
    EXPECT_EQ(handOff.loadFileAsString(), takes.getChildFile("files only").getFullPathName());

    // A take that could not be saved where it was asked to be is reported and hands nothing over.
    const juce::File blocker = juce::File(folder).getChildFile("blocker");
    ASSERT_TRUE(blocker.replaceWithText("not a folder"));
    {
        const ModalAnswerer answerer(1);
        recordATake(blocker.getChildFile("lost.wav"));
        EXPECT_TRUE(answerer.titles.contains(juce::translate("Problem saving the recording")))
            << answerer.titles.joinIntoString("|");
    }
    EXPECT_EQ(receivedAfter(before + 2).size(), before + 1);
    EXPECT_EQ(handOff.loadFileAsString(), takes.getChildFile("files only").getFullPathName());
}

TEST_F(HandOffApp, MidiDevicesCannotStartAHandOff)
{
    auto& devices = window->getHostEditorComponent()->getMidiInputCallback();
    const auto sysex = [](std::vector<juce::uint8> bytes) {
        return juce::MidiMessage(bytes.data(), static_cast<int>(bytes.size()), now());
    };
    // What the instrument would act on or swallow as the hand-off command never passes; other
    // system-exclusive messages and notes do.
    const struct
    {
        std::vector<juce::uint8> bytes;
        bool passes;
    } cases[] = {
        {kHandOffBytes, false},
        {{0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 0x12, 0x34, 0xF7}, false},
        {{0xF0, 0x00, 0x96, 0x97, 0x01, 0x01, 0x00, 0x00, 0x00, 0xF7}, false},
        {{0xF0, 0x00, 0x96, 0x98, 0x01, 0x00, 0x00, 0x00, 0x00, 0xF7}, true},
        {{0xF0, 0x00, 0x96, 0x97, 0x01, 0x00, 0x00, 0x00, 0xF7}, true},
        {{0xF0, 0x7E, 0x7F, 0x06, 0x01, 0xF7}, true},
    };
    std::vector<std::vector<juce::uint8>> passed;
    for (const auto& c : cases)
    {
        devices.handleIncomingMidiMessage(nullptr, sysex(c.bytes));
        if (c.passes) passed.push_back(c.bytes);
        EXPECT_EQ(receivedAfter(passed.size()), passed);
    }
    // A note from a device still plays. The instrument refuses notes while it reads its multi, which a loaded
    // machine may still be doing: a silent try is released and played again (a bounded number of times).
    std::vector<float> heard;
    for (int attempt = 1; attempt <= 5; ++attempt)
    {
        devices.handleIncomingMidiMessage(nullptr,
                                          juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)).withTimeStamp(now()));
        ASSERT_TRUE(runUntil([this, attempt] { return probe->notes.load() == attempt; }, 2.0));
        heard = capture(9600);
        if (peakOf(heard) > 0.05f) break;
        devices.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOff(1, 60).withTimeStamp(now()));
        idle(0.5);
    }
    ASSERT_GT(peakOf(heard), 0.05f);
    EXPECT_NEAR(risingZeroCrossingFrequency(heard, 0, PacedNullAudioDevice::kSampleRate), 261.63, 261.63 * 0.01);
    devices.handleIncomingMidiMessage(nullptr, juce::MidiMessage::noteOff(1, 60).withTimeStamp(now()));
    EXPECT_FALSE(juce::File(folder).getChildFile("cache/Halcyra/hcy_temp_path.txt").exists());
}
