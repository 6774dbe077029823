// NimbraStandalone's application under Xvfb, in this process: start-up with the built instrument loaded
// through its VST 2 entry, a MIDI phrase rendered by the graph on a paced null audio device, the quit
// that writes the settings file; the start-up without the instrument's library; MIDI learn through the
// graph and across a restart; a damaged settings file; sessions saved and reopened, hostile sessions.

#include "standalone/core/tests/RecordingFileChecks.h"
#include "standalone/core/tests/JackDummyServer.h"
#include "standalone/core/tests/StandaloneTestSupport.h"
#include "standalone/core/tests/X11WindowIcon.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include "foundation/testing/SignalChecks.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/HostedInstrument.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/MetronomeProcessor.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/SessionSelectorComponent.h"
#include "standalone/ui/HostLookAndFeel.h"
#include "standalone/ui/SessionSelectorWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>
#include <signal.h>
#include <unistd.h>

#include <filesystem>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <optional>
#include <thread>
#include <utility>
#include <vector>

namespace
{

/** Dismisses every modal dialog as soon as it appears, keeping the titles (dialog names) it saw. */
struct ModalDismisser : ModalAnswerer
{
    ModalDismisser() : ModalAnswerer(0) {}
};

/** Keeps the messages the application logs. */
class KeptLog : public juce::Logger
{
public:
    void logMessage(const juce::String& message) override { lines.add(message); }
    juce::StringArray lines;
};

/** The application object started as JUCE's main loop would start it, on a private X display. */
class HostApp : public StandaloneEnvironmentTest
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        ASSERT_TRUE(display.isRunning()) << display.getError();
        // The instrument's library stays loaded to the end of the process (the hosting unloads it with
        // the instance): unloaded, it would take the roots of its process-wide allocations along.
        ASSERT_NE(dlopen(builtInstrumentLibrary().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), nullptr) << dlerror();
        juce::Logger::setCurrentLogger(&log);
    }
    void TearDown() override
    {
        if (app != nullptr)
        {
            app->shutdown();
            app.reset();
        }
        dismisser.reset();
        juce::Logger::setCurrentLogger(nullptr);
        juceRuntime.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        StandaloneEnvironmentTest::TearDown();
    }
    void start()
    {
        // As in the program, JUCE counts this process as a standalone application (it then handles X errors itself).
        juce::JUCEApplicationBase::createInstance = [] { return static_cast<juce::JUCEApplicationBase*>(nullptr); };
        juceRuntime = std::make_unique<juce::ScopedJuceInitialiser_GUI>();
        dismisser = std::make_unique<ModalDismisser>();
        app = std::make_unique<PluginHostApp>();
        app->initialise({});
    }
    /** Starts the program again after it quit: JUCE's message loop runs no more once it has been told to quit. */
    void restart()
    {
        app->shutdown();
        app.reset();
        dismisser.reset();
        juceRuntime.reset();
        start();
    }
    /**
        Chooses the paced null device before the deferred start builds the graph (as a sound card would be
        open by then), then waits for the start and for the device to render.
    */
    void playOnNullDevice()
    {
        auto& devices = app->getMainWindow()->getDeviceManager();
        devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
        devices.setCurrentAudioDeviceType("Null", true);
        ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);
        ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
        ASSERT_FALSE(app->hasStartFailed()) << log.lines.joinIntoString("\n");
        ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                         && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    }
    /** Sends a message into the graph through the graph's live MIDI input. */
    void send(const juce::MidiMessage& message)
    {
        auto& midiInput = app->getMainWindow()->getHostEditorComponent()->getMidiInput();
        midiInput.addMessageToQueue(juce::MidiMessage(message, juce::Time::getMillisecondCounterHiRes() * 0.001));
    }
    /** Plays a note and returns 9600 frames of the left output heard while it is held. */
    std::vector<float> playNote(int note)
    {
        PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
        send(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)));
        juce::Thread::sleep(100);
        device->startCapture(9600);
        EXPECT_TRUE(runUntil([device] { return device->getCaptured(0).size() >= 9600; }, 10.0));
        send(juce::MidiMessage::noteOff(1, note));
        juce::Thread::sleep(300);
        return device->getCaptured(0);
    }
    /** Runs the message loop until done answers true or seconds pass; false on time-out. */
    bool runUntil(const std::function<bool()>& done, double seconds) { return runMessageLoopUntil(done, seconds); }
    std::string settingsFile() const { return folder + "/home/.Nimbra/Nimbra.settings"; }

    XvfbDisplay display;
    KeptLog log;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    std::unique_ptr<ModalDismisser> dismisser;
    std::unique_ptr<PluginHostApp> app;
};

float peakOf(const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (float s : signal)
        peak = std::max(peak, std::fabs(s));
    return peak;
}

int countConnections(juce::AudioProcessorGraph& graph, int source, int destination)
{
    int count = 0;
    for (const auto& c : graph.getConnections())
        if (c.source.nodeID.uid == static_cast<juce::uint32>(source)
            && c.destination.nodeID.uid == static_cast<juce::uint32>(destination))
            ++count;
    return count;
}

} // namespace

TEST_F(HostApp, PlaysAPhraseThroughTheGraphAndSavesItsSettingsOnQuit)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    MainHostWindow* window = app->getMainWindow();
    ASSERT_NE(window, nullptr);
    EXPECT_TRUE(window->isVisible());
    PluginGraph* graph = window->getGraph();
    ASSERT_NE(graph, nullptr);

    // The instrument's own editor sits in the main window, which fits it; the host idles it meanwhile.
    juce::AudioProcessorEditor* editor = window->getHostEditorComponent()->getInstrumentEditor();
    ASSERT_NE(editor, nullptr);
    EXPECT_TRUE(runUntil([editor] { return editor->isShowing(); }, 5.0));
    EXPECT_GE(editor->getWidth(), 800);
    EXPECT_GE(editor->getHeight(), 500);
    EXPECT_EQ(window->getContentComponent()->getWidth(), editor->getWidth());
    EXPECT_EQ(window->getWidth(), editor->getWidth());
    runUntil([] { return false; }, 0.3);

    // The default graph: the seven nodes and the eleven connections.
    auto& processorGraph = graph->getGraph();
    EXPECT_EQ(processorGraph.getNumNodes(), 7);
    for (int id = 2; id <= 8; ++id)
        EXPECT_NE(graph->getProcessorForNode(id), nullptr) << id;
    EXPECT_EQ(processorGraph.getConnections().size(), 11u);
    for (const auto& connection : graph->getDefaultConnections())
        EXPECT_TRUE(processorGraph.isConnected(connection));
    EXPECT_EQ(graph->getProcessorForNode(5)->getName(), "Nimbra");
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kTempo), 120.0f);
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kRecFilesToSave), 6.0f);

    // Without the EQ in the path the instrument feeds the output and the recorder directly; with it, the defaults return.
    graph->setStudioEqEnabled(false);
    EXPECT_EQ(countConnections(processorGraph, 5, 3), 2);
    EXPECT_EQ(countConnections(processorGraph, 5, 6), 2);
    EXPECT_EQ(countConnections(processorGraph, 4, 6), 0);
    EXPECT_EQ(countConnections(processorGraph, 5, 4), 0);
    graph->setStudioEqEnabled(true);
    graph->setStudioEqEnabled(true);
    EXPECT_EQ(processorGraph.getConnections().size(), 11u);
    for (const auto& connection : graph->getDefaultConnections())
        EXPECT_TRUE(processorGraph.isConnected(connection));

    // A phrase enters through the graph's live MIDI input.
    const int phrase[] = {57, 69};
    std::vector<std::vector<float>> heard;
    for (int note : phrase)
        heard.push_back(playNote(note));
    const double expected[] = {220.0, 440.0};
    for (size_t i = 0; i < heard.size(); ++i)
    {
        const auto& signal = heard[i];
        float peak = 0.0f;
        for (float s : signal)
            peak = std::max(peak, std::fabs(s));
        EXPECT_GT(peak, 0.05f) << i;
        // Under full scale but for the Studio EQ's default low shelf, which lifts 220 Hz by 0.62 dB.
        EXPECT_LT(peak, 1.08f) << i;
        EXPECT_NEAR(risingZeroCrossingFrequency(signal, 0, PacedNullAudioDevice::kSampleRate), expected[i],
                    expected[i] * 0.01)
            << i;
    }

    // Quitting saves the window's state and the host parameters into ~/.Nimbra/Nimbra.settings.
    app->systemRequestedQuit();
    EXPECT_EQ(window->getGraph(), nullptr);
    app->shutdown();
    app.reset();
    const juce::File file(settingsFile());
    ASSERT_TRUE(file.existsAsFile()) << settingsFile();
    const auto settings = juce::parseXML(file);
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->getChildByAttribute("name", "mainWindowPos"), nullptr) << file.loadFileAsString();
    EXPECT_NE(settings->getChildByAttribute("name", "hostParameters"), nullptr) << file.loadFileAsString();
}

TEST_F(HostApp, LiveNotesSoundFromTheFirstFrameOfTheNextBlock)
{
    // A note played late in a block sounds from the start of the next one: placing it as late in the next
    // block as it came in its own would hold every live note back by a whole block.
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
    constexpr int kBlock = PacedNullAudioDevice::kBlockSize;
    for (int note = 0; note < 4; ++note)
    {
        ASSERT_TRUE(waitForSilence());
        // Just after a block was rendered, then two thirds of a block's time (10.7 ms) later.
        const int blocks = device->getBlocksRendered();
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(2);
        while (device->getBlocksRendered() == blocks && std::chrono::steady_clock::now() < deadline)
            std::this_thread::yield();
        std::this_thread::sleep_for(std::chrono::microseconds(7000));
        device->startCapture(4 * kBlock);
        send(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)));
        ASSERT_TRUE(runUntil([device] { return device->getCaptured(0).size() >= 4 * kBlock; }, 10.0));
        send(juce::MidiMessage::noteOff(1, 69));
        const auto heard = device->getCaptured(0);
        const auto onset = std::find_if(heard.begin(), heard.end(), [](float s) { return std::fabs(s) > 1.0e-3f; });
        ASSERT_NE(onset, heard.end()) << note;
        // The capture starts at a block's first frame; the instrument delays its output by its constant
        // 32-frame blocking, and the sine's second sample is the first above the level.
        constexpr int kInstrumentDelay = 32;
        const int frame = static_cast<int>((onset - heard.begin()) % kBlock);
        EXPECT_GE(frame, kInstrumentDelay) << note;
        EXPECT_LT(frame, kInstrumentDelay + 8) << note << ": frame " << (onset - heard.begin());
    }
}

TEST_F(HostApp, MissingInstrumentIsReportedAndNothingOfTheGraphIsSaved)
{
    setenv("NIMBRA_INSTRUMENT_LIBRARY", (folder + "/nowhere/Nimbra.so").c_str(), 1);
    start();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    EXPECT_TRUE(app->hasStartFailed());
    EXPECT_TRUE(dismisser->titles.contains("Nimbra VST plugin not found")) << dismisser->titles.joinIntoString("|");
    EXPECT_TRUE(log.lines.joinIntoString("\n").contains(folder + "/nowhere/Nimbra.so"));
    ASSERT_NE(app->getMainWindow(), nullptr);
    EXPECT_FALSE(app->getMainWindow()->isVisible());
    // The quit that followed the message has already shut the audio down.
    EXPECT_EQ(app->getMainWindow()->getGraph(), nullptr);
    app->shutdown();
    app.reset();
    const auto settings = juce::parseXML(juce::File(settingsFile()));
    ASSERT_NE(settings, nullptr);
    EXPECT_NE(settings->getChildByAttribute("name", "mainWindowPos"), nullptr);
    EXPECT_EQ(settings->getChildByAttribute("name", "hostParameters"), nullptr);
}

TEST_F(HostApp, WindowShowsTheIconBeforeTheInstrumentLoadsAndCrashesAreReported)
{
    // Whatever an earlier start in this process installed is taken away first.
    struct sigaction defaults{};
    defaults.sa_handler = SIG_DFL;
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
        sigaction(number, &defaults, nullptr);
    setenv("NIMBRA_INSTRUMENT_LIBRARY", (folder + "/nowhere/Nimbra.so").c_str(), 1);
    start();
    ASSERT_FALSE(app->hasStarted());

    // The icon the program decodes, on the desktop's window before the deferred start has run.
    juce::PluginDescription description;
    juce::Image icon;
    HostedInstrument::createInstrumentDescription(description, icon);
    ASSERT_EQ(icon.getWidth(), 512);
    ASSERT_EQ(icon.getHeight(), 512);
    EXPECT_TRUE(icon.hasAlphaChannel());
    auto window = reinterpret_cast<unsigned long>(app->getMainWindow()->getWindowHandle());
    std::vector<unsigned long> property;
    ASSERT_TRUE(runUntil([&] { return !(property = readWindowIconProperty(window)).empty(); }, 5.0));
    ASSERT_EQ(property.size(), 2u + 512u * 512u);
    EXPECT_EQ(property[0], 512u);
    EXPECT_EQ(property[1], 512u);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{256, 256}, std::pair{164, 300}, std::pair{40, 450}})
        EXPECT_EQ(property[2 + static_cast<std::size_t>(y) * 512 + static_cast<std::size_t>(x)],
                  icon.getPixelAt(x, y).getARGB()) << x << "," << y;
    // Transparent outside the rounded square, the letter's colour on its stroke.
    EXPECT_EQ(icon.getPixelAt(0, 0).getAlpha(), 0);
    EXPECT_EQ(icon.getPixelAt(164, 300).getARGB(), 0xff5eb6ffu);

    // The deferred start installs the crash report writer even when the instrument is missing.
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    EXPECT_TRUE(app->hasStartFailed());
    for (int number : {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT})
    {
        struct sigaction installed{};
        sigaction(number, nullptr, &installed);
        EXPECT_TRUE((installed.sa_flags & SA_SIGINFO) != 0) << number;
    }
}

TEST_F(HostApp, LearnedControlsActThroughTheGraphAndSurviveARestart)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    PluginGraph* graph = app->getMainWindow()->getGraph();
    ASSERT_NE(graph, nullptr);
    const float unlearned = peakOf(playNote(69));
    EXPECT_GT(unlearned, 0.05f);
    ASSERT_TRUE(waitForSilence());

    // A note learned for the tap trigger: the note that teaches it does not sound, and from then on
    // the note toggles the trigger and the instrument stays silent.
    MidiLearnAssignment noteTemplate;
    noteTemplate.type = MidiLearnAssignment::kNote;
    graph->startMidiLearn(HostParameterIndex::kTapTempo, noteTemplate);
    const float teaching = peakOf(playNote(69));
    ASSERT_TRUE(runUntil([graph] { return graph->getMidiLearnAssignment(3)->size() == 1; }, 5.0));
    ASSERT_TRUE(waitForSilence());
    EXPECT_EQ((*graph->getMidiLearnAssignment(3))[0].number, 69);
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kTapTempo), 0.0f);
    const float learned = peakOf(playNote(69));
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kTapTempo), 1.0f);
    EXPECT_LT(teaching, unlearned * 0.01f);
    EXPECT_LT(learned, unlearned * 0.01f);
    EXPECT_GT(peakOf(playNote(57)), 0.05f);

    // A controller learned for the metronome switch turns it on and off.
    MidiLearnAssignment ccTemplate;
    ccTemplate.type = MidiLearnAssignment::kController;
    graph->startMidiLearn(HostParameterIndex::kMetOnOff, ccTemplate);
    send(juce::MidiMessage::controllerEvent(3, 20, 0));
    ASSERT_TRUE(runUntil([graph] { return graph->getMidiLearnAssignment(2)->size() == 1; }, 5.0));
    send(juce::MidiMessage::controllerEvent(1, 20, 127));
    EXPECT_TRUE(runUntil([graph] { return graph->getHostParameter(HostParameterIndex::kMetOnOff) == 1.0f; }, 5.0));
    send(juce::MidiMessage::controllerEvent(1, 20, 0));
    EXPECT_TRUE(runUntil([graph] { return graph->getHostParameter(HostParameterIndex::kMetOnOff) == 0.0f; }, 5.0));
    graph->setHostParameter(HostParameterIndex::kMetVolume, 0.5f);

    // The learns were saved as they were made; the host parameters are saved on quit.
    const auto saved = juce::parseXML(juce::File(settingsFile()));
    ASSERT_NE(saved, nullptr);
    const auto* learnings = saved->getChildByAttribute("name", "midiLearnings");
    ASSERT_NE(learnings, nullptr);
    ASSERT_NE(learnings->getChildByName("MIDILEARNINGS"), nullptr);
    EXPECT_EQ(learnings->getChildByName("MIDILEARNINGS")->getChildByAttribute("param", "tapTempo")
                  ->getStringAttribute("midiNote0"), "69");
    app->systemRequestedQuit();
    restart();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    graph = app->getMainWindow()->getGraph();
    ASSERT_NE(graph, nullptr);
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kMetVolume), 0.5f);
    MidiLearnAssignment expectedCc;
    expectedCc.type = MidiLearnAssignment::kController;
    expectedCc.number = 20;
    EXPECT_EQ(*graph->getMidiLearnAssignment(2), MidiLearnState::List{expectedCc});
    ASSERT_EQ(graph->getMidiLearnAssignment(3)->size(), 1u);
    EXPECT_EQ((*graph->getMidiLearnAssignment(3))[0].number, 69);
    send(juce::MidiMessage::controllerEvent(1, 20, 127));
    EXPECT_TRUE(runUntil([graph] { return graph->getHostParameter(HostParameterIndex::kMetOnOff) == 1.0f; }, 5.0));
    EXPECT_LT(peakOf(playNote(69)), unlearned * 0.01f);
}

namespace
{

/** For its lifetime no audio device can be found: ALSA reads an empty configuration and JACK's server is a private name that runs nowhere. */
class NoAudioDevices
{
public:
    explicit NoAudioDevices(const std::string& folder)
    {
        const std::string config = folder + "/empty-alsa.conf";
        juce::File(config).replaceWithText("");
        set("ALSA_CONFIG_PATH", config);
        set("JACK_DEFAULT_SERVER", "nimbra-none-" + std::to_string(getpid()));
        set("JACK_NO_START_SERVER", "1");
    }
    ~NoAudioDevices()
    {
        for (const auto& [name, value] : saved)
            if (value.has_value())
                setenv(name.c_str(), value->c_str(), 1);
            else
                unsetenv(name.c_str());
    }

private:
    void set(const std::string& name, const std::string& value)
    {
        const char* old = std::getenv(name.c_str());
        saved.emplace_back(name, old != nullptr ? std::optional<std::string>(old) : std::nullopt);
        setenv(name.c_str(), value.c_str(), 1);
    }
    std::vector<std::pair<std::string, std::optional<std::string>>> saved;
};

} // namespace

TEST_F(HostApp, StartWithoutAnAudioDeviceSaysSoAndPlaysOnceOneIsChosen)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    const NoAudioDevices none(folder);
    start();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    ASSERT_FALSE(app->hasStartFailed()) << log.lines.joinIntoString("\n");
    auto& devices = app->getMainWindow()->getDeviceManager();
    EXPECT_EQ(devices.getCurrentAudioDevice(), nullptr);
    EXPECT_TRUE(dismisser->titles.contains(MainHostWindow::getNoDeviceTitle())) << dismisser->titles.joinIntoString("|");

    // A device chosen while the program runs plays the instrument without a restart.
    devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
    devices.setCurrentAudioDeviceType("Null", true);
    ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                     && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    const auto heard = playNote(69);
    EXPECT_GT(peakOf(heard), 0.05f);
    EXPECT_NEAR(risingZeroCrossingFrequency(heard, 0, PacedNullAudioDevice::kSampleRate), 440.0, 4.4);
}

TEST_F(HostApp, JackChosenWhileRunningPlaysUnderTheProgramsName)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    const NoAudioDevices none(folder);
    const JackDummyServer server(48000, 256);
    ASSERT_TRUE(server.isRunning()) << server.getError();
    // Started with no device to open, as on a desktop without a sound card.
    start();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    ASSERT_FALSE(app->hasStartFailed()) << log.lines.joinIntoString("\n");

    // The server is there when the user chooses JACK in the settings, as the settings panel does.
    setenv("JACK_DEFAULT_SERVER", server.getName().c_str(), 1);
    auto& devices = app->getMainWindow()->getDeviceManager();
    for (auto* type : devices.getAvailableDeviceTypes())
        if (type->getTypeName() == "JACK") type->scanForDevices();
    devices.setCurrentAudioDeviceType("JACK", true);
    ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);
    ASSERT_EQ(devices.getCurrentAudioDevice()->getTypeName(), "JACK");

    JackProbe probe(server.getName());
    ASSERT_TRUE(probe.isOpen());
    EXPECT_FALSE(probe.findPorts("^Nimbra:out_").empty());
    EXPECT_TRUE(probe.findPorts("^JUCEJack:").empty());
    ASSERT_TRUE(probe.connectFrom("Nimbra:out_1"));

    // A note is heard at the JACK output; silence before it.
    runUntil([] { return false; }, 0.3);
    EXPECT_LT(probe.takePeak(), 1.0e-4f);
    send(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(100)));
    float heard = 0.0f;
    runUntil([&] { return (heard = std::max(heard, probe.takePeak())) > 0.05f; }, 5.0);
    send(juce::MidiMessage::noteOff(1, 69));
    EXPECT_GT(heard, 0.05f);
    EXPECT_LT(heard, 1.08f);
}

TEST_F(HostApp, DamagedSettingsFileIsKeptAsideAndReported)
{
    // A settings file cut off in the middle of a value.
    const juce::String damaged = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<PROPERTIES>\n"
                                 "  <VALUE name=\"hostParameters\">\n    <HOSTPARAMETERS metVolume=\"0.3\" recFil";
    const juce::File file(settingsFile());
    ASSERT_TRUE(file.getParentDirectory().createDirectory());
    ASSERT_TRUE(file.replaceWithText(damaged, false, false, "\n"));
    setenv("NIMBRA_INSTRUMENT_LIBRARY", (folder + "/nowhere/Nimbra.so").c_str(), 1);
    start();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    EXPECT_TRUE(dismisser->titles.contains("Settings file damaged")) << dismisser->titles.joinIntoString("|");
    app->shutdown();

    // The damaged file is kept beside the new one, unchanged, and the message says where.
    const juce::File kept = file.getSiblingFile("Nimbra.settings.damaged");
    EXPECT_EQ(kept.loadFileAsString(), damaged);
    EXPECT_TRUE(log.lines.joinIntoString("\n").contains(kept.getFullPathName())) << log.lines.joinIntoString("\n");
    const auto settings = juce::parseXML(file);
    ASSERT_NE(settings, nullptr) << file.loadFileAsString();
    EXPECT_NE(settings->getChildByAttribute("name", "mainWindowPos"), nullptr);

    // A second damaged file does not replace the first one kept.
    ASSERT_TRUE(file.replaceWithText("not a settings file"));
    restart();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    app->shutdown();
    app.reset();
    EXPECT_EQ(kept.loadFileAsString(), damaged);
    juce::Array<juce::File> siblings = file.getParentDirectory().findChildFiles(juce::File::findFiles, false, "*damaged*");
    EXPECT_EQ(siblings.size(), 2);
    EXPECT_NE(juce::parseXML(file), nullptr);
}

TEST_F(HostApp, ASettingsFileThatCannotBeWrittenIsReported)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    MainHostWindow* window = app->getMainWindow();
    ASSERT_NE(window, nullptr);
    // A folder where the settings file would be written: no save can replace it.
    const juce::File file(settingsFile());
    file.deleteFile();
    ASSERT_TRUE(file.createDirectory());
    dismisser->titles.clear();
    for (int attempt = 0; attempt < 2; ++attempt)
    {
        window->getAppProperties().getUserSettings()->setValue("probe", attempt);
        window->saveSettings();
    }
    EXPECT_TRUE(dismisser->titles.contains("Settings not saved")) << dismisser->titles.joinIntoString("|");
    app->shutdown();
    const juce::String logged = log.lines.joinIntoString("\n");
    EXPECT_TRUE(logged.contains("Settings not saved: The settings could not be saved to\n" + file.getFullPathName()))
        << logged;
    EXPECT_TRUE(file.isDirectory());
}

TEST_F(HostApp, RecordsAPhraseWithTheMetronomeOnAsTheGraphPlayedIt)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    auto& devices = app->getMainWindow()->getDeviceManager();
    devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
    devices.setCurrentAudioDeviceType("Null", true);
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    ASSERT_FALSE(app->hasStartFailed()) << log.lines.joinIntoString("\n");
    MainHostWindow* window = app->getMainWindow();
    ASSERT_NE(window->getGraph(), nullptr);
    ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                     && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
    constexpr double rate = PacedNullAudioDevice::kSampleRate;

    // Metronome on, recording armed; the output is kept from before the first note.
    window->setHostParameter(HostParameterIndex::kMetOnOff, 1.0f);
    window->setHostParameter(HostParameterIndex::kRecOnOff, 1.0f);
    EXPECT_EQ(window->getRecorderState(), 1);
    const int captureFrames = static_cast<int>(rate * 3.2);
    device->startCapture(captureFrames);
    runUntil([] { return false; }, 0.3);
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    // Notes apart and soft enough that the sum stays within full scale, which a WAV file cannot exceed.
    std::vector<double> sentAt;
    for (int note : {57, 69})
    {
        sentAt.push_back(now());
        midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(70)).withTimeStamp(sentAt.back()));
        runUntil([] { return false; }, 0.7);
        midiInput.addMessageToQueue(juce::MidiMessage::noteOff(1, note).withTimeStamp(now()));
        runUntil([] { return false; }, 0.5);
    }
    ASSERT_TRUE(runUntil([device] { return device->getCaptured(0).size() >= static_cast<size_t>(captureFrames); }, 10.0));
    window->setHostParameter(HostParameterIndex::kRecOnOff, 0.0f);
    EXPECT_EQ(window->getRecorderState(), 3);
    window->setHostParameter(HostParameterIndex::kMetOnOff, 0.0f);
    const std::string path = folder + "/phrase.wav";
    window->saveRecording(path);
    EXPECT_TRUE(dismisser->titles.isEmpty()) << dismisser->titles.joinIntoString("|");
    EXPECT_EQ(window->getRecorderState(), 0);

    SoxWav wav;
    ASSERT_TRUE(readWavWithSox(path, wav)) << "sox is needed";
    EXPECT_EQ(wav.sampleRate, static_cast<int>(rate));
    EXPECT_EQ(wav.bits, 24);
    const auto captured = device->getCaptured(0);
    const auto capturedRight = device->getCaptured(1);

    // The take starts at a block boundary of the captured output: find the block where the file lines up.
    const double tolerance = 2.5 / 8388607.0;
    const size_t span = static_cast<size_t>(rate);
    ASSERT_GT(wav.left.size(), span);
    const auto mismatches = [&](size_t offset, size_t limit) {
        size_t count = 0;
        for (size_t i = 0; i < span && count < limit; ++i)
            if (std::fabs(captured[offset + i] - int24ToFloat(wav.left[i])) > tolerance) ++count;
        return count;
    };
    size_t offset = 0;
    size_t fewest = captured.size();
    for (size_t candidate = 0; candidate + span <= captured.size(); candidate += PacedNullAudioDevice::kBlockSize)
        if (const size_t count = mismatches(candidate, fewest); count < fewest)
        {
            fewest = count;
            offset = candidate;
        }
    const size_t overlap = std::min(wav.left.size(), captured.size() - offset);
    float heard = 0.0f;
    for (size_t i = 0; i < 4 * PacedNullAudioDevice::kBlockSize; ++i)
        heard = std::max(heard, std::fabs(static_cast<float>(int24ToFloat(wav.left[i]))));
    EXPECT_GT(heard, 0.01f) << "the take begins with the first note";
    int loudest = 0;
    for (size_t i = 0; i < wav.left.size(); ++i)
        loudest = std::max({loudest, std::abs(wav.left[i]), std::abs(wav.right[i])});
    EXPECT_LT(loudest, 8388607 * 0.99) << "the phrase must not reach full scale";

    // What the graph played minus what was recorded is the metronome alone: its clicks, a beat
    // (24000 samples at 120 BPM and 48 kHz) apart, each at the click's level, and nothing in between.
    const auto& click = MetronomeProcessor::getClickSound();
    const float clickStart = click[0] * MetronomeProcessor::gainForVolume(1.0f);
    const int clickFrames = static_cast<int>(std::ceil(click.size() * rate / MetronomeProcessor::kClickSampleRate));
    std::vector<int> onsets;
    size_t outside = 0;
    int quiet = 100;
    for (size_t i = 0; i < overlap; ++i)
    {
        const double left = captured[offset + i] - int24ToFloat(wav.left[i]);
        const double right = capturedRight[offset + i] - int24ToFloat(wav.right[i]);
        const bool sounding = std::fabs(left) > tolerance || std::fabs(right) > tolerance;
        if (sounding && quiet >= 100)
        {
            onsets.push_back(static_cast<int>(i));
            EXPECT_NEAR(left, clickStart, 1e-4) << i;
            EXPECT_NEAR(right, clickStart, 1e-4) << i;
        }
        if (sounding && (onsets.empty() || static_cast<int>(i) - onsets.back() >= clickFrames)) ++outside;
        quiet = sounding ? 0 : quiet + 1;
    }
    EXPECT_EQ(outside, 0u);
    ASSERT_GE(onsets.size(), 3u);
    for (size_t i = 1; i < onsets.size(); ++i)
        EXPECT_EQ(onsets[i] - onsets[i - 1], 24000) << i;

    // The MIDI file: 120 BPM at tick 0, the two notes in order, the first one in the take's first block.
    const auto lines = midiCsvLines(folder + "/phrase.mid");
    EXPECT_TRUE(isOneTrackAt960Ticks(lines));
    EXPECT_EQ(midiCsvTempos(lines), (TempoMap{{0, 500000}}));
    const auto ons = midiCsvRecords(lines, "Note_on_c");
    ASSERT_EQ(ons.size(), 2u);
    EXPECT_EQ(ons[0][4], "57");
    EXPECT_EQ(ons[1][4], "69");
    EXPECT_LE(std::stoi(ons[0][1]), 21);
    // The notes lie as far apart as they were sent (about 1.2 s; longer on a busy machine), at 1920 ticks a second.
    EXPECT_NEAR(std::stoi(ons[1][1]) - std::stoi(ons[0][1]), (sentAt[1] - sentAt[0]) * 1920, 0.2 * 1920);

    // A take that cannot be moved where asked is kept with its MIDI file, and the window says so.
    ASSERT_TRUE(juce::File(folder + "/blocker").replaceWithText("not a folder"));
    window->setHostParameter(HostParameterIndex::kRecOnOff, 1.0f);
    midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 60, static_cast<juce::uint8>(100)).withTimeStamp(now()));
    ASSERT_TRUE(runUntil([window] { return window->getRecorderState() == 2; }, 5.0));
    runUntil([] { return false; }, 0.2);
    window->setHostParameter(HostParameterIndex::kRecOnOff, 0.0f);
    window->saveRecording(folder + "/blocker/take.wav");
    EXPECT_TRUE(dismisser->titles.contains("Problem saving the recording")) << dismisser->titles.joinIntoString("|");
    const juce::File cache(folder + "/cache/Halcyra");
    EXPECT_EQ(cache.getNumberOfChildFiles(juce::File::findFiles, "*.wav"), 1);
    EXPECT_EQ(cache.getNumberOfChildFiles(juce::File::findFiles, "*.mid"), 1);
}

//==============================================================================
namespace
{

/** The frequency and peak of a held note, for comparing renders. */
struct Heard
{
    double frequency = 0.0;
    float peak = 0.0f;
};

Heard measure(const std::vector<float>& signal)
{
    return {risingZeroCrossingFrequency(signal, 0, PacedNullAudioDevice::kSampleRate), peakOf(signal)};
}

} // namespace

TEST_F(HostApp, SessionBringsBackTheInstrumentsStateTheGraphAndTheTempo)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    PluginGraph* graph = app->getMainWindow()->getGraph();
    ASSERT_NE(graph, nullptr);
    runUntil([] { return false; }, 0.5);
    const Heard before = measure(playNote(69));
    ASSERT_NEAR(before.frequency, 440.0, 4.4);
    ASSERT_TRUE(waitForSilence());
    graph->setHostParameter(HostParameterIndex::kTempo, 97.5f);
    graph->setHostParameter(HostParameterIndex::kMetVolume, 0.5f);
    graph->setNodePosition(PluginGraph::kMetronomeNode, {0.25, 0.75});

    const juce::File file(folder + "/home/Pads.session");
    ASSERT_EQ(graph->saveAs(file, false, false, false), juce::FileBasedDocument::savedOk);
    EXPECT_EQ(graph->getDocumentTitle(), "Pads");
    EXPECT_FALSE(graph->hasChangedSinceSaved());

    // The file: seven nodes with their descriptions, states and layouts, eleven connections, the device and the tempo.
    const juce::String text = file.loadFileAsString();
    EXPECT_TRUE(text.contains("\r\n"));
    const auto xml = juce::parseXML(text);
    ASSERT_NE(xml, nullptr);
    ASSERT_TRUE(xml->hasTagName("SESSION"));
    juce::Array<int> uids;
    for (const auto* filter : xml->getChildWithTagNameIterator("FILTER"))
    {
        uids.add(filter->getIntAttribute("uid"));
        ASSERT_NE(filter->getChildByName("PLUGIN"), nullptr);
        ASSERT_NE(filter->getChildByName("STATE"), nullptr);
        ASSERT_NE(filter->getChildByName("LAYOUT"), nullptr);
    }
    uids.sort();
    EXPECT_EQ(uids, juce::Array<int>({2, 3, 4, 5, 6, 7, 8}));
    int connections = 0;
    for (const auto* connection : xml->getChildWithTagNameIterator("CONNECTION"))
        connections += connection != nullptr ? 1 : 0;
    EXPECT_EQ(connections, 11);
    EXPECT_NE(xml->getChildByName("DEVICESTATE"), nullptr);
    ASSERT_NE(xml->getChildByName("HOSTPARAMETERS"), nullptr);
    EXPECT_EQ(xml->getChildByName("HOSTPARAMETERS")->getDoubleAttribute("tempo"), 97.5);
    // The instrument's state is its own chunk, in JUCE's encoding, which the reader decodes to the same bytes.
    const auto* instrumentFilter = xml->getChildByAttribute("uid", "5");
    ASSERT_NE(instrumentFilter, nullptr);
    juce::MemoryBlock saved;
    ASSERT_TRUE(saved.fromBase64Encoding(instrumentFilter->getChildByName("STATE")->getAllSubText()));
    std::vector<uint8_t> decoded;
    ASSERT_TRUE(SessionDocumentReader::decodeState(instrumentFilter->getChildByName("STATE")->getAllSubText().toStdString(),
                                                   decoded));
    ASSERT_EQ(decoded.size(), saved.getSize());
    EXPECT_EQ(std::memcmp(decoded.data(), saved.getData(), saved.getSize()), 0);

    // Change the instrument: the program starts again without the default multi, so its instrument no longer
    // plays the sine; then the tempo, the switches and the graph change too.
    app->systemRequestedQuit();
    ASSERT_TRUE(std::filesystem::remove(defaultMultiFile));
    restart();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    graph = app->getMainWindow()->getGraph();
    ASSERT_NE(graph, nullptr);
    runUntil([] { return false; }, 0.5);
    const Heard changed = measure(playNote(69));
    EXPECT_FALSE(std::fabs(changed.frequency - before.frequency) < before.frequency * 0.01
                 && std::fabs(changed.peak - before.peak) < before.peak * 0.1f)
        << changed.frequency << " Hz, peak " << changed.peak;
    ASSERT_TRUE(waitForSilence());
    graph->setHostParameter(HostParameterIndex::kTempo, 150.0f);
    graph->setHostParameter(HostParameterIndex::kMetOnOff, 1.0f);
    graph->setHostParameter(HostParameterIndex::kRecOnOff, 1.0f);
    graph->setHostParameter(HostParameterIndex::kRecOnOff, 0.0f);
    graph->setStudioEqEnabled(false);

    // Reopen: the graph, the instrument's patch, its editor and the tempo come back; the switches are off.
    ASSERT_TRUE(graph->loadFrom(file, false, false).wasOk());
    auto& processorGraph = graph->getGraph();
    EXPECT_EQ(processorGraph.getNumNodes(), 7);
    EXPECT_EQ(processorGraph.getConnections().size(), 11u);
    for (const auto& connection : graph->getDefaultConnections())
        EXPECT_TRUE(processorGraph.isConnected(connection));
    EXPECT_EQ(graph->getNodePosition(PluginGraph::kMetronomeNode), juce::Point<double>(0.25, 0.75));
    EXPECT_NE(graph->getKeyboardState(), nullptr);
    const auto* editorAfter = app->getMainWindow()->getHostEditorComponent()->getInstrumentEditor();
    ASSERT_NE(editorAfter, nullptr);
    EXPECT_EQ(editorAfter->getAudioProcessor(), graph->getProcessorForNode(PluginGraph::kInstrumentNode));
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kTempo), 97.5f);
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kMetOnOff), 0.0f);
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kRecOnOff), 0.0f);
    EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kMetVolume), 0.5f); // not a session's
    EXPECT_TRUE(runUntil([graph] { return !graph->hasChangedSinceSaved(); }, 2.0));

    ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                     && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    const Heard after = measure(playNote(69));
    EXPECT_NEAR(after.frequency, before.frequency, before.frequency * 0.01);
    EXPECT_NEAR(after.peak, before.peak, before.peak * 0.1f);
}

TEST_F(HostApp, HostileSessionsAreRefusedOrClampedAndTheRunningGraphStays)
{
    ASSERT_TRUE(writeSineDefaultMulti());
    start();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    PluginGraph* graph = app->getMainWindow()->getGraph();
    ASSERT_NE(graph, nullptr);
    const juce::File good(folder + "/home/Good.session");
    ASSERT_EQ(graph->saveAs(good, false, false, false), juce::FileBasedDocument::savedOk);
    const juce::String text = good.loadFileAsString();
    const auto stateOf = [](const juce::String& session) {
        return session.fromFirstOccurrenceOf("<STATE>", false, false).upToFirstOccurrenceOf("</STATE>", false, false);
    };
    const juce::String library = HostedInstrument::getLibraryPath();
    ASSERT_TRUE(text.contains("file=\"" + library + "\""));
    const juce::String instrumentState = stateOf(text.fromFirstOccurrenceOf("name=\"Nimbra\"", false, false));
    ASSERT_GT(instrumentState.length(), 100);

    const juce::File foreign(folder + "/foreign.so");
    ASSERT_TRUE(foreign.replaceWithText("not a library"));
    struct Case
    {
        const char* what;
        juce::String text;
        const char* refusal; // null: loads
        float tempo;
    };
    const Case cases[] = {
        {"another library", text.replace("file=\"" + library + "\"", "file=\"" + foreign.getFullPathName() + "\""),
         "does not load", 0.0f},
        {"truncated state", text.replace(instrumentState, instrumentState.dropLastCharacters(instrumentState.length() / 2)),
         "is damaged", 0.0f},
        {"not a session", "<PROPERTIES/>", "Not a valid session file", 0.0f},
        {"tempo 5000", text.replace("tempo=\"", "tempo=\"5000\" was=\""),
         nullptr, 300.0f},
        {"tempo 5", text.replace("tempo=\"", "tempo=\"5\" was=\""), nullptr, 20.0f},
    };
    for (const Case& c : cases)
    {
        graph->setHostParameter(HostParameterIndex::kTempo, 133.0f);
        auto* editorBefore = app->getMainWindow()->getHostEditorComponent()->getInstrumentEditor();
        auto* instrumentBefore = graph->getProcessorForNode(PluginGraph::kInstrumentNode);
        const juce::File file(folder + "/home/Case.session");
        ASSERT_TRUE(file.replaceWithText(c.text));
        const juce::Result result = graph->loadFrom(file, true, false);
        if (c.refusal != nullptr)
        {
            EXPECT_TRUE(result.failed()) << c.what;
            EXPECT_TRUE(result.getErrorMessage().contains(c.refusal)) << c.what << ": " << result.getErrorMessage();
            // The running session is untouched: the same instrument, editor, graph and tempo.
            EXPECT_EQ(graph->getProcessorForNode(PluginGraph::kInstrumentNode), instrumentBefore) << c.what;
            EXPECT_EQ(app->getMainWindow()->getHostEditorComponent()->getInstrumentEditor(), editorBefore) << c.what;
            EXPECT_EQ(graph->getGraph().getNumNodes(), 7) << c.what;
            EXPECT_EQ(graph->getGraph().getConnections().size(), 11u) << c.what;
            EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kTempo), 133.0f) << c.what;
        }
        else
        {
            EXPECT_TRUE(result.wasOk()) << c.what << ": " << result.getErrorMessage();
            EXPECT_EQ(graph->getHostParameter(HostParameterIndex::kTempo), c.tempo) << c.what;
            EXPECT_EQ(graph->getGraph().getNumNodes(), 7) << c.what;
        }
    }
    // The refusals were shown to the user.
    EXPECT_TRUE(runUntil([this] { return dismisser->titles.contains("Failed to open file..."); }, 5.0))
        << dismisser->titles.joinIntoString("|");
    // The instrument still plays after all of it.
    EXPECT_NEAR(measure(playNote(69)).frequency, 440.0, 4.4);
}

TEST_F(HostApp, SessionsAreOfferedWithTheFlagFileAndTheSelectorLoadsOne)
{
    MainHostWindow::setSessionSelectorFactory(&SessionSelectorWindow::create);
    PluginHostApp::setLookAndFeelFactory(&HostLookAndFeel::createWithHostColours);
    // Without the flag file: only "View", and the session commands do nothing.
    setenv("NIMBRA_INSTRUMENT_LIBRARY", (folder + "/nowhere/Nimbra.so").c_str(), 1);
    start();
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    EXPECT_EQ(app->getMainWindow()->getMenuBarNames(), juce::StringArray({"View"}));
    EXPECT_FALSE(app->getCommandManager().invokeDirectly(MainHostWindow::kShowSessionSelector, false));
    EXPECT_EQ(app->getMainWindow()->getSessionSelectorWindow(), nullptr);

    // With it: "File" and "View", and a session file placed in the sessions folder.
    ASSERT_TRUE(MainHostWindow::getSessionsFlagFile().create());
    setenv("NIMBRA_INSTRUMENT_LIBRARY", builtInstrumentLibrary().c_str(), 1);
    ASSERT_TRUE(writeSineDefaultMulti());
    restart();
    ASSERT_NO_FATAL_FAILURE(playOnNullDevice());
    MainHostWindow* window = app->getMainWindow();
    PluginGraph* graph = window->getGraph();
    EXPECT_EQ(window->getMenuBarNames(), juce::StringArray({"File", "View"}));
    // The main window is drawn with the host look and feel and its colours.
    EXPECT_NE(dynamic_cast<HostLookAndFeel*>(&window->getLookAndFeel()), nullptr);
    EXPECT_EQ(window->findColour(juce::PopupMenu::highlightedBackgroundColourId).getARGB(), 0xff4b87c6u);
    const juce::File sessions = SessionSelectorComponent::getSessionsFolder();
    ASSERT_TRUE(sessions.createDirectory());
    const juce::File session = sessions.getChildFile("1_Slow.session");
    graph->setHostParameter(HostParameterIndex::kTempo, 60.0f);
    ASSERT_EQ(graph->saveAs(session, false, false, false), juce::FileBasedDocument::savedOk);
    graph->setHostParameter(HostParameterIndex::kTempo, 120.0f);

    // Ctrl+S's command opens the selector just above the main window; its button loads the session.
    EXPECT_TRUE(app->getCommandManager().invokeDirectly(MainHostWindow::kShowSessionSelector, false));
    auto* selectorWindow = window->getSessionSelectorWindow();
    ASSERT_NE(selectorWindow, nullptr);
    EXPECT_EQ(selectorWindow->getName(), "Synth Selector");
    const auto area = juce::Desktop::getInstance().getDisplays().getDisplayForRect(window->getBounds())->userArea;
    EXPECT_TRUE(area.contains(selectorWindow->getBounds()));
    EXPECT_EQ(selectorWindow->getX(), juce::jmax(area.getX(), window->getX()));
    auto* selector = dynamic_cast<SessionSelectorComponent*>(selectorWindow->getContentComponent());
    ASSERT_NE(selector, nullptr);
    ASSERT_EQ(selector->getSessionCount(), 1);
    EXPECT_EQ(selector->getButton(0)->getButtonText(), "Slow");
    selector->getButton(0)->triggerClick();
    EXPECT_TRUE(runUntil([graph] { return graph->getHostParameter(HostParameterIndex::kTempo) == 60.0f; }, 5.0));
    EXPECT_EQ(graph->getFile(), session);
    EXPECT_EQ(graph->getGraph().getNumNodes(), 7);

    // The command closes it again; the window's position and its open state are kept in the settings.
    selectorWindow->setTopLeftPosition(area.getX() + 40, area.getY() + 30);
    EXPECT_TRUE(app->getCommandManager().invokeDirectly(MainHostWindow::kShowSessionSelector, false));
    EXPECT_EQ(window->getSessionSelectorWindow(), nullptr);
    EXPECT_TRUE(app->getCommandManager().invokeDirectly(MainHostWindow::kShowSessionSelector, false));
    ASSERT_NE(window->getSessionSelectorWindow(), nullptr);
    EXPECT_EQ(window->getSessionSelectorWindow()->getPosition(), juce::Point<int>(area.getX() + 40, area.getY() + 30));
    app->systemRequestedQuit();
    app->shutdown();
    app.reset();
    const auto settings = juce::parseXML(juce::File(settingsFile()));
    ASSERT_NE(settings, nullptr);
    ASSERT_NE(settings->getChildByAttribute("name", "sessionSelectorWindowState"), nullptr);
    EXPECT_EQ(settings->getChildByAttribute("name", "sessionSelectorWindowState")->getStringAttribute("val"), "open");
    EXPECT_NE(settings->getChildByAttribute("name", "sessionSelectorWindowPos"), nullptr);
    PluginHostApp::setLookAndFeelFactory(nullptr);
}
