// NimbraStandalone's application under Xvfb, in this process: start-up with the built instrument loaded
// through its VST 2 entry, a MIDI phrase rendered by the graph on a paced null audio device, the quit
// that writes the settings file; and the start-up without the instrument's library.

#include "standalone/core/tests/StandaloneTestSupport.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include "foundation/testing/SignalChecks.h"
#include "platform/gui/testing/XvfbDisplay.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>

namespace
{

/** Dismisses every modal dialog as soon as it appears, keeping the titles (dialog names) it saw. */
class ModalDismisser : private juce::Timer
{
public:
    ModalDismisser() { startTimer(20); }
    juce::StringArray titles;

private:
    void timerCallback() override
    {
        auto* modal = juce::ModalComponentManager::getInstance();
        for (int i = modal->getNumModalComponents(); --i >= 0;)
            if (auto* component = modal->getModalComponent(i))
            {
                titles.addIfNotAlreadyThere(component->getName());
                component->exitModalState(0);
            }
    }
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
    /** Runs the message loop until done answers true or seconds pass; false on time-out. */
    bool runUntil(const std::function<bool()>& done, double seconds) { return runMessageLoopUntil(done, seconds); }
    std::string settingsFile() const { return folder + "/home/.Nimbra/Nimbra.settings"; }

    XvfbDisplay display;
    KeptLog log;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    std::unique_ptr<ModalDismisser> dismisser;
    std::unique_ptr<PluginHostApp> app;
};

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
    // The graph plays on the paced null device, chosen before the deferred start builds the graph (as a sound
    // card would be open by then).
    auto& devices = app->getMainWindow()->getDeviceManager();
    devices.addAudioDeviceType(std::make_unique<PacedNullAudioDeviceType>());
    devices.setCurrentAudioDeviceType("Null", true);
    ASSERT_NE(devices.getCurrentAudioDevice(), nullptr);
    ASSERT_TRUE(runUntil([this] { return app->hasStarted(); }, 30.0));
    ASSERT_FALSE(app->hasStartFailed()) << log.lines.joinIntoString("\n");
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

    // A phrase enters through the player's message collector.
    ASSERT_TRUE(runUntil([] { return PacedNullAudioDevice::getCurrent() != nullptr
                                     && PacedNullAudioDevice::getCurrent()->getBlocksRendered() > 4; }, 10.0));
    PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
    auto& collector = window->getHostEditorComponent()->getMidiMessageCollector();
    const auto now = [] { return juce::Time::getMillisecondCounterHiRes() * 0.001; };
    const int phrase[] = {57, 69};
    std::vector<std::vector<float>> heard;
    for (int note : phrase)
    {
        collector.addMessageToQueue(juce::MidiMessage::noteOn(1, note, static_cast<juce::uint8>(100)).withTimeStamp(now()));
        ASSERT_TRUE(runUntil([device] { return device->getBlocksRendered() > 0; }, 1.0));
        juce::Thread::sleep(100);
        device->startCapture(9600);
        ASSERT_TRUE(runUntil([device] { return device->getCaptured(0).size() >= 9600; }, 10.0));
        heard.push_back(device->getCaptured(0));
        collector.addMessageToQueue(juce::MidiMessage::noteOff(1, note).withTimeStamp(now()));
        juce::Thread::sleep(300);
    }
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
