#pragma once

#include "content/groove/ArpPattern.h"
#include "content/groove/ArpeggiatorRecorder.h"
#include "content/groove/GrooveSettings.h"
#include "foundation/ChordNoMalloc.h"
#include "foundation/XjString.h"

#include <atomic>
#include <memory>
#include <vector>

class ArchiveElement;

/** What the arpeggiator reads and changes of its part engine (part-local parameter ids). */
class ArpeggiatorHost
{
public:
    virtual ~ArpeggiatorHost() = default;
    /** The stored value of a parameter. */
    virtual float getArpParameter(int id) = 0;
    /** Sets a parameter through the part's own parameter path. */
    virtual void setArpParameter(int id, float value) = 0;
    /** The modulated value (0..1) of a parameter that is a modulation target; its stored value otherwise. */
    virtual float getArpModulatedValue(int id) = 0;

    /** Appends (key, velocity) of every held key in pressing order, ascending by pitch when sorted. */
    virtual void collectHeldNotes(Chord_NoMalloc& chord, bool sorted)
    {
        (void)chord;
        (void)sorted;
    }
    /**
        Queues an arpeggiator note: on at offset frames from the start of the
        current sub-block with the mixed velocity, off after the gate's part of
        length frames, or at latestEnd (same origin) when that is above 0 and earlier.
    */
    virtual void queueArpNote(int pitch, int stepVelocity, int playedVelocity, int length, int offset,
                              int latestEnd)
    {
        (void)pitch, (void)stepVelocity, (void)playedVelocity, (void)length, (void)offset, (void)latestEnd;
    }
    /** The part's tempo in beats per minute. */
    virtual float getArpTempo() { return 120.0f; }
    virtual float getArpSampleRate() { return 44100.0f; }
    /** The song position in beats at the start of the current sub-block. */
    virtual double getArpSongPosition() { return 0.0; }
    /** The part's preset title, without a modified mark. */
    virtual void getArpPresetTitle(XjString& title) { title = ""; }

    /** Appends the keys of the part's sounding notes and of its queued arpeggiator note-ons. */
    virtual void collectSoundingArpKeys(Chord_NoMalloc& sounding, Chord_NoMalloc& pending)
    {
        (void)sounding, (void)pending;
    }
    /** The position (beats within the pattern) of the loop that carries the pattern; false without one. */
    virtual bool getArpLoopPosition(double& beats)
    {
        (void)beats;
        return false;
    }
    /** Releases the part's notes that carry no hold mark (the notes under an ending or new glide). */
    virtual void stopArpNotes() {}
    /**
        Sets the part's pitch bend to bend (14-bit, 8192 centre) and starts a bend
        ramp over count points {frames from now, 14-bit value} whose first segment
        lasts firstFrames.
    */
    virtual void startArpBendRamp(const struct ArpBendPoint* points, int count, int firstFrames, float bend)
    {
        (void)points, (void)count, (void)firstFrames, (void)bend;
    }
    /** Ends a running bend ramp: notes without the hold mark are released and the bend is centred. */
    virtual void endArpBendRamp() {}
};

/** One point of a slide's bend ramp: frames from the step's start and a 14-bit bend value. */
struct ArpBendPoint
{
    float frame;
    float value;
};

/** The part's groove settings that the arpeggiator's loop plays with. */
struct ArpGrooveState
{
    /** Swing 0..1. */
    float swing = 0.0f;
    /** Steps snap to the grid. */
    bool snapToGrid = true;
    /** Strength of the snap 0..1. */
    float snapStrength = 1.0f;
};

/**
    The part's arpeggiator, as far as the part engine drives it: the parameter
    block's names, the pattern's step count and step length, the velocity of the
    notes it queues, the groove state, and marks that ask for a restart or a
    rebuild of the pattern. Its "ARP" element is written from the part's
    parameters; the pattern children of a read element are kept as they were
    read and written back unchanged.
*/
class Arpeggiator
{
public:
    /** Part-local ids of the arpeggiator block. */
    static constexpr int kFirstId = 2694;
    static constexpr int kParameterCount = 20;
    static constexpr int kLastId = kFirstId + kParameterCount - 1;
    static constexpr int kModeId = 2694;
    static constexpr int kClockId = 2695;
    static constexpr int kSpanId = 2696;
    static constexpr int kLengthId = 2697;
    static constexpr int kSwingId = 2698;
    static constexpr int kVelocityMixId = 2699;
    static constexpr int kHumanizeId = 2700;
    static constexpr int kHumanizeVelocityId = 2701;
    static constexpr int kHumanizeTightId = 2702;
    static constexpr int kOctaveId = 2703;
    static constexpr int kOnOffId = 2704;
    static constexpr int kSnapToGridId = 2705;
    static constexpr int kSnapStrengthId = 2706;
    static constexpr int kFeelGrooveId = 2707;
    static constexpr int kPhaseId = 2708;
    /** Set to 1 whenever the pattern or its length changes, so that editors redraw. */
    static constexpr int kTriggerId = 2709;
    static constexpr int kResetId = 2711;
    static constexpr int kSpeedId = 2712;
    static constexpr int kPlayId = 2713;
    /** The most steps a pattern has. */
    static constexpr int kMaxPatternLength = 32;
    /** Ids of the part's bend ranges up and down (semitones); a slide sets both to 24. */
    static constexpr int kBendUpId = 2508;
    static constexpr int kBendDownId = 2509;
    /** The most points of one slide's bend ramp (the part's ramp holds 64). */
    static constexpr int kMaxBendPoints = 64;

    /** host: the part engine (not owned); patternArgument is kept and not read. */
    Arpeggiator(ArpeggiatorHost* host, int patternArgument);
    ~Arpeggiator();
    Arpeggiator(const Arpeggiator&) = delete;
    Arpeggiator& operator=(const Arpeggiator&) = delete;

    //==============================================================================
    /** The key name (asKey, the document attribute) or display name of block index 0..19; "" outside. */
    static void getParameterName(int index, XjString& text, bool asKey);
    /** The value a parameter of the block takes when a document does not give it (0 outside the block). */
    static float getDefaultValue(int id);
    /** Whether id is in the arpeggiator block. */
    static bool isArpId(int id) { return id >= kFirstId && id <= kLastId; }

    //==============================================================================
    /**
        The velocity of an arpeggiator note from its step velocity and the played
        velocity: mixed by ArpVelMix, then moved at random by up to the modulated
        ArpHumVel of itself; 0..127.
    */
    int mixVelocity(int stepVelocity, int playedVelocity);
    int getMaxPatternLength() const { return kMaxPatternLength; }
    /** The construction argument. */
    int getPatternArgument() const { return patternArgument; }
    /** The pattern's steps: the ArpSpan step, 1..kMaxPatternLength. */
    int getStepCount() const;
    /** The length of one step in beats, from the ArpClock choice. */
    float getStepLength();
    /** The length of one step in beats of an ArpClock choice value. */
    static float clockBeats(float clockValue);
    /** The pattern's timing is stretched by factor (the old clock length over the new one). */
    void rescalePattern(float factor);
    /** The accumulated stretch of the pattern's timing (1 until a clock change). */
    float getPatternScale() const { return patternScale; }

    //==============================================================================
    /**
        A step of the pattern starts, frameOffset frames into the current
        sub-block: code is the step's code, velocity its velocity, length its
        note length in frames (0 or less: a rest) and start its position in
        frames from the loop's start. The step's notes are queued through the host.
    */
    void onSequenceEvent(int code, int velocity, int length, int64_t start, int frameOffset);
    /** Forgets where the note list stood (the next step starts at its first entry) and ends a slide. */
    void resetPlayback();
    /**
        A played key was pressed: with ArpPhase on Note the pattern restarts; a key
        pressed early in a sounding first step (before 0.45 of a step) joins it
        when the order is Chord or that step plays a chord or strum.
    */
    void retriggerOnKey();
    /** Whether a slide's bend ramp runs. */
    bool isSlideActive() const { return slideActive; }
    /** The tempo the pattern runs at: the part's tempo times the speed ratio of the modulated ArpSpeed. */
    double getEffectiveTempo();
    /** Frames of one step at the effective tempo. */
    double getFramesPerStep();
    /** The step index nearest to a position in frames from the loop's start. */
    int64_t framesToStepIndex(int64_t frames);
    /** Ticks of one step: the step length in beats at the pattern's resolution, rounded. */
    int64_t getTicksPerStep() const;
    /** Ticks per quarter note of the pattern in use. */
    int getTicksPerQuarter() const { return activePattern.ticksPerQuarter; }

    /**
        Gives the pattern in use (between audio blocks: the part's setArpPattern) and
        sets ArpTrigger, so that editors redraw.
    */
    void setPattern(const ArpPattern& pattern);
    /**
        Copies the pattern in use into out for an editor: gate mode 0 as it is, 1
        with every sounding step's length scaled by ArpLen's value, 2 by the
        modulated ArpLen (at least one tick). False, out unchanged, when no pattern was set.
    */
    bool getPattern(ArpPattern& out, int gateMode);
    /** True once a pattern was set; until then every step is a plain one at velocity 100. */
    bool hasPattern() const { return patternSet; }
    /** Step i of the pattern in use over the current span, where the pattern puts it; false past the last one. */
    bool getPatternStep(int index, ArpPattern::Step& out) const;
    /**
        Step i in playing order as the loop plays it: the pattern over the current
        span with the part's groove applied (the grid snap with its swing, or the
        feel groove's onsets); false past the last one.
    */
    bool getStep(int index, ArpPattern::Step& out);
    /** The groove grid choice (GrooveSettings::grid) whose length equals the step length of an ArpClock choice. */
    static int clockToGridChoice(int clockChoice);
    /** The pattern's length in beats: span x the step length. */
    double getPatternBeats();

    /** Reorders a note list by an ArpMode order (7 Random and 0 Chord leave it). */
    static void arrangeNotes(PitchAndVelocityListNoMalloc& list, int mode);
    /** The list position of the next step. */
    int getListPosition() const { return listPosition; }

    /** The recording of what the arpeggiator plays. */
    ArpeggiatorRecorder& getRecorder() { return recorder; }
    /**
        Starts a recording of bars bars for client (editor thread, while the audio
        thread is kept out: the part's startArpRecording).
    */
    void startRecording(ArpeggiatorRecordingClient_API* client, int bars);
    /** Ends any recording and tells its client (editor thread, as startRecording). */
    void resetRecording() { recorder.reset(); }
    /**
        The editor's idle: lastPosition receives the position (beats within the
        pattern) of the last step the loop reported. 1 when the arpeggiator is on.
        Reads only: the recording is advanced on the audio thread (advanceRecording).
    */
    int pollState(float& lastPosition);
    /**
        Audio thread, every pass: a running recording ends once the song position
        passes its end, also when no more notes come.
    */
    void advanceRecording();

    ArpGrooveState& getGrooveState() { return groove; }
    void setSwing(float swing) { groove.swing = swing; }

    //==============================================================================
    /** Marks the pattern to start again from its first step. */
    void markRestart() { restartPending = true; }
    /** Marks the pattern to be built again from the parameters. */
    void markRebuild() { rebuildPending = true; }
    /** Answers and clears the restart mark. */
    bool takeRestart() { return restartPending.exchange(false); }
    /** Answers and clears the rebuild mark. */
    bool takeRebuild() { return rebuildPending.exchange(false); }
    bool isRestartPending() const { return restartPending.load(); }
    bool isRebuildPending() const { return rebuildPending.load(); }

    //==============================================================================
    /**
        Writing: the block's attributes from the part's parameters, the end of the
        start tag and the kept children (the caller writes the start and end tags).
        Reading: the children are kept, then the attributes set the parameters
        (absent ones take their defaults).
    */
    void archive(ArchiveElement& element, bool writing);
    /** Forgets the kept children and the groove name (a new patch without a pattern). */
    void resetPattern();
    /**
        The arpeggiator as a new patch has it, keeping whether it is on: every
        parameter of the block at its default, no pattern (plain steps), no feel
        groove (editor thread, while the audio thread is kept out).
    */
    void resetToDefaults();
    const XjString& getGrooveName() const { return grooveName; }

    /**
        Sets the feel groove (editor thread): the groove template of the pattern
        (null or a sequence without steps removes it) and its name (null clears
        it). A groove turns ArpFeelGrooveOnOff on and the grid snap off; removing
        it does the reverse and sets ArpSwing again so that its reaction runs.
    */
    void setFeelGroove(const SliceSequence* groove, const char* name);
    /** The part's groove settings for the pattern; its template is the feel groove (one empty bar when none is set). */
    const GrooveSettings& getFeelGroove() const { return feelGroove; }
    bool hasFeelGroove() const { return feelGroove.getStepCount() > 1; }
    /** The number of kept child elements. */
    int getKeptChildCount() const { return static_cast<int>(keptChildren.size()); }

private:
    /** A copy of one read element: its name, attributes in document order and its child elements. */
    struct KeptElement
    {
        XjString name;
        std::vector<std::pair<XjString, XjString>> attributes;
        std::vector<KeptElement> children;
    };
    static bool keep(const ArchiveElement& element, KeptElement& out, int depth);
    /** Reads an "ARPSEQ2" (or, older, "ARPSEQ") element into out; false when it holds no valid pattern. */
    static bool readPatternElement(const ArchiveElement& element, bool older, ArpPattern& out);
    /** Writes the pattern in use as an "ARPSEQ2" element (nothing when none is set or it does not fit). */
    void writePatternElement(ArchiveElement& element) const;
    static void writeKept(ArchiveElement& element, const KeptElement& kept);
    /** Reads an "ARPFEELSEQ" element into the feel groove; false when it holds no valid sequence. */
    bool readFeelGrooveElement(const ArchiveElement& element);
    /** Writes the feel groove as an "ARPFEELSEQ" element when one is set. */
    void writeFeelGrooveElement(ArchiveElement& element) const;

    /** Rebuilds the played steps when the pattern, span, clock or groove changed since they were built. */
    void refreshPlayedSteps();

    int paramInt(int id) const;
    float modulated(int id) const;
    void playStep(int mode, Chord_NoMalloc& chord, const PitchAndVelocityListNoMalloc& list, int code,
                  int velocity, int64_t start, int length);
    void playNote(int pitch, int stepVelocity, int playedVelocity, int length, int offset, int latestEnd);
    void playDivider(int mode, Chord_NoMalloc& chord, int pitch, int playedVelocity, int code, int velocity,
                     int length);
    void playChord(Chord_NoMalloc& chord, int code, int velocity, int length);
    void playStrum(Chord_NoMalloc& chord, int code, int velocity, int64_t start, int length);
    int humanizeDelay(int divisor, int bias);
    void scheduleSlide(int transpose, int64_t start, int length);
    void endSlide();
    void sendBendPoint(double frame, double value, bool first);
    bool isSoundingOrPending(int pitch) const;
    int humanizeFollowing(int offset);

    ArpeggiatorHost* host;
    int patternArgument;
    ArpPattern activePattern;
    bool patternSet = false;
    ArpeggiatorRecorder recorder;
    int listPosition = 0;
    int lastPitch = -1;
    int firstDelay = 0;
    /** Frame offset of the step being played within the current sub-block. */
    int stepOffset = 0;
    /** A slide's bend ramp runs. */
    bool slideActive = false;
    /** A step is replayed for a newly pressed key; keysAlready holds the keys not to play again. */
    bool retriggerPass = false;
    PitchAndVelocityListNoMalloc keysAlready;
    /** The loop has reported a step since playback was reset; the start (frames) of the last one. */
    bool stepReported = false;
    int64_t lastStepStart = 0;
    /** The last reported step's position in beats of the pattern; read by the editor's idle. */
    std::atomic<float> lastStepBeats{0.0f};
    /** The code of the step being played. */
    int stepCode = 0;
    /** The bend ramp of the slide being scheduled. */
    ArpBendPoint bendPoints[kMaxBendPoints] = {};
    int bendPointCount = 0;
    /** Rows of the strum tables for the next down and up stroke, 0..7. */
    int strumRows[2] = {0, 0};
    ArpGrooveState groove;
    float patternScale = 1.0f;
    /** Set by any thread, taken by the audio thread. */
    std::atomic<bool> restartPending{false};
    std::atomic<bool> rebuildPending{false};
    XjString grooveName;
    /**
        The part's groove settings for the pattern: grid, swing and snap follow the
        parameters; the template is the feel groove, named grooveName.
    */
    GrooveSettings feelGroove;
    /** Counts changes of the pattern and of the feel groove, so the played steps know when to rebuild. */
    uint32_t patternRevision = 0;
    uint32_t grooveRevision = 0;
    /** What the played steps were built from. */
    struct PlayedKey
    {
        int span = -1;
        float clock = -1.0f;
        float swing = 0.0f;
        bool snap = false;
        float strength = 0.0f;
        uint32_t patternRevision = 0;
        uint32_t grooveRevision = 0;
        bool operator==(const PlayedKey&) const = default;
    };
    PlayedKey playedKey;
    bool playedValid = false;
    /** The steps in playing order; their capacity is reserved off the audio thread. */
    std::vector<ArpPattern::Step> playedSteps;
    std::vector<KeptElement> keptChildren;
};
