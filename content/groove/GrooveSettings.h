#pragma once

#include "content/groove/SliceSequence.h"

/**
    A groove template (the sequence) with the timing settings that a loop
    oscillator applies to its pattern: grid, snap, swing, thinning, shift,
    gravity and hold.
*/
class GrooveSettings : public SliceSequence
{
public:
    explicit GrooveSettings(void* owner = nullptr) : SliceSequence(1), owner(owner) {}

    /** The template: one bar when null, else a copy without onsets closer than 20 ticks. */
    void setSequence(const SliceSequence* sequence);
    /** The grid length in beats of the grid choice; 0 for no grid. */
    double getGridBeats() const;
    /** The groove offset in beats at tempo; 0 unless shiftOn. */
    double getShiftBeats(double tempo) const;
    void setOwner(void* newOwner) { owner = newOwner; }

    float grid = 0.0f;
    float snapStrength = 1.0f;
    float thinning = 0.0f;
    float swing = 0.0f;
    float shiftOn = 0.0f;
    float fineShift = 0.0f;
    float coarseShift = 0.0f;
    float grooveOn = 0.0f;
    float templateOn = 0.0f;
    float snapOn = 0.0f;
    float gravity = 0.0f;
    void* owner = nullptr;
    int hold = 0;
};
