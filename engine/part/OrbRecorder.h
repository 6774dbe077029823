#pragma once

#include "foundation/XjArray.h"

#include <atomic>

/**
    Records a gesture of the orb: the values of two part parameters (the orb's angle and radius)
    sampled at a fixed interval of beats, until a number of steps has passed or the path closes.
    A complete recording is closed into a loop (closePath) and replayed by two modulation envelopes.

    The point lists are reserved for kMaxPoints + 1 points at construction, so that recording,
    ending and closing on the audio thread never allocate.
*/
class OrbRecorder
{
public:
    enum State
    {
        idle = 0,
        armed = 1,
        started = 2,
        recording = 3,
        complete = 4
    };

    /** The longest path that closing continues a recording to. */
    static constexpr int kMaxPoints = 1024;

    OrbRecorder();

    /**
        Arms the recorder: mode 0 records until the path closes, m > 0 exactly m steps of step
        beats, one point every interval beats (at least 0.001). The two ids are recorded, starting
        from their current values. Clears the lists.
    */
    void arm(int mode, float interval, float step, int firstId, int secondId, float firstValue,
             float secondValue);
    /** Back to idle; the lists are kept. */
    void disarm() { state = idle; }

    /**
        Offers a change of a parameter at song position time (beats). Answers 0 when ignored (not
        armed, or not one of the two recorded ids), 1 when no point is due yet, 2 when points were
        appended, 3 when the recording has reached its end (state complete).
    */
    int offer(double time, int id, float value);

    /** Called once per render pass with the song position (beats); 1 when the recording has just ended. */
    int checkEnd(double position);

    /** 1 while armed or just started, 2 while recording points, 0 otherwise. */
    int displayState() const;

    /**
        Closes a complete recording into a loop: continues the last movement until it meets the
        first point, or bends the end towards it. Answers 0 when the recording is not complete;
        otherwise 1, with the angle and radius data, the point count and the recording length.
    */
    int closePath(const float*& angles, const float*& radii, int& count, float& length);

    int getState() const { return state; }
    /** The values of channel 0 (first id) or 1 (second id). */
    const XjFloatArray& getPoints(int channel) const { return points[channel & 1]; }
    const XjFloatArray& getTimes() const { return times; }
    /** The beats between two points; the envelopes that replay the path space their points by it. */
    float getLength() const { return length; }

    /** Skips the continuation and only bends the path's end (set by tests and by callers that
        want the recorded shape kept exactly). */
    int noSearch = 0;

private:
    void appendDuePoints(double time);
    void appendPoint(double time);

    int mode = 0;
    double lastPosition = 0.0;
    double startPosition = 0.0;
    double nextPointTime = 0.0;
    int ids[2] = {-100, -100};
    /** Written by the thread that records; the editor reads it for display (displayState). */
    std::atomic<int> state{idle};
    int lastIndex[2] = {-1, -1};
    float interval = 0.125f;
    float step = 4.0f;
    float current[2] = {0.0f, 0.0f};
    float length = 0.0f;
    XjFloatArray points[2];
    XjFloatArray times;
    /** Makes checkEnd non-reentrant. */
    int busy = 0;
};
