#pragma once

#include "effects/rack/DryWetMixer.h"
#include "effects/rack/units/CabinetStage.h"
#include "effects/rack/units/DizudodaWrapper.h"
#include "effects/rack/units/SourceCrossfade.h"
#include "dsp/GainRampState.h"

#include <memory>

/*
    The guitar rigs: an amplifier voicing model (or a stomp-box model) followed by
    a speaker cabinet playing an impulse file of the unit's own folder. Models are
    switched by a crossfade, and a model that was not heard starts from a cleared
    state, so switching a voicing, the amp stage or the stomp box never clicks.
*/

/** A parameter of an amplifier unit. */
struct AmpUnitParam
{
    const char* name;
    /** Control kind of the registry (0 knob, 1 menu, 2 switch, 3 no control, 4 file menu, 8 spacer). */
    int kind;
    /** The amplifier model parameter it drives, or a kMap value. */
    int map;
    /** Registry default. */
    float defaultValue;
};

/** Everything that sets an amplifier unit apart. */
struct AmpUnitTable
{
    int type;
    const char* name;
    int numParams;
    const AmpUnitParam* params;
    /** Factory ids of model slots 0 and 1 (-1: no slot 1). */
    int models[2];
    int ampSwitch;
    /** Chooses slot 1 when on (-1: none). */
    int voicingSwitch;
    int impulseParam;
    /** Parameters shown as fader dB texts. */
    int dbParams[2];
    /** True when the value text shows the value passed, false when it always shows the current value. */
    bool showsPassedValue;
};

/** Model stage and cabinet shared by the seven rigs; the stage's chosen model is crossfaded in. */
class GuitarRigUnit : public DizudodaWrapper
{
public:
    /**
        cabinetLevel: the cabinets' normalised level; the display name is also the impulse folder;
        cabinetParam: the parameter choosing the cabinet's file.
    */
    GuitarRigUnit(const char* displayName, int numParams, float cabinetLevel, int cabinetParam);

    void setSampleRate(float rate) override;
    void reset() override;
    int getLatency() override;
    bool getEffectName(char* text) override;
    void getParameterLabel(int, char* text) override { text[0] = 0; }
    int getParameterKind(int) override { return -1; }
    /** The cabinet's file choice loads an impulse file. */
    bool parameterLoads(int index) const override { return index == cabinetParam; }
    /** Starts loading the file that value chooses, so that setting it on the audio thread only switches. */
    void prepareParameter(int index, float value) override;

    CabinetStage& getCabinet() { return cabinet; }
    /** The model slot heard once a fade ends, -1 for none (the stage passes its input). */
    int getHeardModel() const;
    /** The model slot last chosen (heard once it has warmed up), -1 for none. */
    int getChosenModel() const { return wanted < kNoModel ? wanted : -1; }

protected:
    static constexpr int kNoModel = kMaxModels;

    /** The model slot (or -1) that the stage fades to once it has warmed up. */
    void chooseModel(int slot);
    /** Runs the audible models on the stereo block and mixes them in place. */
    void runModelStage(float* const* block, int frames);
    /** Makes a stereo pair of the call's output (its input copied in); mono calls use a scratch right channel. */
    void preparePair(float* const* in, float* const* out, int frames, float** pair);
    /** The value text of a fader level or a plain number. */
    void writeValueText(float value, bool asDb, char* text);

    const char* displayName;
    const int cabinetParam;
    CabinetStage cabinet;

private:
    SourceCrossfade stage{kMaxModels + 1};
    bool running[kMaxModels] = {};
    /** The chosen slot (kNoModel for none) and the frames it still runs unheard after a clear. */
    int wanted = kNoModel;
    int warmUpLeft = 0;
    alignas(16) float modelOut[kMaxModels][2][128] = {};
    alignas(16) float scratchRight[128] = {};
};

/** The six amplifiers (types 54..59), each described by its table. */
class AmpUnit : public GuitarRigUnit
{
public:
    explicit AmpUnit(const AmpUnitTable& table);

    void process(float* const* in, float* const* out, int frames) override;
    void setParameter(int index, float value) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterName(int index, char* text) override;
    void getMenuItemText(int index, int item, XjString& text) override;
    int mapParameter(int unitIndex, int modelIndex) override;
    int archive(ArchiveElement& element, void* unused, int storing) override;

    /** The table of an amplifier type, null for others. */
    static const AmpUnitTable* tableFor(int type);

private:
    const AmpUnitTable& table;
    bool constructed = false;

    /** The voicing slot the switches choose, -1 with the amp stage off. */
    int chosenSlot();
    void sendPresence();
};

/**
    "Thriftshop Speaker" (type 52): input level, one of eleven stomp-box models (or
    none), the cabinet, a mono switch, and a dry/wet mix with an output gain on the wet part.
*/
class ThriftshopSpeaker : public GuitarRigUnit
{
public:
    ThriftshopSpeaker();

    void process(float* const* in, float* const* out, int frames) override;
    void setParameter(int index, float value) override;
    void setSampleRate(float rate) override;
    void reset() override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterName(int index, char* text) override;
    void getMenuItemText(int index, int item, XjString& text) override;
    int archive(ArchiveElement& element, void* unused, int storing) override;

    static int paramKind(int k);
    static float paramDefault(int k);
    static bool menuItemText(int k, int j, char* text);

private:
    std::unique_ptr<EffModule> imager;
    GainRampState inputGain;
    DryWetMixer mixer{true};
    alignas(16) float dry[2][128] = {};

    void foldToMono(float* const* block, int frames);
};

/** Registers the seven guitar-rig types. */
void registerAmplifierUnits();
