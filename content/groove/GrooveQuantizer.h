#pragma once

#include "content/groove/GrooveSettings.h"

#include <cstdint>

/**
    The pull of a pattern's steps towards the grid (with swing and gravity) or
    towards the onsets of a groove template, as a loop oscillator fits a loop
    to its groove settings and as the arpeggiator times its steps. Works in
    fixed storage, so it may run on the audio thread.
*/
class GrooveQuantizer
{
public:
    /** The most template onsets considered over one loop. */
    static constexpr int kMaxPoints = 512;

    /** Prepares the pull of settings for a loop of loopBeats; inactive without settings or with the groove off. */
    GrooveQuantizer(const GrooveSettings* settings, double loopBeats);

    /** Whether the settings move steps at all (grooveOn). */
    bool isActive() const { return settings != nullptr; }

    /**
        The ticks by which a step from begin to end moves in a pattern of length
        ticks at ticksPerQuarter; 0 when it stays (a rest, a step at the end, no
        pull). Apply it with SliceSequenceStep::wrappedBegin.
    */
    int64_t stepShift(int64_t begin, int64_t end, int64_t length, double ticksPerQuarter) const;

private:
    /** The offset in beats towards the step's target at m beats, before the pull strength. */
    double targetOffset(double m) const;

    const GrooveSettings* settings = nullptr;
    double grid = 0.0;
    double points[kMaxPoints] = {};
    int pointCount = 0;
};
