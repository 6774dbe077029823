#pragma once

#include <memory>

/**
    Mixes a dry and a wet stereo signal with gains that ramp by 0.001 per sample
    toward their targets, by the law wet = 1 - (1 - a)^2, dry = 1 - a^2. An optional
    side gain ramps the same way and scales the wet term.
*/
class DryWetMixer
{
public:
    /** withSide builds the side gain. */
    explicit DryWetMixer(bool withSide);

    /** Mode 1 halves the mix given to setMix; mode 0 takes it as it is. */
    void setMode(int m) { mode = m; }
    /**
        Sets the targets for a mix x (kept within 0..1; a NaN changes nothing). On a mixer
        whose gains were never set (or were jumped to their unset targets) the gains jump there.
    */
    void setMix(float x);
    /** Sets the side gain's target; a side gain jumped to its unset target takes it at once. A NaN changes nothing. */
    void setSideGain(float x);
    /** Every gain takes its target now. */
    void jumpToTargets();

    /** wet[i] = dry gain x dry[i] + wet gain x wet[i] on both channels, the gains ramping per sample. */
    void process(const float* const* dry, float* const* wet, int frames);
    /** As process, with the wet term also scaled by the ramping side gain (as process without one). */
    void processWithSide(const float* const* dry, float* const* wet, int frames);

    float getWetGain() const { return wetRamp.current; }
    float getDryGain() const { return dryRamp.current; }
    float getSideGain() const { return sideRamp != nullptr ? sideRamp->current : 1.0f; }

private:
    /** A gain that moves toward its target by a fixed step per sample; a target below 0 is unset. */
    struct Ramp
    {
        float target = -1.0f;
        float step = 0.001f;
        float current = 0.0f;
        float stepSize = 0.001f;

        /** Points the step from the current value toward a new target. */
        void aim(float newTarget);
        /** One step toward the target, ending on it; the value used, 0 while it is unset. */
        float advance();
        /** True when a step leaves the ramp as it is (at its target, or unset). */
        bool isSettled() const { return !(current != target && target >= 0.0f); }
    };

    template <bool withSide>
    void mix(const float* const* dry, float* const* wet, int frames);

    int mode = 0;
    Ramp wetRamp;
    Ramp dryRamp;
    std::unique_ptr<Ramp> sideRamp;
};
