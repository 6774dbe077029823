#include "engine/voice/SynthOscKernel.h"

#include "engine/voice/KneeClip.h"
#include "engine/voice/SharedRandom.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/UserWaveformTable.h"

#include <cmath>
#include <cstring>

namespace
{

constexpr int kMask = SynthOscKernel::kTableSize - 1;
constexpr float kTableLength = float(SynthOscKernel::kTableSize);

inline float clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

/** Linear interpolation in a table at position p (0 <= p < 4096). */
inline float readLinear(const float* t, float p)
{
    const int i = int(p);
    const float a = t[i];
    return a + (t[(i + 1) & kMask] - a) * (p - float(i));
}

/** Brings a phase that may be one step out back into 0..4096; reports whether it wrapped. */
inline bool wrapOnce(float& p)
{
    if (p >= kTableLength)
    {
        p -= kTableLength;
        return true;
    }
    if (p < 0.0f)
    {
        p += kTableLength;
        // A tiny negative phase rounds to exactly 4096.
        if (p >= kTableLength) p = 0.0f;
        return true;
    }
    return false;
}

/** A phase of any value (also NaN) reduced into 0..4096. */
inline float reducePhase(float p)
{
    if (!(p >= 0.0f && p < kTableLength))
    {
        p = std::isfinite(p) ? std::fmod(p, kTableLength) : 0.0f;
        if (p < 0.0f) p += kTableLength;
        if (p >= kTableLength) p = 0.0f;
    }
    return p;
}

/** The mirror read index of the symmetry control: h is the mirror offset in cycles. */
inline int mirrorIndex(float p, float h)
{
    const float q = float(int(4097.0f - p)) + kTableLength * h;
    int r = int(q);
    if (r >= 4097) r -= 4097;
    if (r >= 4096) r -= 4096;
    return r;
}

/** Everything one block of generation needs, fixed for the block. */
struct BlockReader
{
    const float* table;
    const float* morphA;
    const float* morphB;
    float morphWeight;
    bool user;
    float wOrig;
    float wDiff;
    int shiftPositions;
    float sign;
    bool waveform3;

    float bare(float p) const
    {
        if (!user) return readLinear(table, p);
        return readLinear(morphA, p) * (1.0f - morphWeight) + readLinear(morphB, p) * morphWeight;
    }
    float shaped(float p) const
    {
        if (user) return bare(p);
        const int i = int(p);
        const float f = p - float(i);
        const float x = table[i] + (table[(i + 1) & kMask] - table[i]) * f;
        const int j = (i - shiftPositions) & kMask;
        const float xs = table[j] + (table[(j + 1) & kMask] - table[j]) * f;
        const float s = waveform3 ? -x : sign;
        return (x - s * xs) * wDiff + x * wOrig;
    }
    float at(int i) const
    {
        if (!user) return table[i];
        return morphA[i] * (1.0f - morphWeight) + morphB[i] * morphWeight;
    }
    /** The old-phase read of hard sync: no interpolation, always a half-cycle shift. */
    float oldPhaseSample(int i) const
    {
        if (user) return at(i);
        return (table[i] - table[(i - 2048) & kMask]) * wDiff + table[i] * wOrig;
    }
};

/** The soft clip of waveform 3 at a symmetry value. */
KneeClipRecord sineClip(float symmetry)
{
    const float a = 3.0f - 2.0f * symmetry;
    KneeClipRecord r;
    r.setup(a, (a - 1.0f) * 1.5f);
    r.negativeThreshold = -r.threshold;
    return r;
}

} // namespace

SynthOscKernel::SynthOscKernel()
{
    shapeSmoothing.step = shapeSmoothing.rate = 0.001f;
    start(440.0f, 44100.0f, 0, nullptr, 0.0f, 0.0f, 2, 0.05f);
}

float SynthOscKernel::incrementFor(float f) const
{
    // Negative values (through-zero modulation) run backward; NaN stands still.
    const float v = f * incrementScale;
    if (v >= 1024.0f) return 1024.0f;
    if (v > -1024.0f) return v;
    return v <= -1024.0f ? -1024.0f : 0.0f;
}

void SynthOscKernel::setFrequency(float f)
{
    setFrequencyAndTable(f, 0);
}

float SynthOscKernel::setFrequencyAndTable(float f, int keepTable)
{
    if (!(f >= 1.0f)) f = 1.0f;
    frequency = f > 10.0f ? f : 10.0f;
    updateFromModulation();
    increment = incrementFor(f);
    if (keepTable == 0) chooseTable(f);
    return increment;
}

void SynthOscKernel::chooseTable(float f)
{
    const SynthWaveforms& sets = SynthWaveforms::get();
    noShape = 0;
    int k = sets.tableForFrequency(f);
    tableNumber = k;
    if (waveformId == SynthWaveforms::kUserBundle && (bundle == nullptr || bundle->count <= 0))
        waveformId = SynthWaveforms::kSawsquareFat;

    if (waveformId != SynthWaveforms::kUserBundle)
    {
        if (waveformId == SynthWaveforms::kSine) k = 0;
        tableNumber = k;
        currentTable = sets.table(waveformId, k);
        userTableCount = 0;
    }
    else
    {
        const float* thin = sets.table(SynthWaveforms::kSawsquareThin, k);
        currentTable = bundle->entries[0] != nullptr ? bundle->entries[0]->table(k) : nullptr;
        int contributed = 0;
        const int entries =
            bundle->count < UserWaveformBundle::kMaxEntries ? bundle->count : UserWaveformBundle::kMaxEntries;
        for (int e = 0; e < entries; ++e)
        {
            const UserWaveformTable* set = bundle->entries[e];
            if (set == nullptr || set->isLoaded() == 0) break;
            userTables[contributed++] = set->table(k);
        }
        if (contributed == 0)
        {
            userTables[0] = thin;
            currentTable = thin;
        }
        if (contributed < 2)
        {
            userTables[1] = thin;
            contributed = 2;
        }
        userTableCount = contributed;
    }
    shiftedTable = currentTable;
}

float SynthOscKernel::start(float frequencyIn, float sampleRateIn, int waveform,
                            const UserWaveformBundle* bundleIn, float startPhase, float analog,
                            int fadeInMode, float smoothingSpeedIn)
{
    const float a = clamp01(analog - 0.4f);
    frequencyIn *= 1.0f + randomBipolar() * 0.02f * a;

    sampleRate = sampleRateIn > 0.0f ? sampleRateIn : 44100.0f;
    resetForStart();
    baseFrequency = frequencyIn;
    period = sampleRate / frequencyIn;

    if (waveform == SynthWaveforms::kUserBundle && bundleIn == nullptr)
        waveform = SynthWaveforms::kSawsquareFat;
    if (waveform < 0 || waveform > SynthWaveforms::kUserBundle) waveform = SynthWaveforms::kSawsquareThin;
    // Modes above 2 would fade from gain 1 up to gain 2.
    fadeInMode = fadeInMode < 0 ? 0 : (fadeInMode > 2 ? 2 : fadeInMode);
    if (waveform == SynthWaveforms::kTriangle || waveform == SynthWaveforms::kSine)
        fadeInMode = fadeInMode + 1 < 2 ? fadeInMode + 1 : 2;

    bundle = bundleIn;
    userTableCount = 0;
    userTableFlag = 0;
    hasRun = 0;
    waveformId = waveform;
    incrementScale = 2048.0f / sampleRate;
    crossfader.clear();
    setFrequency(frequencyIn);

    float p = clamp01(startPhase) + randomUnipolar() * clamp01(2.5f * analog);
    if (p > 1.0f) p -= 1.0f;
    phase = reducePhase(kTableLength * p);
    oldPhase = masterPhase = phase;

    smoothingSpeed = smoothingSpeedIn;
    shapeSmoothing.setRate(0.01f);
    const int length = int(sampleRate * 0.0029024943f);
    fadeGain = 1.0f;
    fadeSamplesLeft = -1;
    fadeStep = length > 0 ? 1.0f / float(length) : 1.0f;
    if (fadeInMode == 1 && length > 0)
    {
        fadeGain = 0.0f;
        fadeSamplesLeft = length / 2;
        fadeStep = 2.0f / float(length);
    }
    else if (fadeInMode == 2 && length > 0)
    {
        fadeGain = 0.0f;
        fadeSamplesLeft = length;
    }
    firstBlock = 1;
    return sampleRate * 128.0f / 44100.0f;
}

void SynthOscKernel::render(float* left, float* right, int frames, float shape, float symmetry, float sync,
                            int hasFrequencyList, const float* frequencyList)
{
    renderBlock(left, right, frames, shape, symmetry, sync, hasFrequencyList, frequencyList);
}

int32_t SynthOscKernel::renderBlock(float* left, float* right, int frames, float shape, float symmetry,
                                    float sync, int hasFrequencyList, const float* frequencyList)
{
    if (frames <= 0) return 0;
    const bool withList = hasFrequencyList != 0 && frequencyList != nullptr;

    // Shape: smoothed per block toward its new value.
    const float s = noShape != 0 ? 0.0f : clamp01(shape);
    if (firstBlock != 0) shapeSmoothing.current = s;
    int divisions = int(smoothingSpeed * 75.0f + 25.0f);
    if (divisions < 1) divisions = 1;
    const float distance = std::fabs(s - shapeSmoothing.current) / float(divisions);
    shapeSmoothing.setRate(distance > 0.000001f ? distance : 0.000001f);
    shapeSmoothing.setTarget(s);
    const float d = shapeSmoothing.advance();

    const float m = clamp01(symmetry);
    const float m0 = firstBlock != 0 ? m : previousSymmetry;
    previousSymmetry = m;
    firstBlock = 0;
    hasRun = 1;
    const float y = clamp01(sync);

    if (currentTable == nullptr)
    {
        std::memset(left, 0, sizeof(float) * size_t(frames));
        if (right != left) std::memset(right, 0, sizeof(float) * size_t(frames));
        return 1;
    }

    phase = reducePhase(phase);
    oldPhase = reducePhase(oldPhase);
    masterPhase = reducePhase(masterPhase);

    BlockReader reader{};
    reader.table = currentTable;
    reader.user = waveformId == SynthWaveforms::kUserBundle && userTableCount >= 2;
    if (reader.user)
    {
        const float position = float(userTableCount - 1) * d;
        int j = int(position);
        if (j > userTableCount - 2) j = userTableCount - 2;
        reader.morphA = userTables[j];
        reader.morphB = userTables[j + 1];
        reader.morphWeight = clamp01(position - float(j));
    }
    const float c = clamp01(1.0f - d);
    reader.wOrig = 1.0f - (1.0f - c) * (1.0f - c);
    reader.wDiff = 1.0f - c * c;
    reader.waveform3 = waveformId == SynthWaveforms::kSine;
    reader.sign = waveformId == SynthWaveforms::kTriangle || reader.waveform3 ? -1.0f : 1.0f;
    const float offsetCycles =
        waveformId == SynthWaveforms::kTriangle ? 0.375f : (reader.waveform3 ? 1.0f - d : 0.5f);
    reader.shiftPositions = int(offsetCycles * kTableLength);

    const float ratio = std::fmax(1.0f - 0.9f * y, 0.1f);
    const bool syncOn = ratio <= 0.999f;
    const bool symmetryOn = std::fabs(m) >= 0.001f;
    const float p0 = 1.0f - (1.0f - m0) * (1.0f - m0) * (1.0f - m0);
    const float p1 = 1.0f - (1.0f - m) * (1.0f - m) * (1.0f - m);
    const float pStep = (p1 - p0) / float(frames);
    const float hStep = (m - m0) * 0.5f / float(frames);
    float inc = increment;
    int32_t wrapped = 0;

    if (!syncOn)
    {
        if (!symmetryOn && std::fabs(d) < 0.001f)
        {
            const float* t = reader.user ? userTables[0] : currentTable;
            float p = phase;
            for (int k = 0; k < frames; ++k)
            {
                if (withList) inc = incrementFor(frequencyList[k]);
                left[k] = readLinear(t, p);
                p += inc;
                if (wrapOnce(p)) wrapped = 1;
            }
            phase = p;
        }
        else
        {
            float p = phase;
            for (int k = 0; k < frames; ++k)
            {
                if (withList) inc = incrementFor(frequencyList[k]);
                float v = reader.shaped(p);
                if (symmetryOn)
                {
                    const float h = m0 * 0.5f + hStep * float(k);
                    v += (p0 + pStep * float(k)) * reader.at(mirrorIndex(p, h));
                }
                left[k] = v;
                p += inc;
                if (wrapOnce(p)) wrapped = 1;
            }
            phase = p;
        }
        masterPhase = phase;
    }
    else
    {
        const float inverseRatio = 1.0f / ratio;
        const float h = m0 * 0.5f;
        float level = p0;
        for (int k = 0; k < frames; ++k)
        {
            if (withList) inc = incrementFor(frequencyList[k]);
            const float slaveInc = inc * inverseRatio;
            float hard = reader.shaped(phase);
            if (symmetryOn) hard += level * reader.at(mirrorIndex(phase, h));
            level += pStep;
            float old = reader.oldPhaseSample(int(oldPhase));
            if (symmetryOn) old += level * reader.at(mirrorIndex(oldPhase, h));
            const float w = crossfader.popSample();
            left[k] = (old - hard) * w + hard;

            masterPhase += inc;
            phase += slaveInc;
            oldPhase += slaveInc;
            // The slave runs up to ten times faster than the master: several cycles per sample.
            phase = reducePhase(phase);
            oldPhase = reducePhase(oldPhase);
            const float magnitude = std::fabs(inc) > 1e-9f ? std::fabs(inc) : 1e-9f;
            if (masterPhase >= kTableLength)
            {
                while (masterPhase >= kTableLength)
                    masterPhase -= kTableLength;
                oldPhase = phase;
                phase = reducePhase(masterPhase * inverseRatio);
                crossfader.addStep(-1.0f, masterPhase / magnitude);
                wrapped = 1;
            }
            else if (masterPhase < 0.0f)
            {
                while (masterPhase < 0.0f)
                    masterPhase += kTableLength;
                oldPhase = phase;
                phase = reducePhase(kTableLength - (kTableLength - masterPhase) * inverseRatio);
                crossfader.addStep(-1.0f, (kTableLength - masterPhase) / magnitude);
                wrapped = 1;
            }
        }
    }

    if (reader.waveform3)
    {
        if (std::fabs(m - m0) < 0.001f)
        {
            if (3.0f - 2.0f * m < 3.0f)
            {
                const KneeClipRecord clip = sineClip(m);
                for (int k = 0; k < frames; ++k)
                    left[k] = kneeClip(left[k], clip);
            }
        }
        else
        {
            const float step = (m - m0) / float(frames);
            for (int k = 0; k < frames; ++k)
                left[k] = kneeClip(left[k], sineClip(m0 + step * float(k)));
        }
    }

    if (right != left) std::memcpy(right, left, sizeof(float) * size_t(frames));
    applyFadeIn(left, right, frames);
    return wrapped;
}

void SynthOscKernel::applyFadeIn(float* left, float* right, int frames)
{
    for (int k = 0; k < frames && fadeSamplesLeft >= 0; ++k)
    {
        left[k] *= fadeGain;
        if (right != left) right[k] *= fadeGain;
        fadeGain += fadeStep;
        --fadeSamplesLeft;
    }
}

float SynthOscKernel::generate()
{
    if (currentTable == nullptr) return 0.0f;
    phase = reducePhase(phase);
    const float value = currentTable[int(phase)];
    phase += increment;
    if (phase >= kTableLength) phase -= kTableLength;
    return value;
}

float SynthOscKernel::generatePulse(float width)
{
    if (currentTable == nullptr) return 0.0f;
    phase = reducePhase(phase);
    const float r1 = currentTable[int(phase)];
    float q = phase - (4014.08f * clamp01(width) + 40.96f);
    if (q < 0.0f) q += kTableLength;
    const float r2 = currentTable[int(q) & kMask];
    const float c = clamp01(0.5f * modulationDepth);
    const float value = (r1 - r2) * (1.0f - (1.0f - c) * (1.0f - c)) + (1.0f - c * c) * r1 * 0.5f;
    phase += increment;
    if (phase >= kTableLength) phase -= kTableLength;
    return value;
}
