// The Keyboard and Tempo windows on the running program under Xvfb: the Keyboard command opens the window
// below the main window, a mouse click on one of its keys is heard at the graph's output at the key's pitch,
// a letter key held while the display activates the window sounds on, the command closes it again; the
// window comes back open where it was after the program restarts (only the exact "open" reopens it) and
// follows the graph when a session replaces its nodes. The Tempo window's slider sets the tempo that the
// play head reports and the metronome's click spacing, and follows the transport bar's tempo.

#include "standalone/ui/tests/TransportAppTest.h"

#include "foundation/testing/AddressSanitizer.h"
#include "foundation/testing/SignalChecks.h"
#include "standalone/core/HostSettingsFile.h"
#include "standalone/ui/MidiKeyboardWindow.h"
#include "standalone/ui/TempoComponent.h"
#include "standalone/ui/TempoWindow.h"
#include "standalone/ui/ToolWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <vector>

namespace
{

/** A note of the keyboard state, from when it went on to when it went off (-1: never, in the time watched). */
struct HeldNote
{
    int note = -1;
    double on = 0.0;
    double off = -1.0;
};

/** Seconds since an arbitrary start, from the high-resolution counter. */
double nowSeconds()
{
    return juce::Time::getMillisecondCounterHiRes() * 0.001;
}

/** The running program with the Keyboard and Tempo windows registered as the program registers them. */
class ToolWindowApp : public TransportApp
{
protected:
    ToolWindowApp() = default;
    ToolWindowApp(int screenWidth, int screenHeight) : TransportApp(screenWidth, screenHeight) {}

    void SetUp() override
    {
        MainHostWindow::setKeyboardWindowFactory(&MidiKeyboardWindow::create);
        MainHostWindow::setTempoWindowFactory(&TempoWindow::create);
        TransportApp::SetUp();
    }
    void TearDown() override
    {
        TransportApp::TearDown();
        MainHostWindow::setKeyboardWindowFactory({});
        MainHostWindow::setTempoWindowFactory({});
    }
    MidiKeyboardWindow* keyboardWindow() const { return dynamic_cast<MidiKeyboardWindow*>(window->getKeyboardWindow()); }
    bool isTicked(juce::CommandID command) const
    {
        juce::ApplicationCommandInfo info(command);
        window->getCommandInfo(command, info);
        return (info.flags & juce::ApplicationCommandInfo::isTicked) != 0;
    }
    /** Presses (or releases) the left mouse button over a point of the keyboard, through the window's peer. */
    static void mouseAt(MidiKeyboardBrixComponent& keyboard, juce::Point<float> local, bool down)
    {
        auto* peer = keyboard.getPeer();
        ASSERT_NE(peer, nullptr);
        const auto inPeer = peer->globalToLocal(keyboard.localPointToGlobal(local));
        peer->handleMouseEvent(juce::MouseInputSource::InputSourceType::mouse, inPeer,
                               down ? juce::ModifierKeys::leftButtonModifier : juce::ModifierKeys(),
                               juce::MouseInputSource::defaultPressure, juce::MouseInputSource::defaultOrientation,
                               juce::Time::currentTimeMillis());
    }
    /**
        Runs xdotool with the arguments (the display's own input, as the user's keys and mouse give it) while
        the message loop runs, then watches a little longer; answers the notes of the keyboard state, with
        the times they went on and off, in the order they went on.
    */
    std::vector<HeldNote> playThroughDisplay(const juce::StringArray& arguments)
    {
        // The keyboard state tells each change as it happens (on the message thread): a note shorter than
        // one turn of a busy message loop is still seen.
        struct Watch : juce::MidiKeyboardState::Listener
        {
            std::vector<HeldNote> notes;
            std::map<int, size_t> sounding;
            void handleNoteOn(juce::MidiKeyboardState*, int channel, int note, float) override
            {
                if (channel != 1 || sounding.count(note) != 0) return;
                sounding[note] = notes.size();
                notes.push_back({note, nowSeconds(), -1.0});
            }
            void handleNoteOff(juce::MidiKeyboardState*, int channel, int note, float) override
            {
                const auto it = sounding.find(note);
                if (channel != 1 || it == sounding.end()) return;
                notes[it->second].off = nowSeconds();
                sounding.erase(it);
            }
        } watch;
        auto* state = window->getKeyboardState();
        state->addListener(&watch);
        juce::ChildProcess tool;
        juce::StringArray command{"xdotool"};
        command.addArray(arguments);
        EXPECT_TRUE(tool.start(command, 0)) << "xdotool (Debian package xdotool) is needed";
        EXPECT_TRUE(runUntil([&] { return !tool.isRunning(); }, 60.0));
        EXPECT_EQ(tool.getExitCode(), 0u) << "xdotool (Debian package xdotool) failed or is missing";
        runUntil([] { return false; }, 0.3);
        state->removeListener(&watch);
        return watch.notes;
    }
    /** The middle of a white key, in the lower half where no black key reaches. */
    static juce::Point<float> whiteKeyPoint(MidiKeyboardBrixComponent& keyboard, int note)
    {
        const float left = keyboard.getKeyStartPosition(note) - keyboard.getKeyStartPosition(21);
        return {left + keyboard.getKeyWidth() * 0.5f, 90.0f};
    }
};

/** The program on a laptop's screen of 1366 x 768. */
class SmallScreenApp : public ToolWindowApp
{
protected:
    SmallScreenApp() : ToolWindowApp(1366, 768) {}
};

/** Where each click starts: the first sample above the threshold after at least gap samples below it. */
std::vector<size_t> clickOnsets(const std::vector<float>& signal, float threshold, size_t gap)
{
    std::vector<size_t> onsets;
    size_t quiet = gap; // the capture may start in silence
    for (size_t i = 0; i < signal.size(); ++i)
    {
        if (std::fabs(signal[i]) < threshold)
        {
            ++quiet;
            continue;
        }
        if (quiet >= gap) onsets.push_back(i);
        quiet = 0;
    }
    return onsets;
}

} // namespace

TEST_F(ToolWindowApp, KeyboardCommandOpensAWindowWhoseClickedKeyIsHeard)
{
    auto& commands = app->getCommandManager();
    EXPECT_EQ(window->getKeyboardWindow(), nullptr);
    EXPECT_FALSE(isTicked(MainHostWindow::kShowKeyboard));
    const auto keyPresses = commands.getKeyMappings()->getKeyPressesAssignedToCommand(MainHostWindow::kShowKeyboard);
    ASSERT_EQ(keyPresses.size(), 1);
    EXPECT_EQ(keyPresses[0], juce::KeyPress('k', juce::ModifierKeys::commandModifier, 0));

    // The View menu offers Settings, Keyboard, Fullscreen and Quit; no Tempo while the transport bar shows.
    juce::StringArray items;
    const auto view = window->getMenuForIndex(0, "View");
    for (juce::PopupMenu::MenuItemIterator it(view); it.next();)
        if (!it.getItem().isSeparator) items.add(it.getItem().text);
    EXPECT_EQ(items.joinIntoString("|"), "Settings|Keyboard|Fullscreen|Quit");

    ASSERT_TRUE(commands.invokeDirectly(MainHostWindow::kShowKeyboard, false));
    auto* opened = keyboardWindow();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(isTicked(MainHostWindow::kShowKeyboard));
    EXPECT_EQ(opened->getName(), "Keyboard");
    EXPECT_TRUE(opened->isVisible());
    // First opening: just below the main window, inside the work area.
    const auto main = window->getBounds();
    const juce::Rectangle<int> below(main.getX(), main.getBottom() + 2, opened->getWidth(), opened->getHeight());
    EXPECT_EQ(opened->getBounds(), ToolWindow::clampIntoArea(below, ToolWindow::workAreaFor(main)));
    auto* keyboard = opened->getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    EXPECT_EQ(keyboard->getWidth(), 832);
    EXPECT_EQ(keyboard->getHeight(), 100);
    EXPECT_EQ(keyboard->getLowestVisibleKey(), 21);

    // A click on A4 sounds 440 Hz at the graph's output while the button is held; releasing it ends the note.
    mouseAt(*keyboard, whiteKeyPoint(*keyboard, 69), true);
    EXPECT_TRUE(window->getKeyboardState()->isNoteOn(1, 69));
    idle(0.1);
    const auto heard = capture(9600);
    EXPECT_GT(peakOf(heard), 0.05f);
    EXPECT_NEAR(risingZeroCrossingFrequency(heard, 0, PacedNullAudioDevice::kSampleRate), 440.0, 440.0 * 0.01);
    mouseAt(*keyboard, whiteKeyPoint(*keyboard, 69), false);
    EXPECT_FALSE(window->getKeyboardState()->isNoteOn(1, 69));
    // And C5, an octave and a third above.
    mouseAt(*keyboard, whiteKeyPoint(*keyboard, 72), true);
    idle(0.1);
    EXPECT_NEAR(risingZeroCrossingFrequency(capture(9600), 0, PacedNullAudioDevice::kSampleRate), 523.25, 523.25 * 0.01);
    mouseAt(*keyboard, whiteKeyPoint(*keyboard, 72), false);

    // The window's activation by the display (its first focus-in may come late, with a key already held)
    // leaves the focus with the keyboard: the held key sounds on.
    ASSERT_TRUE(runUntil([keyboard] { return keyboard->hasKeyboardFocus(false); }, 5.0));
    holdKeys(*keyboard, {'h'});
    ASSERT_TRUE(window->getKeyboardState()->isNoteOn(1, 69));
    opened->getPeer()->handleFocusGain();
    EXPECT_TRUE(keyboard->hasKeyboardFocus(false));
    EXPECT_TRUE(window->getKeyboardState()->isNoteOn(1, 69));
    holdKeys(*keyboard, {});

    // In fullscreen the window stays on top of the main window; leaving fullscreen lets it go.
    window->setFullscreen(true);
    EXPECT_TRUE(opened->isAlwaysOnTop());
    window->setFullscreen(false);
    EXPECT_FALSE(opened->isAlwaysOnTop());

    // The command again closes the window.
    ASSERT_TRUE(commands.invokeDirectly(MainHostWindow::kShowKeyboard, false));
    EXPECT_EQ(window->getKeyboardWindow(), nullptr);
    EXPECT_FALSE(isTicked(MainHostWindow::kShowKeyboard));
}

TEST_F(ToolWindowApp, TypedAndClickedNotesLastAsLongAsTheKeyOrButtonIsHeld)
{
    window->showKeyboardWindow();
    auto* opened = keyboardWindow();
    ASSERT_NE(opened, nullptr);
    auto* keyboard = opened->getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    // The display gives the window its keys (as a user sees it come up before typing).
    ASSERT_TRUE(runUntil([keyboard, opened] { return keyboard->hasKeyboardFocus(false) && opened->getPeer()->isFocused(); },
                         5.0));
    idle(0.2);

    // Twenty letter presses of 250 ms through the display: each gives one note, ended by its release. The
    // margin is what a loaded machine takes to handle an event; a release left for the next press (1.7 s)
    // or a cut note stays far outside it. The address-sanitizer build handles events too slowly to time
    // a press: there each press still gives its one note, which ends.
    constexpr double kMargin = 0.2;
    constexpr bool kTimed = NIMBRA_ADDRESS_SANITIZER == 0;
    const juce::String letters = "asdfghjk";
    const int notesOfLetters[] = {60, 62, 64, 65, 67, 69, 71, 72};
    constexpr int kPresses = 20;
    juce::StringArray typing;
    for (int i = 0; i < kPresses; ++i)
    {
        const juce::String key = letters.substring(i % 8, i % 8 + 1);
        typing.addArray(juce::StringArray{"keydown", key, "sleep", "0.25", "keyup", key, "sleep", "0.15"});
    }
    const auto typed = playThroughDisplay(typing);
    ASSERT_EQ(typed.size(), static_cast<size_t>(kPresses));
    for (size_t i = 0; i < typed.size(); ++i)
    {
        EXPECT_EQ(typed[i].note, notesOfLetters[i % 8]) << "press " << i;
        EXPECT_GE(typed[i].off, 0.0) << "press " << i << " never ended";
        if (kTimed)
            EXPECT_NEAR(typed[i].off - typed[i].on, 0.25, kMargin) << "press " << i << " at " << typed[i].on - typed[0].on;
    }

    // A 0.6 s press of the mouse on A4 while the main window has the focus: one note for as long as it is held.
    window->toFront(true);
    ASSERT_TRUE(runUntil([this] { return window->isActiveWindow(); }, 5.0));
    const auto onKey = keyboard->localPointToGlobal(whiteKeyPoint(*keyboard, 69)).roundToInt();
    const auto clicked = playThroughDisplay({"mousemove", juce::String(onKey.x), juce::String(onKey.y), "sleep", "0.2",
                                             "mousedown", "1", "sleep", "0.6", "mouseup", "1"});
    ASSERT_EQ(clicked.size(), 1u);
    EXPECT_EQ(clicked[0].note, 69);
    EXPECT_GE(clicked[0].off, 0.0);
    if (kTimed) EXPECT_NEAR(clicked[0].off - clicked[0].on, 0.6, kMargin);
}

TEST_F(SmallScreenApp, MainAndKeyboardWindowsFitTheScreenWithoutCoveringEachOther)
{
    const auto area = ToolWindow::workAreaFor(window->getBounds());
    ASSERT_EQ(area.getHeight(), 768);
    auto* content = window->getHostEditorComponent();
    auto* editor = content->getInstrumentEditor();
    ASSERT_NE(editor, nullptr);
    // The whole main window shows: the editor (at a magnification smaller than its 1.2) with the transport bar below.
    const auto fitsWhole = [&] {
        EXPECT_TRUE(area.contains(window->getBounds())) << window->getBounds().toString();
        EXPECT_EQ(content->getHeight(), editor->getHeight() + bar->getBarHeight());
        EXPECT_EQ(content->getWidth(), editor->getWidth());
        EXPECT_LE(content->getScreenBounds().getBottom(), window->getBounds().getBottom());
        EXPECT_TRUE(area.contains(bar->getScreenBounds())) << bar->getScreenBounds().toString();
    };
    EXPECT_LT(editor->getHeight(), 804);
    fitsWhole();

    // The Keyboard window opens inside the screen below the main window, covering none of the transport
    // bar's controls (tempo, metronome, TAP) and at most the main window's bottom edge.
    window->showKeyboardWindow();
    auto* opened = keyboardWindow();
    ASSERT_NE(opened, nullptr);
    EXPECT_TRUE(area.contains(opened->getBounds())) << opened->getBounds().toString();
    EXPECT_GE(opened->getY(), window->getBounds().getBottom() - 2)
        << opened->getBounds().toString() << " over " << window->getBounds().toString();
    ASSERT_FALSE(bar->getChildren().isEmpty());
    for (auto* control : bar->getChildren())
        if (control->isVisible())
            EXPECT_FALSE(opened->getBounds().intersects(control->getScreenBounds()))
                << control->getName() << " " << control->getScreenBounds().toString();
    fitsWhole();
    EXPECT_EQ(opened->getKeyboard()->getWidth(), 832);
}

TEST_F(ToolWindowApp, KeyboardWindowSurvivesARestartAndASessionThatReplacesTheGraph)
{
    window->showKeyboardWindow();
    ASSERT_NE(window->getKeyboardWindow(), nullptr);
    const auto area = ToolWindow::workAreaFor(window->getBounds());
    const juce::Point<int> moved(area.getX() + 30, area.getY() + 40);
    window->getKeyboardWindow()->setTopLeftPosition(moved);

    quitProgram();
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    auto* reopened = keyboardWindow();
    ASSERT_NE(reopened, nullptr) << "open at quit: open again after the start";
    EXPECT_EQ(reopened->getPosition(), moved);

    // A session replaces every node, the MIDI learn node included: the window plays into the new one.
    auto* graph = window->getGraph();
    const juce::File file = juce::File(folder).getChildFile("replace.session");
    ASSERT_EQ(graph->saveAs(file, false, false, false), juce::FileBasedDocument::savedOk);
    auto* oldState = window->getKeyboardState();
    auto* oldKeyboard = reopened->getKeyboard();
    ASSERT_TRUE(graph->loadFrom(file, false, false).wasOk());
    ASSERT_NE(window->getKeyboardState(), nullptr);
    ASSERT_NE(window->getKeyboardState(), oldState) << "the session was expected to build a new MIDI learn node";
    ASSERT_TRUE(runUntil([reopened, oldKeyboard] { return reopened->getKeyboard() != oldKeyboard; }, 5.0));
    ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                     && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    auto* keyboard = reopened->getKeyboard();
    ASSERT_NE(keyboard, nullptr);
    idle(0.3);
    mouseAt(*keyboard, whiteKeyPoint(*keyboard, 69), true);
    idle(0.1);
    EXPECT_NEAR(risingZeroCrossingFrequency(capture(9600), 0, PacedNullAudioDevice::kSampleRate), 440.0, 440.0 * 0.01);
    mouseAt(*keyboard, whiteKeyPoint(*keyboard, 69), false);

    // Only the exact "open" reopens it: "Open" does not.
    quitProgram();
    {
        juce::PropertiesFile settings(HostSettingsFile::createOptions());
        ASSERT_EQ(settings.getValue("keyboardWindowState"), "open");
        settings.setValue("keyboardWindowState", "Open");
        ASSERT_TRUE(settings.save());
    }
    startProgram();
    ASSERT_FALSE(HasFatalFailure());
    EXPECT_EQ(window->getKeyboardWindow(), nullptr);
}

TEST_F(ToolWindowApp, TempoWindowSetsThePlayHeadsTempoAndTheClickSpacing)
{
    // The delivered program shows the transport bar, so the Tempo command is not offered.
    juce::Array<juce::CommandID> offered;
    window->getAllCommands(offered);
    EXPECT_FALSE(offered.contains(MainHostWindow::kShowTempo));

    window->showTempoWindow();
    auto* tempoWindow = dynamic_cast<TempoWindow*>(window->getTempoWindow());
    ASSERT_NE(tempoWindow, nullptr);
    EXPECT_EQ(tempoWindow->getName(), "Tempo");
    auto* tempo = tempoWindow->getTempoComponent();
    ASSERT_NE(tempo, nullptr);
    EXPECT_EQ(tempo->getBounds().withZeroOrigin(), juce::Rectangle<int>(282, 72));
    EXPECT_DOUBLE_EQ(tempo->getSlider().getValue(), 120.0);

    // The slider sets host parameter 0: the play head reports it and the transport bar follows.
    tempo->getSlider().setValue(90.0, juce::sendNotificationSync);
    const auto position = window->getGraph()->getPlayHead().getPosition();
    ASSERT_TRUE(position.hasValue());
    ASSERT_TRUE(position->getBpm().hasValue());
    EXPECT_DOUBLE_EQ(*position->getBpm(), 90.0);
    idle(0.05);
    EXPECT_DOUBLE_EQ(bar->getTempoSlider().getValue(), 90.0);
    // The other way round: the bar's tempo reaches the window's slider.
    bar->getTempoSlider().setValue(97.5, juce::sendNotificationSync);
    idle(0.05);
    EXPECT_NEAR(tempo->getSlider().getValue(), 97.5, 1e-9);
    tempo->getSlider().setValue(90.0, juce::sendNotificationSync);

    // With the metronome on, its clicks come 60 / 90 s apart: 32000 samples at 48 kHz.
    window->setHostParameter(HostParameterIndex::kMetOnOff, 1.0f);
    const auto clicks = clickOnsets(capture(static_cast<int>(PacedNullAudioDevice::kSampleRate * 2.2)), 0.01f, 2000);
    window->setHostParameter(HostParameterIndex::kMetOnOff, 0.0f);
    ASSERT_GE(clicks.size(), 3u);
    for (size_t i = 1; i < clicks.size(); ++i)
        EXPECT_NEAR(static_cast<double>(clicks[i] - clicks[i - 1]), 32000.0, 2.0) << i;

    window->closeTempoWindow();
    EXPECT_EQ(window->getTempoWindow(), nullptr);
    EXPECT_TRUE(app->getAppProperties().getUserSettings()->containsKey("tempoWindowPos"));
}
