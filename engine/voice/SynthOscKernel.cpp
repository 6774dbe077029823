#include "engine/voice/SynthOscKernel.h"

#include "dsp/KneeClip.h"
#include "dsp/SharedRandom.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/UserWaveformTable.h"
#include "foundation/HotPath.h"

#include <bit>
#include <cmath>
#include <cstring>

namespace
{

constexpr int kMask = SynthOscKernel::kTableSize - 1;
constexpr float kTableLength = float(SynthOscKernel::kTableSize);
constexpr uint32_t kTableLengthBits = std::bit_cast<uint32_t>(kTableLength);

inline float clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

/** Linear interpolation in a table at position p (0 <= p < 4096). */
inline float readLinear(const float* t, float p)
{
    const int i = int(p);
    // Unsigned indices need no sign extension in the address.
    const uint32_t u = uint32_t(i);
    const float a = t[u];
    return a + (t[(u + 1) & kMask] - a) * (p - float(i));
}

/** Whether a phase lies in 0..4096 by its bits alone: a non-negative float below 4096 has smaller bits (-0 and
    NaN do not pass). */
inline bool insideTable(float p)
{
    return std::bit_cast<uint32_t>(p) < kTableLengthBits;
}

/** Brings a phase that may be one step out back into 0..4096; reports whether it wrapped. */
inline bool wrapOnce(float& p)
{
    // Most steps stay inside; -0 and NaN take the full tests below, which leave them as they are.
    if (insideTable(p)) return false;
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
    if (insideTable(p)) return p;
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

/** Positions per sample for a frequency value at the given scale (see incrementFor). */
inline float incrementOf(float f, float scale)
{
    // Negative values (through-zero modulation) run backward; NaN stands still.
    const float v = f * scale;
    if (v >= 1024.0f) return 1024.0f;
    if (v > -1024.0f) return v;
    return v <= -1024.0f ? -1024.0f : 0.0f;
}

/** Reads one table with linear interpolation and no shaping. */
struct PlainReader
{
    const float* table;

    float shaped(float p) const { return readLinear(table, p); }
};

/** How the built-in tables combine with their shifted copy under the shape control. */
enum ShiftKind
{
    kShiftMinus, // "Sawsquare": the table less its copy half a cycle back (saw to square)
    kShiftPlus,  // "Triangle": the table plus its copy 3/8 of a cycle back
    kShiftTimes  // "Sine": the table plus the product with its copy
};

/** Reads of a built-in table, shaped by the block's weights: (x - s xs) wDiff + x wOrig, where xs is
    the table shift() back (half a cycle, 3/8 of a cycle, or by the shape) and s is 1, -1 or -x. */
template <ShiftKind Kind> struct ShiftReader
{
    const float* table;
    /** The shift of kShiftTimes (the others have fixed shifts). */
    uint32_t shiftPositions;
    float wOrig;
    float wDiff;

    uint32_t shift() const
    {
        if constexpr (Kind == kShiftMinus) return 2048u;
        if constexpr (Kind == kShiftPlus) return 1536u;
        return shiftPositions;
    }

    float shaped(float p) const
    {
        const int n = int(p);
        const float f = p - float(n);
        const uint32_t i = uint32_t(n);
        const uint32_t i1 = (i + 1) & kMask;
        const float x = table[i] + (table[i1] - table[i]) * f;
        const uint32_t j = (i - shift()) & kMask;
        const uint32_t j1 = (i1 - shift()) & kMask;
        const float xs = table[j] + (table[j1] - table[j]) * f;
        float difference;
        if constexpr (Kind == kShiftMinus)
            difference = x - xs;
        else if constexpr (Kind == kShiftPlus)
            difference = x + xs;
        else
            difference = x + x * xs;
        return difference * wDiff + x * wOrig;
    }
    float at(int i) const { return table[i]; }
    /** The old-phase read of hard sync: no interpolation, always a half-cycle shift. */
    float oldPhaseSample(int i) const
    {
        return (table[i] - table[(i - 2048) & kMask]) * wDiff + table[i] * wOrig;
    }
};

/** Reads of a user bundle: two neighbouring tables mixed by the shape position. */
struct MorphReader
{
    const float* morphA;
    const float* morphB;
    float morphWeight;

    float shaped(float p) const
    {
        return readLinear(morphA, p) * (1.0f - morphWeight) + readLinear(morphB, p) * morphWeight;
    }
    float at(int i) const { return morphA[i] * (1.0f - morphWeight) + morphB[i] * morphWeight; }
    float oldPhaseSample(int i) const { return at(i); }
};

/** The controls of one block, fixed for the block. */
struct BlockControls
{
    /** Per-sample frequency values, or null for the kernel's increment. */
    const float* frequencyList;
    float incrementScale;
    float increment;
    /** With symmetry on: the mirrored copy's level (level0 + levelStep x k) and offset
        (mirror0 + mirrorStep x k). */
    float level0;
    float levelStep;
    float mirror0;
    float mirrorStep;
    bool symmetryOn;
    bool syncOn;
    /** With sync on: 1 / the slave-to-master ratio. */
    float inverseRatio;
};

/** The phases of the kernel, kept in locals while a block renders. */
struct Phases
{
    float phase;
    float oldPhase;
    float masterPhase;
};

/** The free-running oscillator: one phase stepping through the table. Returns 1 when it wrapped. */
template <bool WithList, bool Mirror, class Reader>
int32_t renderFree(const Reader& reader, const BlockControls& c, float* out, int frames, float& phase)
{
    float p = phase;
    float inc = c.increment;
    int32_t wrapped = 0;
    for (int k = 0; k < frames; ++k)
    {
        if constexpr (WithList) inc = incrementOf(c.frequencyList[k], c.incrementScale);
        float v = reader.shaped(p);
        if constexpr (Mirror)
        {
            const float h = c.mirror0 + c.mirrorStep * float(k);
            v += (c.level0 + c.levelStep * float(k)) * reader.at(mirrorIndex(p, h));
        }
        out[k] = v;
        p += inc;
        if (wrapOnce(p)) wrapped = 1;
    }
    phase = p;
    return wrapped;
}

/** Hard sync: a slave phase restarted by each wrap of the master phase; the slave's previous
    course (oldPhase) fades out over the crossfader's step. Returns 1 when the master wrapped. */
template <bool WithList, bool Mirror, class Reader>
int32_t renderSynced(const Reader& reader, const BlockControls& c, float* out, int frames, Phases& phases,
                     MinBLEP& crossfader)
{
    float phase = phases.phase;
    float oldPhase = phases.oldPhase;
    float masterPhase = phases.masterPhase;
    float inc = c.increment;
    const float inverseRatio = c.inverseRatio;
    float level = c.level0;
    int32_t wrapped = 0;
    for (int k = 0; k < frames; ++k)
    {
        if constexpr (WithList) inc = incrementOf(c.frequencyList[k], c.incrementScale);
        const float slaveInc = inc * inverseRatio;
        float hard = reader.shaped(phase);
        float old = reader.oldPhaseSample(int(oldPhase));
        if constexpr (Mirror)
        {
            hard += level * reader.at(mirrorIndex(phase, c.mirror0));
            level += c.levelStep;
            old += level * reader.at(mirrorIndex(oldPhase, c.mirror0));
        }
        const float w = crossfader.popSample();
        out[k] = (old - hard) * w + hard;

        masterPhase += inc;
        phase += slaveInc;
        oldPhase += slaveInc;
        // The slave runs up to ten times faster than the master: several cycles per sample.
        phase = reducePhase(phase);
        oldPhase = reducePhase(oldPhase);
        if (masterPhase >= kTableLength)
        {
            const float magnitude = std::fabs(inc) > 1e-9f ? std::fabs(inc) : 1e-9f;
            while (masterPhase >= kTableLength)
                masterPhase -= kTableLength;
            oldPhase = phase;
            phase = reducePhase(masterPhase * inverseRatio);
            crossfader.addStep(-1.0f, masterPhase / magnitude);
            wrapped = 1;
        }
        else if (masterPhase < 0.0f)
        {
            const float magnitude = std::fabs(inc) > 1e-9f ? std::fabs(inc) : 1e-9f;
            while (masterPhase < 0.0f)
                masterPhase += kTableLength;
            oldPhase = phase;
            phase = reducePhase(kTableLength - (kTableLength - masterPhase) * inverseRatio);
            crossfader.addStep(-1.0f, (kTableLength - masterPhase) / magnitude);
            wrapped = 1;
        }
    }
    phases = {phase, oldPhase, masterPhase};
    return wrapped;
}

/** One hard-synced block with the loop chosen for the frequency list and symmetry (sync is a rare setting:
    its loops stay out of the common block's code). */
template <class Reader>
NIMBRA_OUT_OF_LINE int32_t renderSyncedBlock(const Reader& reader, const BlockControls& c, float* out, int frames,
                                           Phases& phases, MinBLEP& crossfader)
{
    const bool list = c.frequencyList != nullptr;
    if (c.symmetryOn)
        return list ? renderSynced<true, true>(reader, c, out, frames, phases, crossfader)
                    : renderSynced<false, true>(reader, c, out, frames, phases, crossfader);
    return list ? renderSynced<true, false>(reader, c, out, frames, phases, crossfader)
                : renderSynced<false, false>(reader, c, out, frames, phases, crossfader);
}

/** One free-running block with the loop chosen for the frequency list and symmetry. */
template <class Reader>
NIMBRA_OUT_OF_LINE int32_t renderFreeBlock(const Reader& reader, const BlockControls& c, float* out, int frames, float& phase)
{
    const bool list = c.frequencyList != nullptr;
    if (c.symmetryOn)
        return list ? renderFree<true, true>(reader, c, out, frames, phase)
                    : renderFree<false, true>(reader, c, out, frames, phase);
    return list ? renderFree<true, false>(reader, c, out, frames, phase)
                : renderFree<false, false>(reader, c, out, frames, phase);
}

/** One block of a shaping reader, free-running or synced, with the loop chosen for its controls. */
template <class Reader>
int32_t renderShapedBlock(const Reader& reader, const BlockControls& c, float* out, int frames,
                          Phases& phases, MinBLEP& crossfader)
{
    if (!c.syncOn)
    {
        const int32_t wrapped = renderFreeBlock(reader, c, out, frames, phases.phase);
        phases.masterPhase = phases.phase;
        return wrapped;
    }
    return renderSyncedBlock(reader, c, out, frames, phases, crossfader);
}

/** One block of the plain interpolated table (no shape, symmetry or sync). */
NIMBRA_OUT_OF_LINE int32_t renderUnshapedBlock(const float* table, const BlockControls& c, float* out,
                                                             int frames, Phases& phases)
{
    const PlainReader reader{table};
    const int32_t wrapped = c.frequencyList != nullptr
                                ? renderFree<true, false>(reader, c, out, frames, phases.phase)
                                : renderFree<false, false>(reader, c, out, frames, phases.phase);
    phases.masterPhase = phases.phase;
    return wrapped;
}

/** The phases reduced into 0..4096 when one of them is outside (a start phase or a setting put it there). */
NIMBRA_COLD_PATH Phases reducedPhases(float phase, float oldPhase, float masterPhase)
{
    return {reducePhase(phase), reducePhase(oldPhase), reducePhase(masterPhase)};
}

/** The silence of a kernel without a table. */
NIMBRA_COLD_PATH void renderSilence(float* left, float* right, int frames)
{
    std::memset(left, 0, sizeof(float) * size_t(frames));
    if (right != left) std::memset(right, 0, sizeof(float) * size_t(frames));
}

/** The soft clip of waveform 3 at a symmetry value. */
KneeClipRecord sineClip(float symmetry)
{
    const float a = 3.0f - 2.0f * symmetry;
    KneeClipRecord r;
    r.setup(a, (a - 1.0f) * 1.5f);
    r.negativeThreshold = -r.threshold;
    return r;
}

/** The sine's soft clip under symmetry m (m0 at the block's start), in place. */
NIMBRA_OUT_OF_LINE void applySineClip(float* left, int frames, float m, float m0)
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

} // namespace

SynthOscKernel::SynthOscKernel()
{
    shapeSmoothing.step = shapeSmoothing.rate = 0.001f;
    start(440.0f, 44100.0f, 0, nullptr, 0.0f, 0.0f, 2, 0.05f);
}

NIMBRA_HOT_PATH float SynthOscKernel::incrementFor(float f) const
{
    return incrementOf(f, incrementScale);
}

NIMBRA_HOT_PATH void SynthOscKernel::setFrequency(float f)
{
    setFrequencyAndTable(f, 0);
}

NIMBRA_HOT_PATH float SynthOscKernel::setFrequencyAndTable(float f, int keepTable)
{
    if (!(f >= 1.0f)) f = 1.0f;
    frequency = f > 10.0f ? f : 10.0f;
    updateFromModulation();
    increment = incrementFor(f);
    // A held note asks again every block for the frequency it has: the table it chose still stands.
    const bool tableStands = f == chosenFrequency && waveformId == chosenWaveform && currentTable == chosenTable &&
                             shiftedTable == chosenTable && tableNumber == chosenTableNumber && noShape == 0 &&
                             userTableCount == 0;
    if (keepTable == 0 && !tableStands) chooseTable(f);
    return increment;
}

void SynthOscKernel::chooseTable(float f)
{
    const SynthWaveforms& sets = SynthWaveforms::addresses();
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
    // User tables may still be loading, so only a built-in choice is kept for the next call.
    const bool builtIn = waveformId != SynthWaveforms::kUserBundle;
    chosenFrequency = builtIn ? f : -1.0f;
    chosenWaveform = waveformId;
    chosenTableNumber = tableNumber;
    chosenTable = currentTable;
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

NIMBRA_HOT_PATH int32_t SynthOscKernel::renderBlock(float* left, float* right, int frames, float shape, float symmetry,
                                    float sync, int hasFrequencyList, const float* frequencyList)
{
    if (frames <= 0) return 0;
    const bool withList = hasFrequencyList != 0 && frequencyList != nullptr;

    // Shape: smoothed per block toward its new value.
    const float s = noShape != 0 ? 0.0f : clamp01(shape);
    if (firstBlock != 0) shapeSmoothing.current = s;
    int divisions = int(smoothingSpeed * 75.0f + 25.0f);
    if (divisions < 1) divisions = 1;
    // At rest (the usual held note) the distance is 0 without the division.
    const float distance =
        s == shapeSmoothing.current ? 0.0f : std::fabs(s - shapeSmoothing.current) / float(divisions);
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
        renderSilence(left, right, frames);
        return 1;
    }

    Phases phases{phase, oldPhase, masterPhase};
    if (!(insideTable(phase) && insideTable(oldPhase) && insideTable(masterPhase)))
        phases = reducedPhases(phase, oldPhase, masterPhase);

    const float ratio = std::fmax(1.0f - 0.9f * y, 0.1f);
    BlockControls c{};
    c.frequencyList = withList ? frequencyList : nullptr;
    c.incrementScale = incrementScale;
    c.increment = increment;
    c.symmetryOn = std::fabs(m) >= 0.001f;
    c.syncOn = ratio <= 0.999f;
    if (c.symmetryOn)
    {
        c.level0 = 1.0f - (1.0f - m0) * (1.0f - m0) * (1.0f - m0);
        const float level1 = 1.0f - (1.0f - m) * (1.0f - m) * (1.0f - m);
        c.levelStep = (level1 - c.level0) / float(frames);
        c.mirror0 = m0 * 0.5f;
        c.mirrorStep = (m - m0) * 0.5f / float(frames);
    }
    if (c.syncOn) c.inverseRatio = 1.0f / ratio;

    const bool user = waveformId == SynthWaveforms::kUserBundle && userTableCount >= 2;
    const bool sine = waveformId == SynthWaveforms::kSine;
    int32_t wrapped = 0;
    if (!c.syncOn && !c.symmetryOn && std::fabs(d) < 0.001f)
    {
        // Unshaped: the plain interpolated table.
        wrapped = renderUnshapedBlock(user ? userTables[0] : currentTable, c, left, frames, phases);
    }
    else if (user)
    {
        const float position = float(userTableCount - 1) * d;
        int j = int(position);
        if (j > userTableCount - 2) j = userTableCount - 2;
        const MorphReader reader{userTables[j], userTables[j + 1], clamp01(position - float(j))};
        wrapped = renderShapedBlock(reader, c, left, frames, phases, crossfader);
    }
    else
    {
        const float w = clamp01(1.0f - d);
        const float wOrig = 1.0f - (1.0f - w) * (1.0f - w);
        const float wDiff = 1.0f - w * w;
        const float* table = currentTable;
        if (sine)
        {
            const ShiftReader<kShiftTimes> reader{table, uint32_t(int((1.0f - d) * kTableLength)), wOrig,
                                                  wDiff};
            wrapped = renderShapedBlock(reader, c, left, frames, phases, crossfader);
        }
        else if (waveformId == SynthWaveforms::kTriangle)
        {
            const ShiftReader<kShiftPlus> reader{table, 0u, wOrig, wDiff};
            wrapped = renderShapedBlock(reader, c, left, frames, phases, crossfader);
        }
        else
        {
            const ShiftReader<kShiftMinus> reader{table, 0u, wOrig, wDiff};
            wrapped = renderShapedBlock(reader, c, left, frames, phases, crossfader);
        }
    }
    phase = phases.phase;
    oldPhase = phases.oldPhase;
    masterPhase = phases.masterPhase;

    if (sine) applySineClip(left, frames, m, m0);

    if (right != left) std::memcpy(right, left, sizeof(float) * size_t(frames));
    applyFadeIn(left, right, frames);
    return wrapped;
}

NIMBRA_HOT_PATH void SynthOscKernel::applyFadeIn(float* left, float* right, int frames)
{
    if (fadeSamplesLeft < 0) return;
    const int n = frames < fadeSamplesLeft + 1 ? frames : fadeSamplesLeft + 1;
    float gain = fadeGain;
    for (int k = 0; k < n; ++k)
    {
        left[k] *= gain;
        if (right != left) right[k] *= gain;
        gain += fadeStep;
    }
    fadeGain = gain;
    fadeSamplesLeft -= n;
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
