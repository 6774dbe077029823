#include "content/groove/SlicedLoopOsc.h"

#include <cmath>

SlicedLoopOsc::SlicedLoopOsc(int v, float rate, float hz, int a, int b)
    : voices(v), sampleRate(rate), frequency(hz), flagA(a), flagB(b)
{
}

void SlicedLoopOsc::startLoop(float rate, Arpeggiator* arp, double phase, double lengthBeats, float ratio,
                              const ArpGrooveState* grooveState, int mode)
{
    sampleRate = rate;
    arpeggiator = arp;
    groove = grooveState;
    startPhase = phase;
    length = lengthBeats;
    // The position lies within the pattern; a phase beyond its length wraps.
    position = lengthBeats > 0.0 ? std::fmod(phase, lengthBeats) : 0.0;
    if (position < 0.0) position += lengthBeats;
    speed = ratio;
    playMode = mode;
    running = true;
    stopRequested = false;
}

void SlicedLoopOsc::requestStop()
{
    stopRequested = true;
    running = false;
}

void SlicedLoopOsc::clear()
{
    arpeggiator = nullptr;
    groove = nullptr;
    startPhase = 0.0;
    position = 0.0;
    length = 0.0;
    speed = 1.0f;
    playMode = 0;
    running = false;
    stopRequested = false;
}
