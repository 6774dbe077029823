#pragma once

#include <cstdint>

/**
    Mix-in of the continuous controls (knobs and sliders): the gesture-finished
    flag, cleared at mouse-down and set to 1 before the final value of a gesture is
    reported (and for a reset to the default value).
*/
class ContinuousControlAPI
{
public:
    int32_t gestureFinished = 0;
};
