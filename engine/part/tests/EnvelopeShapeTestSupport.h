#pragma once

#include "engine/modulation/Stage8.h"

#include <cmath>

/**
    The point time of a span of the given seconds at 60 BPM: a time unit is 6000.0005 x sampleRate / tempo
    samples, so a hundred seconds at 60 BPM.
*/
constexpr float unitsOf(double seconds)
{
    return static_cast<float>(seconds * 60.0 / 6000.0005);
}

/** The summary value ("attk", "decy", "rels") of a span in seconds at 60 BPM: it spans 0.2 v^2 units. */
inline float summaryValueOf(double seconds)
{
    return static_cast<float>(std::sqrt(unitsOf(seconds) / 0.2));
}

/** Sets a point list of 3 linear segments with the given levels and point times in seconds at 60 BPM. */
inline void setPoints(Stage8& shape, const float (&levels)[4], const double (&seconds)[4])
{
    shape.setPointCount(3);
    shape.spaceTimesEvenly(0.001f);
    for (int i = 3; i >= 0; --i) // last point first: a time is kept between its neighbours
        shape.setTime(i, unitsOf(seconds[i]));
    for (int i = 0; i <= 3; ++i)
    {
        shape.setLevel(i, levels[i]);
        if (i < 3) shape.setShape(i, 0);
    }
}

/** 0 -> 1 over attack seconds, held at 1, released to 0 in 0.1 s. */
inline void setRiseAndHold(Stage8& shape, double attack)
{
    setPoints(shape, {0.0f, 1.0f, 1.0f, 0.0f}, {0.0, attack, attack + 0.1, attack + 0.2});
}

/** 0 -> 1 -> 0, each side lasting `side` seconds, resting at 0 (a looping envelope repeats the triangle). */
inline void setTriangle(Stage8& shape, double side)
{
    setPoints(shape, {0.0f, 1.0f, 0.0f, 0.0f}, {0.0, side, 2.0 * side, 2.0 * side + 0.01});
}
