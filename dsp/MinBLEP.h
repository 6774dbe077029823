#pragma once

#include <cstdint>

/** Turns an instantaneous jump into a short band-limited transition: addStep fills a
    ring of pending correction values from a 64-times oversampled step table, and
    popSample hands them out one per output sample. */
class MinBLEP
{
public:
    static constexpr int kRingSize = 32;
    static constexpr int kPointsPerSample = 64;
    static constexpr int kStepLength = 2048;
    /** The minimum-phase band-limited step: 32 samples at 64 points, 0 to exactly 1. */
    static const float kStepData[kStepLength];

    /** A step table: its values and their count. */
    struct StepTable
    {
        const float* values;
        int32_t length;
    };

    MinBLEP() { clear(); }
    virtual ~MinBLEP() = default;

    /** Announces a jump of `amplitude` that happened `fraction` (0..1) of a sample before
        the next output sample; restarts the pending count at 31. */
    virtual void addStep(float amplitude, float fraction);
    /** Nothing pending; the ring's values are left as they are. */
    virtual void clear();
    /** The table the corrections are read from. */
    virtual StepTable stepTable() const;

    /** The next correction, or 0 when nothing is pending. */
    float popSample()
    {
        if (pending == 0) return 0.0f;
        const float v = ring[readPosition];
        --pending;
        if (++readPosition == ringSize) readPosition = 0;
        return v;
    }

    float ring[kRingSize] = {};
    int32_t ringSize = kRingSize;
    int32_t readPosition = 0;
    int32_t pending = 0;
};

/** MinBLEP over a raised-cosine step, 0.5 - 0.5 cos(pi i / 2047), for smoothing jumps
    of envelopes and slice playback. */
class MinBLEPNormSinusoid : public MinBLEP
{
public:
    StepTable stepTable() const override;
};
