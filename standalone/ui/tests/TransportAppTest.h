#pragma once

// The program under Xvfb as JUCE's main loop would start it, with the interface's transport bar and node
// windows registered, the built instrument and a paced null audio device; shared by the interface's tests.

#include "standalone/core/tests/StandaloneTestSupport.h"
#include "standalone/core/testing/PacedNullAudioDevice.h"

#include "platform/gui/testing/XvfbDisplay.h"
#include "standalone/core/HostEditorComponent.h"
#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/OnScreenKeyboard.h"
#include "standalone/ui/PluginWindow.h"
#include "standalone/ui/TransportBar.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <functional>
#include <memory>
#include <set>

/** The program started as JUCE's main loop would start it, with the transport bar registered. */
class TransportApp : public StandaloneEnvironmentTest
{
protected:
    TransportApp() = default;
    /** The program on a display of that size. */
    TransportApp(int screenWidth, int screenHeight) : display(screenWidth, screenHeight) {}

    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        ASSERT_TRUE(display.isRunning()) << display.getError();
        ASSERT_NE(dlopen(builtInstrumentLibrary().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), nullptr) << dlerror();
        ASSERT_TRUE(writeSineDefaultMulti());
        TransportComponent::registerWithHost();
        PluginWindow::registerWithGraph();
        ASSERT_TRUE(startProgramOnNullDevice(juceRuntime, app));
        takeProgramWindows();
    }
    /** Starts the program again (the runtime stays) on the paced null device; sets window and bar. */
    void startProgram()
    {
        ASSERT_TRUE(startAppOnNullDevice(app));
        takeProgramWindows();
    }
    void takeProgramWindows()
    {
        window = app->getMainWindow();
        bar = dynamic_cast<TransportComponent*>(window->getHostEditorComponent()->getTransportBar());
        ASSERT_NE(bar, nullptr);
    }
    /** Quits as the program does: the state goes into the settings file, then the application shuts down. */
    void quitProgram()
    {
        window->saveStateAndCloseWindows();
        app->shutdown();
        app.reset();
        window = nullptr;
        bar = nullptr;
    }
    void TearDown() override
    {
        AudioFileSaveDialog::setDialogHooks({}, {});
        if (app != nullptr)
        {
            app->shutdown();
            app.reset();
        }
        juceRuntime.reset();
        juce::JUCEApplicationBase::createInstance = nullptr;
        HostTransportBar::setFactory({});
        NodeWindow::setFactory({});
        StandaloneEnvironmentTest::TearDown();
    }
    bool runUntil(const std::function<bool()>& done, double seconds) { return runMessageLoopUntil(done, seconds); }
    void idle(double seconds) { runUntil([] { return false; }, seconds); }
    /** Clicks a button as the mouse would and lets the message loop deliver the click. */
    void click(juce::Button& button)
    {
        button.triggerClick();
        idle(0.05);
    }
    /** Arms the record button and plays a note into the graph: the take records. */
    void startTakeWithANote()
    {
        click(bar->getRecordButton());
        ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 1; }, 5.0));
        auto& midiInput = window->getHostEditorComponent()->getMidiInput();
        midiInput.addMessageToQueue(juce::MidiMessage::noteOn(1, 69, static_cast<juce::uint8>(90))
                                        .withTimeStamp(juce::Time::getMillisecondCounterHiRes() * 0.001));
        ASSERT_TRUE(runUntil([this] { return window->getRecorderState() == 2; }, 5.0));
    }
    /** Captures that many frames of the left output. */
    std::vector<float> capture(int frames)
    {
        PacedNullAudioDevice* device = PacedNullAudioDevice::getCurrent();
        device->startCapture(frames);
        EXPECT_TRUE(runUntil([device, frames] { return device->getCaptured(0).size() >= static_cast<size_t>(frames); },
                             10.0));
        return device->getCaptured(0);
    }
    /** Presses the letter keys in keys (and nothing else) on the on-screen keyboard. */
    static void holdKeys(MidiKeyboardBrixComponent& keyboard, const std::set<int>& keys,
                         juce::ModifierKeys modifiers = {})
    {
        keyboard.handleKeyState([keys](int code) { return keys.count(code) > 0; }, modifiers);
    }

    XvfbDisplay display;
    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    std::unique_ptr<PluginHostApp> app;
    MainHostWindow* window = nullptr;
    TransportComponent* bar = nullptr;
};


/** The largest magnitude of a signal. */
inline float peakOf(const std::vector<float>& signal)
{
    float peak = 0.0f;
    for (float s : signal)
        peak = std::max(peak, std::fabs(s));
    return peak;
}
