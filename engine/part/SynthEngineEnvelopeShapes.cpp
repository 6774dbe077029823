#include "engine/part/SynthEngine.h"
#include "foundation/DiagnosticsLog.h"

#include <algorithm>
#include <mutex>

/*
    Keeping an envelope's point list and its five summary parameters (attack,
    hold, decay, sustain, release at base + 19 .. base + 23) consistent.
*/

namespace
{
constexpr int kSummaryOffset = 19;
constexpr int kSimplifyOffset = 1;
/** The feature bit that gives layers their filter and pitch envelopes. */
constexpr int kFilterFeature = 0x800;
constexpr int kCurvedShape = 18;
constexpr int kLinearShape = 0;
constexpr int kLoopOffset = 3;
constexpr int kSyncOffset = 11;
constexpr int kAttackChaosOffset = 15;
constexpr int kChaosTriggerOffset = 16;

/** A summary time value as a point-list span: 0.2 x v^2. */
float summaryToSpan(float v)
{
    return 0.2f * v * v;
}
} // namespace

void SynthEngine::setEnvelopeShape(int base, const Stage8& shape)
{
    // The audio thread rewrites shapes as it renders, under the render lock: another thread (the editor's)
    // writes under that lock too, so that two writers never meet; readers read a shape whole without it.
    std::unique_lock<std::recursive_mutex> render;
    if (!isOnAudioThread()) render = std::unique_lock<std::recursive_mutex>(renderLock);
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        Stage8* target = nullptr;
        if (supportsFeature(kFilterFeature) != 0 && base == b + 270)
            target = layers[layer]->getEnvelopeShape(2);
        else if (supportsFeature(kFilterFeature) != 0 && base == b + 379)
            target = layers[layer]->getEnvelopeShape(3);
        else if (base == b + 166)
            target = layers[layer]->getEnvelopeShape(0);
        if (target != nullptr)
        {
            target->copyFrom(shape);
            break;
        }
    }
    for (int k = 0; k < modEnvCount && k < 4; ++k)
    {
        if (modEnvelopeBase(k) != base) continue;
        modEnvelopeShapes[k].copyFrom(shape);
        modEnvelopeShapeSet[k] = true;
        break;
    }
    storeEnvelopeSummary(base);
}

MultiModeEnvelopeInitializer& SynthEngine::freshRebuildList()
{
    workEnvelopeList.copyFrom(Stage8::defaultList());
    return workEnvelopeList;
}

void SynthEngine::buildEnvelopeFromSummary(int base, float attack, float hold, float decay, float sustain,
                                           float release, int preset)
{
    MultiModeEnvelopeInitializer& list = freshRebuildList();
    if (preset == 1)
        list.setPointCount(3);
    else if (preset == 2)
        list.setPointCount(4);
    else
        getEnvelopeStages(base, list);
    const int n = list.segmentCount;

    list.setSegmentTimes(summaryToSpan(attack), summaryToSpan(hold), summaryToSpan(decay),
                         summaryToSpan(release));
    list.setLevel(n - 1, sustain);

    if (preset == 1 || preset == 2)
    {
        list.setLevel(0, 0.0f);
        list.setLevel(1, 1.0f);
        if (preset == 2) list.setLevel(2, 1.0f);
        list.setLevel(n, 0.0f);
        for (int s = 0; s < n; ++s)
            list.setShape(s, kLinearShape);
        list.setShape(0, kCurvedShape);
        list.setCurve(0, 0.6f);
        list.setShape(n - 1, kCurvedShape);
        list.setCurve(n - 1, 0.3f);
    }
    list.fitZoom();
    setEnvelopeShape(base, list);
}

void SynthEngine::setEnvelopeSummaryValue(int base, int k, float value)
{
    float v[5];
    summarizeEnvelope(base, v[0], v[1], v[2], v[3], v[4]);
    const int i = std::clamp(k, 0, 4);
    // The shape already has this summary (a read refreshing its summaries, a repeated value):
    // rebuilding it from the rounded summary would move its points.
    if (v[i] == value) return;
    v[i] = value;
    buildEnvelopeFromSummary(base, v[0], v[1], v[2], v[3], v[4], 0);
}

void SynthEngine::simplifyEnvelope(int id, float value)
{
    if (value <= 0.5f || id < 1 || id >= parameterCount) return;
    values[id].store(0.0f, std::memory_order_relaxed);
    const int base = id - kSimplifyOffset;
    const int s = base + kSummaryOffset;
    buildEnvelopeFromSummary(base, getParameter(s), getParameter(s + 1), getParameter(s + 2),
                             getParameter(s + 3), getParameter(s + 4), 1);
}

void SynthEngine::reapplyEnvelopeShape(int base)
{
    MultiModeEnvelopeInitializer& list = freshRebuildList();
    if (!getEnvelopeStages(base, list)) return;
    list.fitZoom();
    setEnvelopeShape(base, list);
}

void SynthEngine::storeEnvelopeSummary(int base)
{
    if (base < 0 || base + kSummaryOffset + 4 >= parameterCount) return;
    float v[5];
    summarizeEnvelope(base, v[0], v[1], v[2], v[3], v[4]);
    for (int i = 0; i < 5; ++i)
        values[base + kSummaryOffset + i].store(v[i], std::memory_order_relaxed);
}

void SynthEngine::storeAllEnvelopeSummaries()
{
    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int offset : {166, 270, 379})
            storeEnvelopeSummary(kLayerBaseId(layer) + offset);
    for (int k = 0; k < modEnvCount && k < PartModSources::kModEnvelopeCount; ++k)
        storeEnvelopeSummary(modEnvelopeBase(k));
}

void SynthEngine::refreshEnvelopeSummary(int base)
{
    float v[5];
    summarizeEnvelope(base, v[0], v[1], v[2], v[3], v[4]);
    for (int i = 0; i < 5; ++i)
        setParameter(base + kSummaryOffset + i, v[i]);
}

int SynthEngine::syncModEnvelopes(float tempo, float beats, int frame)
{
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
    {
        const int base = modEnvelopeBase(k);
        MultiModeEnvelope* envelope = getModEnvelope(k);
        if (base < 0 || envelope == nullptr) continue;
        // An envelope that no route takes its source from is not restarted.
        const int c = sources.modEnvelopes[k].routeCount > 0 ? envelopeTriggerClass(base) : 0;
        if (c == 0) continue;
        if (getParameter(base + kAttackChaosOffset) > 0.01f)
        {
            setParameter(base + kChaosTriggerOffset, 1.0f);
            applyDeferredParameters();
        }
        const bool synced = getParameter(base + kSyncOffset) > 0.01f;
        const float listTempo = synced ? tempo : 60.0f;
        MultiModeEnvelopeInitializer& list = modEnvelopeLists[k];
        buildEnvelope(list, base, base + kSyncOffset, listTempo, 1.0f, 0);
        // The copied shape has times only: its segments take their lengths at the list's tempo.
        fillEnvelopeLengths(list, listTempo);
        list.loop = getParameter(base + kLoopOffset) > 0.01f ? 1 : 0;
        const double beatFrames =
            tempo > 0.0f ? sampleRate / tempo * (c == 2 ? beats : 0.0f) * 60.000004 : 0.0;
        const float offset = static_cast<float>((c == 2 ? frame : 0) + static_cast<long long>(beatFrames));
        envelope->start(list, list.loop, 0, 0.0f, sampleRate, offset, 0, 0, listTempo);
    }
    return 1;
}
