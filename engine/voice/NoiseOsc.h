#pragma once

#include "engine/modulation/LadderFilter.h"
#include "engine/voice/Osc.h"

#include <cstdint>

/** The noise source of a layer: white noise from a generator of its own, spread to stereo
    by a width control and coloured by a morphing four-pole low-pass per channel. */
class NoiseOsc : public Osc
{
public:
    /** Filters at 44100 Hz with cutoff 10000 Hz and resonance 0.5, then init(440, 44100, 0). */
    NoiseOsc();
    ~NoiseOsc() override = default;

    /** Re-initialises the base fields and the seed: int(r x seedFactor x 12345678 + 2222), r in [0, 1).
        Seed factor 0 gives every voice the same noise. */
    void init(float frequencyIn, float sampleRateIn, float seedFactor);
    /** Uniform noise in [-1, 1) from a 32-bit linear congruential generator. */
    float generate() override;
    /** p1 colour (cutoff), p2 filter morph, p3 stereo width; the frequency list is ignored. */
    void render(float* left, float* right, int frames, float p1, float p2, float p3, int hasFrequencyList,
                const float* frequencyList) override;

    /** The cutoff in Hz for a colour value: (1 - 0.5 p1)^3 x 18930 + 70. */
    static float cutoffForColour(float p1);

    uint32_t seed = 2222;
    LadderFilter filterLeft;
    LadderFilter filterRight;
};
