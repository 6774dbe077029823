#pragma once

#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "engine/modulation/GrooveLoopPlayer.h"
#include "engine/modulation/Stage8Envelope.h"
#include "dsp/LinearRamp.h"

#include <memory>

/**
    A point-list envelope with a bipolar depth control on its output (0.5 is
    neutral, 1 passes the envelope, 0 inverts it). Started with a groove, it
    plays the groove's loop silently in time with its tempo and its level is the
    loop's level; the point list still decides when it is done.
*/
class GrooveEnvelope : public Stage8Envelope
{
private:
    /** Set while the point list renders a stretch itself, so that its own ticks do not advance the groove. */
    bool inStretch = false;

public:
    // What every tick and block reads comes first.
    bool grooveActive = false;
    bool releaseLatched = false;
    /** 0..1; 0.5 is neutral. */
    float depth = 1.0f;
    /** Taken from the groove of the first start with one; given back when a start brings another groove. */
    std::unique_ptr<GrooveLoopPlayer> loopPlayer;
    /** The groove that loopPlayer came from and was made ready for. */
    GrooveLoop* loopPlayerSource = nullptr;
    LinearRamp levelRamp;
    /** Follower state: peak of the current window, samples in it, previous peaks, windows seen. */
    float followerPeak = 0.0f;
    int followerSamples = 0;
    float previousPeaks[3] = {};
    int followerBlocks = 0;
    float threshold = 0.0f;

    GrooveEnvelope();
    ~GrooveEnvelope() override = default;

    void start(const GrooveEnvelopeInitializer& list, int loopFlag, int newTag, float spare, float sampleRate,
               float startOffset, int holdFlag, int newDelay, float newTempo);

    int tick(int mode, float& outLevel, int& outActive, int& outEvent) override;
    int advance(int mode, float& outLevel, int& outActive, int count, int& outEvent) override;

    /** The point list's block (Stage8Envelope::renderBlock), its levels replaced by the groove's while one plays. */
    void renderGrooveBlock(int count, int mode, float* outLevels, int* outDone, int& outEvent, int& outFirstEventIndex,
                           int& outResting);

    /** The depth shaping of an envelope level v. */
    float applyDepth(float v) const;

protected:
    /** The depth and groove shaping that tick applies, for levels rendered without it. */
    void shapeTickLevels(int mode, float* levels, int count) override;

private:
    void clearFollower();
    /** Keeps a player made ready for groove: the one held when it came from groove, else one of groove's own. */
    void takeLoopPlayer(GrooveLoop& groove);
    /** The groove's level after count frames, or level when no groove plays. */
    float grooveLevel(int mode, int count, float level);
};
