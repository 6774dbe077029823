/*
 * Keeps slicers by integer id in one list guarded by a mutex, and supplies the slicer that does
 * nothing. Registering appends and prepares under the lock; lookups walk the list in order of
 * arrival, so the front entry serves as the fallback.
 */
#include "content/groove/Slicer.h"

#include <algorithm>
#include <cstdio>

void Slicer::getDefaultParameters(float parameters[8]) const
{
    std::fill_n(parameters, 8, 0.5f);
}

//==============================================================================
int NullSlicer::slice(int, double, float, int, const SlicerSettings&, const float* const*, int, std::vector<int>&)
{
    return 0;
}

void NullSlicer::getParameterName(int index, XjString& name) const
{
    char text[24];
    std::snprintf(text, sizeof(text), "p%d", index);
    name = text;
}

//==============================================================================
SlicerRegistry& SlicerRegistry::shared()
{
    // The system's one slicer is there from the start, so automatic slicing always finds one.
    static SlicerRegistry registry;
    static const int seeded = registry.registerSlicer(0, std::make_unique<NullSlicer>());
    (void) seeded;
    return registry;
}

int SlicerRegistry::registerSlicer(int id, std::unique_ptr<Slicer> slicer)
{
    if (slicer == nullptr) return 0;
    std::lock_guard<std::mutex> lock(mutex);
    // Into an empty registry, id 128 leaves two entries, 0 and 128, so the fallback is the
    // NullSlicer.
    if (slicers.empty() && id != 0)
    {
        slicers.emplace_back(0, std::make_unique<NullSlicer>());
        slicers.back().second->prepare();
    }
    // A taken id returns before the move, so the slicer is destroyed unprepared with the
    // parameter.
    for (const auto& entry : slicers)
        if (entry.first == id) return 0;
    slicers.emplace_back(id, std::move(slicer));
    slicers.back().second->prepare();
    return 1;
}

Slicer* SlicerRegistry::findSlicer(int id, bool fallback) const
{
    std::lock_guard<std::mutex> lock(mutex);
    // The pointer outlives a growing vector, which moves only the unique_ptrs.
    for (const auto& entry : slicers)
        if (entry.first == id) return entry.second.get();
    return fallback && !slicers.empty() ? slicers.front().second.get() : nullptr;
}

int SlicerRegistry::getSlicerCount() const
{
    std::lock_guard<std::mutex> lock(mutex);
    return static_cast<int>(slicers.size());
}
