/*
 * Keeps a fixed table of release functions, filled through an atomic slot counter and emptied from
 * the last slot down.
 */
#include "foundation/UnloadRelease.h"

#include <atomic>

namespace
{
struct Entry
{
    std::atomic<UnloadRelease::Function> release{nullptr};
    std::atomic<void*> object{nullptr};
};
constexpr int kCapacity = 64;
Entry entries[kCapacity];
std::atomic<int> reserved{0};
} // namespace

void UnloadRelease::add(Function release, void* object)
{
    if (release == nullptr) return;
    const int slot = reserved.fetch_add(1);
    if (slot >= kCapacity) return;
    // Stored before the function, because runAll takes a non-null release as the sign of a filled
    // slot.
    entries[slot].object.store(object);
    entries[slot].release.store(release);
}

void UnloadRelease::runAll()
{
    const int count = reserved.exchange(0);
    for (int slot = (count < kCapacity ? count : kCapacity) - 1; slot >= 0; --slot)
        if (const Function release = entries[slot].release.exchange(nullptr))
            release(entries[slot].object.exchange(nullptr));
}
