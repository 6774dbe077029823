#pragma once

class GrooveLoopPlayer;

/**
    A groove loop as an envelope list names it. The groove player implements it;
    the envelopes only ask it for a loop player.
*/
class GrooveLoop
{
public:
    virtual ~GrooveLoop() = default;
    /**
        A new loop player (with its edit group) for one envelope; the envelope owns
        and deletes it. Called when a groove envelope first starts with a groove,
        which may be on the audio thread: the implementation hands out a player it
        built beforehand instead of allocating there. Null when none is available.
    */
    virtual GrooveLoopPlayer* createLoopPlayer() = 0;
    /**
        Takes back a player that createLoopPlayer handed out, when its envelope moves
        to another groove. May be called on the audio thread: the implementation keeps
        the player for a later createLoopPlayer without allocating or freeing.
    */
    virtual void recycleLoopPlayer(GrooveLoopPlayer* player) = 0;
};

/** The sliced-loop player and edit group a groove envelope keeps for its groove. */
class GrooveLoopPlayer
{
public:
    virtual ~GrooveLoopPlayer() = default;
    /** Attaches the loop, set up for the sample rate; grooveFlag is the edit group's first option. */
    virtual void attach(GrooveLoop* loop, float sampleRate, bool grooveFlag) = 0;
    /**
        Plays frames frames of the attached loop silently at tempo (beats per
        minute); release non-zero stops its steps. Returns the loop's level 0..1 at
        the last frame.
    */
    virtual float renderFrames(int frames, float tempo, int release) = 0;
};
