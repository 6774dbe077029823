#pragma once

#include "effects/composite/CompositeUnit.h"
#include "effects/composite/LumoraBasicDelay.h"
#include "effects/models/SubBlockAdapter.h"
#include "effects/rack/ImpulseCabinet.h"
#include "effects/rack/ImpulseLoader.h"
#include "effects/composite/ModulationLfo.h"

class CZuzir_Imager;
class CZuzir_SpringVerb;
class CZuzir_ValveRadio;
class EffPitchShifter;
class EffPlateReverb;
class ToxicSmasher;
class XjString;

/**
    The lo-fi reverb (type 94): a predelay, a bit crusher, a band-limited valve radio and a chorus,
    summed to mono into an optional impulse-response room chosen from the "Murkel Verb" folder, then
    a spring or a plate reverb, a pitch shifter wobbled by two LFOs, a stereo imager and the dry/wet
    mix. The room file loads in the background; a block that finds the loader busy skips the room.
*/
class EffMurkelVerb : public CompositeUnit
{
public:
    enum Param
    {
        kMix,
        kVerbTime,
        kVerbType,
        kFlutter = 4,
        kModulation,
        kCrunch,
        kLoCut = 8,
        kHiCut,
        kMode,
        kPredelay,
        kWidth,
        kOutputGain
    };

    /** The impulse folder, below the factory impulse folder. */
    static constexpr const char* kFolderName = "Murkel Verb";
    /** The room stage's gain with a room file chosen, and without. */
    static constexpr float kRoomGain = 0.707f;
    static constexpr float kFlatGain = 0.4949f;

    EffMurkelVerb();
    ~EffMurkelVerb() override;

    void setSampleRate(float hz) override;
    void reset() override;
    void setParameter(int index, float value) override;
    /** "Verb Type" loads its room's impulse file. */
    bool parameterLoads(int index) const override { return index == kVerbType; }
    /** Queues the chosen room's load, so that setting the same choice on the audio thread only switches. */
    void prepareParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    int archive(ArchiveElement& element, void* unused, int storing) override;
    /** 2 when "Verb Time" is above its middle, else 1. */
    int getTailKind() const override;
    /** The dry path is not delayed: the predelay and the reverbs are the sound itself. */
    int wetLatency() override { return 0; }

    static const DizurezezDescription& description();
    /** The "Verb Type" menu: "Flat", then the folder tree of the WAV files the loader lists, in its order. */
    static void writeFileMenu(XjString& text);

    bool isSpringSelected() const { return springSelected; }
    bool isRoomEnabled() const { return roomEnabled; }
    /** The predelay in samples. */
    int getPredelaySamples() const { return predelay[0].getDelay(); }
    ImpulseLoader& getLoader() { return loader; }
    ImpulseCabinet& getCabinet() { return cabinet; }
    ToxicSmasher& getSmasher() { return smasher; }
    EffPitchShifter& getPitchShifter() { return pitchShifter; }

protected:
    void processWet(float* const* channels, int frames) override;
    bool displayText(int index, float x, char* text) override;

private:
    void runRoom(float* const* channels, int frames);
    /** The inner unit and index whose text parameter index shows; null for the unit's own. */
    EffModule* forwardedText(int index, int& innerIndex) const;

    ToxicSmasher& smasher;
    CZuzir_ValveRadio& radio;
    // Built apart from the frame's list (see LfoInnerUnits.h); rate and reset are passed on here.
    std::unique_ptr<EffModule> chorus;
    CZuzir_SpringVerb& spring;
    EffPlateReverb& plate;
    EffPitchShifter& pitchShifter;
    CZuzir_Imager& imager;
    LumoraBasicDelay predelay[2];
    ImpulseCabinet cabinet;
    SubBlockAdapter roomAdapter;
    // Declared after the cabinet: it waits for a running load before the cabinet goes.
    ImpulseLoader loader;
    MacroCurve curves[12];
    ModulationLfo flutterLfo, wanderLfo;
    CompositeRamp output;
    bool springSelected = false;
    bool roomEnabled = false;
};
