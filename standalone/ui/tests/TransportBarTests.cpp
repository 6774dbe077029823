// The program under Xvfb with the interface's transport bar registered: notes played on the on-screen
// keyboard are heard at the graph's output; the record button arms, records and stops a take, which the
// save dialog (answered through its hooks) hands to the recorder; sox reads the WAV back. Also tap tempo,
// the metronome's Volume menu and the bar's layout, on the running program.

#include "standalone/core/tests/RecordingFileChecks.h"
#include "standalone/ui/tests/TransportAppTest.h"

#include "foundation/testing/SignalChecks.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/OnScreenKeyboard.h"
#include "standalone/ui/TransportBar.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <functional>
#include <set>

namespace
{

/** The bar's height rule without the bar's controls. */
class TransportBarHeightProbe : public HostTransportBar
{
public:
    void loadState() override {}
    void updateRecording(bool) override {}
};

} // namespace

TEST_F(TransportApp, PlaysTheOnScreenKeyboardRecordsAndSavesTheTakeThroughTheDialog)
{
    // The bar sits below the instrument's editor, as wide as it, and shows the host parameters.
    auto* editor = window->getHostEditorComponent()->getInstrumentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_EQ(bar->getY(), editor->getBottom());
    EXPECT_EQ(bar->getWidth(), editor->getWidth());
    EXPECT_EQ(bar->getHeight(), 69);
    EXPECT_EQ(window->getHostEditorComponent()->getHeight(), editor->getHeight() + 69);
    EXPECT_DOUBLE_EQ(bar->getTempoSlider().getValue(), 120.0);
    EXPECT_EQ(bar->getMetronomeButton().getVolumePercent(), 100);

    // Keys played on the on-screen keyboard reach the instrument through the MIDI learn processor.
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    auto keyboard = MidiKeyboardBrixComponent::create(window->getGraph(), midiInput, window);
    ASSERT_NE(keyboard, nullptr);
    keyboard->applyKeyboardWindowSettings();
    EXPECT_EQ(keyboard->getWidth(), 832);
    holdKeys(*keyboard, {'a'}); // note 60
    idle(0.1);
    const auto heard = capture(9600);
    EXPECT_GT(peakOf(heard), 0.05f);
    EXPECT_NEAR(risingZeroCrossingFrequency(heard, 0, PacedNullAudioDevice::kSampleRate), 261.63, 261.63 * 0.01);
    holdKeys(*keyboard, {});
    idle(0.5);

    // Record: the button arms the recorder, the first note starts the take and the button shows the time.
    juce::File offered;
    const juce::File chosen = juce::File(folder).getChildFile("takes/my take");
    ASSERT_TRUE(chosen.getParentDirectory().createDirectory());
    AudioFileSaveDialog::setDialogHooks([&](const juce::File& proposed) { offered = proposed; return chosen; }, {});
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 1; }, 5.0));
    EXPECT_TRUE(bar->getRecordButton().isArmed());
    EXPECT_EQ(window->getHostParameter(HostParameterIndex::kRecOnOff), 1.0f);
    holdKeys(*keyboard, {'h'}); // note 69, 440 Hz
    ASSERT_TRUE(runUntil([this] { return bar->getRecordButton().isRecording(); }, 5.0)) << window->getRecorderState();
    EXPECT_EQ(window->getRecorderState(), 2);
    const auto recordingSeen = std::chrono::steady_clock::now();
    idle(1.2);
    // The button counts whole seconds of the take: at least one, and no more than the wall time that passed
    // (a loaded machine may idle longer than asked).
    const double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - recordingSeen).count();
    const juce::String shown = bar->getRecordButton().getTimeText();
    EXPECT_TRUE(shown.startsWith("00:00:")) << shown;
    const int seconds = shown.fromLastOccurrenceOf(":", false, false).getIntValue();
    EXPECT_GE(seconds, 1) << shown;
    EXPECT_LE(seconds, int(std::ceil(elapsed)) + 1) << shown << " after " << elapsed << " s";
    holdKeys(*keyboard, {});
    idle(0.3);

    // Stop: the dialog proposes a dated name without a tempo (the metronome was off) and saves.
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 0; }, 5.0));
    EXPECT_FALSE(bar->getRecordButton().isRecording());
    EXPECT_EQ(bar->getRecordButton().getTimeText(), "00:00:00");
    EXPECT_TRUE(offered.getFileName().endsWith(" Nimbra 01")) << offered.getFullPathName();
    EXPECT_EQ(window->getHostParameter(HostParameterIndex::kRecOnOff), 0.0f);

    SoxWav wav;
    ASSERT_TRUE(readWavWithSox(chosen.getFullPathName().toStdString() + ".wav", wav)) << "sox is needed";
    EXPECT_EQ(wav.sampleRate, static_cast<int>(PacedNullAudioDevice::kSampleRate));
    EXPECT_EQ(wav.channels, 2);
    ASSERT_GT(wav.left.size(), 48000u);
    std::vector<float> left;
    for (int v : wav.left)
        left.push_back(static_cast<float>(int24ToFloat(v)));
    EXPECT_GT(peakOf(left), 0.05f);
    const std::vector<float> held(left.begin() + 4800, left.begin() + 4800 + 24000);
    EXPECT_NEAR(risingZeroCrossingFrequency(held, 0, PacedNullAudioDevice::kSampleRate), 440.0, 440.0 * 0.01);
}

TEST_F(TransportApp, RefusingToOverwriteKeepsTheTakeAndStoppingWhileArmedAsksNothing)
{
    // Stopping while only armed: no dialog, no file, and the metronome keeps its state.
    int chooserCalls = 0;
    AudioFileSaveDialog::setDialogHooks([&](const juce::File&) { ++chooserCalls; return juce::File(); }, {});
    click(bar->getMetronomeButton());
    EXPECT_EQ(window->getHostParameter(HostParameterIndex::kMetOnOff), 1.0f);
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 1; }, 5.0));
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 0; }, 5.0));
    EXPECT_EQ(chooserCalls, 0);
    EXPECT_EQ(window->getHostParameter(HostParameterIndex::kMetOnOff), 1.0f);
    EXPECT_FALSE(bar->getRecordButton().isArmed());

    // A take with the metronome on at its start; the tempo changes while it records.
    const juce::File takes = juce::File(folder).getChildFile("takes");
    ASSERT_TRUE(takes.createDirectory());
    const juce::File existing = takes.getChildFile("keep me.wav");
    ASSERT_TRUE(existing.replaceWithText("not a take"));
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 1; }, 5.0));
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(90))
                                    .withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 2; }, 5.0));
    bar->getTempoSlider().setValue(97.5, juce::sendNotificationSync);
    idle(0.5);
    midiInput.addMessageToQueue(juce::MidiMessage::noteOff(1, 69).withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));

    // The first answer is the existing file: refused, the chooser opens again; the second answer saves.
    std::vector<juce::File> offered;
    int refusals = 0;
    AudioFileSaveDialog::setDialogHooks(
        [&](const juce::File& proposed) {
            offered.push_back(proposed);
            return offered.size() == 1 ? existing : takes.getChildFile("second choice");
        },
        [&](const juce::File&) { ++refusals; return false; });
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 0; }, 5.0));
    ASSERT_EQ(offered.size(), 2u);
    EXPECT_EQ(refusals, 1);
    EXPECT_TRUE(offered[0].getFileName().endsWith(" Nimbra 01 (bpm=120)")) << offered[0].getFullPathName();
    EXPECT_EQ(existing.loadFileAsString(), "not a take");
    SoxWav wav;
    ASSERT_TRUE(readWavWithSox(takes.getChildFile("second choice.wav").getFullPathName().toStdString(), wav))
        << "sox is needed";
    EXPECT_GT(wav.left.size(), 4800u);
    // Ending a take always turns the metronome off.
    EXPECT_EQ(window->getHostParameter(HostParameterIndex::kMetOnOff), 0.0f);
    EXPECT_FALSE(bar->getMetronomeButton().getToggleState());
}

TEST_F(TransportApp, TapTempoAveragesAgreeingIntervalsAndRestartsOnAnOddOne)
{
    struct Step
    {
        juce::uint32 at;
        double expectedTempo;
    };
    // Taps 500 ms apart (120 BPM): the tempo changes first on the third tap.
    bar->getTempoSlider().setValue(100.0, juce::sendNotificationSync);
    const juce::uint32 t0 = 1000000;
    const Step steps[] = {{t0, 100.0}, {t0 + 500, 100.0}, {t0 + 1000, 120.0}, {t0 + 1500, 120.0},
                          // 800 ms late (75 BPM): the tempo stays until the next tap decides.
                          {t0 + 2300, 120.0},
                          // Back at 500 ms: the late value goes, the mean goes on.
                          {t0 + 2800, 120.0}};
    for (const auto& step : steps)
    {
        bar->tapTempoAt(step.at);
        EXPECT_DOUBLE_EQ(bar->getTempoSlider().getValue(), step.expectedTempo) << step.at - t0;
    }
    EXPECT_EQ(bar->getTapTempos().size(), 4u);
    EXPECT_FLOAT_EQ(window->getHostParameter(HostParameterIndex::kTempo), 120.0f);

    // A late tap followed by one at its new rate keeps the late value: the new tempo starts from it.
    bar->tapTempoAt(t0 + 3600); // 75 BPM
    bar->tapTempoAt(t0 + 4400); // 75 BPM again
    EXPECT_EQ(bar->getTapTempos().size(), 2u);
    EXPECT_DOUBLE_EQ(bar->getTempoSlider().getValue(), 75.0);

    // 3000 ms without a tap end the sequence; a mean above 300 is clamped.
    for (juce::uint32 t = t0 + 4405; t <= t0 + 7500; t += 5)
        bar->checkTapTimeout(t);
    EXPECT_FALSE(bar->isTapActive());
    EXPECT_TRUE(bar->getTapTempos().empty());
    for (juce::uint32 i = 0; i < 4; ++i)
        bar->tapTempoAt(t0 + 10000 + i * 190); // about 316 BPM
    EXPECT_DOUBLE_EQ(bar->getTempoSlider().getValue(), 300.0);

    // Changing the tap host parameter on and off (as MIDI learn does) gives two taps.
    bar->checkTapTimeout(t0 + 20000);
    bar->checkTapTimeout(t0 + 24000);
    ASSERT_FALSE(bar->isTapActive());
    // The change reaches the bar through the audio thread and the message loop: wait for it (a loaded
    // machine may take longer than a fixed pause).
    window->setHostParameter(HostParameterIndex::kTapTempo, 1.0f);
    EXPECT_TRUE(runUntil([this] { return bar->isTapActive(); }, 2.0));
    window->setHostParameter(HostParameterIndex::kTapTempo, 0.0f);
    EXPECT_TRUE(runUntil([this] { return bar->getTapTempos().size() == 1u; }, 2.0));
    idle(0.1);
    EXPECT_EQ(bar->getTapTempos().size(), 1u);

    // Dragging snaps to whole numbers; values from code keep the 0.1 steps.
    EXPECT_DOUBLE_EQ(bar->getTempoSlider().snapValue(97.5, juce::Slider::absoluteDrag), 97.0);
    EXPECT_DOUBLE_EQ(bar->getTempoSlider().snapValue(97.5, juce::Slider::notDragging), 97.5);
}

TEST_F(TransportApp, MetronomeVolumeMenuAndRecordButtonDisplay)
{
    auto& metronome = bar->getMetronomeButton();
    // The Volume submenu: ten items from 100 % down, the current one ticked.
    const auto ticks = [&metronome] {
        juce::PopupMenu menu = metronome.createMenuWithVolume();
        juce::PopupMenu::MenuItemIterator items(menu, true);
        std::vector<std::pair<int, bool>> volume;
        while (items.next())
            if (items.getItem().itemID >= 1 && items.getItem().itemID <= 10)
                volume.emplace_back(items.getItem().itemID, items.getItem().isTicked);
        return volume;
    };
    auto volume = ticks();
    ASSERT_EQ(volume.size(), 10u);
    EXPECT_EQ(volume.front(), std::make_pair(10, true));
    EXPECT_EQ(volume.back(), std::make_pair(1, false));
    metronome.handleMenuResult(5);
    EXPECT_FLOAT_EQ(window->getHostParameter(HostParameterIndex::kMetVolume), 0.5f);
    EXPECT_EQ(metronome.getVolumePercent(), 50);
    // A volume that is no multiple of ten ticks nothing.
    window->setHostParameter(HostParameterIndex::kMetVolume, 0.25f);
    idle(0.1);
    EXPECT_EQ(metronome.getVolumePercent(), 25);
    volume = ticks();
    EXPECT_TRUE(std::none_of(volume.begin(), volume.end(), [](const auto& v) { return v.second; }));

    // Elapsed times: hours wrap at a day.
    const std::pair<juce::uint32, const char*> times[] = {
        {0u, "00:00:00"}, {999u, "00:00:00"}, {61000u, "00:01:01"}, {3661000u, "01:01:01"}, {90061000u, "01:01:01"}};
    for (const auto& [ms, text] : times)
        EXPECT_EQ(RecordImageButton::formatElapsed(ms), text) << ms;

    // Armed with the metronome on: the button blinks with the clicks; off again, its own timer blinks.
    click(metronome);
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return bar->getRecordButton().isSyncedToMetronome(); }, 5.0));
    click(metronome);
    ASSERT_TRUE(runUntil([this] { return !bar->getRecordButton().isSyncedToMetronome(); }, 5.0));
    const bool blink = bar->getRecordButton().isBlinkOn();
    EXPECT_TRUE(runUntil([this, blink] { return bar->getRecordButton().isBlinkOn() != blink; }, 2.0));
    // Drawn: the bar's dark body with its black frame, the armed button lit dark red.
    ASSERT_TRUE(runUntil([this] { return bar->getRecordButton().isBlinkOn(); }, 2.0));
    {
        const juce::Image shot = bar->createComponentSnapshot(bar->getLocalBounds(), true, 1.0f);
        const auto record = bar->getRecordButton().getBounds();
        EXPECT_EQ(shot.getPixelAt(1, 30).getARGB(), 0xff000000u);
        EXPECT_EQ(shot.getPixelAt(bar->getWidth() / 2 + 60, 6).getARGB(), 0xff18191fu);
        EXPECT_EQ(shot.getPixelAt(record.getX() + 75, record.getY() + 40).getARGB(), 0xff4f2c2cu);
    }
    int chooserCalls = 0;
    AudioFileSaveDialog::setDialogHooks([&](const juce::File&) { ++chooserCalls; return juce::File(); }, {});
    click(bar->getRecordButton());
    ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 0; }, 5.0));
    EXPECT_EQ(chooserCalls, 0);

    // Layout: below 1050 pixels the slider keeps about 157 pixels; the closed bar is 18 high.
    bar->setSize(900, 69);
    EXPECT_EQ(bar->getTempoSlider().getWidth(), 157);
    bar->setSize(1200, 69);
    EXPECT_EQ(bar->getTempoSlider().getWidth(), 236);
    click(bar->getOpenCloseButton());
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(bar->getHeight(), 18);
    EXPECT_FALSE(bar->getTempoSlider().isVisible());
}

TEST_F(TransportApp, LearnsFromTheBarsButtonsAndFollowsTheLearnedControl)
{
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    const auto send = [&midiInput](const juce::MidiMessage& message) {
        midiInput.addMessageToQueue(juce::MidiMessage(message, juce::Time::getMillisecondCounterHiRes() * 0.001));
    };
    // A controller learn started from the metronome button arms the learn processor for host parameter 2.
    MidiLearnAssignment ccTemplate;
    ccTemplate.type = MidiLearnAssignment::kController;
    bar->getMetronomeButton().setPopupParent(bar);
    bar->getMetronomeButton().startLearn(ccTemplate);
    EXPECT_TRUE(bar->getMetronomeButton().isLearning());
    send(juce::MidiMessage::controllerEvent(1, 21, 0));
    ASSERT_TRUE(runUntil([this] { return bar->getMetronomeButton().getAssignments().size() == 1; }, 5.0));
    EXPECT_EQ(bar->getMetronomeButton().getAssignments()[0].number, 21);
    EXPECT_FALSE(bar->getMetronomeButton().isLearning());
    const auto saved = app->getAppProperties().getUserSettings()->getXmlValue("midiLearnings");
    ASSERT_NE(saved, nullptr);
    EXPECT_NE(saved->getChildByAttribute("param", "metOnOff"), nullptr);

    // The learned controller switches the metronome, and the button follows.
    send(juce::MidiMessage::controllerEvent(1, 21, 127));
    EXPECT_TRUE(runUntil([this] { return bar->getMetronomeButton().getToggleState(); }, 5.0));
    send(juce::MidiMessage::controllerEvent(1, 21, 0));
    EXPECT_TRUE(runUntil([this] { return !bar->getMetronomeButton().getToggleState(); }, 5.0));

    // Clearing from the button clears the graph's list.
    bar->getMetronomeButton().clearAssignments();
    EXPECT_TRUE(window->getGraph()->getMidiLearnAssignment(HostParameterIndex::kMetOnOff)->empty());
    EXPECT_TRUE(bar->getMetronomeButton().getAssignments().empty());
}

TEST_F(TransportApp, OnScreenKeyboardVelocityFollowsTheClickHeight)
{
    // The velocities that reach the state, by note.
    struct Heard : juce::MidiKeyboardState::Listener
    {
        void handleNoteOn(juce::MidiKeyboardState*, int, int note, float velocity) override { on.emplace_back(note, velocity); }
        void handleNoteOff(juce::MidiKeyboardState*, int, int note, float) override { off.push_back(note); }
        std::vector<std::pair<int, float>> on;
        std::vector<int> off;
    } heard;
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    auto keyboard = MidiKeyboardBrixComponent::create(window->getGraph(), midiInput, window);
    ASSERT_NE(keyboard, nullptr);
    keyboard->applyKeyboardWindowSettings();
    // Only a keyboard on the screen answers the mouse.
    keyboard->addToDesktop(0);
    keyboard->setVisible(true);
    juce::MidiKeyboardState& state = *window->getGraph()->getKeyboardState();
    state.addListener(&heard);
    auto source = juce::Desktop::getInstance().getMainMouseSource();
    const auto press = [&](float x, float y, bool down) {
        const juce::MouseEvent event(source, {x, y}, juce::ModifierKeys::leftButtonModifier, 1.0f, 0.0f, 0.0f, 0.0f,
                                     0.0f, keyboard.get(), keyboard.get(), juce::Time::getCurrentTime(), {x, y},
                                     juce::Time::getCurrentTime(), 1, false);
        if (down)
            keyboard->mouseDown(event);
        else
            keyboard->mouseUp(event);
    };
    const float c4 = keyboard->getKeyStartPosition(60) - keyboard->getKeyStartPosition(21) + 4.0f;
    press(c4, 1.0f, true);
    press(c4, 1.0f, false);
    press(c4, 99.0f, true);
    press(c4, 99.0f, false);
    const float cSharp4 = keyboard->getKeyStartPosition(61) - keyboard->getKeyStartPosition(21) + 2.0f;
    press(cSharp4, 69.0f, true);
    press(cSharp4, 69.0f, false);
    state.removeListener(&heard);
    ASSERT_EQ(heard.on.size(), 3u);
    EXPECT_EQ(heard.on[0].first, 60);
    EXPECT_LT(heard.on[0].second, 0.02f);
    EXPECT_EQ(heard.on[1].first, 60);
    EXPECT_NEAR(heard.on[1].second, 0.99f * 90.0f / 127.0f, 0.01f);
    EXPECT_EQ(heard.on[2].first, 61);
    EXPECT_NEAR(heard.on[2].second, 90.0f / 127.0f, 0.02f);
    EXPECT_EQ(heard.off, (std::vector<int>{60, 60, 61}));
}

TEST_F(TransportApp, ClosingTheBarWhileRecordingAsksFirst)
{
    ASSERT_NO_FATAL_FAILURE(startTakeWithANote());

    // KEEP OPEN: the bar stays open and recording, its button checked again.
    {
        ModalAnswerer keepOpen(1);
        click(bar->getOpenCloseButton());
        EXPECT_EQ(keepOpen.titles, juce::StringArray("Recording in progress"));
    }
    EXPECT_TRUE(bar->isOpen());
    EXPECT_TRUE(bar->getOpenCloseButton().getToggleState());
    EXPECT_EQ(window->getRecorderState(), 2);

    // CLOSE: the take stops and goes through the save dialog; the bar closes.
    const juce::File chosen = juce::File(folder).getChildFile("closed take.wav");
    AudioFileSaveDialog::setDialogHooks([&](const juce::File&) { return chosen; }, {});
    {
        ModalAnswerer close(2);
        click(bar->getOpenCloseButton());
    }
    EXPECT_FALSE(bar->isOpen());
    EXPECT_EQ(bar->getHeight(), 18);
    EXPECT_EQ(window->getRecorderState(), 0);
    EXPECT_FALSE(bar->getRecordButton().getToggleState());
    EXPECT_TRUE(chosen.existsAsFile());
}

TEST_F(TransportApp, ClosingTheMainWindowWhileRecordingAsksAndQuitsOnceTheTakeIsSaved)
{
    ASSERT_NO_FATAL_FAILURE(startTakeWithANote());

    // KEEP OPEN: everything goes on.
    {
        ModalAnswerer keepOpen(1);
        window->closeButtonPressed();
        EXPECT_EQ(keepOpen.titles, juce::StringArray("Recording in progress"));
    }
    idle(0.7);
    EXPECT_EQ(window->getRecorderState(), 2);
    ASSERT_NE(window->getGraph(), nullptr);

    // CLOSE: the take goes through the save dialog, then the program quits.
    const juce::File chosen = juce::File(folder).getChildFile("last take");
    AudioFileSaveDialog::setDialogHooks([&](const juce::File&) { return chosen; }, {});
    {
        ModalAnswerer close(2);
        window->closeButtonPressed();
    }
    EXPECT_TRUE(chosen.withFileExtension("wav").existsAsFile());
    EXPECT_NE(window->getGraph(), nullptr) << "the quit waits for the retry";
    EXPECT_TRUE(runUntil([this] { return window->getGraph() == nullptr; }, 5.0));
}

TEST(TransportLayout, ScaleFollowsTheEditorHeightAndSizesTheBar)
{
    const struct
    {
        int editorHeight;
        float scale;
        int openHeight, closedHeight;
    } cases[] = {{670, 0.85f, 59, 15}, {671, 1.0f, 69, 18},   {870, 1.0f, 69, 18},
                 {871, 1.5f, 104, 27}, {1000, 1.5f, 104, 27}, {1006, 1.7f, 117, 31}};
    for (const auto& c : cases)
    {
        const float scale = HostEditorComponent::transportScaleForEditorHeight(c.editorHeight);
        EXPECT_EQ(scale, c.scale) << c.editorHeight;
        TransportBarHeightProbe bar;
        bar.setScale(scale);
        EXPECT_EQ(bar.getBarHeight(), c.openHeight) << c.editorHeight;
        bar.setOpen(false);
        EXPECT_EQ(bar.getBarHeight(), c.closedHeight) << c.editorHeight;
    }
}

TEST_F(TransportApp, FullscreenClosesAnOpenBarUnlessATakeRecords)
{
    auto* host = window->getHostEditorComponent();
    auto* editor = host->getInstrumentEditor();
    ASSERT_NE(editor, nullptr);
    const int barHeight = bar->getHeight();
    ASSERT_TRUE(bar->isOpen());

    // Entering fullscreen closes the bar (its button follows) and centres the editor on the display.
    window->setFullscreen(true);
    idle(0.2);
    EXPECT_FALSE(bar->isOpen());
    EXPECT_FALSE(bar->getOpenCloseButton().getToggleState());
    EXPECT_FALSE(bar->getTempoSlider().isVisible());
    const float scale = host->getTransportScale();
    EXPECT_EQ(bar->getHeight(), static_cast<int>(std::floor(18.0 * scale + 0.5)));
    const auto* display = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getScreenBounds());
    ASSERT_NE(display, nullptr);
    EXPECT_EQ(editor->getX(), display->totalArea.getWidth() / 2 - editor->getWidth() / 2);
    EXPECT_EQ(bar->getY(), editor->getBottom());

    // Leaving fullscreen leaves it closed; the user opens it again.
    window->setFullscreen(false);
    idle(0.2);
    EXPECT_FALSE(bar->isOpen());
    click(bar->getOpenCloseButton());
    EXPECT_TRUE(bar->isOpen());
    EXPECT_EQ(bar->getHeight(), barHeight);
    EXPECT_EQ(host->getHeight(), editor->getHeight() + barHeight);

    // While a take is armed to record, entering fullscreen keeps the bar open.
    window->setHostParameter(HostParameterIndex::kRecOnOff, 1.0f);
    idle(0.1);
    window->setFullscreen(true);
    idle(0.2);
    EXPECT_TRUE(bar->isOpen());
    EXPECT_TRUE(bar->getOpenCloseButton().getToggleState());
    EXPECT_EQ(bar->getHeight(), barHeight);
    window->setFullscreen(false);
    window->setHostParameter(HostParameterIndex::kRecOnOff, 0.0f);
    idle(0.2);
    EXPECT_EQ(window->getRecorderState(), 0);
}
