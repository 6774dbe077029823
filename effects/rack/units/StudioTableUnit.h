#pragma once

#include "dsp/LatencyDelayLine.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "effects/rack/units/DizudodaWrapper.h"

/** A parameter of a studio unit (a slot without a control is named "Unused"). */
struct StudioUnitParam
{
    const char* name;
    /** Control kind (0 knob, 1 menu, 2 switch, 3 no control, 5 and 6 button bars, 9 button column). */
    int kind;
    /** Model parameter, or a DizudodaWrapper kMap value. */
    int map;
    /** A second model parameter that gets the same value (the other channel of a pair), -1 for none. */
    int pairedMap;
    /** Menu entries, null-terminated; null for no menu. */
    const char* const* menu;
    float defaultValue;
};

/** A model parameter the unit sets once at construction. */
struct StudioModelSetting
{
    int index;
    float value;
};

/** Everything that sets a studio unit apart. */
struct StudioUnitTable
{
    int type;
    const char* name;
    int modelId;
    int numParams;
    const StudioUnitParam* params;
    /** Construction settings, in order; numSettings entries. */
    const StudioModelSetting* settings;
    int numSettings;
    /** The "Quality" switch whose off position removes the model's oversampling, -1 for none. */
    int qualityParam;
};

/**
    A wrapper unit around one studio model, described by a table: construction settings,
    parameter names, kinds, menus, defaults and the model parameter(s) each drives.

    A unit with a "Quality" switch reports one constant latency, the model's latency with
    its oversampling at the construction setting, and delays its output by whatever the
    model lacks of it at the current setting, so that switching quality never moves the
    output in time.
*/
class StudioTableUnit : public DizudodaWrapper
{
public:
    explicit StudioTableUnit (const StudioUnitTable& table);

    bool getEffectName (char* text) override;
    void getParameterName (int index, char* text) override;
    int getParameterKind (int index) override;
    void getMenuItemText (int index, int item, XjString& text) override;
    int mapParameter (int unitIndex, int modelIndex) override;
    /** The wrapper's, then the paired model parameter gets the same value. */
    void setParameter (int index, float value) override;
    /** At most 128 frames. */
    void process (float* const* in, float* const* out, int frames) override;
    /** The wrapper's reset, and the latency padding's history cleared. */
    void reset() override;
    /** The constant latency of a unit with a "Quality" switch (more while odd calls are buffered); the model's otherwise. */
    int getLatency() override;

    /** The table of a registered type, null for others. */
    static const StudioUnitTable* tableFor (int type);
    /** Registers the type of a table (which must outlive the program) with its factory. */
    template <int Type>
    static void registerTable (const StudioUnitTable& table, EffModuleFactory factory)
    {
        addTable (table);
        EffectTypeAnswers answers;
        answers.paramKind = [] (int k) { return answerKind (Type, k); };
        answers.paramDefault = [] (int k) { return answerDefault (Type, k); };
        answers.menuItemText = [] (int k, int j, char* text) { return answerMenuText (Type, k, j, text); };
        registerEffectUnitClass (Type, factory, answers);
    }

protected:
    /** Sets every parameter to its table default; the most derived constructor calls it. */
    void applyDefaults();
    /** Stores value as the unit's parameter without passing it to the model. */
    void storeParameter (int index, float value);
    /** Sends a 0..1 value to a model parameter. */
    void setModelParameter (int index, float value);
    /** The model's native value of a 0..1 value of one of its parameters (nothing applied); 0 without a model. */
    float modelNativeValue (int index, float value);

    const StudioUnitTable& table;

private:
    static void addTable (const StudioUnitTable& table);
    static int answerKind (int type, int k);
    static float answerDefault (int type, int k);
    static bool answerMenuText (int type, int k, int j, char* text);
    /** Entry j of the menu of parameter k, null past its end or without a menu. */
    static const char* menuEntry (const StudioUnitTable& table, int k, int j);

    bool inRange (int index) const { return index >= 0 && index < table.numParams; }

    LatencyDelayLine compensationDelay;
    int latency = 0;
};

/** Registers the studio dynamics, equaliser and console types. */
void registerStudioUnits();

/** A studio unit with nothing beyond its table. */
class PlainStudioUnit : public StudioTableUnit
{
public:
    explicit PlainStudioUnit (const StudioUnitTable& table);
};
