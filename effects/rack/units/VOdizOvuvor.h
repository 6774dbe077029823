#pragma once

#include "effects/models/BilinSection.h"
#include "effects/rack/EffModule.h"
#include "effects/rack/units/ShortLoopDelay.h"
#include "effects/studio/CWavetableFPOsc.h"
#include "effects/studio/PhaserPrograms.h"

/**
    The large phaser: each channel runs its signal, lightly saturated, through a chain of 3 to 23
    first-order all-pass stages whose common coefficient a sine LFO (free or at a note value) and
    an envelope follower sweep; the chain's output feeds back into its input and is mixed with the
    signal. The right channel's LFO runs ahead of the left by the "stereo" setting.
    The 64 programs are the live settings: setParameter writes into the current one. Settings 15
    ("freq. range": above 0.5 the free LFO runs five times faster) and 16 ("invert") are beyond
    the rack's reach and come only from a program.
*/
class VOdizOvuvor : public EffModule
{
public:
    static constexpr int kParamCount = 15;
    static constexpr int kSettingCount = 17;
    static constexpr int kMaxStages = 23;
    static constexpr int kNoiseLength = 4096;

    VOdizOvuvor();

    void process(float* const* in, float* const* out, int frames) override;
    void setSampleRate(float hz) override;
    /** Refills the first frames noise values (the buffer itself never changes size). */
    void setBlockSize(int frames) override;
    /** Zeroes the chains, feedback terms and envelopes and restarts the LFO. */
    void reset() override;
    /** Ignores values outside 0..1; index 4 keeps the menu choice. Writes into the current program. */
    void setParameter(int index, float value) override;
    float getParameter(int index) const override;
    void getParameterDisplay(int index, char* text, float value) override;
    bool getEffectName(char* text) override;
    void getParameterName(int index, char* text) override;

    /** Makes program i (0..63) current and applies its 17 values through setParameter. */
    void setProgram(int i);
    int getProgram() const { return currentProgram; }
    /** The name of program i, "" outside 0..63. */
    const char* getProgramName(int i) const;

    /** Stage count of the "nr. stages" setting. */
    int getStageCount() const;
    /** The LFO rate in Hz of the current settings (free, times five with "freq. range" above 0.5, or synced). */
    float lfoRateHz() const;
    /** The stages' all-pass coefficient at the host rate for k, the coefficient the knobs make for 44.1 kHz. */
    float voicedAllPass(float k) const;
    /** Output gain of an "out gain" value. */
    static float outGain(float x);

    static int paramKind(int k);
    static float paramDefault(int k);

private:
    float* settings() { return bank.programs[currentProgram].values; }
    const float* settings() const { return bank.programs[currentProgram].values; }
    /** Puts the right LFO "stereo" x half a cycle ahead of the left one. */
    void lockRightLfo();

    PhaserProgramBank bank;
    CWavetableFPOsc lfo[2];
    BilinSection chain[2][kMaxStages];
    ShortLoopDelay loop;
    /** 44100 / the rate: how the stages' all-pass coefficients, set for 44.1 kHz, are mapped to the rate. */
    float voicingRatio = 1.0f;
    /** The mapped coefficient at k = -1 + 2 i / kVoicedPoints, made when the rate is set. */
    static constexpr int kVoicedPoints = 512;
    float voicedTable[kVoicedPoints + 1] = {};
    float envelope[2] = {};
    float dryCurrent = 0.0f;
    float noise[kNoiseLength] = {};
};
