#pragma once

#include "effects/models/TPublicEffect.h"
#include "effects/rack/EffModule.h"
#include "dsp/LatencyDelayLine.h"

#include <atomic>
#include <cstdint>

class XjString;

/**
    An effect unit that holds up to 13 DSP models, each in its own holder, of which
    the current one processes audio. The unit maps its parameters onto every held
    model, switches models with a short fade, and shows values through the current
    model's parameter table. A concrete unit fills the model slots from 0 upward
    and says how its parameters map.
*/
class DizudodaWrapper : public EffModule
{
public:
    static constexpr int kMaxModels = 13;
    /** mapParameter: the unit parameter that selects the model. */
    static constexpr int kMapSelector = -2;
    /** mapParameter: a parameter no model receives, shown as a plain number. */
    static constexpr int kMapPlainNumber = -3;
    /** mapParameter: a parameter no model receives and that is not shown. */
    static constexpr int kMapNone = -1;

    DizudodaWrapper (void* host, int numParams);
    ~DizudodaWrapper() override;

    void process (float* const* in, float* const* out, int frames) override;
    /** The unit's process, with the current model's side channels read from key for this call. */
    void processKeyed (float* const* in, float* const* out, float* const* key, int frames) override;
    void setSampleRate (float rate) override;
    void reset() override;
    void setParameter (int index, float value) override;
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;
    void setSideChainChannels (int n) override;
    float getMeterValue() override;
    /** The current model's own latency, and the holder's buffering block while calls are not whole blocks. */
    int getLatency() override;

    /** Copies up to 31 characters of name. */
    void setName (const char* name);
    void getName (char* text) const;
    int getVendorVersion() const { return 1000; }
    /** The current holder's process, without the model-switch fade. */
    void processCurrentModel (float* const* in, float* const* out, int frames);
    /**
        Processes count units (at most 4) in place on their own two channels, each keyed by key when
        it is not null, exactly as processKeyed or process would; when every unit is settled on its
        model and the calls are whole blocks, the models' blocks run through runner together.
    */
    static void processSideBySide (DizudodaWrapper* const* units, float* const* const* channels, float* const* key,
                                   int frames, int count, TPublicEffect::GroupRunner runner);
    bool getVendorString (char* text) const;
    void getProductString (char* text) { getEffectName (text); }
    /** The index of the unit's "Mono" switch, -1 when it has none. */
    virtual int getMonoParameter() { return -1; }
    /** A menu value as it reaches the models: entry i of n becomes i / (n - 1). */
    float quantizeParameter (int index, float value);
    /** The control kind of a parameter (1 is a menu). */
    virtual int getParameterKind (int index) = 0;
    /** Text of menu entry item of parameter index; empty past the last entry. */
    virtual void getMenuItemText (int index, int item, XjString& text) = 0;
    /** The model parameter that unit parameter unitIndex drives in slot modelIndex, or a kMap value. */
    virtual int mapParameter (int unitIndex, int modelIndex);
    /** The first parameter that maps to kMapSelector for the current model, -1 when none. */
    int getModelSelectorParameter();

    /** The holder that processes audio, null when the current slot is empty. */
    TPublicEffect* currentHolder() const;
    /** The model slot that processes audio. */
    int getCurrentModel() const { return currentModel; }

protected:
    /** Fills slot index with a holder of a new model of the id (left empty when the model is not built). */
    void addModel (int index, int modelId);
    /** Sets every parameter to value through setParameter. */
    void setAllParameters (float value);
    /** Delays a unit's own copy of its dry input (two channels of up to 128 frames) by what the
        current model delays, so that dry and wet stay aligned at any call size. */
    void alignDry (LatencyDelayLine& line, float (*dry)[128], int frames);

    TPublicEffect* models[kMaxModels] = {};
    int currentModel = 0;
    int pendingModel = 0;
    bool switchPending = false;
    bool rampActive = false;
    float rampValue = 1.0f;
    float rampTarget = 1.0f;
    float rampStep = 0.0003f;
    /** Microseconds of the monotonic clock at construction and at each model selection. */
    int64_t switchTime = 0;
    /** False until the first block after construction or reset: a selection made before any
        audio applies at once, so a restored unit sounds the same whenever its first block comes. */
    std::atomic<bool> hasProcessed{false};

private:
    void runHolder (TPublicEffect& holder, float* const* in, float* const* out, int frames);
    /** The number of entries of menu parameter index, counted once and kept (the menus are fixed). */
    int countMenuItems (int index);

    std::atomic<int> menuItemCounts[kMaxParameters] = {-1, -1, -1, -1, -1, -1, -1, -1,
                                                       -1, -1, -1, -1, -1, -1, -1};

    char name[32] = {};
    /** Channel 1 for a one-channel call. */
    float monoScratch[2][128] = {};
    /** The key of the processKeyed call under way; null otherwise (the model is keyed by the unit's input). */
    float* const* callKey = nullptr;
};

/**
    A wrapper unit with a rate parameter that can follow the host tempo; while sync
    is on the rate shows as a note value of one of five tables.
*/
class DizuDodaWrapperWithRateSync : public DizudodaWrapper
{
public:
    DizuDodaWrapperWithRateSync (void* host, int numParams);

    void process (float* const* in, float* const* out, int frames) override;
    void setParameter (int index, float value) override;
    void getParameterDisplay (int index, char* text, float value) override;
    void getParameterLabel (int index, char* text) override;

    virtual int getRateParameter() = 0;
    /** The sync switch, -1 when the unit has none. */
    virtual int getSyncParameter() = 0;
    /** The note-value table shown, 0..4. */
    virtual int getSyncTable() { return 4; }
    /** The model parameter that also receives the rate value. */
    virtual int getModelRateParameter (int modelIndex) = 0;
    bool isSyncOn();

    /** Entries of sync table t (0 outside 0..4) and entry i of it ("" outside). */
    static int syncTableSize (int t);
    static const char* syncTableEntry (int t, int i);

protected:
    float storedRate = 0.5f;
};

/** Microseconds of the monotonic clock. */
int64_t wrapperClockMicros();
