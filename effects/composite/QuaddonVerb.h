#pragma once

#include "effects/composite/QuaddonUnit.h"
#include "effects/composite/LumoraBlocks.h"
#include "effects/composite/QuaddonLfo.h"

#include <atomic>
#include <memory>

class Ambience;
class CZuzir_Chorus;
class EffAnalogEnhancer;
class EffPitchShifter;
class EffSolidStateBussComp;
class MultibandComp;
class TwoBandComp;

/**
    The Quaddon reverb (type 92): a modulation or pitch stage chosen by the reverb style (a stereo
    chorus, a chorus-echo or a pitch shifter), an equalizer, the network reverb and an enhancer whose
    compression an LFO animates at the tempo; then the "smash" compressors, set from a table by the
    smash type, either squash the mixed signal or duck the wet signal under the dry one; a soft
    clipper and the output level end the chain.
*/
class EffQuaddonVerb : public QuaddonUnit
{
public:
    EffQuaddonVerb();

    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void setSampleRate(float hz) override;
    /** Stores the tempo; the LFO takes it at the next block. */
    void setTempo(float bpm) override;
    void reset() override;
    /** The running chain's latency and the clipper's. */
    int wetLatency() override;
    /** 2 when "Verb Time" is above its middle, else 1. */
    int getTailKind() const override;
    /** A first held note restarts the LFO's cycle. */
    void retrigger(bool firstNote, double songPositionBeats, int frameOffset) override;

    static const DizurezezDescription& description();

    /** The style now in use (0..7; past the list it runs as "Epic"). */
    int getStyle() const { return style; }
    /** The unit at position k of the running wet chain (null past it). */
    EffModule* chainUnit(int k) const;
    int chainLength() const { return chainCount; }
    Ambience& getReverb() const { return reverb; }
    CZuzir_Chorus& getChorusEcho() const { return zuzirChorus; }

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void writeStyleTables();
    void updateVerbTime();
    void updateVerbMod();
    void updateColor();
    void updateSmash();
    void updateChain();
    void applyFxMode();
    void runBlock(float* const* channels, int frames);
    /** The stage the style runs. */
    EffModule& stage() const;

    void setChorus(int index, float x);

    /** The stereo chorus: built through the registry and run beside the frame's inner units. */
    std::unique_ptr<EffModule> chorusUnit;
    CZuzir_Chorus& zuzirChorus;
    EffPitchShifter& pitchShifter;
    EffModule& eq;
    Ambience& reverb;
    EffAnalogEnhancer& enhancer;
    TwoBandComp& smashCompA;
    TwoBandComp& smashCompB;
    MultibandComp& smashMulti;
    EffSolidStateBussComp& smashBus;
    EffSolidStateBussComp& duckBus;
    /** The smash compressors in the order they run. */
    EffModule* const smashUnits[4];
    MacroCurve macros[8];
    QuaddonLfo lfo;
    LumoraClipper clipper;
    XjAudioBuffer dryBuffer{2};
    EffModule* chain[10] = {};
    int chainCount = 0;
    int style = 0;
    int fxMode = 0;
    std::atomic<bool> fxChanged{false}, lfoResync{false};
    float animateBeats = 1.0f;
    float animateToneBase = 0.5f;
    float animateAmount = 0.0f;
    int samplesSinceStart = 0;
    CompositeRamp output, smashMakeup, smashDuck;
};
