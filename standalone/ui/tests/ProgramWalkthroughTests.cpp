// The program under Xvfb walked through as a user does: a session saved earlier is opened with the Synth
// Selector, notes played on the Keyboard window are heard at the graph's output, the transport bar records
// a take that the save dialog (answered through its hooks) stores and sox reads back; then another session
// changes the instrument, and the first one opened again brings back its sound, state and tempo.

#include "standalone/core/tests/RecordingFileChecks.h"
#include "standalone/ui/tests/TransportAppTest.h"

#include "foundation/testing/SignalChecks.h"
#include "standalone/ui/MidiKeyboardWindow.h"
#include "standalone/ui/RecordingSaveDialog.h"
#include "standalone/ui/SessionSelectorComponent.h"
#include "standalone/ui/SessionSelectorWindow.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <vector>

namespace
{

/** Registers the Keyboard and Synth Selector windows as the program does, for as long as it lives. */
struct ProgramToolWindows
{
    ProgramToolWindows()
    {
        MainHostWindow::setKeyboardWindowFactory(&MidiKeyboardWindow::create);
        MainHostWindow::setSessionSelectorFactory(&SessionSelectorWindow::create);
    }
    ~ProgramToolWindows()
    {
        MainHostWindow::setKeyboardWindowFactory({});
        MainHostWindow::setSessionSelectorFactory({});
    }
};

/** The instrument's state as a session file holds it (node 5's STATE), decoded; empty when missing. */
juce::MemoryBlock instrumentStateIn(const juce::File& session)
{
    juce::MemoryBlock state;
    const auto xml = juce::parseXML(session);
    if (xml == nullptr) return state;
    if (const auto* node = xml->getChildByAttribute("uid", juce::String(PluginGraph::kInstrumentNode)))
        if (const auto* chunk = node->getChildByName("STATE")) state.fromBase64Encoding(chunk->getAllSubText());
    return state;
}

} // namespace

TEST_F(TransportApp, OpensASessionPlaysAndRecordsItThenReopensItAsSaved)
{
    const ProgramToolWindows toolWindows;
    const double sampleRate = PacedNullAudioDevice::kSampleRate;
    const auto frequencyOf = [sampleRate](const std::vector<float>& signal) {
        return risingZeroCrossingFrequency(signal, 0, sampleRate);
    };
    const auto heldKeyboard = [this]() -> MidiKeyboardBrixComponent* {
        auto* keys = dynamic_cast<MidiKeyboardWindow*>(window->getKeyboardWindow());
        return keys != nullptr ? keys->getKeyboard() : nullptr;
    };
    // Plays A4 with the Keyboard window's "h" key and returns what the graph's output gives while it is held.
    const auto playA4 = [this, &heldKeyboard] {
        auto* keyboard = heldKeyboard();
        if (keyboard == nullptr) return std::vector<float>();
        EXPECT_TRUE(waitForSilence());
        holdKeys(*keyboard, {'h'});
        idle(0.1);
        const auto heard = capture(9600);
        EXPECT_TRUE(window->getKeyboardState()->isNoteOn(1, 69)) << "held to the end";
        holdKeys(*keyboard, {});
        return heard;
    };
    const juce::File sessions = SessionSelectorComponent::getSessionsFolder();
    ASSERT_TRUE(sessions.createDirectory());
    const juce::File sineSession = sessions.getChildFile("1_Sine.session");
    const juce::File initSession = sessions.getChildFile("2_Init.session");

    // The user's default multi plays a sine: Ctrl+K opens the Keyboard window and A4 is heard; the tempo is
    // set on the bar and both are saved as the first session of the sessions folder.
    ASSERT_TRUE(app->getCommandManager().invokeDirectly(MainHostWindow::kShowKeyboard, false));
    bar->getTempoSlider().setValue(97.5, juce::sendNotificationSync);
    const auto reference = playA4();
    const float savedPeak = peakOf(reference);
    ASSERT_GT(savedPeak, 0.05f);
    ASSERT_NEAR(frequencyOf(reference), 440.0, 4.4);
    ASSERT_EQ(window->getGraph()->saveAs(sineSession, false, false, false), juce::FileBasedDocument::savedOk);
    const juce::MemoryBlock savedState = instrumentStateIn(sineSession);
    ASSERT_GT(savedState.getSize(), 0u);

    // Sessions are turned on (the flag file) and the default multi removed: the program started again (its
    // Keyboard window open as it was) does not play the sine; it is saved with another tempo as the second session.
    ASSERT_TRUE(MainHostWindow::getSessionsFlagFile().create());
    ASSERT_TRUE(std::filesystem::remove(defaultMultiFile));
    quitProgram();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    bar->getTempoSlider().setValue(150.0, juce::sendNotificationSync);
    const auto initial = playA4();
    EXPECT_FALSE(std::fabs(frequencyOf(initial) - 440.0) < 4.4 && std::fabs(peakOf(initial) - savedPeak) < savedPeak * 0.1f)
        << frequencyOf(initial) << " Hz, peak " << peakOf(initial);
    ASSERT_EQ(window->getGraph()->saveAs(initSession, false, false, false), juce::FileBasedDocument::savedOk);

    // Ctrl+S opens the Synth Selector: a button per session, labelled by the file names.
    ASSERT_TRUE(app->getCommandManager().invokeDirectly(MainHostWindow::kShowSessionSelector, false));
    ASSERT_NE(window->getSessionSelectorWindow(), nullptr);
    auto* selector = dynamic_cast<SessionSelectorComponent*>(window->getSessionSelectorWindow()->getContentComponent());
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->getSessionCount(), 2);
    EXPECT_EQ(selector->getButton(0)->getButtonText(), "Sine");
    EXPECT_EQ(selector->getButton(1)->getButtonText(), "Init");
    // Clicks a session's button and waits until the graph holds it and the Keyboard window plays into it.
    const auto openSession = [this, selector](int index, const juce::File& file) {
        auto* keys = dynamic_cast<MidiKeyboardWindow*>(window->getKeyboardWindow());
        ASSERT_NE(keys, nullptr);
        const MidiKeyboardBrixComponent* before = keys->getKeyboard();
        click(*selector->getButton(index));
        ASSERT_TRUE(runUntil([this, &file] { return window->getGraph()->getFile() == file; }, 5.0)) << file.getFileName();
        ASSERT_TRUE(runUntil([keys, before] { return keys->getKeyboard() != nullptr && keys->getKeyboard() != before; }, 5.0));
        ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                         && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    };
    // What the Sine session brings back: its tempo on the bar, the instrument's saved state, A4 as heard.
    const auto expectAsSaved = [&](const char* when) {
        EXPECT_EQ(window->getGraph()->getHostParameter(HostParameterIndex::kTempo), 97.5f) << when;
        EXPECT_TRUE(runUntil([this] { return bar->getTempoSlider().getValue() == 97.5; }, 2.0)) << when;
        juce::MemoryBlock state;
        window->getGraph()->getProcessorForNode(PluginGraph::kInstrumentNode)->getStateInformation(state);
        EXPECT_TRUE(state == savedState) << when << ": " << state.getSize() << " bytes, saved " << savedState.getSize();
        const auto heard = playA4();
        EXPECT_NEAR(frequencyOf(heard), 440.0, 4.4) << when;
        EXPECT_NEAR(peakOf(heard), savedPeak, savedPeak * 0.1f) << when;
    };

    // The Sine session opens as saved.
    ASSERT_NO_FATAL_FAILURE(openSession(0, sineSession));
    expectAsSaved("opened");

    // Record on the transport bar: the held key starts the take; stopping asks where to save it.
    const juce::File chosen = juce::File(folder).getChildFile("takes/walk take");
    ASSERT_TRUE(chosen.getParentDirectory().createDirectory());
    AudioFileSaveDialog::setDialogHooks([&chosen](const juce::File&) { return chosen; }, {});
    ASSERT_NE(heldKeyboard(), nullptr);
    ASSERT_TRUE(waitForSilence());
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 1; }, 5.0));
    holdKeys(*heldKeyboard(), {'h'});
    ASSERT_TRUE(runUntil([this] { return bar->getRecordButton().isRecording(); }, 5.0)) << window->getRecorderState();
    idle(1.0);
    EXPECT_TRUE(window->getKeyboardState()->isNoteOn(1, 69)) << "held to the end";
    holdKeys(*heldKeyboard(), {});
    idle(0.3);
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 0; }, 5.0));

    // The take sox reads back plays A4 at the level heard.
    SoxWav wav;
    ASSERT_TRUE(readWavWithSox(chosen.getFullPathName().toStdString() + ".wav", wav)) << "sox is needed";
    EXPECT_EQ(wav.sampleRate, static_cast<int>(sampleRate));
    ASSERT_GT(wav.left.size(), 4800u + 24000u);
    std::vector<float> take;
    for (size_t i = 4800; i < 4800 + 24000; ++i)
        take.push_back(static_cast<float>(int24ToFloat(wav.left[i])));
    EXPECT_NEAR(frequencyOf(take), 440.0, 4.4);
    EXPECT_NEAR(peakOf(take), savedPeak, savedPeak * 0.1f);

    // The Init session changes the instrument and the tempo.
    ASSERT_NO_FATAL_FAILURE(openSession(1, initSession));
    EXPECT_EQ(window->getGraph()->getHostParameter(HostParameterIndex::kTempo), 150.0f);
    const auto changed = playA4();
    EXPECT_FALSE(std::fabs(frequencyOf(changed) - 440.0) < 4.4 && std::fabs(peakOf(changed) - savedPeak) < savedPeak * 0.1f)
        << frequencyOf(changed) << " Hz, peak " << peakOf(changed);

    // The Sine session opened again is as saved.
    ASSERT_NO_FATAL_FAILURE(openSession(0, sineSession));
    expectAsSaved("reopened");
}
