#pragma once

#include "effects/studio/CButterXOver.h"
#include "effects/studio/CPolyphase.h"
#include "effects/studio/CShaper.h"

/** Gain of a 0..1 gain knob: +10 dB at 1, -10 dB at 0.52, -40 dB at 0.16, -60 dB at 0, -200 dB at 0,
    linear in dB between. */
float zazeradGainCurve(float x);

/** Fills n small positive noise values (0 .. 2^-20) that keep recursive states out of the
    subnormal range; the same sequence at every call, so two units set up alike sound alike. */
void fillInputNoise(float* out, int n);

/**
    The stereo waveshaping distortion kernel: per channel a pre gain, a blendable
    low-pass/high-pass pre filter, one of 22 transfer curves (optionally at 16 times the rate
    through four 2x all-pass stages), a post filter, a post gain and an equal-power dry/wet mix.
    Works in chunks of 64 frames; every buffer is part of the object, so processing never allocates.
*/
class ZazeradEffect
{
public:
    /** Kernel parameter indexes. */
    enum Setting
    {
        kShaper = 0,
        kPreGain,
        kPreFilter,
        kPostGain,
        kPostFilter,
        kPreType,
        kPostType,
        kMix,
        kQuality,
        kSettingCount
    };
    static constexpr int kChunk = 64;

    ZazeradEffect();
    virtual ~ZazeradEffect() = default;
    ZazeradEffect(const ZazeradEffect&) = delete;
    ZazeradEffect& operator=(const ZazeradEffect&) = delete;

    /** Clears the filter and oversampler states. */
    virtual void reset();
    /** First call: curve 0, every setting 0 (fully dry, ramps arrived), oversampling off; later calls: reset. */
    virtual void prepare();
    void setSampleRate(float fs);
    /** Stores x; the shaper setting also selects curve floor(x x 21) when it is 0..21 and new. */
    void setParameter(int index, float x);
    float getParameter(int index) const;
    /** The value text of a setting at its stored value. */
    void getParameterDisplay(int index, char* text) const;
    /** Two channels of frames from in to out, the mix ramped. */
    void processReplacing(const float* const* in, float* const* out, int frames);
    /** Adds the unramped mix to out. */
    void processAccumulating(const float* const* in, float* const* out, int frames);

    int getShaperIndex() const { return shaperIndex; }
    bool isOversampling() const { return oversampling; }
    const CButterXOver& getPreFilter(int channel) const { return preFilter[channel]; }
    const CButterXOverTable& getFilterTable() const { return filterTable; }

private:
    struct Ramp
    {
        float target = 0.0f;
        float step = 0.0001f;
        float current = 0.0f;
        void aim(float t)
        {
            target = t;
            step = t >= current ? 0.0001f : -0.0001f;
        }
        float next()
        {
            if (current != target)
            {
                current += step;
                if ((step > 0.0f && current >= target) || (step < 0.0f && current <= target)) current = target;
            }
            return current;
        }
    };

    void selectShaper(int n);
    void processChunk(const float* const* in, float* const* out, int n, bool accumulate);

    const CShaper* shaper = nullptr;
    CButterXOverTable filterTable;
    float tableRate = 0.0f;
    CButterXOver preFilter[2], postFilter[2];
    CPolyphase upsamplers[4][2], downsamplers[4][2];
    float settings[kSettingCount] = {};
    bool oversampling = false;
    bool prepared = false;
    int shaperIndex = 0;
    float workA[kChunk * 16] = {};
    float workB[kChunk * 16] = {};
    float noise[kChunk] = {};
    Ramp dryRamp, wetRamp;
};
