#pragma once

#include "pluginterfaces/base/ipluginbase.h"

#include <string>

/**
    A VST 3 module loaded the way a Linux host loads it: the bundle's shared
    library opened with dlopen, ModuleEntry called with its handle, and the
    factory taken from GetPluginFactory. Unloading releases the factory, calls
    ModuleExit and closes the library (which stays mapped when loaded resident).
*/
class Vst3HostModule
{
public:
    Vst3HostModule() = default;
    ~Vst3HostModule();
    Vst3HostModule(const Vst3HostModule&) = delete;
    Vst3HostModule& operator=(const Vst3HostModule&) = delete;

    /** The library of a bundle folder (Contents/x86_64-linux/<name>.so), or path itself for a file. */
    static std::string resolveLibraryPath(const std::string& path);

    /**
        Loads a bundle or library; false with a message in error on failure. Resident (the default),
        the library stays mapped after unload; otherwise unload really unmaps it, as most hosts do.
    */
    bool load(const std::string& path, std::string& error, bool resident = true);
    void unload();
    bool isLoaded() const { return factory != nullptr; }

    /** The factory (owned by this module: add a reference to keep it). */
    Steinberg::IPluginFactory* getFactory() const { return factory; }
    /** The library's handle from dlopen. */
    void* getHandle() const { return handle; }

private:
    void* handle = nullptr;
    Steinberg::IPluginFactory* factory = nullptr;
    bool entered = false;
};
