#pragma once

#include "effects/rack/DelayBuffer.h"
#include "effects/rack/EffModule.h"
#include "engine/modulation/StateVariableFilter.h"

/**
    The simple reverb of the rack: per channel a predelay, eight parallel damped feedback
    combs and four series all-passes of fixed lengths (the right channel's 23 samples longer),
    then a low-pass and a high-pass state-variable filter, mixed with the dry input.
*/
class EZVerb : public EffModule
{
public:
    static constexpr int kParameters = 6;
    static constexpr int kCombs = 8;
    static constexpr int kAllpasses = 4;
    static constexpr int kPredelaySamples = 441000;
    /** Comb and all-pass lengths in samples, left channel; the right adds kStereoSpread. */
    static const int kCombLengths[kCombs];
    static const int kAllpassLengths[kAllpasses];
    static constexpr int kStereoSpread = 23;

    EZVerb();

    using EffModule::process;
    void process(float* const* in, float* const* out, int frames) override;
    /** Stores the rate, then resets. */
    void setSampleRate(float hz) override;
    /** Clears the combs, all-passes, filters and predelay lines. */
    void reset() override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int, char* text) override { text[0] = 0; }
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;
    unsigned char* getTailFlag() override { return &tailFlag; }
    /** The reverb rings on after its input ends. */
    int getTailKind() const override { return 1; }

    /** Registry answers: the defaults of a new slot. */
    static float paramDefault(int k);

private:
    struct Comb
    {
        static constexpr int kMaxLength = 1640;
        float buffer[kMaxLength] = {};
        int length = 1;
        int position = 0;
        float store = 0.0f;
        float feedback = 0.94f;
        float run(float x);
    };
    struct Allpass
    {
        static constexpr int kMaxLength = 579;
        float buffer[kMaxLength] = {};
        int length = 1;
        int position = 0;
        float run(float x);
    };
    struct Channel
    {
        Comb combs[kCombs];
        Allpass allpasses[kAllpasses];
        StateVariableFilter lowpass, highpass;
        DelayBuffer predelay;
        float run(float x);
    };

    void applyDamping();

    Channel channels[2];
    int predelayFrames = 0;
    /** Comb feedback set from "Time", the damping values and the output gain. */
    float highDamp = 0.0f, lowDamp = 0.0f;
    float wetGain = 0.0f, wetTarget = 0.0f;
    float dryGain = 0.0f, dryTarget = 0.0f;
    unsigned char tailFlag = 0;
};
