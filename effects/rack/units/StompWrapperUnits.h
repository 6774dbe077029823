#pragma once

#include "effects/rack/units/DizudodaWrapper.h"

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
};

/** Registers the stomp-box and pedal wrapper types. */
void registerStompWrapperUnits();
