#pragma once

/**
    The loop oscillator of a layered note. Only what the part builds and pools
    is here so far: its construction settings.
*/
class SlicedLoopOsc
{
public:
    SlicedLoopOsc(int voices, float sampleRate, float frequency, int flagA, int flagB);
    virtual ~SlicedLoopOsc() = default;

    int voices;
    float sampleRate;
    float frequency;
    int flagA;
    int flagB;
    /** Voice index within the part's note pool, -1 while unbound. */
    int voiceIndex = -1;
};
