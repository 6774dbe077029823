#pragma once

#include "engine/modulation/EnvelopeAPI.h"
#include "engine/modulation/SegmentShaper.h"
#include "engine/modulation/Stage8.h"
#include "dsp/CurveShape.h"
#include "dsp/MinBLEP.h"
#include "foundation/HotPath.h"

#include <cstdint>

/**
    Plays a point list as a control signal from 0 to 1: walks the segments at a
    speed factor, shapes each by its shape id and curve, loops back to the loop
    start while held, jumps to the release segment on release, and smooths every
    jump. Modes of tick, advance and renderBlock: 0 held, 1 released, 2 stolen
    (fast fade).

    Loading copies the list; the renderer never writes into the caller's list and
    never allocates after construction.
*/
class Stage8Envelope : public EnvelopeAPI
{
public:
    static constexpr int kMaxSegments = Stage8::kMaxSegments;
    /** Samples rendered per block by advance. */
    static constexpr int kBlockSize = 128;

    /** Whether render mode leaves this envelope resting on its held level: held (mode 0, not released)
        on its last segment, so a block would repeat restLevel and change nothing. */
    bool restsOnHeldLevel(int mode) const { return mode == 0 && released == 0 && segment >= segmentCount - 1; }

    // The state a block reads and writes comes first, so that a block touches few cache lines; first of
    // all what a resting envelope's block reads (restsOnHeldLevel, restLevel and advance's checks).
    int segmentCount = 0;
    int segment = 0;
    int released = 0;
    int done = 0;
    /** Samples to wait before the envelope starts (advance only). */
    int delay = 0;
    int restingReported = 0;
    /** Copies of levels[segmentCount - 1], starts[segment + 1] and shapes[segment], kept with every
        change to them, so that a held block reads none of the segment arrays. */
    float restLevel = 0.0f;
    int segmentEnd = 0;
    int segmentShape = 0;
    float level = 0.0f;
    float position = 0.0f;
    float step = 0.0f;
    float savedStep = 0.0f;
    float progressStep = 0.0f;
    float savedProgressStep = 0.0f;
    float delta = 0.0f;
    float shapeValue = 0.0f;
    int tickSize = 1;
    float tickSizeF = 1.0f;
    /** Speed factor x tempo ratio. */
    float speed = 1.0f;
    int fastRelease = 0;
    float releaseRemaining = 0.0f;
    float progressPerSample = 0.0f;
    float progress = 0.0f;
    float progressPerTick = 0.0f;
    int curveFlipped = 0;
    int stepStarted = 0;
    /** 0 runs freely; 1 stops at the next segment end; 2 passes one segment end, then becomes 1. */
    int holdMode = 0;
    int advanceEventIndex = 0;
    /** Sample index of the last loop wrap within a block. */
    int eventIndex = 0;
    int tag = 0;
    int loopStart = -1;
    int loopLength = 0;
    float speedKnob = 0.5f;
    float pendingSpeedKnob = 1.0f;
    bool speedPending = false;
    float referenceTempo = 120.0f;
    float tempo = 120.0f;
    MinBLEPNormSinusoid outputSmoother;
    MinBLEPNormSinusoid stepSmoother;
    float holdLevels[kMaxSegments + 1] = {};
    int midPoints[kMaxSegments + 1] = {};
    float slopes[kMaxSegments + 1] = {};
    float levels[kMaxSegments + 1] = {};
    int starts[kMaxSegments + 1] = {};
    int shapes[kMaxSegments + 1] = {};
    /** Copy of the loaded list (lengths raised to at least 1). */
    Stage8 stages;
    /** The loaded list's lengths as given (0 allowed): the segment starts follow these. */
    int listLengths[kMaxSegments + 1] = {};
    CurveShape curve{1.0f};
    SegmentShaper shaper;

    /** A reset 8-segment list, no loop, tag 0. */
    Stage8Envelope();
    /** Looping, tag -1. */
    Stage8Envelope(const Stage8& list, float startOffset);
    Stage8Envelope(const Stage8& list, int loopFlag, int tag);
    Stage8Envelope(const Stage8& list, int loopFlag, int tag, float startOffset);
    ~Stage8Envelope() override = default;

    void load(const Stage8& list, int loopFlag, int newTag, float startOffset, int holdFlag, int newDelay,
              float newTempo, int seekScaled);

    void setTickSize(int n) override;
    void setTag(int value) override { tag = value; }
    /** Back to segment 0 (the output glides from the old level). */
    virtual void restart();
    /** One tick; returns the done flag. */
    virtual int tick(int mode, float& outLevel, int& outActive, int& outEvent);
    /** Advances count samples when one value per block is enough; returns the done flag. */
    virtual int advance(int mode, float& outLevel, int& outActive, int count, int& outEvent);

    /** Fills count (at most 128) levels and done flags. */
    void renderBlock(int count, int mode, float* outLevels, int* outDone, int& outEvent,
                     int& outFirstEventIndex, int& outResting);
    /** Jumps to a sample position. */
    void seek(float samplePosition, int scaled);
    /**
        Keeps a looping envelope that has not been released in time with a song: its list's times are
        beats of the song (a time unit is 100 beats), the song at songBeats runs at songTempo (beats per
        minute) and sampleRate. The envelope runs at that tempo, and when it is more than slackBeats away
        from the song's place in its loop (the song jumped, or its tempo changed within a block) it moves
        there. Answers whether it moved.
    */
    bool followSong(double songBeats, double songTempo, double slackBeats, float sampleRate);
    /** Takes over an edited list while a looping envelope plays. */
    void reloadWhilePlaying(const Stage8& list);
    /** The speed knob now, or at the next loop wrap. */
    void setSpeed(float knob, bool atNextLoop);
    /** Takes effect at the next speed change. */
    void setTempo(float t) { tempo = t; }
    /** Lets an envelope that stops at segment ends pass one more end. */
    void stepOnce();
    int lastSegment() const { return segmentCount - 1; }
    float progressFraction() const;

protected:
    /** Copies list into stages and keeps its lengths as given. */
    void takeList(const Stage8& list);
    void setupSegments(bool takeFirstLevel);
    void setSegmentCurvature(int s);
    void enterSegment(int s, float startLevel, float progressFallback);
    void startFastFade(int s);
    /** One step of the state machine; returns the done flag. */
    int stepState(int mode, float& outLevel, int& outEvent);
    void continueSegment(int s, int t, bool inRelease);
    float speedFromKnob(float knob) const;
    /** Brings segmentEnd, segmentShape and restLevel up to date. */
    void refreshSegmentCopies();
    /** What tick makes of the levels of count ticks, in order; they are the list's own here. */
    virtual void shapeTickLevels(int, float*, int) {}
    /** renderBlock inside a held straight segment: the block ends at position blockEnd. */
    void renderHeldLine(int count, float blockEnd, float* outLevels, int* outDone);
    /** renderBlock on a released straight or fast-fading last segment, up to and including the
        sample that finishes the envelope; returns the samples rendered. */
    int renderReleaseLine(int count, float* outLevels, int* outDone);

private:
    /** advance during the start delay: true (silent, inactive) while it lasts, else count is cut to the
        samples after it. */
    NIMBRA_COLD_PATH bool waitOutDelay(int& count, float& outLevel, int& outActive);
    /** advance over more than one block: tick by tick. */
    NIMBRA_COLD_PATH int advanceByTicks(int mode, float& outLevel, int& outActive, int count, int& outEvent);
};
