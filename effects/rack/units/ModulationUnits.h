#pragma once

// The modulation family of native units: the phasers, the waveshaper, the flanger, the chorus
// and the tremolo, with the small helpers they share.

/** Registers the family's unit classes with the effect type registry. */
void registerModulationUnits();

/** A parameter value kept within 0..1 (NaN is refused by the callers before). */
inline float clampUnit(float x)
{
    return x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
}

/**
    The LFO rate of a rate knob: free x x 15 Hz, synced one cycle per note value at the tempo.
    A tempo that is not a positive number stops a synced LFO; the rate stays within 0..100 Hz.
*/
float modulationRateHz(float x, bool synced, float tempo);

#include <algorithm>
#include <cstring>

/**
    Runs a two-channel process on a block whose second channel may be missing (a null pointer):
    the left input then stands in for the right one and the right output is dropped.
*/
template <class Process>
void processAsStereo(float* const* in, float* const* out, int frames, Process&& run)
{
    if (in[1] != nullptr && out[1] != nullptr)
    {
        run(in, out, frames);
        return;
    }
    float scratch[128];
    for (int at = 0; at < frames; at += 128)
    {
        const int n = std::min(128, frames - at);
        std::memcpy(scratch, in[0] + at, sizeof(float) * size_t(n));
        float* chunkIn[2] = {in[0] + at, scratch};
        float* chunkOut[2] = {out[0] + at, scratch};
        run(chunkIn, chunkOut, n);
    }
}
