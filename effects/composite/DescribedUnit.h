#pragma once

#include "effects/rack/EffModule.h"

/** What the registry and a unit say about one parameter. */
struct DizurezezParam
{
    const char* name;
    /** 0 knob, 1 menu, 2 on/off switch, 8 no control, 9 button column. */
    int kind;
    float defaultValue;
    /** The unit text after the value; "" for none. */
    const char* label;
    /** The menu's item texts, null-terminated; null for no menu. */
    const char* const* items = nullptr;
};

/** A unit type's name and parameter table. */
struct DizurezezDescription
{
    const char* displayName;
    int count;
    const DizurezezParam* params;

    int kindAt(int k) const { return k >= 0 && k < count ? params[k].kind : 0; }
    float defaultAt(int k) const { return k >= 0 && k < count ? params[k].defaultValue : 0.5f; }
    /** Writes item j of the menu of parameter k; false (text empty) when there is none. */
    bool menuText(int k, int j, char* text) const;
};

/** Writes value with decimals places after the point, in the C locale. */
void formatFixed(char* text, double value, int decimals);

/**
    A unit described by a parameter table: its names, labels and defaults come from the table, and
    it keeps the one program name of the composite and self-contained units.
*/
class DescribedUnit : public EffModule
{
public:
    using EffModule::process;
    /** Cuts the block into chunks of at most 128 frames for processChunk; a block without channels is left
     * alone. */
    void process(float* const* in, float* const* out, int frames) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    bool getEffectName(char* text) override;

    /** Does nothing: the unit has one program. */
    void setProgram(int) {}
    /** Copies at most 63 bytes of text as the program name; returns 0. */
    int setProgramName(const char* text);
    void getProgramName(char* text) const;
    bool getProductString(char* text) const;
    int getVendorVersion() const { return 1000; }

protected:
    explicit DescribedUnit(const DizurezezDescription& description);

    /** One chunk of at most 128 frames; in[1] and out[1] are both null for a one-channel block. */
    virtual void processChunk(float* const* in, float* const* out, int frames) = 0;
    /** Sets every parameter to its table default; the derived constructor calls it once its fields exist. */
    void applyDefaults();

    const DizurezezDescription& info;

private:
    char programName[64] = {};
};
