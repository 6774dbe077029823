#pragma once

#include "content/groove/EditGroupFull.h"
#include "content/groove/SlicedLoopOsc.h"
#include "engine/modulation/GrooveLoopPlayer.h"

#include <memory>
#include <vector>

class SampleProject;

/** The edit groups of a groove envelope: one full group that collects the loop's silent output. */
class GrooveEnvelopeEditGroupBundle : public EditGroupBundle
{
public:
    GrooveEnvelopeEditGroupBundle() : EditGroupBundle(1, true) {}
    EditGroupFull& getFullGroup() const { return static_cast<EditGroupFull&>(*getGroup(0)); }
};

/**
    A groove loop as an envelope follows it: the loop and the loop players that
    its envelopes take. Players are made by prepare, off the audio thread; an
    envelope that starts with the groove takes one without allocating. The loop
    (and its clip) must outlive the envelopes that play it.
*/
class GrooveEnvelopeGroove : public GrooveLoop
{
public:
    explicit GrooveEnvelopeGroove(const Loop& loop);

    /** Makes players until count are spare, each ready for the loop, and loads the clip's audio. */
    void prepare(int count);
    /** A spare player, handed over to the caller; null when none is left. */
    GrooveLoopPlayer* createLoopPlayer() override;
    /** Takes back a player this groove handed out; its room was kept, so nothing allocates. */
    void recycleLoopPlayer(GrooveLoopPlayer* player) override;
    int getSpareCount() const { return static_cast<int>(spares.size()); }
    const Loop& getLoop() const { return loop; }

    /**
        The loop at index of the first suite of the project's "Groove Envelopes"
        category; null when none. May read the category and suite from disk on
        first use: call it off the audio thread.
    */
    static Loop* findLoop(SampleProject& project, int index);

private:
    const Loop& loop;
    std::vector<std::unique_ptr<GrooveLoopPlayer>> spares;
};

/**
    The sliced loop oscillator of one groove envelope on its own bundle of one
    full group. Frame by frame it clears the group's block, renders one frame of
    the loop into it and reads the group's frame as the envelope's level, and
    whether a slice started in that frame.
*/
class GrooveEnvelopePlayer : public GrooveLoopPlayer, private SequenceCallback
{
public:
    GrooveEnvelopePlayer();

    /** Makes room for loop so that a later attach of it allocates nothing. */
    void reserve(const Loop& loop) { osc.reserve(loop); }
    /** Starts the groove's loop from its first step, legato; grooveFlag plays the loop reversed. */
    void attach(GrooveLoop* groove, float sampleRate, bool grooveFlag) override;
    float renderFrames(int frames, float tempo, int release) override;
    bool isPlaying() const { return playing; }
    /** Whether a slice started in the last rendered frame. */
    bool noteStarted() const { return noteStart; }
    EditGroupFull& getGroup() const { return bundle.getFullGroup(); }
    const SlicedLoopOsc& getOscillator() const { return osc; }

private:
    int onSequenceEvent(int, int, int, int, int, int, float, float, float, const Loop*) override { return 0; }
    float getTempo() override { return tempo; }

    GrooveEnvelopeEditGroupBundle bundle;
    SlicedLoopOsc osc{440.0f, 44100.0f, 0, 1};
    float tempo = 120.0f;
    bool playing = false;
    bool noteStart = false;
};
