#pragma once

#include "effects/circuits/LumoraStages.h"
#include "effects/models/Resampler.h"
#include "effects/models/SampleBlock.h"

#include <memory>

class AudioClip;

/**
    Plays a clip held in memory in an endless loop, taken as a 44100 Hz recording and resampled
    to the host rate, behind a gliding output level. A mono clip feeds both channels.

    The owner installs clips with installClip off the audio thread and keeps process from running
    meanwhile.
*/
class LumoraSampleFileLooper : public DizudodaDSPWrapper
{
public:
    /** The clip's own rate, whatever its file says. */
    static constexpr float kClipRate = 44100.0f;
    /** New source samples per block the input lines hold; it bounds the ratio at 5. */
    static constexpr int kMaxSourceFrames = 160;
    static constexpr float kMaxRatio = float(kMaxSourceFrames) / float(kBlockSize);

    LumoraSampleFileLooper();
    ~LumoraSampleFileLooper() override;

    /** Both read positions to the loop start; clears the input lines and the resamplers. */
    void reset() override;
    /** Both ratios become 44100 / rate, kept at or below 5 (rates below 8820 Hz play slower). */
    void setSampleRate(float rate) override;
    void processInPlace(float** channels) override { process(channels[0], channels[1], kBlockSize); }

    /** Replaces both channels' frames (at most 32) with the loop; without a clip they are left alone. */
    void process(float* left, float* right, int frames);

    /**
        Deletes the current clip and installs newClip (null: none) with its loop. A loop the clip
        does not hold (no loop flag, or points outside its frames or not in order) becomes the
        whole clip. Both read positions go to the loop start.
    */
    void installClip(std::unique_ptr<AudioClip> newClip);
    bool hasClip() const { return clip != nullptr; }
    int getLoopCount() const { return loopCount; }
    int getLoopStart() const { return loopStart; }
    int getLoopEnd() const { return loopEnd; }
    float getRatio() const { return resamplers[0].ratio; }

    /** The gain's target = level x levelFactorA x levelFactorB. */
    void updateGainTarget() { gain.target = level * levelFactorA * levelFactorB; }

    float sampleRate = 44100.0f;
    /** The output gain: 0 at construction, gliding toward its target. */
    LumoraInputGain gain{0.0f, 1.0f};
    float level = 1.0f;
    float levelFactorA = 1.0f;
    float levelFactorB = 1.0f;

private:
    static constexpr int kLineLength = 4 + kMaxSourceFrames;

    std::unique_ptr<AudioClip> clip;
    int loopCount = 0;
    int loopStart = 0;
    int loopEnd = 0;
    SampleBlock work[2];
    Resampler resamplers[2];
    std::unique_ptr<float[]> lines[2];
    int readPositions[2] = {};
};
