/*
 * Builds an envelope list for tests from literal levels, lengths and shapes, deriving the point
 * times from the lengths.
 */
#pragma once

#include "engine/modulation/GrooveEnvelopeInitializer.h"

#include <initializer_list>

/** A list of the given point levels, segment lengths and segment shapes (n = lengths). */
inline MultiModeEnvelopeInitializer makeList(std::initializer_list<float> levels,
                                             std::initializer_list<int> lengths,
                                             std::initializer_list<int> shapes = {})
{
    const int n = static_cast<int>(lengths.size());
    MultiModeEnvelopeInitializer list(n);
    int i = 0;
    for (float l : levels)
        list.levels[i++] = l;
    i = 0;
    for (int length : lengths)
    {
        list.lengths[i] = length;
        /* Times accumulate at 0.001 per length unit: lengths 10 and 20 put the points 0.01 and
           0.03 after times[0]. */
        list.times[i + 1] = list.times[i] + 0.001f * static_cast<float>(length);
        list.shapes[i] = 0;
        list.curves[i] = 0.5f;
        ++i;
    }
    /* Runs last so that given shapes replace the default 0; segments beyond them keep it. */
    i = 0;
    for (int shape : shapes)
        list.shapes[i++] = shape;
    return list;
}
