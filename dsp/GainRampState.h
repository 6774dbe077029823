#pragma once

class XjAudioBuffer;

/** Previous values of up to four gain or balance controls of one processing point, so
    that a changed value ramps across the next block instead of clicking. An entry below
    -1 means "no previous value": the first block after construction or reset is not ramped.
    Entry 0: balance; 1: gain of the balance operations; 2: gain of applyGain and the left
    gain of mixWithChannelGains; 3: the right gain of mixWithChannelGains. */
class GainRampState
{
public:
    GainRampState() { reset(); }

    /** Forgets every previous value. */
    void reset();

    /** Both channels x gain, ramped from the previous gain when it moved by 0.001 or more;
        a gain within 0.001 of 1 that did not move is skipped. */
    void applyGain(float* left, float* right, float gain, int frames);

    /** Sums pairCount channel pairs into pair 0 under a balance (pan 0..1) and a gain,
        ramping from the previous pan and gain when either moved. */
    void applyBalance(float* const* lefts, float* const* rights, int pairCount, float pan, float gain,
                      int frames);
    /** applyBalance on one block. */
    void applyBalance(XjAudioBuffer& block, float pan, float gain);
    /** Always the ramped balance law from the previous to the current values. */
    void applyBalanceRamped(float* const* lefts, float* const* rights, int pairCount, float pan, float gain,
                            int frames);

    /** Copies (or with accumulate adds) the source into the destination with per-channel
        gains, ramped from the previous gains when either moved by 1e-5 or more. */
    void mixWithChannelGains(float* destLeft, float* destRight, const float* srcLeft, const float* srcRight,
                             bool accumulate, float leftGain, float rightGain, int frames);

    float previous[4];

private:
    /** Entries 0 and 1 take pan and gain when they hold no previous value. */
    void takeUnsetBalance(float pan, float gain);
};

/** A value that follows its target by a fixed fraction per frame. */
struct ParamSmoother
{
    float target = 1.0f;
    float current = 1.0f;
    float coefficient = 0.001f;

    /** One frame's step toward the target; returns the new current value. */
    float step() { return current += (target - current) * coefficient; }
    /** True when both target and current are above 0.99 (callers then skip the wet path). */
    bool isAtUnity() const { return target > 0.99f && current > 0.99f; }
    /** Per frame: step, then dry = (1 - current) x wet + current x dry, on both channels. */
    void crossfade(const XjAudioBuffer& wet, XjAudioBuffer& dryInOut);
};
