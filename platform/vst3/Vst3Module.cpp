#include "platform/vst3/Vst3Module.h"

#include <atomic>
#include <mutex>

namespace
{
std::mutex moduleLock;
int entryCount = 0;
std::atomic<void*> moduleHandle{nullptr};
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
