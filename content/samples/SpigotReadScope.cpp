#include "content/samples/SpigotReadScope.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

// Two reader counts chosen by the parity of a process-wide epoch. A reader counts itself
// in the current parity and checks that the epoch did not move meanwhile; a writer moves
// the epoch on and waits for the old parity's count to drain. New readers land in the other
// count, so the wait ends after the readers that were already inside have left.
namespace
{
struct alignas(64) ReaderCount
{
    std::atomic<int32_t> value{0};
};

std::atomic<uint32_t> epoch{0};
ReaderCount readers[2];
std::mutex writerMutex;
} // namespace

SpigotReadScope::SpigotReadScope()
{
    for (;;)
    {
        slot = int(epoch.load() & 1u);
        readers[slot].value.fetch_add(1);
        if (int(epoch.load() & 1u) == slot) return;
        readers[slot].value.fetch_sub(1);
    }
}

SpigotReadScope::~SpigotReadScope()
{
    readers[slot].value.fetch_sub(1);
}

void synchronizeSpigotReaders()
{
    std::lock_guard<std::mutex> lock(writerMutex);
    const int old = int(epoch.fetch_add(1) & 1u);
    for (int spins = 0; readers[old].value.load() != 0; ++spins)
    {
        if (spins < 64)
            std::this_thread::yield();
        else
            std::this_thread::sleep_for(std::chrono::microseconds(100));
    }
}
