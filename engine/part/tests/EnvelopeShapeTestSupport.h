#pragma once

#include "engine/modulation/Stage8.h"

/** Sets a point list of 3 linear segments with the given levels and times (time units of ten seconds). */
inline void setPoints(Stage8& shape, const float (&levels)[4], const float (&times)[4])
{
    shape.setPointCount(3);
    shape.spaceTimesEvenly(0.001f);
    for (int i = 3; i >= 0; --i) // last point first: a time is kept between its neighbours
        shape.setTime(i, times[i]);
    for (int i = 0; i <= 3; ++i)
    {
        shape.setLevel(i, levels[i]);
        if (i < 3) shape.setShape(i, 0);
    }
}

/** 0 -> 1 over attack, held at 1, released to 0. */
inline void setRiseAndHold(Stage8& shape, float attack)
{
    setPoints(shape, {0.0f, 1.0f, 1.0f, 0.0f}, {0.0f, attack, attack + 0.01f, attack + 0.02f});
}

/** 0 -> 1 -> 0, each side lasting `side`, resting at 0 (a looping envelope repeats the triangle). */
inline void setTriangle(Stage8& shape, float side)
{
    setPoints(shape, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0f, side, 2.0f * side, 2.0f * side + 0.001f});
}
