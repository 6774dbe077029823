// What a host's plug-in scan leaves behind: the scan makes the component through the factory, initialises
// it, asks for its buses and its controller, and terminates it, as a host's scanner does.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "plugin/KestrinEngine.h"

#include "pluginterfaces/vst/ivstaudioprocessor.h"

#include <sys/inotify.h>
#include <unistd.h>

#include <climits>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{
/** Scans the module's instrument class once; false with what failed. */
bool scanOnce(std::string& error)
{
    IPluginFactory* factory = sharedModule().getFactory();
    PClassInfo info;
    for (int32 i = 0; i < factory->countClasses(); ++i)
    {
        if (factory->getClassInfo(i, &info) != kResultOk || std::string(info.category) != kVstAudioEffectClass)
            continue;
        Vst3HostContext context;
        Vst::IComponent* component = nullptr;
        if (factory->createInstance(info.cid, Vst::IComponent::iid, reinterpret_cast<void**>(&component)) !=
                kResultOk ||
            component == nullptr)
        {
            error = "createInstance failed";
            return false;
        }
        const bool initialised = component->initialize(static_cast<Vst::IHostApplication*>(&context)) == kResultOk;
        TUID controller{};
        component->getControllerClassId(controller);
        const int32 buses = component->getBusCount(Vst::kAudio, Vst::kOutput);
        for (int32 b = 0; b < buses; ++b)
        {
            Vst::BusInfo bus;
            component->getBusInfo(Vst::kAudio, Vst::kOutput, b, bus);
        }
        component->terminate();
        component->release();
        if (!initialised || buses == 0) error = "the component did not start";
        return initialised && buses > 0;
    }
    error = "no instrument class";
    return false;
}
} // namespace

TEST(Vst3Scan, CreatesNoFileInTheUsersFolders)
{
    // One scan first, as the first start of the instrument makes its folders.
    std::string error;
    ASSERT_TRUE(scanOnce(error)) << error;
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    const std::string root(data.getText());

    // Every file made in the data folder or its user folders during a second scan, even one removed again.
    const int watch = inotify_init1(IN_NONBLOCK);
    ASSERT_GE(watch, 0);
    for (const std::string& folder : {root, root + "/Settings Library/Patches/User", root + "/Settings Library/Multis/User",
                                      root + "/Soundsources/User"})
        ASSERT_GE(inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO), 0) << folder;
    ASSERT_TRUE(scanOnce(error)) << error;

    std::vector<std::string> made;
    alignas(inotify_event) char buffer[16 * (sizeof(inotify_event) + NAME_MAX + 1)];
    for (ssize_t n; (n = read(watch, buffer, sizeof(buffer))) > 0;)
        for (char* at = buffer; at < buffer + n;)
        {
            const auto* event = reinterpret_cast<const inotify_event*>(at);
            made.emplace_back(event->len > 0 ? event->name : "?");
            at += sizeof(inotify_event) + event->len;
        }
    close(watch);
    std::string names;
    for (const std::string& name : made)
        names += " " + name;
    EXPECT_TRUE(made.empty()) << "the scan made:" << names;
}
