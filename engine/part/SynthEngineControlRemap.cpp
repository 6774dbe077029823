#include "engine/part/LearnRemapListener.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjArray.h"

void SynthEngine::notifyCustomControlRemap()
{
    if (remapListener == nullptr || !isCustomControlsEnabled()) return;
    XjIntArray oldIds;
    XjIntArray newIds;
    for (int e = 0; e < remapCount; ++e)
    {
        const int from = remap[e][0];
        const int to = remap[e][1];
        if (from < 0 || to < 0 || from == to) continue;
        oldIds[oldIds.count] = customControlBase + from;
        newIds[newIds.count] = customControlBase + to;
    }
    if (oldIds.count > 0) remapListener->remapLearnedIds(oldIds, newIds);
}
