#pragma once

#include "tools/vst3-host/Vst3HostModule.h"
#include "tools/vst3-host/Vst3HostPlugin.h"

#include "pluginterfaces/vst/ivsteditcontroller.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>

/** UTF-16 host text as UTF-8. */
std::string toUtf8(const Steinberg::Vst::TChar* text);

/** A new empty folder below the temporary folder, unique to this call. */
std::string makeTempFolder(const char* prefix);

/** Runs a shell command and returns what it writes to its standard output. */
std::string runAndRead(const std::string& command);

/** The bundle loaded once for the whole test program, with fresh data and cache folders. */
Vst3HostModule& sharedModule();

/** Whether a test of the suite runs in this program: environments set up content only for suites that run. */
bool suiteRuns(const char* suite);

/** A fixture with one plug-in instance created through the bundle's factory. */
class PluginTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    Steinberg::Vst::IEditController* controller() { return plugin->getController(); }
    Steinberg::Vst::IComponent* component() { return plugin->getComponent(); }
    Steinberg::Vst::IAudioProcessor* processor() { return plugin->getProcessor(); }
    /** The title of host parameter index i. */
    std::string titleOf(int i);

    std::unique_ptr<Vst3HostContext> context;
    std::unique_ptr<Vst3HostPlugin> plugin;
};
