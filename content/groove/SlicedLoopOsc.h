#pragma once

#include <cstdint>

class Arpeggiator;
struct ArpGrooveState;

/**
    The loop oscillator of a layered note: it carries the arpeggiator's pattern
    for the note that holds the keys. The part starts it with the pattern's
    length and speed and asks it to stop; it keeps where the loop runs.
*/
class SlicedLoopOsc
{
public:
    SlicedLoopOsc(int voices, float sampleRate, float frequency, int flagA, int flagB);
    virtual ~SlicedLoopOsc() = default;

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
    void setPlayMode(int mode) { playMode = mode; }
    int getPlayMode() const { return playMode; }
    /**
        Runs the loop for frames frames at tempo (beats per minute, before the
        speed ratio): every step of the arpeggiator's pattern whose start falls
        in this stretch is reported to the arpeggiator with its frame offset.
        The loop's length follows the pattern's current length.
    */
    void advance(int frames, double tempo);
    /** Starts the pattern again from its first step. */
    void restart() { position = 0.0; }

    /** Where the loop runs, in beats within the pattern (its start phase until it advances). */
    double getPosition() const { return position; }
    double getLength() const { return length; }
    double getStartPhase() const { return startPhase; }
    Arpeggiator* getArpeggiator() const { return arpeggiator; }
    const ArpGrooveState* getGrooveState() const { return groove; }

    int voices;
    float sampleRate;
    float frequency;
    int flagA;
    int flagB;
    /** Voice index within the part's note pool, -1 while unbound. */
    int voiceIndex = -1;

private:
    Arpeggiator* arpeggiator = nullptr;
    const ArpGrooveState* groove = nullptr;
    double startPhase = 0.0;
    double position = 0.0;
    double length = 0.0;
    float speed = 1.0f;
    int playMode = 0;
    bool running = false;
    bool stopRequested = false;
};
