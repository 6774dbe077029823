#pragma once

#include "effects/composite/MacroComposite.h"
#include "effects/models/BiquadSection.h"

class EffPitchShifter;
class EffTubeSaturator;
class MultibandComp;

/**
    The bass enhancer (type 95): a pitch shifter an octave down whose own mix adds the sub-octave
    copy, a four-band compressor and a tube saturator, in series on the whole signal, then the
    output level. Fourteen macros drive the three units, some through response curves.
*/
class EffBrakkenRoot : public MacroComposite
{
public:
    EffBrakkenRoot();

    /** Also sets the treble shelf for the new rate. */
    void setSampleRate(float hz) override;
    /** Also clears the treble shelf. */
    void reset() override;

    /** The tube saturator's latency: the other stages add none. */
    int wetLatency() override;
    /** The compressor keeps the rack's dry signal in phase with its bands. */
    bool needsPhaseCompensation() override;
    void preparePhaseCompensation() override;
    void applyPhaseCompensation(XjAudioBuffer& block) override;

    static const DizurezezDescription& description();

    EffPitchShifter& getPitchShifter() const { return pitch; }
    MultibandComp& getCompressor() const { return compressor; }
    EffTubeSaturator& getSaturator() const { return tube; }

protected:
    void applyParameter(int index, float x) override;
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    /** Sets the treble shelf for the rate and the sub-octave mix. */
    void updateTrebleShelf();

    EffPitchShifter& pitch;
    MultibandComp& compressor;
    EffTubeSaturator& tube;
    MacroCurve curves[4];
    CompositeRamp output;
    /** Above 44.1 kHz, takes back the treble the octave-down copy keeps there (one per channel). */
    BiquadSection trebleShelf[2];
    bool shelved = false;
    float subOctave = 0.5f;
};
