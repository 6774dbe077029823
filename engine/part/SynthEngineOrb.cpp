#include "engine/part/ModRoutingHelpers.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"
#include "dsp/FaderTaper.h"
#include "dsp/SharedRandom.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kCutoffIndex = 303;
constexpr int kEnvelopeDepthIndex = 308;
constexpr int kUnit4TypeIndex = 249;
constexpr int kSampledOscType = 10000;
/** Routing fields: source, target, invert, depth, mute, smoothing. */
constexpr int kRouteSource = 0;
constexpr int kRouteTarget = 1;
constexpr int kRouteInvert = 2;
constexpr int kRouteDepth = 3;
constexpr int kRouteMute = 4;
constexpr int kRouteSmooth = 5;
/** Modulation envelope parameters relative to its base. */
constexpr int kEnvSimple = 1;
constexpr int kEnvLoop = 3;
constexpr int kEnvDepth = 7;
constexpr int kEnvSpeed = 8;
constexpr int kEnvSync = 11;
constexpr int kEnvTrigger = 12;
/** The modulation envelopes that replay a recording: angle and radius. */
constexpr int kOrbEnvelopes[2] = {4, 5};
/** A synced replay this far (beats) from the song position has lost it: the host jumped or looped. */
constexpr double kOrbReplaySlackBeats = 1.0 / 64.0;

int layerBase(int layer)
{
    return kLayerBase + kLayerStride * layer;
}

struct OrbEntry
{
    int id;
    float corners[4];
};

/** Component 0 of table 0: pans, FM depths, timbre or sync, unison detune, harmony mixes, wave shaper. */
const OrbEntry kComponent0[12] = {
    {18, {1.0f, 0.0f, 0.4f, 0.2f}},   {440, {0.0f, 1.0f, 0.6f, 0.3f}},  {24, {0.6f, 0.0f, 0.7f, 0.4f}},
    {446, {0.0f, 0.7f, 0.3f, 0.5f}},  {25, {1.0f, 0.0f, 0.4f, 0.2f}},   {2095, {0.0f, 1.0f, 0.6f, 0.4f}},
    {103, {0.0f, 0.8f, 0.4f, 0.6f}},  {525, {0.8f, 0.0f, 0.6f, 0.3f}},  {155, {0.8f, 0.2f, 0.7f, 0.2f}},
    {577, {0.2f, 0.7f, 0.2f, 0.8f}},  {424, {0.0f, 0.5f, 0.9f, 0.7f}},  {845, {0.9f, 0.0f, 0.4f, 0.2f}}};

/** Component 1: the filters of layers A and B (entry 0's corners depend on the table). */
const OrbEntry kComponent1[6] = {{310, {0.9f, 0.01f, 0.02f, 0.5f}}, {732, {0.1f, 0.9f, 0.1f, 0.5f}},
                                 {311, {0.1f, 0.9f, 0.9f, 0.4f}},   {733, {0.9f, 0.1f, 0.9f, 0.5f}},
                                 {318, {0.9f, 0.9f, 0.1f, 0.6f}},   {740, {0.1f, 0.1f, 0.9f, 0.5f}}};
const float kCutoffCorners[4][4] = {
    {0.9f, 0.01f, 0.02f, 0.5f}, {0.7f, 0.25f, 0.02f, 0.5f}, {0.5f, 0.9f, 0.01f, 0.02f}, {0.01f, 0.9f, 0.02f, 0.5f}};

/** Component 2: P0 of every layer's effect units, by unit. */
const float kUnitCorners[4][4] = {
    {0.05f, 0.3f, 0.5f, 0.4f}, {0.4f, 0.5f, 0.05f, 0.3f}, {0.05f, 0.3f, 0.5f, 0.4f}, {0.9f, 0.5f, 0.05f, 0.3f}};

const float kOddDepthCorners[4] = {0.9f, 0.1f, 0.4f, 0.2f};
const float kEvenDepthCorners[4] = {0.1f, 0.9f, 0.6f, 0.8f};
const float kSourceCorners[4] = {1.0f, 0.0f, 0.5f, 0.25f};

/** The dice's effect for unit 4: type, the parameter it sets and the value. */
struct DiceEffect
{
    int type;
    int param;
    float value;
};
const DiceEffect kDiceEffects[8] = {{0, 0, 0.0f},  {21, 14, 0.8737f}, {19, 12, 1.0f}, {30, 11, 0.5f},
                                    {15, 5, 1.0f}, {33, 5, 0.75f},    {16, 0, 0.0f},  {22, 7, 1.0f}};

float diceScale(int q)
{
    return q == 1 ? 0.3f : (q == 2 ? 2.0f : (q == 3 ? 0.7f : 1.0f));
}

/** The routing helpers need only the part's modulation envelope sources. */
class OrbRoutingHost : public ModRoutingHost
{
public:
    explicit OrbRoutingHost(SynthEngine& p) : part(p) {}
    int getModEnvelopeCount() override { return part.getModEnvelopeCount(); }
    ModSource* getModEnvelopeSource(int k) override
    {
        return k >= 0 && k < PartModSources::kModEnvelopeCount ? &part.getModSources().modEnvelopes[k] : nullptr;
    }

private:
    SynthEngine& part;
};

/** A cyclic value's jump between two recorded points: the angle passed 1 or 0. */
bool wraps(float from, float to)
{
    return std::fabs(to - from) > 0.5f;
}
} // namespace

//==============================================================================
void SynthEngine::initOrb()
{
    // The replaying envelopes' shapes and lists take up to every segment now, so that turning a
    // recording into them on the audio thread allocates nothing.
    for (int k : kOrbEnvelopes)
        for (Stage8* list : {static_cast<Stage8*>(&modEnvelopeShapes[k]), static_cast<Stage8*>(&modEnvelopeLists[k])})
        {
            Stage8 saved(*list);
            list->setPointCount(Stage8::kMaxSegments);
            list->copyFrom(saved);
        }
    buildOrbComponents(0, 0);
}

void SynthEngine::buildOrbComponents(int seed, int table)
{
    orb.clear();
    if (seed == kOrbSourceSeed)
    {
        orb.setComponentEnabled(0, false);
        orb.clear();
        const int id = OrbSceneManager::kModSourceEntry;
        orb.setComponent(0, 1, &id, kSourceCorners, &sources.sceneSelect);
        orb.setComponentEnabled(0, true);
        return;
    }
    table = std::clamp(table, 0, 3);
    const bool sampled = stepped(layerBase(0)) == kSampledOscType;
    int ids[OrbSceneManager::kMaxEntries];
    float corners[4 * OrbSceneManager::kMaxEntries];
    auto put = [&](int j, int id, const float* c, int turn)
    {
        ids[j] = id;
        for (int p = 0; p < 4; ++p)
            corners[4 * j + p] = c[(p + turn) % 4];
    };

    // Component 0; table 3 turns every corner by one place.
    for (int j = 0; j < 12; ++j)
        put(j, kComponent0[j].id, kComponent0[j].corners, table == 3 ? 3 : 0);
    if (table == 0) ids[4] = sampled ? 2061 : 25;
    if (table == 1 || table == 3) ids[4] = 2061;
    if (table == 2) ids[4] = sampled ? 2061 : 22;
    if (table == 1)
    {
        const float slow[4] = {0.0f, 0.125f, 0.225f, 0.175f};
        put(10, kComponent0[10].id, slow, 0);
    }
    orb.setComponent(0, 12, ids, corners, nullptr);

    for (int j = 0; j < 6; ++j)
        put(j, kComponent1[j].id, j == 0 ? kCutoffCorners[table] : kComponent1[j].corners, 0);
    orb.setComponent(1, 6, ids, corners, nullptr);

    for (int layer = 0; layer < kLayerCount; ++layer)
        for (int u = 0; u < 4; ++u)
            put(4 * layer + u, layerBase(layer) + 200 + 17 * u, kUnitCorners[u], 0);
    if (table == 3) put(2, 259, kUnitCorners[2], 0);
    orb.setComponent(2, 16, ids, corners, nullptr);

    const float wheelCorners[4] = {0.2f, 0.5f, 0.8f, 0.25f};
    put(0, OrbSceneManager::kModSourceEntry, table == 3 ? wheelCorners : kSourceCorners, 0);
    for (int k = 0; k < 4; ++k)
        put(1 + k, modEnvelopeBase(k) + kEnvDepth, k % 2 == 0 ? kOddDepthCorners : kEvenDepthCorners, 0);
    // Envelopes 3 and 4 rest a little apart from 1 and 2 at the last corner.
    corners[4 * 3 + 3] = 0.3f;
    corners[4 * 4 + 3] = 0.7f;
    for (int j = 0; j < 6; ++j)
        put(5 + j, kLfoBase + 2 + 16 * j, j % 2 == 0 ? kOddDepthCorners : kEvenDepthCorners, 0);
    const float none[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    put(11, kLfoBase + 2 + 16 * 6, none, 0);
    put(12, kLfoBase + 2 + 16 * 7, none, 0);
    orb.setComponent(3, 13, ids, corners, &sources.controllers[0]);
}

//==============================================================================
int SynthEngine::diceOrb(int seed, bool apply)
{
    if (isLoading()) return seed;
    // The dice rebuilds the orb's scenes and writes the modulation targets that voices read. Off the
    // audio thread it holds the state and render locks (in the order a load takes them): the render only
    // tries its lock, so it skips that block rather than meet half a variation.
    // On the audio thread (remote messages, live switches) it only tries the render lock: while another
    // thread holds it, the dice is left to the next render.
    std::unique_lock<std::recursive_mutex> state, render;
    if (!isOnAudioThread())
    {
        state = std::unique_lock<std::recursive_mutex>(getStateLock());
        render = std::unique_lock<std::recursive_mutex>(renderLock);
    }
    else if (render = std::unique_lock<std::recursive_mutex>(renderLock, std::try_to_lock); !render.owns_lock())
    {
        pendingDice.store(1 + (std::clamp(seed, 0, 1 << 20) << 1 | (apply ? 1 : 0)), std::memory_order_release);
        return seed;
    }

    // Take the last variation back: its switches go off, its effect units empty.
    diceGeneration.fetch_add(1);
    const int taken = diceCount;
    diceCount = 0;
    for (int i = 0; i < taken; ++i)
        setParameterAndNotify(diceList[i], 0.0f, 1);

    if (apply && orbIsActive())
    {
        orb.apply(0.0f, 0.0f, true);
        for (int c = 0; c < OrbSceneManager::kComponentCount; ++c)
            orb.setComponentEnabled(c, false);
        if (seed == 0) seed = std::clamp(static_cast<int>(randomUnipolar() * 8192.0f), 0, 8191);
        const int sub = seed & 3;
        const int kind = (seed >> 2) & 3;
        const int c = (seed >> 4) & 7;
        const int d = (seed >> 7) & 7;
        const int table = (seed >> 10) & 3;
        buildOrbComponents(seed, table);
        if (seed != kOrbSourceSeed)
            for (int x : {0, 2})
            {
                diceLayerPair(x, x + 1, kind, sub, x == 0);
                diceEffectUnit(x, c, d);
                diceEffectUnit(x + 1, d, c);
            }
        for (int k = 0; k < OrbSceneManager::kComponentCount; ++k)
            orb.setComponentEnabled(k, true);
    }
    orbForce.store(1);
    return seed;
}

void SynthEngine::applyPendingDice()
{
    const int pending = pendingDice.exchange(0, std::memory_order_acq_rel);
    if (pending == 0) return;
    const int asked = (pending - 1) >> 1;
    const bool apply = ((pending - 1) & 1) != 0;
    const int seed = diceOrb(asked, apply);
    // A random roll keeps the seed it took, as a dice made at once does.
    if (apply && seed != asked) XjEngine::setParameter(kOrbDiceId, intToParam(seed));
}

void SynthEngine::setDiced(int id, float value)
{
    setParameterAndNotify(id, value, 1);
}

void SynthEngine::rememberDiced(int id)
{
    if (diceCount < kDiceCapacity) diceList[diceCount++] = id;
}

void SynthEngine::diceLayerPair(int x, int y, int kind, int sub, bool applyFirst)
{
    const int b = layerBase(y);
    if (kind == 1)
    {
        if (getParameter(b + 409) > 0.01f) return;
        setDiced(b + 409, 1.0f);
        setDiced(b + 410, intToParam(12));
        setDiced(b + 414, sub == 1 ? 0.3f : (sub == 2 ? 0.6f : 0.9f));
        setDiced(b + 417, 0.0f);
        setDiced(b + 416, 0.0f);
        setDiced(b + 413, 1.0f);
        rememberDiced(b + 409);
    }
    else if (kind == 2 && applyFirst)
    {
        if (getParameter(b + 79) > 0.01f) return;
        const bool sampled = stepped(layerBase(x)) == kSampledOscType;
        float v = sub == 1 ? 0.49f : (sub == 2 ? 0.75f : 0.9f);
        if (!sampled) v *= 0.9f;
        setDiced(b + 79, 1.0f);
        setDiced(b + 16, v);
        setDiced(b + 80, 1.0f);
        setDiced(b + 17, 0.0f);
        setDiced(b + 81, 0.0f);
        rememberDiced(b + 79);
    }
    else if (kind == 2)
    {
        if (getParameter(b + 86) > 0.01f) return;
        setDiced(b + 86, 1.0f);
        setDiced(b + 17, 0.0f);
        setDiced(b + 89, 0.5f);
        setDiced(b + 92, 1.0f);
        setDiced(b + 91, 0.0f);
        rememberDiced(b + 86);
    }
    else if (kind == 3)
    {
        if (getParameter(b + 26) != 0.0f) return;
        setDiced(b + 26, 1.0f);
        setDiced(b + 148, 0.0f);
        setDiced(b + 25, intToParam(1));
        setDiced(b + 107, faderPositionForDb(-1));
        setDiced(b + 112, 0.5f);
        setDiced(b + 117, 0.5f);
        setDiced(b + 102, 1.0f);
        for (int k = 103; k <= 105; ++k)
            setDiced(b + k, 0.0f);
        setDiced(b + 122, intToParam(sub == 0 ? 31 : (sub == 1 ? 19 : 38)));
        rememberDiced(b + 26);
    }
}

void SynthEngine::diceEffectUnit(int layer, int choice, int scaleChoice)
{
    const int unit = layerBase(layer) + kUnit4TypeIndex;
    if (stepped(unit) != 0) return;
    const DiceEffect& effect = kDiceEffects[choice & 7];
    setDiced(unit, intToParam(effect.type));
    setDiced(unit + 1, 1.0f);
    rememberDiced(unit);

    OrbPresetLoad load;
    load.unitId = unit;
    load.type = effect.type;
    load.param = effect.param;
    load.value = effect.value;
    load.scaleChoice = scaleChoice;
    load.generation = diceGeneration.load();
    if (!isOnAudioThread())
    {
        fillDicedEffectUnit(load);
        return;
    }
    // The preset is a file: a worker reads it and sets the unit's values when it is ready.
    for (OrbPresetLoad& slot : orbPresetLoads)
    {
        int expected = 0;
        if (!slot.state.compare_exchange_strong(expected, 2)) continue;
        slot.unitId = load.unitId;
        slot.type = load.type;
        slot.param = load.param;
        slot.value = load.value;
        slot.scaleChoice = load.scaleChoice;
        slot.generation = load.generation;
        slot.state.store(1);
        orbPresetPostPending.store(true);
        postOrbPresetLoads();
        return;
    }
}

void SynthEngine::fillDicedEffectUnit(const OrbPresetLoad& load)
{
    // A later dice has taken this unit back, or the user chose another effect meanwhile.
    if (load.generation != diceGeneration.load() || stepped(load.unitId) != load.type) return;
    if (load.type != 0) loadDefaultEffectPreset(load.type, load.unitId);
    const int p0 = load.unitId + 2;
    setDiced(p0, 0.0f);
    if (load.param > 0) setDiced(p0 + load.param, load.value);
    if (load.type == 16) setDiced(p0 + 4, 0.5f);
    setDiced(p0 + 1, getParameter(p0 + 1) * diceScale(load.scaleChoice));
}

NIMBRA_HOT_PATH void SynthEngine::postOrbPresetLoads()
{
    if (!orbPresetPostPending.load()) return;
    // Never waits: a busy queue is tried again at the next pass.
    if (ThreadPool::addJob(this, &SynthEngine::orbPresetJob, kThreadPriorityNormal, 0, true, false,
                           orbPresetKey()) != 0)
        orbPresetPostPending.store(false);
}

void SynthEngine::orbPresetJob(void* part)
{
    auto& self = *static_cast<SynthEngine*>(part);
    const std::lock_guard<std::mutex> guard(self.orbPresetMutex);
    // The values are set as a load sets them: the render stays out of the part meanwhile.
    LoadScope scope(self);
    for (OrbPresetLoad& slot : self.orbPresetLoads)
    {
        if (slot.state.load() != 1) continue;
        self.fillDicedEffectUnit(slot);
        slot.state.store(0);
    }
}

int SynthEngine::pendingOrbPresetLoads() const
{
    int n = 0;
    for (const OrbPresetLoad& slot : orbPresetLoads)
        n += slot.state.load() != 0 ? 1 : 0;
    return n;
}

void SynthEngine::waitForOrbPresetLoads()
{
    while (pendingOrbPresetLoads() > 0)
    {
        postOrbPresetLoads();
        ThreadPool::waitUntilAllThreadsIdle(orbPresetKey());
        if (pendingOrbPresetLoads() > 0) std::this_thread::yield();
    }
}

void SynthEngine::stopOrbPresetLoads()
{
    ThreadPool::removeJobs(&SynthEngine::orbPresetJob, this, orbPresetKey());
    ThreadPool::waitUntilAllThreadsIdle(orbPresetKey());
}

uint64_t SynthEngine::orbPresetKey() const
{
    return static_cast<uint64_t>(reinterpret_cast<uintptr_t>(&orbPresetMutex));
}

//==============================================================================
NIMBRA_HOT_PATH void SynthEngine::updateOrb(bool force)
{
    postOrbPresetLoads();
    if (orbIsAnimating()) followOrbReplay();
    if (orbActivityCount.load() == 0) return;
    ModTarget* angleTarget = findParameterTarget(kOrbAngleId);
    ModTarget* radiusTarget = findParameterTarget(kOrbRadiusId);
    if (angleTarget == nullptr || radiusTarget == nullptr) return;

    // While the envelopes move the orb, its own position rests at 0.
    if (orbIsAnimating())
        for (ModTarget* t : {angleTarget, radiusTarget})
            if (std::fabs(t->base) > 0.001f)
            {
                t->base = 0.0f;
                t->dirty = 1;
                matrix.targetsChanged();
            }
    const float angle = angleTarget->getValue(-1);
    float radius = radiusTarget->getValue(-1);
    const bool changed = angleTarget->dirty != 0 || radiusTarget->dirty != 0;
    angleTarget->dirty = 0;
    radiusTarget->dirty = 0;

    bool morph = force || changed;
    if (orbActivityCount.load() < 0)
    {
        // Switched off: one last pass writes every stored value back.
        orbActivityCount.store(0);
        force = true;
        morph = true;
        radius = 0.0f;
    }
    if (morph) orb.apply(angle, getParameter(kOrbDepthId) * radius, force);
    if (orbRecorder.checkEnd(getSongPosition()) != 0) setOrbAnimation(true);
}

void SynthEngine::orbActivity(bool on)
{
    if (on)
    {
        orbActivityCount.fetch_add(1);
        setParameter(kOrbDiceId, getParameter(kOrbDiceId));
        return;
    }
    const int before = orbActivityCount.fetch_sub(1);
    if (before < 2)
    {
        diceOrb(0, false);
        orbActivityCount.store(notesAllocated ? -1 : 0);
    }
}

void SynthEngine::startOrbRecording(int mode, bool fromMenu)
{
    orbEnvelopeTrigger = fromMenu ? 1 : 2;
    setParameter(kOrbAnimatedId, 0.0f);
    for (int k : kOrbEnvelopes)
    {
        const int source = matrix.indexOfSource(&sources.modEnvelopes[k]);
        for (int r = 0; r < ModRoutingHelpers::kRoutingCount; ++r)
            if (matrix.getSlotSource(r) == source || stepped(kRoutingBase + 7 * r) == source + 1)
                setParameter(kRoutingBase + 7 * r, intToParam(0));
    }
    // The audio thread offers changes to the recorder while it renders, under the render lock: another
    // thread arms it under that lock too.
    std::unique_lock<std::recursive_mutex> render;
    if (!isOnAudioThread()) render = std::unique_lock<std::recursive_mutex>(renderLock);
    orbRecorder.arm(mode, 0.125f, 4.0f, kOrbAngleId, kOrbRadiusId, getParameter(kOrbAngleId),
                    getParameter(kOrbRadiusId));
}

//==============================================================================
void SynthEngine::writeOrbEnvelopeShape(int channel, const float* values, int count, float length, Stage8& shape)
{
    // Each recorded point, plus two for every wrap of the angle (an edge between 1 and 0), plus the
    // closing point and the release point after it: when that is more than an envelope holds, the
    // points are thinned evenly and the wrap edges kept.
    constexpr int kMaxPoints = Stage8::kMaxSegments + 1;
    // Point count is the closing point: the path's first point again, where the loop starts over.
    const auto valueAt = [values, count](int j) { return values[j < count ? j : 0]; };
    int wrapCount = 0;
    if (channel == 0)
        for (int j = 1; j <= count; ++j)
            wrapCount += wraps(valueAt(j - 1), valueAt(j)) ? 1 : 0;
    wrapCount = std::min(wrapCount, (kMaxPoints - 5) / 2);
    const int kept = std::min(count, kMaxPoints - 2 - 2 * wrapCount);

    float times[kMaxPoints];
    float levels[kMaxPoints];
    int n = 0;
    const float unit = length * 0.01f;
    int edges = 0;
    int previous = -1;
    // The wraps between the previous kept point and point j, each at the middle of its two points.
    const auto addWraps = [&](int j)
    {
        for (int w = std::max(previous, 0) + 1; channel == 0 && previous >= 0 && w <= j && edges < wrapCount; ++w)
        {
            if (!wraps(valueAt(w - 1), valueAt(w))) continue;
            const float t = (static_cast<float>(w) - 0.5f) * unit;
            const float upper = valueAt(w) <= 0.5f ? 1.0f : 0.0f;
            times[n] = t;
            levels[n++] = upper;
            times[n] = t;
            levels[n++] = 1.0f - upper;
            ++edges;
        }
    };
    for (int i = 0; i < kept; ++i)
    {
        const int j = kept == count ? i : static_cast<int>(static_cast<long long>(i) * count / kept);
        addWraps(j);
        times[n] = static_cast<float>(j) * unit;
        levels[n++] = std::clamp(values[j], 0.0f, 1.0f);
        previous = j;
    }
    // The closing segment wraps like any other: a path that turns forward keeps turning forward.
    addWraps(count);
    times[n] = static_cast<float>(count) * unit;
    levels[n++] = std::clamp(values[0], 0.0f, 1.0f);
    // A held loop wraps where its last segment, the release, begins: the release follows the closing
    // point, so that the loop runs through the whole path and back to its first point.
    times[n] = times[n - 1] + unit;
    levels[n] = levels[n - 1];
    ++n;
    // An envelope has at least three segments: a very short recording repeats its last point.
    while (n < 4)
    {
        times[n] = times[n - 1];
        levels[n] = levels[n - 1];
        ++n;
    }

    shape.setPointCount(n - 1);
    for (int p = 0; p < n; ++p)
    {
        shape.times[p] = times[p];
        shape.levels[p] = levels[p];
        if (p < n - 1) shape.shapes[p] = 0;
    }
    shape.loop = 1;
}

void SynthEngine::setOrbAnimation(bool fromRecording)
{
    if (!fromRecording)
    {
        for (int id : {kOrbAngleId, kOrbRadiusId})
            if (const int r = matrix.findSlotForParam(id, 0, false); r >= 0)
                setParameter(kRoutingBase + 7 * r + kRouteSource, intToParam(0));
        setParameter(kOrbAnimatedId, 0.0f);
        return;
    }

    const float* channels[2] = {};
    int count = 0;
    float length = 0.0f;
    if (orbRecorder.closePath(channels[0], channels[1], count, length) == 0 || count <= 0) return;

    // The path's points are beats of the song position: the replay runs at the tempo of that position.
    const auto tempo = static_cast<float>(songTempo() > 0.0 ? songTempo() : 120.0);
    const double position = getSongPosition();
    int row = ModRoutingHelpers::kRoutingCount - 1;
    bool converted = false;
    for (int i = 0; i < 2; ++i)
    {
        const int id = i == 0 ? kOrbAngleId : kOrbRadiusId;
        const int k = kOrbEnvelopes[i];
        const int existing = matrix.findSlotForParam(id, 0, false);
        row = existing >= 0 ? existing : matrix.findFreeSlot(row - i);
        if (row <= 0) continue;

        const int first = kRoutingBase + 7 * row;
        setParameter(first + kRouteSource, intToParam(matrix.indexOfSource(&sources.modEnvelopes[k]) + 1));
        setParameter(first + kRouteTarget, intToParam(matrix.indexOfTargetId(id) + 1));
        setParameter(first + kRouteSmooth, 0.0f);
        setParameter(first + kRouteMute, 0.0f);
        setParameter(first + kRouteInvert, 0.0f);
        setParameter(first + kRouteDepth, 1.0f);
        setParameter(id, 0.0f);
        if (modEnvDepthTargets[k] != nullptr)
        {
            modEnvDepthTargets[k]->base = 1.0f;
            modEnvDepthTargets[k]->dirty = 1;
        }
        if (modEnvSpeedTargets[k] != nullptr)
        {
            modEnvSpeedTargets[k]->base = 0.5f;
            modEnvSpeedTargets[k]->dirty = 1;
        }
        matrix.targetsChanged();

        const int base = modEnvelopeBase(k);
        setParameter(base + kEnvTrigger, intToParam(orbEnvelopeTrigger));
        setParameter(base + kEnvSimple, 0.0f);
        setParameter(base + kEnvLoop, 1.0f);
        setParameter(base + kEnvDepth, 1.0f);
        setParameter(base + kEnvSpeed, 0.5f);
        setParameter(base + kEnvSync, 1.0f);

        // The editor may be reading the shape: the new one is built aside and copied in.
        workEnvelopeList.copyFrom(modEnvelopeShapes[k]);
        writeOrbEnvelopeShape(i, channels[i], count, length, workEnvelopeList);
        modEnvelopeShapes[k].copyFrom(workEnvelopeList);
        if (MultiModeEnvelope* envelope = getModEnvelope(k); envelope != nullptr)
        {
            MultiModeEnvelopeInitializer& list = modEnvelopeLists[k];
            // The envelope's list is its shape (the part builds lists only for the envelopes it shows).
            list.copyFrom(modEnvelopeShapes[k]);
            fillEnvelopeLengths(list, tempo);
            list.loop = 1;
            const double samples = std::trunc(position * 60000.0 / tempo * sampleRate * 0.001);
            envelope->start(list, list.loop, 0, 0.0f, sampleRate, static_cast<float>(std::max(samples, 0.0)), 0,
                            0, tempo);
        }
        converted = true;
    }
    setParameter(kOrbAnimatedId, converted ? 1.0f : 0.0f);
    for (int id : {kOrbAngleId, kOrbRadiusId})
        if (ModTarget* t = findParameterTarget(id); t != nullptr)
        {
            t->base = 0.0f;
            t->dirty = 1;
            matrix.targetsChanged();
        }
}

NIMBRA_HOT_PATH void SynthEngine::followOrbReplay()
{
    const double tempo = songTempo();
    const double beats = getSongPosition();
    // A song position that stands still (nobody moves the part's transport) gives no place to keep: the
    // replay then runs on by itself at the tempo.
    const double slack = beats != orbReplaySongBeats ? kOrbReplaySlackBeats : HUGE_VAL;
    orbReplaySongBeats = beats;
    for (int k : kOrbEnvelopes)
        if (MultiModeEnvelope* replay = getModEnvelope(k);
            replay != nullptr && getParameter(modEnvelopeBase(k) + kEnvSync) > 0.01f)
            replay->envelope.followSong(beats, tempo, slack, sampleRate);
}

int SynthEngine::getOrbState(float& angle, float& radius)
{
    if (!orbIsAnimating()) return orbRecorder.displayState();
    ModTarget* angleTarget = findParameterTarget(kOrbAngleId);
    ModTarget* radiusTarget = findParameterTarget(kOrbRadiusId);
    if (angleTarget == nullptr || radiusTarget == nullptr) return orbRecorder.displayState();
    angle = angleTarget->getValue(-1);
    radius = radiusTarget->getValue(-1);
    angleTarget->dirty = 0;
    radiusTarget->dirty = 0;
    return 3;
}

int SynthEngine::refreshOrbDisplay()
{
    // The blink is shared by every part, so that armed orbs blink together.
    static std::atomic<int> blink{0};
    float angle = 0.0f;
    float radius = 0.0f;
    const int s = getOrbState(angle, radius);
    if (s == 1)
    {
        const int b = (blink.load() + 1) % 32;
        blink.store(b);
        notifyParameterObservers(kOrbRecordId, intToParam(b >= 17 ? 1025 : 1024));
    }
    else if (s == 2)
        notifyParameterObservers(kOrbRecordId, intToParam(256));
    else if (s == 3)
    {
        notifyParameterObservers(kOrbRecordId, intToParam(128));
        notifyParameterObservers(kOrbAngleId, angle);
        notifyParameterObservers(kOrbRadiusId, radius);
    }
    return s;
}

//==============================================================================
bool SynthEngine::beforeOrbParameterSet(int id, float& value, bool reading)
{
    if (id >= kOrbComponentFirstId && id < kOrbComponentFirstId + OrbSceneManager::kComponentCount)
        orb.setComponentEnabled(id - kOrbComponentFirstId, value > 0.01f);
    else if (id == kOrbDiceId && !reading)
        value = intToParam(orbStepFor(paramToInt(value)));
    else if (id == kOrbSwitchId)
    {
        const int state = orbRecorder.getState();
        if (state == OrbRecorder::started || state == OrbRecorder::recording)
            value = 1.0f;
        else if (value > 0.01f && getParameter(kOrbSwitchId) <= 0.01f)
            orbActivity(true);
        else if (value <= 0.01f && getParameter(kOrbSwitchId) > 0.01f)
            orbActivity(false);
    }
    else if (id == kOrbRecordId)
    {
        const int n = paramToInt(value);
        if (n == 1)
            setOrbAnimation(false);
        else if (n > 1)
        {
            const int m = n % 100;
            const int mode = m == 3 ? 1 : (m == 4 ? 2 : (m == 5 ? 4 : 0));
            startOrbRecording(mode, n >= 100 && n <= 109);
        }
    }
    else if (!reading && id >= kRoutingBase && id < kRoutingBase + 7 * ModRoutingHelpers::kRoutingCount &&
             (id - kRoutingBase) % 7 == kRouteSource && paramToInt(value) > 0 &&
             matrix.getSource(paramToInt(value) - 1) == &sources.sceneSelect)
        setParameterAndNotify(kOrbDiceId, intToParam(kOrbSourceSeed), 1);
    return true;
}

bool SynthEngine::applyOrbParameter(int id, float value)
{
    // The song position is the audio thread's: read only while a recording is armed or running.
    if ((id == kOrbAngleId || id == kOrbRadiusId) && orbRecorder.displayState() != 0 &&
        offerToRecorder(getSongPosition(), id, value) == 3)
    {
        setOrbAnimation(true);
        return true;
    }
    if (id >= kOrbDepthId && id < kOrbComponentFirstId + OrbSceneManager::kComponentCount) orbForce.store(1);
    return false;
}

//==============================================================================
int SynthEngine::assignModulation(int targetId, int kind, int& editBase, int& routingId)
{
    const int target = matrix.indexOfTargetId(targetId);
    if (target < 0) return 0;
    const bool envelopeKind = kind == 1 || kind == 211;
    editBase = kLfoBase;
    const int row = matrix.findFreeSlot(-1);
    if (row < 0) return 0;

    OrbRoutingHost host(*this);
    ModRoutingHelpers helpers(*this, matrix, host);
    int result = 1;
    const ModSource* source = nullptr;
    auto named = [&](const char* name) { return matrix.getSource(matrix.indexOfSourceName(name)); };
    if (kind == 0)
    {
        int k = helpers.firstUnusedLfo();
        if (k < 0) k = 0, result = 2;
        source = &sources.lfos[k].source;
        editBase = kLfoBase + 16 * k;
    }
    else if (envelopeKind)
    {
        int k = helpers.firstUnusedModEnv();
        if (k < 0) k = 0, result = 2;
        source = &sources.modEnvelopes[k];
        editBase = modEnvelopeBase(k);
    }
    else if (kind >= 2 && kind <= 8)
    {
        static const char* const kNames[] = {"Velo", "Wheel", "Key", nullptr, "Alt", "3Step", "Constant"};
        if (kind == 5)
        {
            const int k = helpers.firstUnusedRandomSource();
            source = &sources.random[k < 0 ? 0 : k];
        }
        else
            source = named(kNames[kind - 2]);
    }
    else if (kind == 9)
    {
        for (int k = 0; k < PartModSources::kBiasCount && source == nullptr; ++k)
        {
            const int number = matrix.indexOfSource(&sources.bias[k]);
            bool used = false;
            for (int r = 0; r < ModRoutingHelpers::kRoutingCount; ++r)
                used = used || helpers.routingSource(r) == number;
            if (!used) source = &sources.bias[k];
        }
        if (source == nullptr) source = &sources.bias[0], result = 2;
    }
    else if (kind == 10)
        source = &sources.sceneSelect;
    else if (kind >= 11 && kind < 11 + 11)
        source = &sources.controllers[kind - 11];
    else if (kind > 10000 && kind - 10000 < matrix.getSourceCount())
        source = matrix.getSource(kind - 10000);
    // A source the matrix does not list (the orb's source of a part without it) cannot be routed.
    const int number = matrix.indexOfSource(source);
    if (source == nullptr || matrix.getSource(number) != source) return 0;

    // A modulation envelope on a layer's cutoff takes the place of the filter envelope's depth.
    if (envelopeKind)
        for (int layer = 0; layer < kLayerCount; ++layer)
            if (targetId == layerBase(layer) + kCutoffIndex)
            {
                setParameterAndNotify(layerBase(layer) + kEnvelopeDepthIndex, 0.0f, 1);
                break;
            }
    routingId = kRoutingBase + 7 * row;
    setParameter(routingId + kRouteSource, intToParam(number + 1));
    setParameter(routingId + kRouteTarget, intToParam(target + 1));
    return result;
}

int SynthEngine::locateModSource(int number, int& family, int& index)
{
    OrbRoutingHost host(*this);
    return ModRoutingHelpers(*this, matrix, host).locateModSource(number, family, index);
}

void SynthEngine::clearUnitModulation(int firstId)
{
    for (int id = firstId; id < firstId + 17; ++id)
    {
        // The routings as their parameters say: a change the audio thread has not applied yet counts.
        int r = 0;
        for (; r < ModRoutingHelpers::kRoutingCount; ++r)
        {
            const int t = paramToInt(getParameter(kRoutingBase + 7 * r + kRouteTarget)) - 1;
            if (t >= 0 && t < matrix.getTargetCount() && matrix.getTargetParamId(t) == id) break;
        }
        if (r == ModRoutingHelpers::kRoutingCount) continue;
        setParameterAndNotify(kRoutingBase + 7 * r + kRouteTarget, intToParam(0), 1);
        setParameterAndNotify(kRoutingBase + 7 * r + kRouteSource, intToParam(0), 1);
    }
}

void SynthEngine::onTransportStateChanged(bool stopped, bool)
{
    if (!stopped)
        restartAllLfos(0);
    else if (latchMode)
        stopNotes(0);
}
