#pragma once

#include "engine/modulation/EnvelopeAPI.h"
#include "engine/modulation/Stage8.h"

/**
    A light envelope of exactly 8 segments with integer sample positions, no step
    or output smoothing and no curve shapes: the amplitude envelope of a playing
    slice. The sustain point is segment 7's start; a loop never starts beyond
    segment 6. Modes of tick: 0 held, 1 released, 2 stolen (fast fade).

    A list of fewer than 8 segments is padded: its segments before the sustain
    point come first, then zero-length holds at the sustain level, then its
    release segment as segment 7.
*/
class Stage8EnvelopeADSR : public EnvelopeAPI
{
public:
    static constexpr int kSegments = 8;

    float level = 0.0f;
    int position = 0;
    float holdLevels[kSegments] = {};
    int midPoints[kSegments] = {};
    float slopes[kSegments] = {};
    float levels[kSegments + 1] = {};
    int starts[kSegments + 1] = {};
    int shapes[kSegments] = {};
    int segment = 0;
    float step = 0.0f;
    float savedStep = 0.0f;
    float progressStep = 0.0f;
    float savedProgressStep = 0.0f;
    float delta = 0.0f;
    float progress = 0.0f;
    int tickSize = 1;
    int tag = 0;
    /** At most 6, -1 = none. */
    int loopStart = -1;
    /** At most 7. */
    int loopEnd = -1;
    int releaseRemaining = 0;
    int loopLength = 0;
    int released = 0;
    int done = 0;
    int fastRelease = 0;

    /** A reset 8-segment list, no loop, tag 0. */
    Stage8EnvelopeADSR();
    /** No loop. */
    Stage8EnvelopeADSR(const Stage8& list, int newTag);
    /** A set flag loops segments 0 to 7. */
    Stage8EnvelopeADSR(const Stage8& list, int loopFlag, int newTag);
    Stage8EnvelopeADSR(const Stage8& list, int newLoopStart, int newLoopEnd, int newTag);
    ~Stage8EnvelopeADSR() override = default;

    void load(const Stage8& list, int newLoopStart, int newLoopEnd, int newTag);

    void setTickSize(int n) override;
    void setTag(int value) override { tag = value; }
    /** Takes over a list's segments without touching the running state. */
    virtual void reload(const Stage8& list);
    /** One tick; returns the done flag. The level is not clamped. */
    virtual int tick(int mode, float& outLevel, int& outActive);

private:
    /** Per-segment set-up; returns the lengths (raised to at least 1). */
    void setupSegments(const Stage8& list, int* lengths);
    void enterSegment(int s, float startLevel, float fallback);
    void startRelease(int mode);
    /** One tick of segment s by its shape. */
    void continueSegment(int s, bool inRelease, int& outActive);
};
