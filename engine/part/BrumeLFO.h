#pragma once

#include "engine/modulation/LFO.h"

struct LfoSettings;

/**
    A part LFO: the base LFO mixed with a second LFO (the pulse LFO) by a depth,
    then scaled. With the second LFO on, the value is d x v x s + (1 - d) x v,
    where v is the base LFO's value and s the second LFO's.
*/
class BrumeLFO : public LFO
{
public:
    /** The second (pulse) LFO. */
    LFO second;
    /** 1 when the second LFO takes part. */
    int secondOn = 0;
    /** Share of the second LFO in the output, 0..1. */
    float secondDepth = 0.0f;
    /** Factor on the output. */
    float scale = 1.0f;
    /** The last value tick returned. */
    float output = 0.0f;

    BrumeLFO();

    /** Advances both LFOs by frames and returns the scaled mix. */
    float tick(int frames) override;
    /** tick(1). */
    float tickOne() { return tick(1); }
    /** Takes the settings a part LFO's parameters give (shape, centre, depth, rates, pulse, scale, options).
     */
    void applySettings(const LfoSettings& settings);
};
