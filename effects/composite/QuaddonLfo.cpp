/*
 * Hides the engine's LFO behind a private State, so that users of the header never see the
 * engine's modulation headers. Calls are passed straight on to that one LFO, which keeps the cycle
 * between calls.
 */
#include "effects/composite/QuaddonLfo.h"

#include "engine/modulation/LFO.h"

struct QuaddonLfo::State
{
    LFO lfo;
};

QuaddonLfo::QuaddonLfo() : state(std::make_unique<State>()) {}

// Defined here because unique_ptr needs the complete State type to delete it.
QuaddonLfo::~QuaddonLfo() = default;

void QuaddonLfo::setup(float centre, float depth, float knob)
{
    state->lfo.setupScaledRate(centre, depth, knob);
}

void QuaddonLfo::setWaveform(int w)
{
    state->lfo.setWaveform(w);
}

void QuaddonLfo::setRateWander(float amount)
{
    state->lfo.setRateWander(amount);
}

void QuaddonLfo::setRandomAmount(float amount)
{
    state->lfo.setRandomAmount(amount);
}

void QuaddonLfo::setRandomDirection(bool on)
{
    state->lfo.setRandomDirection(on ? 1 : 0);
}

void QuaddonLfo::setRate(float hz)
{
    state->lfo.setRate(hz);
}

void QuaddonLfo::setSampleRate(float rate)
{
    state->lfo.setSampleRate(rate);
}

void QuaddonLfo::setDepth(float depth)
{
    state->lfo.setDepth(depth);
}

float QuaddonLfo::restart(int frames)
{
    return state->lfo.restart(frames, 0.0f, 0.0f);
}

float QuaddonLfo::tick(int frames)
{
    return state->lfo.tick(frames);
}
