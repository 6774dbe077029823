#pragma once

// The program started under the interface tests' shared Xvfb display as JUCE's main loop would start it, on
// the paced null audio device, with the advanced features on or off; shared by the interface's tests.

#include "standalone/core/tests/StandaloneTestSupport.h"

#include "standalone/core/MainHostWindow.h"
#include "standalone/core/PluginGraph.h"
#include "standalone/core/PluginHostApp.h"
#include "standalone/ui/GraphEditorWindow.h"

#include <gtest/gtest.h>

#include <dlfcn.h>

#include <cstdlib>

/** The program with the chain editor's window registered; derived fixtures start it in SetUp. */
class SwitchedProgram : public StandaloneEnvironmentTest
{
protected:
    void startProgram(bool advancedFeatures)
    {
        // JUCE keeps its X connection for the whole process: the tests share the program's one Xvfb display,
        // which the settings panel's tests start for every test of this program.
        ASSERT_NE(std::getenv("DISPLAY"), nullptr);
        previousCreateInstance = juce::JUCEApplicationBase::createInstance;
        ASSERT_NE(dlopen(builtInstrumentLibrary().c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), nullptr)
            << dlerror();
        ASSERT_TRUE(writeSineDefaultMulti());
        MainHostWindow::setAdvancedFeatures(advancedFeatures);
        MainHostWindow::setGraphEditorFactory(&GraphEditorWindow::create);
        ASSERT_TRUE(startProgramOnNullDevice(juceRuntime, app));
        takeProgramWindow();
    }
    /** Takes the running program's main window and graph. */
    void takeProgramWindow()
    {
        window = app->getMainWindow();
        ASSERT_NE(window, nullptr);
        graph = window->getGraph();
        ASSERT_NE(graph, nullptr);
    }
    void TearDown() override
    {
        if (app != nullptr)
        {
            app->shutdown();
            app.reset();
        }
        juceRuntime.reset();
        // Whether JUCE handles X errors itself follows this for the rest of the program's tests.
        juce::JUCEApplicationBase::createInstance = previousCreateInstance;
        MainHostWindow::setAdvancedFeatures(false);
        MainHostWindow::setGraphEditorFactory({});
        MainHostWindow::setSettingsWindowFactory({});
        MainHostWindow::setPluginListWindowFactory({});
        StandaloneEnvironmentTest::TearDown();
    }
    void idle(double seconds) { runMessageLoopUntil([] { return false; }, seconds); }

    std::unique_ptr<juce::ScopedJuceInitialiser_GUI> juceRuntime;
    juce::JUCEApplicationBase::CreateInstanceFunction previousCreateInstance = nullptr;
    std::unique_ptr<PluginHostApp> app;
    MainHostWindow* window = nullptr;
    PluginGraph* graph = nullptr;
};
