#pragma once

#include <memory>

/**
    The engine's LFO for the Quaddon units, behind a header of its own: the composite frame's block
    toolkit uses names that the engine's modulation headers also use.
*/
class QuaddonLfo
{
public:
    QuaddonLfo();
    ~QuaddonLfo();

    /** Centre and depth, and a rate of ten times knob in Hz. */
    void setup(float centre, float depth, float knob);
    /** 0 sine, 1 wandering sine, 2 triangle, 3 square, 4 saw up, 5 saw down, 6 chaos, 8 random steps. */
    void setWaveform(int w);
    void setRateWander(float amount);
    void setRandomAmount(float amount);
    void setRandomDirection(bool on);
    /** Hz, at least 0.001. */
    void setRate(float hz);
    void setSampleRate(float rate);
    void setDepth(float depth);
    /** Starts the cycle again (random state too), moves frames in and gives the value there. */
    float restart(int frames);
    /** Advances frames; the value. */
    float tick(int frames);

private:
    struct State;
    std::unique_ptr<State> state;
};
