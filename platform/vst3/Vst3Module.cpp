#include "platform/vst3/Vst3Module.h"

#include "foundation/UnloadRelease.h"

#include <dlfcn.h>

#include <atomic>
#include <initializer_list>
#include <mutex>

namespace
{
std::mutex moduleLock;
int entryCount = 0;
std::atomic<void*> moduleHandle{nullptr};

/**
    The drawing library (fonts, glyphs, patterns) and the FFT library (its planner) keep caches of their own
    for the life of the process, shared with the host when the host uses them too. Loaded for this library
    alone, they would be unloaded with it and those caches lost at every unload: they stay loaded instead,
    and a later load finds their caches again.
*/
__attribute__((constructor)) void keepSharedLibrariesLoaded()
{
    for (const char* name : {"libcairo.so.2", "libfftw3.so.3"})
        dlopen(name, RTLD_NOW | RTLD_NOLOAD | RTLD_NODELETE);
}

/** The library's teardown, after its static destructors: frees the process-wide objects they leave. */
__attribute__((destructor)) void releaseKeptObjects()
{
    UnloadRelease::runAll();
}
} // namespace

bool ModuleEntry(void* sharedLibraryHandle)
{
    std::lock_guard<std::mutex> lock(moduleLock);
    if (++entryCount == 1) moduleHandle.store(sharedLibraryHandle);
    return true;
}

bool ModuleExit()
{
    std::lock_guard<std::mutex> lock(moduleLock);
    if (entryCount == 0) return false;
    if (--entryCount == 0) moduleHandle.store(nullptr);
    return true;
}

void* getVst3ModuleHandle()
{
    return moduleHandle.load();
}
