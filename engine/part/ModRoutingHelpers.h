#pragma once

#include "foundation/XjString.h"
#include "foundation/XjStringList.h"

class EffRack;
class ModMatrix;
class ModSource;
class MultiModeEnvelope;
class XjEngine;

/** The part's objects that the routing helpers reach beyond parameters and the matrix. */
class ModRoutingHost
{
public:
    virtual ~ModRoutingHost() = default;

    /** Number of modulation envelopes the part uses. */
    virtual int getModEnvelopeCount() { return 4; }
    /** The source of modulation envelope k, null when there is none. */
    virtual ModSource* getModEnvelopeSource(int /*k*/) { return nullptr; }
    /** The envelope object of modulation envelope k, null when there is none. */
    virtual MultiModeEnvelope* getModEnvelope(int /*k*/) { return nullptr; }
    /** Stages of modulation envelope k's current shape. */
    virtual int getModEnvelopeStageCount(int /*k*/) { return 0; }
    /** Rack 0..3 the layers' racks, 4 the part rack, 5 the aux rack; null when missing. */
    virtual EffRack* getRack(int /*rack*/) { return nullptr; }
    /** Stores waveform data into entry index of a layer's table; false when the table has no such entry. */
    virtual bool storeWaveformData(int /*layer*/, int /*index*/, const float* /*data*/, int /*table*/) { return false; }
};

/**
    Services of a part on top of its 48 modulation routings (seven parameters
    each: source, target, invert, depth, mute, smooth, all) and its modulation
    matrix: where a routing's parameters lie, which source feeds a parameter,
    clearing and moving routings, and the parameter bases of the envelopes.
    All ids are part-local.
*/
class ModRoutingHelpers
{
public:
    static constexpr int kRoutingCount = 48;
    static constexpr int kFirstRoutingId = 1695;
    static constexpr int kRoutingSize = 7;
    /** Codes that stand for layers A..D where an id or a layer is accepted. */
    static constexpr int kLayerCodeA = -1000;
    static constexpr int kLayerCodeD = -997;

    ModRoutingHelpers(XjEngine& engine, ModMatrix& matrix, ModRoutingHost& host)
        : engine(engine), matrix(matrix), host(host)
    {
    }

    /** (id - 1695) / 7 clamped to 0..47; 0 below 1695. */
    static int routingIndexOf(int id);
    /** 1695 + 7 min(r, 47); 1695 for r < 0. */
    static int routingFirstId(int r);
    /** 2298 for k = 0, 2716 + 37 (k - 1) for k = 1..5, else -1. */
    static int modEnvBase(int k);
    /** 173 + 422 L for L <= 3, else -1. */
    static int ampEnvBase(int layer);
    /** 277 + 422 L for L <= 3, else -1. */
    static int filterEnvBase(int layer);
    /** 386 + 422 L for L <= 3, else -1. */
    static int pitchEnvBase(int layer);
    static bool isModEnvIndex(int k) { return k < 4; }

    /** Layer code: resets the layer's filter resonance; else clears the routing's source and target. Returns 1. */
    int clearRouting(int id);
    /** Clears every routing whose target name starts with the layer's letter and a blank. Returns 0. */
    int clearLayerRoutings(int layer);
    /** The two ids a two-dimensional filter control edits (layer code: the filter's parallel and mix). */
    static void controlPairIds(int code, int& first, int& second);

    ModSource* modEnvSource(int k);
    MultiModeEnvelope* modEnvObject(int k);
    /** The modulation envelope whose parameter base is base, or null. */
    MultiModeEnvelope* envelopeForBase(int base);
    int modEnvCount() { return host.getModEnvelopeCount(); }
    /** k equals the choice of "LastModEnvPoly" and k < 4. */
    bool isPolyModEnv(int k);

    /** Routings aimed into [baseA, baseA + 15) move to baseB and the other way round. */
    void swapModulationTargets(int baseA, int baseB);
    /**
        The n-th routing whose target is parameter id: routingId its first id, kind and
        base the editor page that shows its source, name the source's name. 0 when none.
    */
    int describeRoutingSource(int id, int& kind, int& base, int& routingId, int n, XjString& name);
    /** Family and index of source number (1-based): LFOs family 0, envelopes family 1. 0 when neither. */
    int locateModSource(int number, int& family, int& index);
    /** Index 0..3 of the first of "Random" .. "Random4" that no routing uses, -1 when all are used. */
    int firstUnusedRandomSource();
    /** Index 0..7 of the first LFO no routing uses, -1 otherwise. */
    int firstUnusedLfo();
    /** Index of the first modulation envelope (below the part's count) no routing uses, -1 otherwise. */
    int firstUnusedModEnv();
    /** Whether id is a modulation target and routed; returns its clamped value (0 when no target). */
    float getModulationState(int id, bool& isTarget, bool& isRouted);
    /** The modulation range of routing r. */
    void getRouteRange(int r, float& low, float& high, float& depth);
    /**
        For rack 0..3 (layer racks), 4 (part rack) or 5 (aux rack): "unit - parameter" of every
        continuous unit parameter that loads nothing into names, its target's name into targetNames;
        named targets become visible, the others (and the parameters left out) hidden.
    */
    void listEffectParameterNames(int rack, XjStringList& names, XjStringList& targetNames);
    /** Table 0..3 the harmony voices, -1 main, -2 FM, -3 ring modulator; false for a bad layer, table or entry. */
    bool setWaveformData(int layer, int index, const float* data, int table);
    /** Attack, decay or release of an amp, filter or mod envelope (0..3) whose "Sync" is on. */
    bool isSyncedEnvelopeTime(int id, int& syncId);

    /** The source number (0-based, -1 none) and target list index (-1 none) of routing r. */
    int routingSource(int r);
    int routingTarget(int r);

private:
    int sourceIndexOfName(const char* name);
    bool isSourceUsed(int sourceIndex);

    XjEngine& engine;
    ModMatrix& matrix;
    ModRoutingHost& host;
};
