/*
 * Loads a VST 3 shared library, runs its entry function and keeps its factory, undoing these steps
 * in reverse on unload. Each failure after dlopen goes through unload, which checks how far
 * loading got, so a failed load leaves the object empty and reusable.
 */
#include "tools/vst3-host/Vst3HostModule.h"

#include <dlfcn.h>
#include <sys/stat.h>

namespace
{

using ModuleEntryFunction = bool (*)(void*);
using ModuleExitFunction = bool (*)();
using GetFactoryFunction = Steinberg::IPluginFactory* (*)();

// False also for a missing path, which then reaches dlopen unchanged and fails there with a
// message.
bool isFolder(const std::string& path)
{
    struct stat info
    {
    };
    return stat(path.c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}

} // namespace

Vst3HostModule::~Vst3HostModule()
{
    unload();
}

std::string Vst3HostModule::resolveLibraryPath(const std::string& path)
{
    if (!isFolder(path)) return path;
    std::string bundle = path;
    // Without this, "/a/Foo.vst3/" would give an empty name; now it leads to
    // "/a/Foo.vst3/Contents/x86_64-linux/Foo.so".
    while (bundle.size() > 1 && bundle.back() == '/')
        bundle.pop_back();
    // With no slash, find_last_of gives npos, and adding 1 wraps to 0, so the whole string is the
    // name.
    std::string name = bundle.substr(bundle.find_last_of('/') + 1);
    if (name.size() > 5 && name.compare(name.size() - 5, 5, ".vst3") == 0) name.resize(name.size() - 5);
    return bundle + "/Contents/x86_64-linux/" + name + ".so";
}

bool Vst3HostModule::load(const std::string& path, std::string& error, bool resident)
{
    // A module loaded earlier is dropped first, even if the new one then fails.
    unload();
    const std::string library = resolveLibraryPath(path);
    handle = dlopen(library.c_str(), RTLD_NOW | RTLD_LOCAL | (resident ? RTLD_NODELETE : 0));
    if (handle == nullptr)
    {
        const char* message = dlerror();
        error = "cannot load " + library + ": " + (message != nullptr ? message : "unknown error");
        return false;
    }
    auto entry = reinterpret_cast<ModuleEntryFunction>(dlsym(handle, "ModuleEntry"));
    auto getFactory = reinterpret_cast<GetFactoryFunction>(dlsym(handle, "GetPluginFactory"));
    if (entry == nullptr || getFactory == nullptr)
    {
        error = library + " lacks ModuleEntry or GetPluginFactory";
        unload();
        return false;
    }
    if (!entry(handle))
    {
        error = "ModuleEntry of " + library + " failed";
        unload();
        return false;
    }
    // Set only after success, so ModuleExit is called only to match a successful ModuleEntry.
    entered = true;
    factory = getFactory();
    if (factory == nullptr)
    {
        error = "GetPluginFactory of " + library + " answered no factory";
        unload();
        return false;
    }
    return true;
}

void Vst3HostModule::unload()
{
    if (factory != nullptr)
    {
        // The factory's code lives in the library, so it must be released before ModuleExit and
        // dlclose.
        factory->release();
        factory = nullptr;
    }
    if (handle != nullptr)
    {
        if (entered)
        {
            if (auto exitFunction = reinterpret_cast<ModuleExitFunction>(dlsym(handle, "ModuleExit")))
                exitFunction();
        }
        dlclose(handle);
        handle = nullptr;
    }
    entered = false;
}
