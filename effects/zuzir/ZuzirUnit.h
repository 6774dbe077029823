#pragma once

#include "effects/rack/EffModule.h"
#include "effects/rack/EffectTypeRegistry.h"

#include <new>

#include <vector>

/** Control kinds of the Zuzir parameters. */
enum ZuzirParamKind
{
    kZuzirKnob = 0,
    kZuzirMenu = 1,
    kZuzirSwitch = 2,
    /** No control: the parameter is not kept, its value reads as 0 (its default is 0 too). */
    kZuzirSpacer = 3
};

/** What the registry and a unit say about one parameter. */
struct ZuzirParam
{
    /** Name as getParameterName gives it; spacers use " " so that every parameter shows one. */
    const char* name;
    ZuzirParamKind kind;
    /** The registry default (the unit's program 0 may hold other values). */
    float defaultValue;
    /** The unit text after the value; null leaves the caller's text unchanged. */
    const char* label;
    /** The menu's item texts, null-terminated; null for no menu. */
    const char* const* items = nullptr;
};

/** A unit type's names, bank size and parameter table. */
struct ZuzirDescription
{
    const char* displayName;
    /** getProductString's text; null gives the display name. */
    const char* productString;
    int numPrograms;
    int count;
    const ZuzirParam* params;
    /** 1 when the editor shows parameter 0 in the unit's header. */
    int headerSlider = 0;

    /** The control kind of parameter k; 0 outside the table. */
    int kindAt(int k) const { return k >= 0 && k < count ? int(params[k].kind) : 0; }
    /** The registry default of parameter k; 0 outside the table. */
    float defaultAt(int k) const { return k >= 0 && k < count ? params[k].defaultValue : 0.0f; }
    /** Writes item j of the menu of parameter k into text; false (text empty) when there is none. */
    bool menuText(int k, int j, char* text) const;
    bool isSpacer(int k) const { return k >= 0 && k < count && params[k].kind == kZuzirSpacer; }
};

/** One program of a unit's bank: the normalised values in parameter order and a name. */
struct ZuzirProgram
{
    /** Bytes of the name, terminator included. */
    static constexpr int kNameBytes = 32;

    float values[EffModule::kMaxParameters] = {};
    char name[kNameBytes] = {};

    /** Copies text as the name, cut to 31 characters; a null text gives the empty name. */
    void setName(const char* text);
};

/**
    The frame of the Zuzir units: an EffModule with a bank of named programs, parameter values
    kept exactly as set, value texts from the unit's state and per-sample kernels driven for two
    channels (channel 0 before channel 1 in every frame). A derived unit supplies its parameter
    table (description), applyParameter, displayText and render; its constructor ends with
    loadBank once its kernels exist.

    The sample rate and tempo reach the unit through setSampleRate and setTempo; a rate or tempo
    that is not a positive finite number is refused. Nothing here allocates after construction.
*/
class ZuzirUnit : public EffModule
{
public:
    /** A factory program: its place in the bank, its name and its values in parameter order. */
    struct FactoryProgram
    {
        int index;
        const char* name;
        const float* values;
    };

    explicit ZuzirUnit(const ZuzirDescription& description);

    //==============================================================================
    /** Processes two channels (one when either second pointer is null); replaces the outputs. */
    void process(float* const* in, float* const* out, int frames) override;
    using EffModule::process;
    /** The same as process. */
    void processReplacing(float* const* in, float* const* out, int frames) { processBlock(in, out, frames, true); }
    /** Adds the unit's output to the outputs. */
    void processAccumulating(float* const* in, float* const* out, int frames) { processBlock(in, out, frames, false); }
    /** Runs the kernels over frames; nothing for frames <= 0. */
    void processBlock(float* const* in, float* const* out, int frames, bool replacing);

    /** Stores the rate and tells the kernels; a rate that is not positive and finite is refused. */
    void setSampleRate(float hz) override;
    /** Stores the tempo in BPM; a tempo that is not positive and finite is refused. */
    void setTempo(float bpm) override;
    float getTempo() const { return tempo; }

    /** Keeps x (within 0..1, NaN refused), hands it to the unit and records it in the current program. */
    void setParameter(int index, float value) override;
    /** The value last set; 0 for spacers and indices outside the table. */
    float getParameter(int index) const override;
    /** The value text of parameter index from the unit's current state; value is not used. */
    void getParameterDisplay(int index, char* text, float value) override;
    void getParameterLabel(int index, char* text) override;
    void getParameterName(int index, char* text) override;
    bool getEffectName(char* text) override;

    //==============================================================================
    /** Applies program p (0..count-1; other values are ignored) through setParameter. */
    void setProgram(int p);
    int getProgram() const { return currentProgram; }
    /** Names the current program; the text is cut to 31 characters. */
    void setProgramName(const char* text);
    void getProgramName(char* text) const;
    /** Copies the name of program p into text; false for p outside the bank. */
    bool getProgramNameIndexed(int category, int p, char* text) const;
    /** Program p of the bank (0..count-1, clamped). */
    const ZuzirProgram& getProgramRecord(int p) const;

    /**
        Sets parameter i from the number in text, kept within 0..1, and records it in the current
        program. False for i outside the table or a spacer, and for a text that holds no number
        (nothing changes); true with nothing done for a null text.
    */
    bool string2parameter(int index, const char* text);
    bool getVendorString(char* text) const;
    bool getProductString(char* text) const;
    int getVendorVersion() const { return 1000; }
    /** 1 for "receiveVstTimeInfo", -1 for every other text. */
    int canDo(const char* text) const;

    const ZuzirDescription& description() const { return info; }

protected:
    /** The kernel work of one block: frames > 0, channels 1 or 2. */
    virtual void render(float* const* in, float* const* out, int frames, int channels, bool replacing) = 0;
    /** Stores the unit's form of x (already within 0..1) and passes it to the kernels. */
    virtual void applyParameter(int index, float x) = 0;
    /** Writes the value text of parameter index; it is never called for spacers. */
    virtual void displayText(int index, char* text) = 0;
    /** Tells the kernels a new rate (a positive whole number of hertz). */
    virtual void sampleRateChanged(int /*rate*/) {}

    /**
        Builds the bank: every program gets defaults and defaultName, then each entry of factory
        (numFactory records) overwrites its program. The unit's live values then take the
        registry defaults of its description (what the rack expects of a new unit) without
        changing the bank; setProgram (0) applies program 0. The derived constructor calls it
        once, after its kernels exist.
    */
    void loadBank(const float* defaults, const char* defaultName, const FactoryProgram* factory, int numFactory);

    /** The rate the kernels work at: the sample rate as a whole number of hertz. */
    int kernelRate() const { return int(sampleRate); }

    /** The common per-sample form: out = kernel(c, in) for c = 0, 1 in every frame. */
    template <class Kernel>
    static void forEachSample(float* const* in, float* const* out, int frames, int channels, bool replacing,
                              Kernel&& kernel)
    {
        for (int i = 0; i < frames; ++i)
            for (int c = 0; c < channels; ++c)
            {
                const float y = kernel(c, in[c][i]);
                out[c][i] = replacing ? y : out[c][i] + y;
            }
    }

    const ZuzirDescription& info;

private:
    std::vector<ZuzirProgram> programs;
};

/** Bytes the text operations may write (the rack's texts hold at least this many). */
constexpr int kZuzirTextBytes = 64;
/** Writes value with a printf format of one floating-point conversion, such as "%.1f". */
void zuzirFormat(char* text, const char* format, double value);
/** Copies a fixed text. */
void zuzirCopyText(char* text, const char* fixed);
/** "ON" for x at 0.5 and above, else "OFF". */
void zuzirOnOffText(char* text, float x);
/** The menu index of a normalised menu value (paramToInt). */
int zuzirMenuIndex(float x);

/** Registers Unit (default-constructible, with a static description()) as effect type `type`. */
template <class Unit>
void registerZuzirUnit(int type)
{
    EffectTypeAnswers answers;
    answers.paramKind = [](int k) { return Unit::description().kindAt(k); };
    answers.paramDefault = [](int k) { return Unit::description().defaultAt(k); };
    answers.menuItemText = [](int k, int j, char* text) { return Unit::description().menuText(k, j, text); };
    registerEffectUnitClass(type, [](int) -> EffModule* { return new (std::nothrow) Unit(); }, answers);
}
