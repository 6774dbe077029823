#pragma once

#include <cstdint>

/**
    Silences a unit for a moment while one of its settings is switched: a switch
    request fades the gain out over the fade time, signals the owner to switch,
    and fades back in once the owner calls startFadeIn. A request that waited more
    than 100 ms of wall-clock time for the next block (audio was stopped) switches
    at once without a fade.
*/
class SwitchFader
{
public:
    /** A clock in microseconds. */
    using Clock = int64_t (*)();

    /** The monotonic system clock. */
    static int64_t systemMicroseconds();

    /** Idle at gain 1; clock tells the wall-clock time of requests. */
    explicit SwitchFader(Clock clock = &systemMicroseconds);

    /** Idle, no switch pending, gain 1, the gain ramp unused. */
    void resetFader();
    /** Starts fading out; notes the time of the request. */
    void requestSwitch();
    /** The owner has switched: clears the switch signal and fades back in. */
    void startFadeIn();
    /**
        Moves the gain by one block of frames at the rate; true while the owner should
        switch now (from the end of the fade-out until startFadeIn).
    */
    bool advance(int frames, float sampleRate);
    /** Scales both channels by the gain, ramping toward it per sample; nothing at gain 1. */
    void apply(float* const* channels, int frames);

    float getGain() const { return gain; }
    /** 0 idle, 1 switched and waiting, 2 fading out, 3 fading in. */
    int getState() const { return state; }

private:
    Clock clock;
    int state = 0;
    int64_t requestTime = 0;
    bool checkTimeout = false;
    bool switchNow = false;
    float gain = 1.0f;
    float rampCurrent = -1.0f;
    float rampStep = 0.001f;
    float fadeTime = 0.1f;
};
