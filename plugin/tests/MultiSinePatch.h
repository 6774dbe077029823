#pragma once

#include "engine/part/PartParamLayout.h"
#include "foundation/ChoiceValues.h"
#include "plugin/KestrinEngine.h"

/** Layer A of part plays a sine at the key's pitch, the other layers are off (tests' own patch). */
inline void makeSinePatch(KestrinEngine& part)
{
    for (int layer = 0; layer < 4; ++layer)
    {
        const int b = kLayerBase + kLayerStride * layer;
        const struct
        {
            int id;
            float value;
        } settings[] = {{196, layer == 0 ? 1.0f : 0.0f}, // layer on
                        {0, intToParam(1)},              // sine
                        {1, 0.75f},                      // level
                        {11, 0.5f},                      // pan centred
                        {6, 0.5f},                       // coarse tune centred
                        {7, 0.5f},                       // fine tune centred
                        {19, intToParam(2)},             // key tracking
                        {9, intToParam(24)},             // no semitone shift
                        {303, 1.0f}};                    // cutoff open
        for (const auto& s : settings)
            part.setParameter(b + s.id, s.value);
    }
    part.setParameter(kLayerBase + 12, intToParam(2)); // no octave shift
    part.setParameter(2499, 0.75f);                    // engine gain
    part.setParameter(2496, intToParam(63));           // polyphony
    part.setParameter(2526, intToParam(3));            // time scale "Normal": the part runs at the host's tempo
}
