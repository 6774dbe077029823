#pragma once

#include "content/groove/EditGroup.h"
#include "content/groove/Loop.h"
#include "content/groove/SlicePlayer.h"
#include "engine/voice/Osc.h"

#include <cstdint>
#include <memory>
#include <vector>

class Arpeggiator;
struct ArpGrooveState;

/** Receives the steps of a playing loop and supplies the tempo. */
class SequenceCallback
{
public:
    virtual ~SequenceCallback() = default;
    /** A step event (kinds 0..5); for a due sounding step (5) a non-zero answer silences it. */
    virtual int onSequenceEvent(int kind, int a, int b, int c, int d, int e, float f, float g, float h,
                                const Loop* loop) = 0;
    /** The tempo in beats per minute. */
    virtual float getTempo() = 0;
};

/**
    The loop oscillator of a layered note. It plays a groove loop slice by slice
    in time with the tempo on 12 slice voices into the edit groups of a bundle,
    and renders like any other voice source; for the note that holds the
    arpeggiator's keys it carries the arpeggiator's pattern instead (startLoop
    with the arpeggiator, advance).

    The slice voices are made by the first reserve() or loop start: an oscillator
    that only carries the arpeggiator's pattern (every note has one) never holds them.
    Starting a loop on the audio thread neither allocates nor touches a file as
    long as reserve() saw the loop first and its clip's audio is loaded.
*/
class SlicedLoopOsc : public Osc
{
public:
    static constexpr int kVoices = 12;
    /** The most steps that one frame starts. */
    static constexpr int kMaxStepsPerFrame = 2 * kVoices;

    /** One step of the play list, in output frames at the tempo it was built for. */
    struct PlayEntry
    {
        const float* leftData = nullptr;
        const float* rightData = nullptr;
        int frameCount = 0;
        float time = 0.0f;
        float duration = 0.0f;
        float leadIn = 0.0f;
        int sliceClass = 0;
        int sliceIndex = -1;
        int velocity = 127;
        int hold = 0;
        int active = 1;
        float slide = 0.0f;
        float strumSpeed = 0.25f;
    };

    /** analysisOnly: steps are scheduled and reported but no audio renders; randomizeAllowed: edit groups may vary steps. */
    SlicedLoopOsc(float frequency, float sampleRate, int analysisOnly, int randomizeAllowed);
    ~SlicedLoopOsc() override = default;

    //==============================================================================
    // Osc
    /** Reports the stop to the callback (event 3) and forgets it. */
    void stop() override;
    /** 1 once nothing is scheduled and no slice sounds any more. */
    int32_t getPlayState() override;
    /** One frame of every edit group's output; a bundle of one group is used when none is set. */
    void nextSample(float& left, float& right) override;
    /** frames of the loop into left and right (overwritten), releasing with the voice's release state. */
    void render(float* left, float* right, int frames, float p1, float p2, float p3, int useFrequencyList,
                const float* frequencyList) override;
    float generate() override;

    //==============================================================================
    /** Output rate for loop playback. */
    void setSampleRates(float frequency, float outputRate);
    /**
        Makes room (off the audio thread) for playing loop: the working copy's slices
        and pattern, the play list. A later startLoop of a loop no larger allocates nothing.
    */
    void reserve(const Loop& loop);
    void setEditGroupBundle(EditGroupBundle* bundle) { editGroups = bundle; }
    void setTempoFactor(float factor) { tempoFactor = factor; }
    /**
        Starts playing loop from its first step (or startFrame frames into it):
        builds the play list from a working copy, re-laid in the time-signature
        choice when one is given. reverse plays the steps in mirrored order (each
        step ends where its mirror image begins); legato lets every step sound up
        to the next onset when the groove is on. False when the loop cannot play
        (no bundle, audio or pattern, a step naming a missing slice, a pattern of
        no length).
    */
    bool startLoop(const Loop& loop, float velocityScale, int startFrame, const TimeSignatureChoice* timeSignature,
                   SequenceCallback* callback, int firstEntry, float tempoFactor, const GrooveSettings* grooves,
                   int playMode, bool reverse = false, bool legato = false);
    /**
        Rebuilds the working copy and play list from the playing loop with the current
        groove settings (re-laid in the time-signature choice when given) and carries
        on at the same position. False when nothing plays or the loop no longer can.
    */
    bool reapplyGroove(const TimeSignatureChoice* timeSignature, int rotation, float unused, bool legato);
    /** Takes the tempo for the frames that follow; renderBlock does this itself, per-frame callers call it. */
    void followTempo() { tempoNow = tempo(); }
    /**
        Renders frames of the playing loop: schedules due steps, renders the voices
        into the edit groups' blocks and adds the blocks into left and right.
        release 1 stops scheduling and releases the voices. Returns 1 when nothing sounds any more.
    */
    int renderBlock(float* left, float* right, int frames, int release);
    /** One frame of scheduling and voice rendering into the edit groups at their current frame. */
    int renderFrame(int release);
    /** The play state: 0 playing, -1 nothing to play. */
    int getState() const { return state; }
    int getEntryCount() const { return entryCount; }
    /** The play position in frames at the current tempo, within the loop; 0 for a loop without length. */
    int getFramesIntoLoop() const;
    /** frames at the current tempo in beats; 0 without a pattern. */
    float framesToBeats(float frames) const;
    /**
        Copies the entry before the next one (cyclically), its duration at the current tempo
        and the frames until the next step; 1 when that entry is a rest (or there is none).
    */
    int getPreviousEntry(PlayEntry& out, int& duration, int& countdown) const;
    const PlayEntry* getEntry(int i) const;
    /** Slice voice i, for inspection (an idle voice while no loop was reserved or started). */
    const SlicePlayer& getVoice(int i) const;
    /** tempo() x factor: the callback's tempo, else 120. */
    float tempo();

    /**
        Fits loop's pattern to the groove settings: thinning, the pull towards the
        grid (with swing and gravity) or the template's onsets, legato, then the
        groove offset of shiftBeats.
    */
    static void applyGroove(Loop& loop, const GrooveSettings* grooves, double shiftBeats, bool legato);
    /** A copy of loop's pattern with the groove applied; null without a pattern. */
    static std::unique_ptr<SliceSequence> computeGroovedSequence(const GrooveSettings& grooves, const Loop& loop);

    /**
        Starts the loop at phase (beats) for a pattern of lengthBeats, played at
        speed (a ratio of the tempo) with the groove state and play mode
        (0 loop, 1 chaos, 2 once). A stop request is cleared.
    */
    void startLoop(float sampleRate, Arpeggiator* arpeggiator, double phase, double lengthBeats, float speed,
                   const ArpGrooveState* groove, int playMode);
    /** Back to the idle state of a fresh oscillator: not running, no stop request. */
    void clear();
    /** Asks the running loop to stop; it is no longer running. */
    void requestStop();
    bool isStopRequested() const { return stopRequested; }
    bool isRunning() const { return running; }

    void setSpeed(float ratio) { speed = ratio; }
    float getSpeed() const { return speed; }
    /** A change to random order (1) starts drawing from where the pattern stands. */
    void setPlayMode(int mode)
    {
        if (mode == 1 && playMode != 1) chaosNext = -1, chaosRandomStart = false;
        playMode = mode;
    }
    int getPlayMode() const { return playMode; }
    /**
        Runs the loop for frames frames at tempo (beats per minute, before the
        speed ratio): every step of the arpeggiator's pattern whose start falls
        in this stretch is reported to the arpeggiator with its frame offset.
        The loop's length follows the pattern's current length.
    */
    void advance(int frames, double tempo);
    /** Starts the pattern again from its first step (in random order, from a random one). */
    void restart()
    {
        position = 0.0;
        chaosNext = -1;
        chaosRandomStart = true;
    }
    /**
        Keeps a pattern or loop that started at the song position in phase with the song: songBeats is the
        song position at the start of the frames that follow, songBeatsPerFrame its rate. When it does not
        continue from where the last call left it (the host's transport jumped or looped), the pattern or
        loop moves to the song position's place in it, as one started there would be.
    */
    void followSongPosition(double songBeats, double songBeatsPerFrame, int frames);
    /**
        Moves a playing loop to where a loop started at song position 0 would be at songBeats: as many
        frames into it as the song has run at its current rate (songBeatsPerFrame), within the loop's
        length. The step at that place plays next; at a step's own frame it plays at once.
    */
    void moveToSongPosition(double songBeats, double songBeatsPerFrame);

    /** Where the loop runs, in beats within the pattern (its start phase until it advances). */
    double getPosition() const { return position; }
    double getLength() const { return length; }
    double getStartPhase() const { return startPhase; }
    Arpeggiator* getArpeggiator() const { return arpeggiator; }
    const ArpGrooveState* getGrooveState() const { return groove; }

    int analysisOnly = 0;
    int randomizeAllowed = 1;
    /** Voice index within the part's note pool, -1 while unbound. */
    int voiceIndex = -1;

private:
    /** The working copy of loop, re-laid in the time signature when given, with the groove applied. */
    void makeWorkLoop(const Loop& loop, const TimeSignatureChoice* timeSignature, bool legato);
    bool buildPlayList(const Loop& source, bool keep);
    /** Mirrors the play list in time: a step at t lasting d moves to length - t - d; the order follows. */
    void mirrorPlayList();
    bool seek(int frame);
    /** The next step becomes the first at or after frame c of the loop (0 <= c), at the current tempo. */
    void placeAt(int c);
    /** Makes the slice voices unless they exist (allocates: off the audio thread, or at an unreserved start). */
    void makePlayers();
    void rebuildVoiceLists();
    /** The entry whose audio step m plays: its own, or a random or the previous one when its group swaps. */
    const PlayEntry& swappedSource(int m, EditGroup& group, int allowVariation);
    /** A random entry with a non-zero duration (at most 100 draws), else fallback. */
    int randomSoundingEntry(int fallback) const;
    /** Whether the nearest earlier entry with a duration still sounds at entry k's time. */
    bool ownerSoundsAt(int k) const;
    /** Random play order: the step after k, with countdown and due set to its length when it was drawn. */
    int nextRandomStep(int k, float scale, int& due);
    /** advance in random order (play mode 1): frames at beatsPerFrame, from the entry due next. */
    void advanceChaos(int frames, double beatsPerFrame);
    /** The number of steps of the arpeggiator's pattern (at most kMaxChaosEntries). */
    int chaosStepCount() const;

    // Loop playback.
    Loop workLoop;
    const Loop* sourceLoop = nullptr;
    EditGroupBundle* editGroups = nullptr;
    const GrooveSettings* grooveSettings = nullptr;
    SequenceCallback* callback = nullptr;
    std::vector<PlayEntry> playList;
    /** The kVoices slice voices, made by makePlayers; only loop playback reads them. */
    std::unique_ptr<SlicePlayer[]> players;
    int voiceState[kVoices] = {};
    int playingVoices[kVoices + 1] = {};
    int releasingVoices[kVoices + 1] = {};
    float outputRate = 44100.0f;
    float rateRatio = 1.0f;
    float tempoFactor = 1.0f;
    float tempoNow = 120.0f;
    float tempoPrev = 120.0f;
    float tempoAtBuild = 120.0f;
    float velocityScale = 1.0f;
    double framesPerTick = 45.9375;
    int countdown = 0;
    int stepIndex = 0;
    int state = -1;
    int ended = 0;
    int entryCount = 0;
    int carry = 0;
    /** The part of a frame that rounding the step intervals to whole frames has left over so far. */
    double intervalFraction = 0.0;
    int loopStarted = 0;
    int loopPlayMode = 0;
    int lastRandomStep = -1;
    /** The play list is mirrored (startLoop's reverse flag). */
    bool playReversed = false;
    /** Frames since the last position report during a rest. */
    int restTimer = 0;
    static constexpr int kPositionReportFrames = 4411;

    // The arpeggiator's pattern.
    Arpeggiator* arpeggiator = nullptr;
    const ArpGrooveState* groove = nullptr;
    double startPhase = 0.0;
    double position = 0.0;
    double length = 0.0;
    float speed = 1.0f;
    int playMode = 0;
    /** Where followSongPosition expects the song at its next call; valid once songFollowed is set. */
    double expectedSongBeats = 0.0;
    bool songFollowed = false;
    /** A song position this far (beats) from the expected one is a jump of the host's transport. */
    static constexpr double kSongJumpBeats = 1.0 / 64.0;
    /** Random order: the step due next (-1: found from the position at the next advance), the beats until
        it is due, the step drawn last (-1: none yet) and whether a new start begins at a random step. */
    int chaosNext = -1;
    double chaosWait = 0.0;
    int chaosLast = -1;
    bool chaosRandomStart = true;
    /** The most pattern steps that random order reads, and the most steps one advance starts. */
    static constexpr int kMaxChaosEntries = 256;
    bool running = false;
    bool stopRequested = false;
};
