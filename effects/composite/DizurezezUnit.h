#pragma once

#include "effects/composite/DizurezezBlocks.h"
#include "effects/models/TEffect.h"
#include "effects/rack/DryWetMixer.h"
#include "effects/rack/EffModule.h"
#include "engine/voice/XjAudioBuffer.h"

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
    The frame of the self-contained units: the dry copy of each block, the unit's DSP into the
    outputs, then the dry/wet mix. Blocks longer than 128 frames are cut; a block without a second
    channel runs the unit's mono path. A unit sees no block before its first valid sample rate.
*/
class DizurezezUnit : public EffModule
{
public:
    explicit DizurezezUnit(const DizurezezDescription& unitInfo);

    void process(float* const* in, float* const* out, int frames) override;
    /** Prepares the unit for rate and resets it; a rate that is not a positive number is refused. */
    void setSampleRate(float hz) override;
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    bool getEffectName(char* text) override;
    /** Clears the signal state; mix and smoothed values take their targets at once. */
    void reset() override;

    /** Copies at most 63 bytes of text as the program name; returns 0. */
    int setProgramName(const char* text);
    void getProgramName(char* text) const;
    bool getProductString(char* text) const;
    int getVendorVersion() const { return 1000; }

protected:
    /** Sets every parameter to its default; the derived constructor calls it once its fields exist. */
    void applyDefaults();
    /** Makes smoother part of the unit's set (reset and sample-rate set-up). */
    void addSmoother(FrameSmoother& smoother);

    /** Allocates the unit's buffers and coefficients for rate. */
    virtual void prepare(float rate) = 0;
    /** Clears the unit's signal state. */
    virtual void clearSignal() = 0;
    /** Work before a block: transport, recomputations. */
    virtual void beginBlock(int /*frames*/) {}
    /** The wet signal from the dry copy into the outputs; dryRight and outRight are null for mono. */
    virtual void render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                        int frames) = 0;
    /** Work on the outputs after the mix. */
    virtual void endBlock(float* /*outLeft*/, float* /*outRight*/, int /*frames*/) {}
    /** The value text of a parameter at its current value; false where it has none. */
    virtual bool displayText(int index, float x, char* text) = 0;

    const DizurezezDescription& info;
    DryWetMixer mixer{false};
    XjAudioBuffer dry{2};
    char programName[64] = {};

private:
    void processChunk(float* const* in, float* const* out, int frames);

    static constexpr int kMaxSmoothers = 6;
    FrameSmoother* smoothers[kMaxSmoothers] = {};
    int smootherCount = 0;
    bool prepared = false;
    float spareOutput[kUnitChunkFrames] = {};
};
