#pragma once

#include "effects/rack/EffModule.h"
#include "effects/rack/LevelFollower.h"
#include "effects/rack/units/EffStompComp.h"
#include "engine/modulation/FilterModule.h"
#include "engine/modulation/FilterModuleSettings.h"
#include "dsp/XjAudioBuffer.h"

/**
    "Envelope Filter" (type 50): the input's level, followed once per block, is added to the
    "Cutoff" knob and drives one of the instrument's filter types; the filtered block is halved,
    optionally compressed by a "Stomp Comp", and mixed with the dry input by ramped gains.
*/
class EnvelopeFilter : public EffModule
{
public:
    static constexpr int kNumParams = 15;
    /** Items of the "Type" menu. */
    static constexpr int kNumTypes = 31;
    /** The rate the filter's effect units are made for: above it the flanger types' longest combs
        are shortened to the delay their lines hold. */
    static constexpr float kEffectUnitRate = 192000.0f;

    EnvelopeFilter();

    void processBuffers(XjAudioBuffer& block) override;
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setParameter(int index, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    void reset() override;

    /** The follower's sensitivity for a knob value: 0..0.15 below the middle, 0.15..0.5 above. */
    static float sensitivityForKnob(float x);
    /** The filter settings as the last block left them (the cutoff knob the level gave). */
    const FilterModuleSettings& getFilterSettings() const { return settings; }

    /** Registry answers. */
    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    struct Ramp
    {
        float target = -1.0f, step = 0.001f, current = 0.0f;
        void setTarget(float t)
        {
            target = t;
            step = t >= current ? 0.001f : -0.001f;
        }
        float advance()
        {
            if (current != target)
            {
                current += step;
                if ((step > 0.0f && current > target) || (step < 0.0f && current < target)) current = target;
            }
            return current;
        }
    };

    FilterModuleSettings settings;
    FilterModule filter;
    LevelFollower follower;
    EffStompComp compressor;
    XjAudioBuffer dry{2};
    Ramp wet, dryRamp;
};
