// The program under Xvfb with the advanced features on: the settings panel's low-boost section sets the
// Studio EQ's first band, heard at the graph's output on the paced null device as the shelf's design says,
// and its "EQ" switch takes the EQ out of the path and back; the Plug-in Manager window lists the known
// plug-ins, scans the built instrument into the list and the settings file, and the next start reads it back.

#include "standalone/ui/tests/SwitchedProgramTest.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/InternalPluginFormat.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/HostSettingsComponent.h"
#include "standalone/ui/HostSettingsWindow.h"
#include "standalone/ui/PluginListWindow.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>

namespace
{

/** The level of a signal in dB (RMS). */
double advancedLevelDb(const std::vector<float>& signal)
{
    double sum = 0.0;
    for (float s : signal)
        sum += static_cast<double>(s) * s;
    return 10.0 * std::log10(sum / static_cast<double>(signal.size()));
}

/** The analog low shelf of gain dB, corner hz0 and quality q, mapped with the bilinear transform, at hz (dB). */
double advancedLowShelfDb(double hz, double rate, double dB, double hz0, double q)
{
    const double A = std::pow(10.0, dB / 40.0), w = 2.0 * rate * std::tan(M_PI * hz0 / rate);
    const std::complex<double> s(0.0, 2.0 * rate * std::tan(M_PI * hz / rate));
    return 20.0 * std::log10(std::abs((s * s + A * w / q * s + A * A * w * w) / (s * s + w / q * s + w * w)));
}

/** The program with the advanced features on, its Settings and Plug-in Manager windows registered. */
class AdvancedProgram : public SwitchedProgram
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        MainHostWindow::setSettingsWindowFactory(&HostSettingsWindow::create);
        MainHostWindow::setPluginListWindowFactory(&PluginListWindow::create);
        ASSERT_NO_FATAL_FAILURE(startProgram(true));
    }
    bool invoke(juce::CommandID command) { return window->getCommandManager()->invokeDirectly(command, false); }
    HostSettingsComponent* settingsPanel() const
    {
        auto* settings = window->getSettingsWindow();
        return settings != nullptr ? dynamic_cast<HostSettingsComponent*>(settings->getContentComponent()) : nullptr;
    }
    /** The level in dB of the left output over 0.2 s, once the graph has settled after a change. */
    double outputLevelDb()
    {
        idle(0.3);
        constexpr int frames = 9600;
        PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
        device->startCapture(frames);
        EXPECT_TRUE(runMessageLoopUntil(
            [device] { return device->getCaptured(0).size() >= static_cast<size_t>(frames); }, 10.0));
        return advancedLevelDb(device->getCaptured(0));
    }
    bool instrumentGoesStraightOut() const
    {
        using NodeID = juce::AudioProcessorGraph::NodeID;
        return graph->getGraph().isConnected({{NodeID(PluginGraph::kInstrumentNode), 0},
                                              {NodeID(PluginGraph::kAudioOutputNode), 0}});
    }

};

} // namespace

TEST_F(AdvancedProgram, LowBoostSectionSetsTheStudioEqHeardAtTheOutput)
{
    ASSERT_TRUE(invoke(MainHostWindow::kShowSettings));
    auto* panel = settingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_EQ(panel->getHeight(), 590);
    auto* boost = dynamic_cast<juce::Slider*>(panel->findControl("low boost slider"));
    auto* freq = dynamic_cast<juce::Slider*>(panel->findControl("low freq slider"));
    auto* q = dynamic_cast<juce::Slider*>(panel->findControl("low Q slider"));
    ASSERT_TRUE(boost != nullptr && freq != nullptr && q != nullptr);
    EXPECT_EQ(freq->getBounds(), juce::Rectangle<int>(261, 538, 80, 24));
    EXPECT_NEAR(boost->getValue(), 2.2, 1e-9);
    EXPECT_NEAR(freq->getValue(), 49.1, 1e-9);
    EXPECT_NEAR(q->getValue(), 0.2, 1e-9);
    juce::ToggleButton* eq = nullptr;
    for (auto* child : panel->getChildren())
        if (auto* toggle = dynamic_cast<juce::ToggleButton*>(child); toggle != nullptr && toggle->getButtonText() == "EQ")
            eq = toggle;
    ASSERT_NE(eq, nullptr);
    EXPECT_TRUE(eq->getToggleState());

    // A held A2 (110 Hz) through the default curve, then with the EQ switched out of the path.
    constexpr double kNoteHz = 110.0, kRate = PacedNullAudioDevice::kSampleRate;
    auto& midiInput = window->getHostEditorComponent()->getMidiInput();
    midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 45, static_cast<juce::uint8>(100))
                                    .withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
    const double withDefaultCurve = outputLevelDb();
    eq->triggerClick();
    idle(0.05);
    EXPECT_FALSE(eq->getToggleState());
    EXPECT_TRUE(instrumentGoesStraightOut());
    const double straight = outputLevelDb();
    ASSERT_GT(straight, -40.0) << "the held note is not heard";
    EXPECT_NEAR(withDefaultCurve - straight, advancedLowShelfDb(kNoteHz, kRate, 2.2, 49.1, 0.2), 0.1);

    // Back in the path, the sliders' band: 12 dB at 200 Hz with Q 0.7.
    eq->triggerClick();
    idle(0.05);
    EXPECT_FALSE(instrumentGoesStraightOut());
    boost->setValue(12.0, juce::sendNotificationSync);
    freq->setValue(200.0, juce::sendNotificationSync);
    q->setValue(0.7, juce::sendNotificationSync);
    const double boosted = outputLevelDb();
    EXPECT_NEAR(boosted - straight, advancedLowShelfDb(kNoteHz, kRate, 12.0, 200.0, 0.7), 0.1);
    EXPECT_GT(boosted - straight, 6.0);

    // Closing the panel keeps the section's settings in the main window; reopening shows them and applies
    // them again over a band set elsewhere in the meantime.
    ASSERT_TRUE(invoke(MainHostWindow::kShowSettings));
    EXPECT_EQ(window->getSettingsWindow(), nullptr);
    const auto kept = window->getLowBoostSettings();
    EXPECT_TRUE(kept.on);
    EXPECT_FLOAT_EQ(kept.gainDb, 12.0f);
    EXPECT_FLOAT_EQ(kept.frequencyHz, 200.0f);
    EXPECT_FLOAT_EQ(kept.q, 0.7f);
    window->applyLowBoostToStudioEq(0.0f, 1000.0f, 1.0f);
    EXPECT_NEAR(outputLevelDb() - straight, 0.0, 0.1);
    ASSERT_TRUE(invoke(MainHostWindow::kShowSettings));
    panel = settingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(panel->findControl("low freq slider"))->getValue(), 200.0, 1e-9);
    EXPECT_NEAR(outputLevelDb() - straight, advancedLowShelfDb(kNoteHz, kRate, 12.0, 200.0, 0.7), 0.1);

    // Reopening the audio device prepares the graph again, which puts the EQ's default curve back; the
    // section's band stays what is heard.
    panel->reopenDevice();
    idle(0.2);
    midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 45, static_cast<juce::uint8>(100))
                                    .withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
    EXPECT_NEAR(outputLevelDb() - straight, advancedLowShelfDb(kNoteHz, kRate, 12.0, 200.0, 0.7), 0.1);
    midiInput.addMessageToQueue(
        juce::MidiMessage::noteOff(1, 45).withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));

    // The settings last for the program's run: the next start shows the starting values again.
    window->saveStateAndCloseWindows();
    app->shutdown();
    app.reset();
    ASSERT_TRUE(startAppOnNullDevice(app));
    takeProgramWindow();
    ASSERT_TRUE(invoke(MainHostWindow::kShowSettings));
    panel = settingsPanel();
    ASSERT_NE(panel, nullptr);
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(panel->findControl("low boost slider"))->getValue(), 2.2, 1e-9);
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(panel->findControl("low freq slider"))->getValue(), 49.1, 1e-9);
    EXPECT_NEAR(dynamic_cast<juce::Slider*>(panel->findControl("low Q slider"))->getValue(), 0.2, 1e-9);
}

TEST_F(AdvancedProgram, PluginManagerScansIntoTheKnownListWhichTheNextStartReads)
{
    juce::Array<juce::CommandID> commands;
    window->getAllCommands(commands);
    EXPECT_TRUE(commands.contains(MainHostWindow::kShowPluginManager));
    juce::ApplicationCommandInfo info(MainHostWindow::kShowPluginManager);
    window->getCommandInfo(MainHostWindow::kShowPluginManager, info);
    EXPECT_EQ(info.shortName, "Plug-in Manager");
    ASSERT_EQ(info.defaultKeypresses.size(), 1);
    EXPECT_EQ(info.defaultKeypresses[0], juce::KeyPress('m', juce::ModifierKeys::commandModifier, 0));
    bool listed = false;
    const auto names = window->getMenuBarNames();
    const auto menu = window->getMenuForIndex(names.indexOf("View"), "View");
    for (juce::PopupMenu::MenuItemIterator items(menu); items.next();)
        listed = listed || items.getItem().text == "Plug-in Manager";
    EXPECT_TRUE(listed);

    // The window opens at (60, 60), 800 x 600, over the known list: the internal types.
    ASSERT_TRUE(invoke(MainHostWindow::kShowPluginManager));
    auto* managerWindow = dynamic_cast<PluginListWindow*>(window->getPluginListWindow());
    ASSERT_NE(managerWindow, nullptr);
    EXPECT_EQ(managerWindow->getName(), "Plug-in Manager");
    EXPECT_TRUE(managerWindow->isVisible());
    EXPECT_EQ(managerWindow->getBounds(), juce::Rectangle<int>(60, 60, 800, 600));
    auto* list = managerWindow->getPluginList();
    ASSERT_NE(list, nullptr);
    auto& known = window->getKnownPluginList();
    EXPECT_EQ(known.getNumTypes(), InternalPluginFormat::kTypeCount);
    EXPECT_EQ(list->getTableListBox().getModel()->getNumRows(), known.getNumTypes());

    // Scanning the built instrument through the VST format adds it and the list goes into the settings file.
    // The scan reads the crash-protection file beside the settings file: what it names as crashed in an
    // earlier scan is blacklisted.
    const auto crashedFile = PluginListWindow::getCrashedPluginsFile(*window);
    EXPECT_EQ(crashedFile.getParentDirectory(), window->getAppProperties().getUserSettings()->getFile().getParentDirectory());
    ASSERT_TRUE(crashedFile.replaceWithText("/plug-ins/Crashed.so"));
    juce::AudioPluginFormat* vst = nullptr;
    for (auto* format : window->getFormatManager().getFormats())
        if (format->getName() == "VST") vst = format;
    ASSERT_NE(vst, nullptr);
    list->scanFor(*vst, {juce::String(builtInstrumentLibrary())});
    const auto hasInstrument = [&known] {
        for (const auto& type : known.getTypes())
            if (type.name == "Nimbra" && type.pluginFormatName == "VST") return true;
        return false;
    };
    ASSERT_TRUE(runMessageLoopUntil(hasInstrument, 30.0));
    idle(0.2);
    // The table shows the known types and then the blacklisted files.
    EXPECT_EQ(list->getTableListBox().getModel()->getNumRows(), known.getNumTypes() + 1);
    auto* settings = window->getAppProperties().getUserSettings();
    const auto saved = settings->getXmlValue("pluginList");
    ASSERT_NE(saved, nullptr);
    EXPECT_TRUE(saved->toString().contains("Nimbra.so"));
    EXPECT_TRUE(known.getBlacklistedFiles().contains("/plug-ins/Crashed.so"));

    // The command closes the window again; the next start reads the list back.
    ASSERT_TRUE(invoke(MainHostWindow::kShowPluginManager));
    EXPECT_EQ(window->getPluginListWindow(), nullptr);
    window->saveStateAndCloseWindows();
    app->shutdown();
    app.reset();
    ASSERT_TRUE(startAppOnNullDevice(app));
    takeProgramWindow();
    const auto& reread = window->getKnownPluginList();
    EXPECT_EQ(reread.getNumTypes(), InternalPluginFormat::kTypeCount + 1);
    bool instrumentKnown = false;
    for (const auto& type : reread.getTypes())
        instrumentKnown = instrumentKnown || (type.name == "Nimbra" && type.pluginFormatName == "VST");
    EXPECT_TRUE(instrumentKnown);
}
