#pragma once

#include "effects/composite/CompositeUnit.h"

class Ambience;
class EffPitchShifter;
class EffPitchShiftedEcho;
class EffSolidStateBussComp;
class StudioTableUnit;

/**
    The echo (type 90): a pitch-shifting tape echo with a pitch shifter at one of four places, a
    reverb that crossfades in, a console equalizer set as a whole by a "Colors" menu, a compressor
    keyed from the unit's own input (ducking), and a dry/wet mix with a master level on the wet side.
*/
class EffDelvinEcho : public CompositeUnit
{
public:
    /** Where the pitch shifter runs. */
    enum PitchPosition
    {
        kPreEcho,
        kFeedback,
        kPostEcho,
        kPostReverb
    };
    static constexpr int kColors = 13;

    EffDelvinEcho();

    void setParameter(int index, float value) override;
    void setTempo(float bpm) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    /** 2 when "Echo Feedback" is above its middle, else 1. */
    int getTailKind() const override;
    unsigned char* getTailFlag() override { return &tailFlag; }
    /** The dry path is never delayed. */
    int wetLatency() override { return 0; }

    static const DizurezezDescription& description();

    /** The inner units, for inspection. */
    EffPitchShifter& getPitchShifter() const { return shifter; }
    EffPitchShiftedEcho& getEcho() const { return echo; }
    Ambience& getReverb() const { return reverb; }
    StudioTableUnit& getEqualizer() const { return equalizer; }
    EffSolidStateBussComp& getCompressor() const { return compressor; }

    bool isDuckOn() const { return duckOn; }

protected:
    void processWet(float* const* channels, int frames) override;

private:
    void runShifterAt(int position, float* const* channels, int frames);
    void crossfadeReverb(float* const* channels, int frames);
    void mixOutput(float* const* channels, int frames);
    /** The inner unit and index that show the text of parameter index; null for the unit's own. */
    EffModule* forwardedText(int index, int& innerIndex) const;

    EffPitchShifter& shifter;
    EffPitchShiftedEcho& echo;
    Ambience& reverb;
    StudioTableUnit& equalizer;
    EffSolidStateBussComp& compressor;

    MacroCurve duckCurve;
    CompositeRamp wet, dry, master;
    XjAudioBuffer dryBlock{2};
    XjAudioBuffer reverbBlock{2};
    /** The reverb's share of the output moves toward 1 - crossfadeTarget. */
    float crossfade = 1.0f;
    float crossfadeTarget = 1.0f;
    int pitchPosition = kPreEcho;
    bool pitchOn = false;
    bool duckOn = true;
    unsigned char tailFlag = 0;
};
