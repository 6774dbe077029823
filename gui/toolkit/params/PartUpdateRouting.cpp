/*
 * Decides by a parameter's tag whether a change refreshes everything at once, queues a sliced
 * refresh of one part, or goes on to its own controls.
 */
#include "gui/toolkit/params/PartUpdateRouting.h"

#include "gui/toolkit/params/ParameterUpdateQueue.h"

PartUpdateRouting::PartUpdateRouting (int numParts, int parametersPerPart)
    : partCount (numParts), stride (parametersPerPart)
{
}

int PartUpdateRouting::partIndexOfTag (int tag, bool alternate) const
{
    // With the default stride, part 3 matches tag 3 x 2936 + 663 = 9471.
    const int offset = kMasterParameterCount + (alternate ? 2 : 1);
    for (int part = 0; part < partCount; ++part)
        if (tag == part * stride + offset)
            return part;
    return -1;
}

bool PartUpdateRouting::routeControlUpdate (ParameterUpdateQueue& queue, ParameterUpdateTarget& target,
                                            int tag) const
{
    if (tag == kFullRefreshTag)
        target.updateAll_PC (-1, 1, -1, nullptr);

    // The full-refresh tag 294 lies below 663, so it matches no part and returns true.
    const int part = partIndexOfTag (tag, false);
    if (part < 0)
        return true;

    const int first = part * ParameterUpdateQueue::kPartFactor;
    // Slices do not replace each other when posted, so the old ones are removed first; for part 3
    // the range is 120000 to 159999.
    queue.clearUpdates (ParameterUpdateQueue::kRefreshPartSlice, first,
                        first + ParameterUpdateQueue::kPartFactor - 1);
    queue.postUpdate (ParameterUpdateQueue::kRefreshPartSlice, 0.0f, nullptr, first);
    return false;
}
