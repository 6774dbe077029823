#pragma once

#include <memory>

class LFO;

/**
    The instrument's LFO as the composite units drive it: set up, re-timed, ticked once per block.
    It keeps the LFO behind a pointer so that the composite headers need not see the voice engine's
    headers. The LFO is allocated at construction only.
*/
class ModulationLfo
{
public:
    /** Centre 0.5, depth 0.5, rate 0, sine; its random generator starts from a fixed seed. */
    ModulationLfo();
    ~ModulationLfo();
    ModulationLfo(const ModulationLfo&) = delete;
    ModulationLfo& operator=(const ModulationLfo&) = delete;

    /** Centre, depth and a rate knob (the rate is ten times the knob). */
    void setup(float centre, float depth, float rateKnob);
    /** Also restarts the phase. */
    void setWaveform(int waveform);
    /** The random settings of the wandering shapes. */
    void setWander(float rateWander, float randomAmount, int randomDirection);
    /** Shifts the output so that its lowest point is 0. */
    void setUnipolar(bool on);
    void setSampleRate(float hz);
    void setRate(float hz);
    void setDepth(float depth);
    /** Back to the start of its cycle and of its random sequence, as at a note. */
    void restart();
    /** Advances frames and returns the value. */
    float tick(int frames);

    /** A source value x in 0..1 as a bipolar contribution of the given depth: depth (2x - 1). */
    static float bipolar(float x, float depth);

private:
    static constexpr unsigned kSeed = 12456;
    std::unique_ptr<LFO> lfo;
};
