#pragma once

#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/DizudodaWrapper.h"
#include "effects/rack/units/EffStompComp.h"
#include "dsp/GainRampState.h"

#include <cstdio>
#include <memory>
#include <type_traits>

/** A parameter of a table unit. */
struct StompUnitParam
{
    const char* name;
    /** Control kind (0 knob, 1 menu, 2 switch, 8 spacer). */
    int kind;
    /** Model parameter, or a kMap value. */
    int map;
    /** Menu entries, null-terminated; null for no menu. */
    const char* const* menu;
};

/** Everything that sets a table unit apart. */
struct StompUnitTable
{
    int type;
    const char* name;
    int numParams;
    const StompUnitParam* params;
    /** Entries of params (a spacer may follow the last parameter). */
    int numEntries;
    const int* modelIds;
    int numModels;
    /** Index of the "Mono" switch, -1 for none. */
    int monoParam;
    /** Model parameters set to 0.5 in every model at construction (-1 ends the list). */
    int initialHalf[3];
    /** The registry default of the last parameter (0.5 for the others). */
    float lastDefault;
    /** Parameters labelled with label (-1 for none). */
    int labelParams[2];
    const char* label;
    /** True when the other parameters have no label (else the wrapper's). */
    bool othersUnlabelled;
    /** Rate-sync answers: rate, sync switch (-1 none), sync table, model rate parameter. */
    int rateParam, syncParam, syncTable, modelRateParam;
};

/**
    The stomp-box and pedal wrapper units: each one holds a fixed list of models and
    describes its parameters by a static table (name, control kind, model parameter,
    menu). Menu parameters reach the models quantised by the wrapper; a selector
    menu switches the current model.
*/
template <class Base>
class TableUnit : public Base
{
public:
    using Param = StompUnitParam;
    using Table = StompUnitTable;

    explicit TableUnit (const Table& table);

    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    void getParameterLabel (int index, char* text) override;
    int getParameterKind (int index) override;
    void getMenuItemText (int index, int item, XjString& text) override;
    int mapParameter (int unitIndex, int modelIndex) override;
    int getMonoParameter() override { return table.monoParam; }

protected:
    /** Sets every parameter to the registry's default; the most derived constructor calls it. */
    void applyDefaults();

    const Table& table;
};

/** A table unit without tempo sync. */
class StompTableUnit : public TableUnit<DizudodaWrapper>
{
public:
    explicit StompTableUnit (const Table& table);

    /** The table of a registered type, null for others. */
    static const Table* tableFor (int type);
};

/** A table unit whose rate can follow the host tempo. */
class RateSyncTableUnit : public TableUnit<DizuDodaWrapperWithRateSync>
{
public:
    explicit RateSyncTableUnit (const Table& table);

    int getRateParameter() override { return table.rateParam; }
    int getSyncParameter() override { return table.syncParam; }
    int getSyncTable() override { return table.syncTable; }
    int getModelRateParameter (int) override { return table.modelRateParam; }
    /** A tempo of 0, below 0 or not finite is ignored: the synced rate keeps the last valid tempo. */
    void setTempo (float bpm) override;
};

/** "Analog Flanger": the flanger model run in place, then mixed with the dry block by an equal-power-like law. */
class EffAnalogFlanger : public RateSyncTableUnit
{
public:
    EffAnalogFlanger();
    /** At most 128 frames. */
    void process (float* const* in, float* const* out, int frames) override;

private:
    float dry[2][128] = {};
    LatencyDelayLine dryDelay;
};

/** The warmth stage of "Analog Chorus": a vintage two-band EQ unit run over the models' wet blocks. */
class ChorusWarmthStage : public WetBlockStage
{
public:
    /** Builds the EQ unit through the effect registry; without one the stage is absent. */
    ChorusWarmthStage();
    /** True when the EQ unit exists. */
    bool isAvailable() const { return eq != nullptr; }
    void reset();
    void processWetBlock (float* const* channels, int frames) override;

private:
    std::unique_ptr<EffModule> eq;
};

/**
    "Analog Chorus": three chorus pedal models, one at a time; "Warmth" above 0.5 runs the
    warmth stage over the wet signal of every model. The switch reaches the models on the
    audio thread, at the start of the next block.
*/
class EffAnalogChorus : public RateSyncTableUnit
{
public:
    EffAnalogChorus();
    void process (float* const* in, float* const* out, int frames) override;
    void reset() override;
    void setSampleRate (float rate) override;
    int mapParameter (int unitIndex, int modelIndex) override;
    int getModelRateParameter (int modelIndex) override { return modelIndex == 1 ? 5 : 3; }

    /** The warmth stage the models share (present or not). */
    const ChorusWarmthStage& getWarmthStage() const { return warmth; }
    /** The tone stage that the model of a slot runs (null for none or an empty slot). */
    const WetBlockStage* toneStageOf (int slot) const;

private:
    /** Attaches the warmth stage to every model, or detaches it, as "Warmth" says. */
    void applyWarmth();

    ChorusWarmthStage warmth;
};

/**
    "Crying Wah": the wah model, then an inner "Stomp Comp" whose "Input", "Sustain" and
    "Release" are the unit's parameters 3 to 5, then the output gain of parameter 6. The inner
    compressor follows the unit's sample rate and reset.
*/
class EffCryingWah : public StompTableUnit
{
public:
    EffCryingWah();
    void process (float* const* in, float* const* out, int frames) override;
    void setParameter (int index, float value) override;
    void setSampleRate (float rate) override;
    void reset() override;
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;
    void getParameterName (int index, char* text) override;

    /** The inner compressor. */
    EffStompComp& getCompressor() { return compressor; }
    /** The wah's latency and the compressor's after it. */
    int getLatency() override { return StompTableUnit::getLatency() + compressor.getLatency(); }

private:
    EffStompComp compressor;
    GainRampState gainRamp;
    /** Second channel of a mono call. */
    float spare[128] = {};
};

/** The text of menu entry j of parameter k of a table, null when there is none. */
const char* stompTableMenuEntry (const StompUnitTable& table, int k, int j);

/** Gives the table of a type (null for other types). */
using StompTableLookup = const StompUnitTable* (*) (int type);

/** The registry's answers for table types: control kinds, defaults and menu texts from the table. */
template <StompTableLookup Lookup, int Type>
struct StompTableAnswers
{
    static int kind (int k)
    {
        const auto* t = Lookup (Type);
        return k >= 0 && k < t->numEntries ? t->params[k].kind : 0;
    }
    static float defaultValue (int k)
    {
        const auto* t = Lookup (Type);
        // A unit whose last default is not 0.5 answers 0.5 past its count as well.
        if (k < 0 || k >= t->numParams) return t->lastDefault != 0.5f ? 0.5f : 0.0f;
        return k == t->numParams - 1 ? t->lastDefault : 0.5f;
    }
    static bool menuText (int k, int j, char* text)
    {
        const char* entry = stompTableMenuEntry (*Lookup (Type), k, j);
        if (entry == nullptr) return false;
        std::snprintf (text, 64, "%s", entry);
        return true;
    }
};

/** Registers a table type with its unit class (built from the table unless default-constructible). */
template <StompTableLookup Lookup, int Type, class Unit>
void registerStompTableType()
{
    EffectTypeAnswers answers;
    answers.paramKind = StompTableAnswers<Lookup, Type>::kind;
    answers.paramDefault = StompTableAnswers<Lookup, Type>::defaultValue;
    answers.menuItemText = StompTableAnswers<Lookup, Type>::menuText;
    registerEffectUnitClass (
        Type,
        [] (int) -> EffModule* {
            if constexpr (std::is_default_constructible_v<Unit>)
                return new Unit();
            else
                return new Unit (*Lookup (Type));
        },
        answers);
}

/** Registers the stomp-box and pedal wrapper types. */
void registerStompWrapperUnits();
