/*
 * Tells a listener which learned control ids moved after a remap, and turns a learned controller
 * value into a parameter value.
 */
#include "engine/part/LearnRemapListener.h"
#include "engine/part/SynthEngine.h"
#include "foundation/ChoiceValues.h"
#include "foundation/XjArray.h"

#include <algorithm>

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

float SynthEngine::applyLearnedValue(int id, float value, int choices)
{
    // Scaling by the count splits the range evenly: with 4 choices, 0.6 gives 2.4 and so choice 2,
    // while 1.0 gives 4 and is clamped to 3.
    if (choices >= 2 && choices != 9999888)
        value = intToParam(std::clamp(static_cast<int>(static_cast<float>(choices) * value), 0, choices - 1));
    // Layer A's octave moves every layer's octave.
    constexpr int kOctaveA = 19;
    if (id == kOctaveA)
        for (int layer = 1; layer < 4; ++layer)
            setParameter(kOctaveA + 422 * layer, value);
    return value;
}
