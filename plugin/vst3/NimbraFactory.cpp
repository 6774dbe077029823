// The library's VST 3 entry: GetPluginFactory and the three classes it lists.

#include "plugin/vst3/NimbraPluginCompatibility.h"
#include "plugin/vst3/NimbraPluginIds.h"
#include "plugin/vst3/Vst3EditController.h"
#include "plugin/vst3/Vst3Processor.h"
#include "platform/vst3/PluginFactory.h"
#include "plugin/ProjectObjectIndex.h"

#include <mutex>
#include <new>

using namespace Steinberg;

namespace
{

FUnknown* createCompatibility(void*)
{
    // Upcasting a null pointer gives null, so a failed allocation reaches the caller as null
    // without a test. The object starts with a count of one, and that reference goes to the
    // caller.
    return static_cast<IPluginCompatibility*>(new (std::nothrow) KestrinPluginCompatibility());
}

FUnknown* createProcessor(void*)
{
    // The id passed in is the one under which GetPluginFactory registers the controller class, so
    // the two must stay the same.
    auto* processor = new (std::nothrow) KestrinVST3_Processor(NimbraPluginIds::kControllerClass);
    return processor != nullptr ? static_cast<Vst::IAudioProcessor*>(processor) : nullptr;
}

FUnknown* createController(void*)
{
    auto* controller = new (std::nothrow) KestrinVST3_EditController();
    return controller != nullptr ? static_cast<Vst::IEditController*>(controller) : nullptr;
}

PClassInfo2 makeClassInfo(const FUID& cid, const char* category, const char* name, const char* subCategories)
{
    return PClassInfo2(cid.toTUID(), PClassInfo::kManyInstances, category, name, 0, subCategories, "",
                       NimbraPluginIds::kVersion, NimbraPluginIds::kSdkVersion);
}

// Guards the factory pointer below, in GetPluginFactory as well as in the factory's destructor.
std::mutex factoryLock;
CPluginFactory* factory = nullptr;

} // namespace

/** Forgets the factory when the host released its last reference (it deletes itself). */
class NimbraPluginFactory : public CPluginFactory
{
public:
    using CPluginFactory::CPluginFactory;
    // Clears the pointer so that a later GetPluginFactory builds a new factory. The mutex is not
    // recursive: code that holds factoryLock must not release the factory's last reference, or
    // this destructor would wait for itself.
    ~NimbraPluginFactory() override
    {
        std::lock_guard<std::mutex> lock(factoryLock);
        if (factory == this) factory = nullptr;
    }
};

extern "C" __attribute__((visibility("default"))) IPluginFactory* PLUGIN_API GetPluginFactory()
{
    // The order matters: the registerClass calls below pair entries 0, 1 and 2 with their create
    // functions by index.
    static const PClassInfo2 classInfos[] = {
        makeClassInfo(NimbraPluginIds::kCompatibilityClass, "Plugin Compatibility Class", "Nimbra", ""),
        makeClassInfo(NimbraPluginIds::kProcessorClass, kVstAudioEffectClass, "Nimbra", "Instrument|Synth"),
        makeClassInfo(NimbraPluginIds::kControllerClass, kVstComponentControllerClass, "NimbraController",
                      ""),
    };

    // The master engines find their patch and multi indexes through the library-index builder.
    ObjectIndexBuilder::installLibraryBuilder();
    std::lock_guard<std::mutex> lock(factoryLock);
    if (factory != nullptr)
    {
        // Each call hands out a reference of its own, so the factory lives until the last caller
        // has released it.
        factory->addRef();
        return factory;
    }
    PFactoryInfo info(NimbraPluginIds::kVendor, "https://www.halcyra.example", "support@halcyra.example",
                      PFactoryInfo::kUnicode);
    factory = new (std::nothrow) NimbraPluginFactory(info);
    if (factory == nullptr) return nullptr;
    factory->registerClass(classInfos[0], createCompatibility);
    factory->registerClass(classInfos[1], createProcessor);
    factory->registerClass(classInfos[2], createController);
    return factory;
}
