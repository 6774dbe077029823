#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

#include <algorithm>
#include <cmath>

namespace
{
constexpr int kAmpEnvelopeOffset = 166;
constexpr int kFilterEnvelopeOffset = 270;
constexpr int kPitchEnvelopeOffset = 379;
constexpr int kTrigModeOffset = 12;

/** The display value of a time span: sqrt(5 t), 0 for a span that is not positive. */
float displayTime(float span)
{
    return span > 0.0f ? std::sqrt(5.0f * span) : 0.0f;
}
} // namespace

Stage8* SynthEngine::findEnvelopeShape(int base)
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        if (base == b + kAmpEnvelopeOffset) return layers[layer]->getEnvelopeShape(0);
        if (base == b + kFilterEnvelopeOffset) return layers[layer]->getEnvelopeShape(2);
        if (base == b + kPitchEnvelopeOffset) return layers[layer]->getEnvelopeShape(3);
    }
    for (int k = 0; k < modEnvCount && k < 6; ++k)
        if (base == modEnvelopeBase(k)) return &modEnvelopeShapes[k];
    return nullptr;
}

float SynthEngine::getEnvelopePosition(int base) const
{
    for (int k = 0; k < modEnvCount && k < 6; ++k)
        if (base == modEnvelopeBase(k)) return std::clamp(modEnvelopePositions[k].load(std::memory_order_relaxed), 0.0f, 1.0f);
    return 0.0f;
}

bool SynthEngine::getEnvelopeStages(int base, Stage8& stages)
{
    const Stage8* shape = findEnvelopeShape(base);
    if (shape == nullptr) return false;
    stages.copyFrom(*shape);
    return true;
}

void SynthEngine::summarizeEnvelope(int base, float& attack, float& hold, float& decay, float& sustain,
                                    float& release)
{
    attack = hold = decay = sustain = release = 0.0f;
    const Stage8* shape = findEnvelopeShape(base);
    if (shape == nullptr) return;
    // The editor asks while the audio thread may rewrite the shape: the five values come from one shape.
    shape->readSteady(
        [&]
        {
            // A value whose points the list lacks (a list of fewer than three points) reads as 0: no point
            // before the first or after the last is read.
            const int n = shape->getSegmentCount();
            const auto span = [shape, n](int from, int to)
            { return from >= 0 && to <= n && from < to ? displayTime(shape->getTime(to) - shape->getTime(from)) : 0.0f; };
            attack = n >= 1 ? displayTime(shape->getTime(1)) : 0.0f;
            hold = span(1, 2);
            decay = span(n - 2, n - 1);
            sustain = n >= 1 ? shape->getLevel(n - 1) : 0.0f;
            release = span(n - 1, n);
        });
}

int SynthEngine::reshapeEnvelope(int base, int operation, int stage, float level, float time, float curve,
                                 int shape, int)
{
    MultiModeEnvelopeInitializer list;
    if (!getEnvelopeStages(base, list)) return 1;
    const int n = list.segmentCount;
    switch (operation)
    {
    case 0: // repeat the points: the second half takes the first half's levels, curves and shapes
        if (2 * n > Stage8::kMaxSegments) return 1;
        list.setPointCount(2 * n);
        for (int j = 0; j < n; ++j)
        {
            list.levels[n + j + 1] = list.levels[j + 1];
            list.curves[n + j] = list.curves[j];
            list.shapes[n + j] = list.shapes[j];
        }
        break;
    case 1:
        list.setPointCount(n / 2);
        break;
    case 2:
    case 3:
    {
        const float factor = operation == 2 ? 2.0f : 0.5f;
        for (int i = 0; i <= n; ++i)
            list.times[i] *= factor;
        break;
    }
    case 4:
        if (stage < 0 || stage > n) return 1;
        list.setLevel(stage, level);
        list.setTime(stage, time);
        list.setCurve(stage, curve);
        list.setShape(stage, shape);
        break;
    default:
        return 1;
    }
    setEnvelopeShape(base, list);
    return 1;
}

int SynthEngine::envelopeTriggerClass(int base)
{
    const int mode = stepped(base + kTrigModeOffset);
    if (mode != 1 && mode != 2 && mode != 3) return 1;
    for (Link* l = soundingHead; l != nullptr; l = l->next)
        if (static_cast<XjLayeredNote*>(l)->released == 0) return 0;
    return mode == 2 ? 2 : 1;
}

//==============================================================================
namespace
{
constexpr int kAttackTrimOffset = 24;
constexpr int kHoldTrimOffset = 25;
constexpr int kDecayTrimOffset = 26;
constexpr int kSustainTrimOffset = 27;
constexpr int kReleaseTrimOffset = 28;
constexpr float kTrimTolerance = 0.001f;
constexpr float kShortestAmpRelease = 0.00008f;

bool isTrimmed(float trim, float neutral)
{
    return std::fabs(trim - neutral) > kTrimTolerance;
}
} // namespace

void SynthEngine::buildEnvelope(Stage8& stages, int base, int tempoIndex, float tempo, float level, int mode)
{
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        const bool amp = base == b + kAmpEnvelopeOffset;
        if (!amp && base != b + kFilterEnvelopeOffset) continue;
        const Stage8* shape = findEnvelopeShape(base);
        if (shape == nullptr) return;
        stages.copyFrom(*shape);
        const auto trim = [&](int offset, float neutral)
        {
            const ModTarget* target = findParameterTarget(base + offset);
            return target != nullptr ? target->getValue(-1) : neutral;
        };
        const float a = trim(kAttackTrimOffset, 0.0f), h = trim(kHoldTrimOffset, 0.0f);
        const float s = trim(kDecayTrimOffset, 0.0f), z = trim(kSustainTrimOffset, 1.0f);
        const float r = trim(kReleaseTrimOffset, 0.0f);
        const int n = stages.segmentCount;
        float* t = stages.times;
        const float t1 = t[1], t2 = t[2], tn2 = t[n - 2], tn1 = t[n - 1], tn = t[n];
        if (isTrimmed(a, 0.0f)) t[1] = (1.0f - a) * t1;
        if (isTrimmed(h, 0.0f)) t[2] = t[1] + (1.0f - h) * (t2 - t1);
        if (isTrimmed(s, 0.0f) || isTrimmed(z, 1.0f))
        {
            stages.levels[n - 1] *= z;
            t[n - 1] = t[n - 2] + (1.0f - s) * (tn1 - tn2);
        }
        if (isTrimmed(r, 0.0f)) t[n] = t[n - 1] + (1.0f - r) * (tn - tn1);
        if (amp && t[n] < t[n - 1] + kShortestAmpRelease) t[n] = t[n - 1] + kShortestAmpRelease;
        applyEnvelopeGroove(stages, base, tempoIndex);
        return;
    }
    // Every modulation envelope, also the two beyond the part's count that replay the orb.
    for (int k = 0; k < PartModSources::kModEnvelopeCount; ++k)
        if (base == modEnvelopeBase(k))
        {
            stages.copyFrom(modEnvelopeShapes[k]);
            applyEnvelopeGroove(stages, base, tempoIndex);
            return;
        }

    // Eight stages from the parameters at base: levels at even offsets, times at odd offsets from 3.
    constexpr int kStages = 8;
    stages.setPointCount(kStages);
    stages.levels[0] = level * getParameter(base);
    stages.times[0] = 0.0f;
    for (int i = 1; i <= kStages; ++i)
    {
        stages.levels[i] = level * getParameter(base + 2 * i);
        stages.times[i] = getParameter(base + 1 + 2 * i);
        stages.curves[i - 1] = static_cast<float>(stepped(base + 17 + i));
    }
    fillEnvelopeLengths(stages, tempo);
    if (auto* initializer = dynamic_cast<MultiModeEnvelopeInitializer*>(&stages)) initializer->mode = mode;
    applyEnvelopeGroove(stages, base, tempoIndex);
}

namespace
{
/**
    A point's position in samples, truncated. Times read from a document are unchecked: NaN counts as 0,
    and a position stays within 0..1e9 samples and never before the previous point's.
*/
int envelopePosition(float time, float samplesPerUnit, int previous)
{
    const float position = std::clamp(envelopeSanitize(time) * samplesPerUnit, 0.0f, 1.0e9f);
    return std::max(previous, static_cast<int>(position));
}
} // namespace

void SynthEngine::fillEnvelopeLengths(Stage8& list, float tempo) const
{
    // One time unit is 6000.0005 x sampleRate / tempo samples: a hundred seconds at 60 BPM.
    const float samplesPerUnit = 6000.0005f * getSampleRate() / (tempo > 0.0f ? tempo : 120.0f);
    int previous = envelopePosition(list.times[0], samplesPerUnit, 0);
    for (int i = 0; i < list.segmentCount; ++i)
    {
        const int position = envelopePosition(list.times[i + 1], samplesPerUnit, previous);
        list.lengths[i] = position - previous;
        previous = position;
    }
}
