// The library's VST 2 entry: VSTPluginMain creates the product's VST 2 form. The library exports no
// symbol named "main" (the standalone host looks for VSTPluginMain first).

#include "plugin/ProjectObjectIndex.h"
#include "plugin/vst3/Vst2Plug.h"

#include <new>

extern "C" __attribute__((visibility("default"))) Vst2::AEffect* VSTPluginMain(Vst2::audioMasterCallback host)
{
    if (host == nullptr) return nullptr;
    // The master engines find their patch and multi indexes through the library-index builder.
    ObjectIndexBuilder::installLibraryBuilder();
    auto* plug = new (std::nothrow) KestrinPlug(host);
    if (plug == nullptr) return nullptr;
    plug->resume();
    if (plug->getExistingEngine() == nullptr)
    {
        delete plug;
        return nullptr;
    }
    return plug->getAeffect();
}
