/*
 * Builds a plug-in factory from classes linked into the test program and runs one instance of it
 * through the test host. SetUp makes the factory, then the host context, then the plug-in, which
 * is created from the factory before it is set up for processing. The accessors cast the component
 * back to its C++ class to reach the engine, so they need a created instance.
 */
#include "tools/vst3-host/tests/InProcessShell.h"

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "platform/vst3/PluginFactory.h"
#include "plugin/ZuzavUvivurEngine.h"
#include "plugin/vst3/NimbraPluginIds.h"
#include "plugin/vst3/Vst3EditController.h"
#include "plugin/vst3/Vst3Processor.h"

#include <new>

using namespace Steinberg;

namespace
{
FUnknown* makeProductProcessor(void*)
{
    // The cast picks the interface whose FUnknown base is returned; a class with several such
    // bases has no unambiguous direct conversion.
    return static_cast<Vst::IAudioProcessor*>(new KestrinVST3_Processor(NimbraPluginIds::kControllerClass));
}

FUnknown* makeController(void*)
{
    return static_cast<Vst::IEditController*>(new KestrinVST3_EditController());
}

PClassInfo2 classInfo(const FUID& cid, const char* category, const char* name)
{
    return PClassInfo2(cid.toTUID(), PClassInfo::kManyInstances, category, name, 0, "", "",
                       NimbraPluginIds::kVersion, NimbraPluginIds::kSdkVersion);
}
} // namespace

IPluginFactory* makeInProcessFactory(ProcessorMaker makeProcessor)
{
    auto* made = new CPluginFactory(PFactoryInfo(NimbraPluginIds::kVendor, "", "", PFactoryInfo::kUnicode));
    made->registerClass(classInfo(NimbraPluginIds::kProcessorClass, kVstAudioEffectClass, "Nimbra"),
                        makeProcessor != nullptr ? makeProcessor : &makeProductProcessor);
    made->registerClass(classInfo(NimbraPluginIds::kControllerClass, kVstComponentControllerClass,
                                  "NimbraController"),
                        &makeController);
    return made;
}

void InProcessShellTest::SetUp()
{
    // The bundle's loader points the data and cache folders at fresh ones for the whole program.
    ASSERT_TRUE(sharedModule().isLoaded());
    // Asked for here, not in a constructor, so that a derived fixture's override is the one
    // called.
    factory = makeInProcessFactory(processorMaker());
    context = std::make_unique<Vst3HostContext>();
    plugin = std::make_unique<Vst3HostPlugin>(*context);
    std::string error;
    ASSERT_TRUE(plugin->create(factory, error)) << error;
    ASSERT_NE(plugin->getController(), nullptr);
    ASSERT_TRUE(plugin->setup(kRate, kBlock));
}

void InProcessShellTest::TearDown()
{
    // The plug-in was built on a reference to the context, so it goes first.
    plugin.reset();
    context.reset();
    // Still null when SetUp stopped at the module check, since TearDown runs even then.
    if (factory != nullptr) factory->release();
}

VST3_Processor& InProcessShellTest::shell()
{
    return *dynamic_cast<VST3_Processor*>(plugin->getComponent());
}

ZuzavUvivurEngine& InProcessShellTest::master()
{
    return masterOf(*plugin);
}

ZuzavUvivurEngine& masterOf(Vst3HostPlugin& instance)
{
    return *dynamic_cast<ZuzavUvivurEngine*>(dynamic_cast<VST3_Processor*>(instance.getComponent())->getEngine());
}
