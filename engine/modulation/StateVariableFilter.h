#pragma once

#include "dsp/LinearRamp.h"

#include <cmath>
#include <limits>

/** True unless x is NaN or a nonzero value no larger than the smallest normal float. Inline: every
    filter block asks it of each state. */
inline bool isFiniteNormal(float x)
{
    if (std::isnan(x)) return false;
    return x == 0.0f || std::fabs(x) > std::numeric_limits<float>::min();
}

/**
    Two-integrator state-variable filter. Every sample runs two passes of the same update
    with the same input (two-times oversampling without interpolation) and outputs the mean
    of the chosen node of both passes. The driven forms subtract a cubic term from the
    band-pass state; the two-stage forms run a second stage on the first one's output.
    All process forms work in place.
*/
class StateVariableFilter
{
public:
    /** 44100 Hz, 1000 Hz linear at resonance 0, cubic 0.03 x damping, cleared state. */
    StateVariableFilter();

    /** f and q from a cutoff in Hz and a resonance 0..1; nonlinear sets the cubic term. */
    void setCutoffResonance(float cutoffHz, float resonance, bool nonlinear);
    /** Turns variant (0 low-pass .. 1 high-pass) into the two morph weight targets. */
    void setVariant();
    /** Clears all four states when any of them is NaN or subnormal. */
    void flushDenormals();
    /** Sets the sample rate and clears the states. */
    void setSampleRate(float rate);
    /** Whether other holds the same coefficients, states and ramps bit for bit, so that it would
        turn the same input into the same output. */
    bool sameStateAs(const StateVariableFilter& other) const;
    /** Clears the four states. */
    void clearState() { lp1 = bp1 = lp2 = bp2 = 0.0f; }

    void processLowpass(float* samples, int n);
    void processHighpass(float* samples, int n);
    /** processLowpass of this filter on left and of other on right, run side by side. */
    void processLowpassPair(StateVariableFilter& other, float* left, float* right, int n);
    /** processHighpass of this filter on left and of other on right, run side by side. */
    void processHighpassPair(StateVariableFilter& other, float* left, float* right, int n);
    void processLowpassDriven(float* samples, int n);
    void processHighpassDriven(float* samples, int n);
    void processBandpassDriven(float* samples, int n);
    void processLowpassDriven24(float* samples, int n);
    void processHighpassDriven24(float* samples, int n);
    void processBandpassDriven24(float* samples, int n);
    void processMorph(float* samples, int n);
    void processMorph24(float* samples, int n);

    /** The nonlinear forms above, for processPair. */
    enum class Form
    {
        LowpassDriven,
        HighpassDriven,
        BandpassDriven,
        LowpassDriven24,
        HighpassDriven24,
        BandpassDriven24,
        Morph,
        Morph24
    };
    /** A nonlinear form of this filter on left and of other on right, run side by side. */
    void processPair(Form form, StateVariableFilter& other, float* left, float* right, int n);

    /** The linear two-pass low-pass of one sample on stage 1. */
    float lowpassSample(float x);
    /** The linear two-pass high-pass of one sample on stage 1. */
    float highpassSample(float x);

    // A block's coefficients, states and group weights come first and together (see weights below).
    float f = 0.0f;
    float q = 0.0f;
    float lp1 = 0.0f, bp1 = 0.0f;
    float lp2 = 0.0f, bp2 = 0.0f;
    /** Coefficient of the cubic band-pass term; 0 = linear. */
    float cubic = 0.0f;
    /** 0.9 x the resonance, or 0.009 for a nonlinear call at resonance below 0.01. */
    float dampingResonance = 0.0f;

    /** Weights of the linear forms' four-sample groups (see the .cpp): output lanes and state lanes. */
    struct GroupWeights
    {
        alignas(16) float outFromLp[4], outFromBp[4], outFromInput[4][4];
        alignas(16) float stepFromLp[4], stepFromBp[4], stepFromInput[4][4];
    };

private:
    float weightsF = -1.0f, weightsQ = -1.0f;
    int weightsHigh = -1;
    GroupWeights weights{};

public:
    float fs = 44100.0f;
    float cutoffHz = 1000.0f;
    /** Morph position 0..1. */
    float variant = 0.0f;
    LinearRamp lowpassWeight;
    LinearRamp highpassWeight;

    /** Copies other's four states and morph weight ramps, the part that processing changes. */
    void copyStateFrom(const StateVariableFilter& other)
    {
        lp1 = other.lp1, bp1 = other.bp1, lp2 = other.lp2, bp2 = other.bp2;
        lowpassWeight = other.lowpassWeight;
        highpassWeight = other.highpassWeight;
    }

private:
    /** The group weights for the present f and q, made again only when they or the form change. */
    const GroupWeights& groupWeights(bool high);

    enum Node
    {
        kLow,
        kHigh,
        kBand
    };
    /** The linear low- or high-pass of stage 1 in one step per sample (no cubic term), four samples
        at a time where the run is long enough. */
    template <Node node> void processLinear(float* samples, int n);
    template <Node node> void processLinearPair(StateVariableFilter& other, float* left, float* right, int n);
};
