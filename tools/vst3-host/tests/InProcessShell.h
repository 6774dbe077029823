#pragma once

// Plug-in instances made in this process from the plug-in's own VST 3 classes (built into the tests)
// and driven through the test host like the bundle's, so that a test can look at the engine behind
// the shell and give it what the control input subsystem would (a learn table).

#include "tools/vst3-host/Vst3HostPlugin.h"

#include "pluginterfaces/base/ipluginbase.h"

#include <gtest/gtest.h>

#include <memory>

class VST3_Processor;
class ZuzavUvivurEngine;

/** Makes the processor of an in-process instance. */
using ProcessorMaker = Steinberg::FUnknown* (*)(void* context);

/**
    A factory of the plug-in's processor (made by makeProcessor, the product's own when null) and
    controller classes under the product's class ids. The caller releases its one reference.
*/
Steinberg::IPluginFactory* makeInProcessFactory(ProcessorMaker makeProcessor = nullptr);

/** The engine behind an in-process instance's processor. */
ZuzavUvivurEngine& masterOf(Vst3HostPlugin& instance);

/** A fixture with one in-process instance, created and set up at 48 kHz with 512-frame blocks. */
class InProcessShellTest : public ::testing::Test
{
protected:
    static constexpr double kRate = 48000.0;
    static constexpr int kBlock = 512;

    void SetUp() override;
    void TearDown() override;
    /** The processor to make; the product's by default. */
    virtual ProcessorMaker processorMaker() { return nullptr; }

    VST3_Processor& shell();
    ZuzavUvivurEngine& master();
    Steinberg::Vst::IEditController* controller() { return plugin->getController(); }

    std::unique_ptr<Vst3HostContext> context;
    std::unique_ptr<Vst3HostPlugin> plugin;
    Steinberg::IPluginFactory* factory = nullptr;
};
