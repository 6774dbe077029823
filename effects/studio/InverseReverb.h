#pragma once

#include "effects/models/BiquadSection.h"
#include "effects/models/DelayItem.h"
#include "effects/models/DspLfo.h"
#include "effects/studio/RebuildingReverb.h"

#include <atomic>
#include <memory>

/**
    Inverse (reverse-envelope) reverb: its response grows towards a last loud echo and then
    stops. Each input is predelayed, diffused by two all-passes and written into a long line;
    a first bank of taps (some slowly modulated) mixes both lines into a left and a right
    signal, each is band-limited into a second line, and a second bank of taps whose gains
    rise towards the longest forms the output. No feedback apart from the diffusers. All
    lengths scale with Time; a Time change fades out, rebuilds and fades back in.
*/
class InverseReverb : public RebuildingReverb
{
public:
    enum Param
    {
        kTime, kDiffusion, kHigh, kWet, kPredelay, kLow, kSpin, kWander, kDry, kPredelaySync, kPredelayBeats,
        kMixOffset, kTimeSync, kTimeBeats, kNumParams
    };

    InverseReverb();

    void reset() override;
    void setSampleRate (float sampleRate, int numInputs, int numOutputs) override;
    float setNativeParameter (int index, float native, int convertOnly) override;
    void setTempo (float bpm) override;
    void process (SampleBlock* outputs, SampleBlock* inputs, int sideChannels) override;

    /** Samples per unit of the tap numbers at the current time and rate. */
    float getTimeScale() const { return timeScale; }
    /** The normalised time the geometry is built for. */
    float getCurrentTime() const { return currentTime.load(); }
    int getModulationDepth() const { return depth; }
    int getPredelaySamples() const { return predelayL->getDelay(); }
    int getDiffuserDelay (int i) const;
    const BiquadSection& getBandPass() const { return bandPassC; }

private:
    void rebuildGeometry() override;
    void updateMix();
    void updateTime();
    void updateBandPass();
    void updateDiffusion();
    void updateModulation();
    void updatePredelay();
    void runFirstTaps (bool rightLine, float* p, float* q, float lfoA, float lfoB);
    void runSecondTaps (float* out, bool right) const;

    AllPass diffL1 { 4096 }, diffL2 { 4096 }, diffR1 { 4096 }, diffR2 { 4096 };
    std::unique_ptr<BasicDelay> lineL, lineR, lineC, lineD, predelayL, predelayR;
    BiquadSection bandPassC, bandPassD;
    DspLfo lfoA, lfoB;
    SampleBlock work, spare, sumP, sumQ, right;

    static constexpr int kFirstTaps = 39;
    static constexpr int kModulatedTaps = 6;
    static constexpr int kSecondTaps = 34;
    int firstOffsets[kFirstTaps] {};
    int secondOffsets[kSecondTaps] {};
    int modulatedPositions[kModulatedTaps] {};

    float timeScale = 0.0f;
    float predelaySeconds = 0.05f;
    bool predelaySync = false;
    float beatLength = 1.0f;
    float timeSetting = 0.5f;
    std::atomic<float> currentTime { 0.5f };
    bool timeSync = false;
    float barFraction = 0.5f;
    float diffusion = 0.7f;
    float lowHz = 50.0f, highHz = 8000.0f;
    float spin = 0.2f;
    float wander = 0.2f;
    int depth = 0;
    float levelSetting = 1.0f, mix = 0.0f, mixOffset = 0.0f;
};
