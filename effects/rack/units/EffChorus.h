#pragma once

#include "effects/rack/units/EffFlanger.h"
#include "engine/modulation/LowHighToneFilter.h"

/**
    The stereo chorus on one mono delay line: the sum of both inputs feeds the flanger's left
    line, two or four LFO-moved taps are spread to the outputs, each wet side passes a one-knob
    tone filter, and a clipper guards the outputs when strong feedback meets the four-tap mode.
    Its 13 parameters map onto the flanger's (see chorusToFlangerIndex), plus "Tone".
*/
class EffChorus : public EffFlanger
{
public:
    static constexpr int kParamCount = 13;

    EffChorus();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float rate) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void setParameter(int index, float value) override;
    /** What was set. */
    float getParameter(int index) const override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;

    /** The flanger parameter behind chorus parameter i (8: none). */
    static int chorusToFlangerIndex(int i);
    static int paramKind(int k);
    static bool menuItemText(int k, int j, char* text);

    /** The output clipper: below 1.2 unchanged, above 2 at 1.6, a soft knee between. */
    static float clip(float x);

protected:
    void processChunk(float* const* in, float* const* out, int c, bool write) override;

private:
    struct Ramp
    {
        float target = 0.0f;
        float current = 0.0f;
        float next(float step)
        {
            if (current < target)
                current = std::min(current + step, target);
            else if (current > target)
                current = std::max(current - step, target);
            return current;
        }
    };

    LowHighToneFilter toneFilter[2];
    float tone = 0.5f;
    Ramp wetRamp, dryRamp;
};
