#pragma once

#include "effects/models/BilinSection.h"
#include "effects/models/BiquadSection.h"
#include "effects/models/Clipper.h"
#include "effects/models/SampleBlock.h"

/**
    Output amplifier and transformer colouring for one channel: a driven, low-passed copy of
    the signal becomes harmonics (a polynomial of the copy, or what a soft clipper removes
    from it), which are filtered and added back. Mode 2 drives and clips the signal itself.
*/
struct HarmonicsStage
{
    float sampleRate = 44100.0f;
    Clipper clipper;
    BilinSection productFilter;
    BilinSection inputFilter;
    BilinSection outputFilter;
    BiquadSection colourFilter;
    float drive = 1.0f;
    float driveTarget = 1.0f;
    float driveSetting = 1.0f;
    float driveFactorA = 1.0f;
    float driveFactorB = 1.0f;
    float driveScale = 1.0f;
    float meterLevel = 0.0f;
    int mode = 1;
    float harmonic[6] = {};

    /** Drive fields 1, pass-through sections, mode 1, harmonics (0.2, 0, ...). */
    void init();
    /** Stores the rate here and in the four sections, then re-applies the mode. */
    void setSampleRate (float rate);
    /** 0: polynomial to x^4; 1: soft-clip residual; 2 (any other): driven, polynomial to x^7. */
    void setMode (int newMode);
    void setHarmonics (float c0, float c1, float c2, float c3, float c4, float c5);
    /** Takes another channel's settings; states, drive and meter stay. */
    void copySettings (const HarmonicsStage& other);
    /** One block: io in place, product receives the filtered harmonics. */
    void process (SampleBlock& io, SampleBlock& product);
    /** process, then the meter; returns the level before this block's decay. */
    float processAndMeter (SampleBlock& io, SampleBlock& product);
    /** Lets the meter fall by 2 %; returns it. */
    float decayMeter();
    /** Clears the four section states and the meter. */
    void reset();
};
