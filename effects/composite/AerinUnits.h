#pragma once

#include "effects/composite/CompositeUnit.h"
#include "dsp/LatencyDelayLine.h"
#include "dsp/GainRampState.h"

/*
    The Aerin units: a channel strip (type 87) and a reverb (type 88), both composites of studio
    models. Their equaliser and compressor stages are studio table units, whose tables exist once the
    unit families are registered: building either unit registers them first.
*/

/**
    The channel strip: a switchable low cut (two equalisers), the console equaliser, a switchable
    tape limiter, a switchable enhancer, then a tape stage crossfaded in against a copy of the chain's
    signal delayed by the tape stage's latency, and the output level.
*/
class EffAerinChannel : public CompositeUnit
{
public:
    EffAerinChannel();

    void setParameter(int index, float value) override;
    /** As the frame, then the alignment delay follows the tape stage's latency at the new rate. */
    void setSampleRate(float hz) override;
    /** Resets the inner units and empties the alignment delay; the fade and output level go on. */
    void reset() override;
    /** The running chain's latency plus the tape stage's, by which the main path is aligned. */
    int wetLatency() override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;

    static const DizurezezDescription& description();

    bool isLowCutOn() const { return lowCutOn; }
    bool isLimiterOn() const { return limiterOn; }
    bool isEnhancerOn() const { return enhancerOn; }
    /** The tape crossfade: 1 is the chain's own signal, 0 the tape stage's. */
    float getTapeFade() const { return tapeFade.current; }
    float getTapeFadeTarget() const { return tapeFade.target; }
    /** How many blocks the tape stage has processed. */
    long getTapeBlocks() const { return tapeBlocks; }

    /** The inner units, in build order. */
    enum Inner
    {
        kLowCutShelves,
        kLowCutFilter,
        kEqualiser,
        kLimiter,
        kEnhancer,
        kTape
    };

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void updateChain();
    void updateAlignment();

    EffModule& lowCutShelves;
    EffModule& lowCutFilter;
    EffModule& equaliser;
    EffModule& limiter;
    EffModule& enhancer;
    EffModule& tape;
    ParamSmoother tapeFade;
    LatencyDelayLine alignment;
    CompositeRamp output;
    float side[2][kUnitChunkFrames] = {};
    bool lowCutOn = false, limiterOn = false, enhancerOn = false;
    long tapeBlocks = 0;
};

/**
    The reverb: a send path (pitch shifter, tape echo, tape stage) on a scaled copy of the input,
    added back at the "Amount" level, then the main path (chorus, network reverb, console equaliser,
    compressor) on the sum, then the dry/wet mix. A "Colors" menu writes a row of echo and tape
    parameters at once.
*/
class EffAerinVerb : public CompositeUnit
{
public:
    static constexpr int kColors = 8;

    EffAerinVerb();

    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    /** Resets the inner units; the send level and the mix keep their course. */
    void reset() override;
    /** 2 when "Trails" is above its middle, else 1. */
    int getTailKind() const override;

    static const DizurezezDescription& description();

    /** The "Colors" row now in use, 0..7. */
    int getColor() const { return color; }
    float getSendLevel() const { return sendLevel.current(); }
    float getSendTarget() const { return sendLevel.target(); }
    /** How many blocks the send path has processed. */
    long getSendBlocks() const { return sendBlocks; }

    /** The inner units, in build order. */
    enum Inner
    {
        kPitchShifter,
        kEcho,
        kTape,
        kChorus,
        kReverb,
        kEqualiser,
        kCompressor
    };

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    EffModule& pitchShifter;
    EffModule& echo;
    EffModule& tape;
    EffModule& chorus;
    EffModule& reverb;
    EffModule& equaliser;
    EffModule& compressor;
    MacroCurve curves[10];
    CompositeRamp sendLevel;
    float send[2][kUnitChunkFrames] = {};
    int color = 0;
    long sendBlocks = 0;
};

/** Registers types 87 and 88 when the studio and stomp units they build are registered. */
void registerAerinUnits();
