/*
 * Wraps one LFO behind plain forwarding calls, so what was set last stays in force from one tick
 * to the next.
 */
#include "effects/composite/ModulationLfo.h"

#include "engine/modulation/LFO.h"
#include "engine/modulation/ModMatrix.h"

ModulationLfo::ModulationLfo() : lfo(std::make_unique<LFO>())
{
    lfo->setupScaledRate(0.5f, 0.5f, 0.0f);
    // The fixed seed of a note restart: a unit and its restored copy wander alike.
    lfo->seed = kSeed;
}

// Defined here because the header only declares LFO, and unique_ptr needs the complete type to
// delete it.
ModulationLfo::~ModulationLfo() = default;

void ModulationLfo::setup(float centre, float depth, float rateKnob)
{
    lfo->setupScaledRate(centre, depth, rateKnob);
}

void ModulationLfo::setWaveform(int waveform)
{
    lfo->setWaveform(waveform);
}

void ModulationLfo::setWander(float rateWander, float randomAmount, int randomDirection)
{
    lfo->setRateWander(rateWander);
    lfo->setRandomAmount(randomAmount);
    lfo->setRandomDirection(randomDirection);
}

void ModulationLfo::setUnipolar(bool on)
{
    lfo->unipolar = on ? 1 : 0;
}

void ModulationLfo::setSampleRate(float hz)
{
    lfo->setSampleRate(hz);
}

void ModulationLfo::setRate(float hz)
{
    lfo->setRate(hz);
}

void ModulationLfo::setDepth(float depth)
{
    lfo->setDepth(depth);
}

void ModulationLfo::restart()
{
    lfo->restart(0, 0.0f, 0.0f);
    // Set after the restart, so that a direction left over from the last run cannot carry into the
    // new cycle.
    lfo->direction = 1.0f;
}

float ModulationLfo::tick(int frames)
{
    return lfo->tick(frames);
}

float ModulationLfo::bipolar(float x, float depth)
{
    return applyModDepth(x, 1, false, depth);
}
