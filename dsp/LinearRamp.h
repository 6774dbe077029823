#pragma once

/** A value that glides linearly toward a target by a fixed step per advance.
    Used for every glide of a value in voices, oscillators, envelopes and filters. */
struct LinearRamp
{
    float target = 0.0f;
    /** Signed step per advance; its magnitude is the rate (divided by the divisor when used). */
    float step = 0.001f;
    float current = 0.0f;
    float rate = 0.001f;
    float divisor = 1.0f;
    bool useDivisor = false;

    /** Sets the step magnitude from the rate, keeping the step's sign. */
    void setRate(float newRate)
    {
        rate = newRate;
        const float magnitude = useDivisor ? newRate / divisor : newRate;
        step = step < 0.0f ? -magnitude : magnitude;
    }

    /** Keeps the step magnitude and points it toward the new target. */
    void setTarget(float newTarget)
    {
        target = newTarget;
        const float magnitude = step < 0.0f ? -step : step;
        step = newTarget - current < 0.0f ? -magnitude : magnitude;
    }

    /** One step toward the target, stopping at it; returns the new current value. */
    float advance()
    {
        if (current != target)
        {
            current += step;
            if (step > 0.0f && current >= target)
                current = target;
            else if (step < 0.0f && current <= target)
                current = target;
        }
        return current;
    }
};
