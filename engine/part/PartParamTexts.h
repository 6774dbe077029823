#pragma once

#include "engine/part/PartParamBlocks.h"
#include "foundation/XjString.h"

#include <cstddef>

class CustomControlInfo;
class EffRack;
class TuningTable;

/**
    What the names and display texts of a part need from the part: stored
    values and texts, the block classes' names, the racks, the tuning, the
    envelope shapes and the custom controls. The part engine implements it.
*/
class PartParamHost
{
public:
    virtual ~PartParamHost() = default;

    /** The stored value of a part-local id. */
    virtual float getStoredValue(int id) = 0;
    /** The text of a text-valued id, "" for any other id. */
    virtual const char* getStoredText(int id) = 0;
    /**
        Key (asKey) or display name of index of a block class, after prefix (null:
        none); empty outside the class. The default asks the class's shared naming
        block (namingBlock), so naming makes no block objects.
    */
    virtual void getBlockName(PartBlockClass block, int index, bool asKey, const char* prefix, XjString& text);

    /** Whether the part's layers were built with their full parameter set. */
    virtual bool hasFullLayers() { return true; }
    /** Whether a layer has its harmony voices. */
    virtual bool hasHarmonia(int /*layer*/) { return true; }
    /** Rack 0..3 the layers' racks, 4 the part rack, 5 the aux rack; null when missing. */
    virtual EffRack* getRack(int /*rack*/) { return nullptr; }
    /** The value text of modulation envelope k's source at v; leaves text alone when no routing takes it. */
    virtual void getModEnvelopeSourceText(int /*k*/, float /*v*/, XjString& /*text*/) {}
    /** The LFO rate text of x, tempo-synced or free. */
    virtual void formatLfoRate(float x, bool synced, XjString& text);
    /** The part's tuning table; null means equal temperament at A4 = 440 Hz. */
    virtual const TuningTable* getTuningTable() { return nullptr; }
    /**
        The point list of the envelope whose parameters start at base: fills at most
        maxPoints times and levels and answers the point count (0 when there is none).
    */
    virtual int getEnvelopePoints(int /*base*/, float* /*times*/, float* /*levels*/, int /*maxPoints*/) { return 0; }

    /** Custom controls are enabled and some control is in use. */
    virtual bool hasCustomControls() { return false; }
    /** Copies control i unless its lock is busy; false when busy or out of range. */
    virtual bool tryCopyCustomControl(int /*i*/, CustomControlInfo& /*copy*/) { return false; }
};

/**
    Names, values and display texts of a part's parameters by part-local id:
    short keys for documents, display names (with the prefix of their layer, LFO,
    envelope or effect unit) for the editor and the host, and the value texts.
*/
class PartParamTexts
{
public:
    /** Part-local ids of a part. */
    static constexpr int kParameterCount = 2936;
    /** First id of the custom controls. */
    static constexpr int kCustomControlBase = 2552;
    /** The value that asks getParameterDisplay for the current value (the smallest normal float). */
    static constexpr float kCurrentValue = 1.17549435e-38f;

    explicit PartParamTexts(PartParamHost& host) : host(host) {}

    /** Key (asKey) or display name of id into text, with its prefix when withPrefix; returns the text. */
    const char* getParameterText(int id, XjString& text, bool asKey, bool withPrefix);
    /** The display name with prefix, copied into buffer of size bytes (cut to fit, always terminated). */
    void getParameterName(int id, char* buffer, size_t size);
    /** getParameterValue(id, true). */
    float getParameter(int id) { return getParameterValue(id, true); }
    /** The stored value, or an envelope's summary value, or (for display) a custom control's target value. */
    float getParameterValue(int id, bool forDisplay);
    /** The display text of value for id; kCurrentValue asks for the current value. */
    void getParameterDisplay(int id, XjString& text, float value);
    /** Name of index of a layer (asKey: key) after prefix (null: none). */
    void getLayerName(int layer, int index, XjString& text, bool asKey, const char* prefix);
    /** The "Osc Type" attribute value of the part's enabled layers. */
    const char* describeOscTypes();

    /** Decoding of a stepped value: below 0.99 trunc(50 x + 0.001), above 50 + trunc((x - 0.99) 1e7 + 0.5). */
    static int stepped(float x);
    /** Modulation envelope k's parameter base (0..5), -1 otherwise. */
    static int modEnvelopeBase(int k);

private:
    void rackName(int rack, int unit, int k, bool asKey, const char* prefix, XjString& text);
    bool applyDisplayRule(int id, float v, bool current, XjString& text);
    bool customControlDisplay(int id, float v, bool current, XjString& text);
    void envelopeDisplay(int rule, const char* const* texts, int base, float v, XjString& text);
    void rackDisplay(int rack, int index, float v, XjString& text);
    bool envelopeSummary(int id, float& value);

    PartParamHost& host;
    int displayDepth = 0;
};
