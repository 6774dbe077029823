#pragma once

#include "effects/composite/DizurezezUnit.h"

/**
    The stereo delay (type 114): two lines with free or tempo-synced times, as two independent
    lines or a ping-pong either way, with damping in the feedback path.
*/
class EffDizurezezStereoDelay : public DizurezezUnit
{
public:
    EffDizurezezStereoDelay();
    static const DizurezezDescription& description();

    void setParameter(int index, float value) override;
    void getParameterLabel(int index, char* text) override;
    /** Stores the tempo; a tempo that is not a positive number keeps the synced times as they were. */
    void setTempo(float bpm) override;
    int getTailKind() const override;

    /** Lengthens the right time by seconds (nothing for 0 or less), from now on. */
    void setRightOffset(float seconds);
    /** The free delay time in seconds of a normalised value. */
    static float timeFromParameter(float x);
    /** The whole-note fraction of synced value x. */
    static float syncFraction(float x);

protected:
    void prepare(float rate) override;
    void clearSignal() override;
    void beginBlock(int frames) override;
    void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void updateDelayTimes();

    float freeLeft = 0.0f, freeRight = 0.0f, syncLeft = 0.0f, syncRight = 0.0f;
    float rightOffset = 0.0f;
    float feedback = 0.0f, damping = 0.0f;
    /** The tempo the synced times follow: the last positive one. */
    float syncTempo = 120.0f;
    int mode = 0;
    bool cubic = true, sync = false, timesDirty = true;
    FrameSmoother freeLeftSmoother, freeRightSmoother, syncLeftSmoother, syncRightSmoother, feedbackSmoother,
        dampingSmoother;
    float stateLeft = 0.0f, stateRight = 0.0f;
    float maxSeconds = 8.0f;
    FractionalDelayLine lineLeft, lineRight;
    DampingFilter dampingLeft, dampingRight;
};
