#include "content/groove/SlicedLoopOsc.h"

#include "content/groove/Arpeggiator.h"

#include <algorithm>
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

void SlicedLoopOsc::advance(int frames, double tempo)
{
    if (!running || arpeggiator == nullptr || frames <= 0 || !(sampleRate > 0.0f)) return;
    const double beatsPerFrame = tempo * speed / 60.0 / sampleRate;
    length = arpeggiator->getPatternBeats();
    if (!(beatsPerFrame > 0.0) || !(length > 0.0)) return;
    if (position >= length) position = std::fmod(position, length);

    const double ticksPerQuarter = arpeggiator->getTicksPerQuarter();
    const double framesPerStep = arpeggiator->getFramesPerStep();
    const double halfFrame = 0.5 * beatsPerFrame;
    double from = position;
    double framesDone = 0.0;
    // Each pass covers the rest of the loop or of the stretch, whichever ends first; a loop shorter
    // than a frame still ends after a bounded number of passes.
    for (int pass = 0; framesDone < frames && pass < 4096; ++pass)
    {
        const double framesLeft = frames - framesDone;
        const double framesToEnd = (length - from) / beatsPerFrame;
        const bool wraps = framesToEnd <= framesLeft;
        const double to = wraps ? length : from + framesLeft * beatsPerFrame;
        ArpPattern::Step step;
        for (int i = 0; arpeggiator->getStep(i, step); ++i)
        {
            const double beat = static_cast<double>(step.begin) / ticksPerQuarter;
            // The window is shifted back by half a frame, so that a step on a sub-block boundary falls in
            // exactly one sub-block whatever the rounding of the running position.
            if (beat < from - halfFrame || beat >= to - halfFrame) continue;
            const int offset = std::max(0, static_cast<int>(framesDone + (beat - from) / beatsPerFrame + 0.5));
            if (offset >= frames) continue;
            const double stepFrames = static_cast<double>(step.end - step.begin) / ticksPerQuarter / beatsPerFrame;
            const auto start = static_cast<int64_t>(beat / length * framesPerStep * arpeggiator->getStepCount());
            arpeggiator->onSequenceEvent(step.code, step.velocity, static_cast<int>(stepFrames), start, offset);
        }
        if (!wraps)
        {
            from = to;
            break;
        }
        framesDone += std::max(framesToEnd, 0.0);
        from = 0.0;
        if (playMode == 2)
        {
            // Once: the pattern plays a single time.
            running = false;
            break;
        }
    }
    position = from;
}
