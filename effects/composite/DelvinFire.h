#pragma once

#include "effects/composite/CompositeUnit.h"
#include "dsp/LatencyDelayLine.h"

#include <cstdint>

class EffAnalogEnhancer;
class EffAnalogStudio;
class EffSolidStateBussComp;
class EffTubeSaturator;
class MultibandComp;
class MultibandDistortion;
class StudioTableUnit;

/**
    The distortion channel (type 89): an equalizer at one of three places, a distortion stage chosen
    by "Dist Type" (off, a tube saturator, or a multiband distortion loaded with a stored setting), an
    input level, a compressor stage chosen by "Comp Type" (one of five units loaded with a stored
    setting) and an output level.

    Switched-out stages that delay the signal are replaced by delay lines of the same length, so the
    latency never changes. Once audio runs, a menu change only marks the change; the audio thread fades
    out over 0.3 s, rewrites the stages at the bottom and fades back in (or applies it at once when no
    block came for more than 100 ms).
*/
class EffDelvinFire : public CompositeUnit
{
public:
    static constexpr int kDistTypes = 16;
    static constexpr int kCompTypes = 15;

    /** Bits of the stage flags. */
    enum Stage
    {
        kEqPreDist = 1 << 0,
        kEqPostDist = 1 << 1,
        kEqPostComp = 1 << 2,
        kMultibandDist = 1 << 3,
        kOptoComp = 1 << 4,
        kMultibandComp = 1 << 5,
        kEnhancer = 1 << 6,
        kBussComp = 1 << 7,
        kFirstTape = 1 << 8,
        kSecondTape = 1 << 9,
        kLimiter = 1 << 10,
        kTubeSaturator = 1 << 11
    };

    EffDelvinFire();

    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void reset() override;
    /** The latencies of the stages that have delay lines, whether switched in or not. */
    int wetLatency() override;
    bool needsPhaseCompensation() override { return true; }
    void preparePhaseCompensation() override;
    void applyPhaseCompensation(XjAudioBuffer& block) override;

    static const DizurezezDescription& description();

    int getStages() const { return stages; }
    int getDistType() const { return distType; }
    int getCompType() const { return compType; }
    bool isInputLevelOn() const { return inputLevelOn; }
    bool isOutputLevelOn() const { return outputLevelOn; }
    /** The fade's gain now: 1 when no change is under way. */
    float getFadeGain() const { return fadeGain; }

    /** The inner units, for inspection. */
    StudioTableUnit& getEqualizer() const { return equalizer; }
    MultibandDistortion& getMultibandDistortion() const { return distortion; }
    EffTubeSaturator& getTubeSaturator() const { return saturator; }

    /** Replaces the microsecond clock that times a pause between blocks (tests). */
    void setClock(int64_t (*microseconds)()) { clock = microseconds; }

protected:
    void processWet(float* const* channels, int frames) override;

private:
    enum FadeState
    {
        kIdle,
        kFadingOut,
        kFadingIn
    };
    /** One value a "Comp Type" row writes: an inner unit (by build position), its parameter, the value. */
    struct Write
    {
        int unit;
        int index;
        float value;
    };

    void changeType(bool distortionMenu, int value);
    void applyDistType();
    void applyCompType();
    void applyPending();
    void fadeStep(float* const* channels, int frames);
    void runOrDelay(EffModule& unit, LatencyDelayLine& line, bool on, float* const* channels, int frames);
    static void applyLevel(CompositeRamp& ramp, float* const* channels, int frames);
    /** The inner unit and index that show the text of parameter index; null for the unit's own. */
    EffModule* forwardedText(int index, int& innerIndex) const;

    StudioTableUnit& equalizer;
    MultibandDistortion& distortion;
    EffTubeSaturator& saturator;
    EffAnalogStudio& firstTape;
    EffAnalogStudio& secondTape;
    StudioTableUnit& optoComp;
    MultibandComp& multibandComp;
    EffAnalogEnhancer& enhancer;
    EffSolidStateBussComp& bussComp;
    StudioTableUnit& limiter;

    /** The distortion rows' inner indexes, looked up by name. */
    int distTargets[12] = {};
    /** Each "Comp Type" row's writes with their inner indexes, looked up by name. */
    static constexpr int kMaxWrites = 32;
    Write compWrites[kCompTypes][kMaxWrites] = {};
    int compWriteCount[kCompTypes] = {};
    int compFlags[kCompTypes] = {};

    LatencyDelayLine distortionDelay, saturatorDelay, firstTapeDelay, secondTapeDelay;
    CompositeRamp inputLevel, outputLevel, fadeRamp;
    int stages = 0;
    int distType = 0;
    int compType = 0;
    bool inputLevelOn = false;
    bool outputLevelOn = false;
    bool distPending = false;
    bool compPending = false;
    int fadeState = kIdle;
    float fadeGain = 1.0f;
    bool fadeRequested = false;
    bool running = false;
    int64_t requestTime = 0;
    int64_t (*clock)();
};
