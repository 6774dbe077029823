// The kernel's block renderer against a plain per-sample copy of its straightforward form:
// every waveform kind, shape, symmetry and hard sync (still and modulated per block), pitch
// glides by block and by frequency list, several keys, both rates and odd block lengths.

#include "engine/modulation/ModMatrix.h"
#include "dsp/KneeClip.h"
#include "engine/voice/SynthOsc.h"
#include "engine/voice/SynthOscKernel.h"
#include "engine/voice/SynthWaveforms.h"
#include "engine/voice/TuningTable.h"
#include "engine/voice/UserWaveformTable.h"
#include "engine/voice/VoiceMixerSettings.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace
{

/** Largest difference allowed between the renderer and the reference, full scale being 1. */
constexpr float kTolerance = 1e-5f;

namespace reference
{

// Wrapping an index with a mask works only for a table size that is a power of two: 4095 + 1
// becomes 0, and a negative index comes round from the end.
constexpr int kMask = SynthOscKernel::kTableSize - 1;
constexpr float kTableLength = float(SynthOscKernel::kTableSize);

// The comparisons are arranged so that NaN fails the first one and becomes 0.
float clamp01(float x)
{
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// Needs p in [0, table length), because only the second index is masked. The last entry
// interpolates toward entry 0.
float readLinear(const float* t, float p)
{
    const int i = int(p);
    const float a = t[i];
    return a + (t[(i + 1) & kMask] - a) * (p - float(i));
}

// Corrects by one table length at most, which is enough because incrementFor() limits a list's
// step to a quarter of the table. Answers whether the phase crossed either end.
bool wrapOnce(float& p)
{
    if (p >= kTableLength)
    {
        p -= kTableLength;
        return true;
    }
    if (p < 0.0f)
    {
        p += kTableLength;
        // A tiny negative phase such as -0.00001 plus 4096 rounds to 4096 itself in a float, which
        // would index one past the table.
        if (p >= kTableLength) p = 0.0f;
        return true;
    }
    return false;
}

float reducePhase(float p)
{
    // The negated range test also lets NaN in, since NaN fails every comparison; NaN and infinity
    // then restart at 0. fmod keeps the sign, hence the second correction for negative phases.
    if (!(p >= 0.0f && p < kTableLength))
    {
        p = std::isfinite(p) ? std::fmod(p, kTableLength) : 0.0f;
        if (p < 0.0f) p += kTableLength;
        if (p >= kTableLength) p = 0.0f;
    }
    return p;
}

int mirrorIndex(float p, float h)
{
    // Reads the cycle backwards, shifted by h of a cycle. For p = 100 and h = 0.25 this is 3997 +
    // 1024 = 5021, which reduces to 924. With h at most 0.5 the sum stays below 6146, so one
    // subtraction of each size brings it into the table.
    const float q = float(int(4097.0f - p)) + kTableLength * h;
    int r = int(q);
    if (r >= 4097) r -= 4097;
    if (r >= 4096) r -= 4096;
    return r;
}

float incrementFor(const SynthOscKernel& k, float f)
{
    const float v = f * k.incrementScale;
    if (v >= 1024.0f) return 1024.0f;
    if (v > -1024.0f) return v;
    // Reached by NaN as well as by large negative values: NaN fails all three comparisons and
    // gives a standstill of 0.
    return v <= -1024.0f ? -1024.0f : 0.0f;
}

// Everything that stays constant within a block, worked out once by renderBlock(). Built-in
// waveforms are read from one table and shaped with a shifted copy of themselves; user waveforms
// are a blend of two neighbouring tables and skip the shaping.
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
    // Mixes the plain sample with its difference from a shifted copy. The shift is a whole number
    // of entries, so both reads share the fraction f.
    float shaped(float p) const
    {
        if (user) return bare(p);
        const int i = int(p);
        const float f = p - float(i);
        const float x = table[i] + (table[(i + 1) & kMask] - table[i]) * f;
        const int j = (i - shiftPositions) & kMask;
        const float xs = table[j] + (table[(j + 1) & kMask] - table[j]) * f;
        // For the sine the factor is the sample itself, which turns the difference into x x (1 +
        // xs), a product instead of a sum.
        const float s = waveform3 ? -x : sign;
        return (x - s * xs) * wDiff + x * wOrig;
    }
    // Takes a whole entry without interpolation. The mirrored copy and the phase being faded out
    // are read this way, so their positions are truncated to an index first.
    float at(int i) const
    {
        if (!user) return table[i];
        return morphA[i] * (1.0f - morphWeight) + morphB[i] * morphWeight;
    }
    float oldPhaseSample(int i) const
    {
        if (user) return at(i);
        // Always shifts by half a table and subtracts, whatever the built-in waveform, whereas
        // shaped() uses the waveform's own shift and sign. The two are not interchangeable.
        return (table[i] - table[(i - 2048) & kMask]) * wDiff + table[i] * wOrig;
    }
};

KneeClipRecord sineClip(float symmetry)
{
    // Symmetry narrows the clip. At 0 the ceiling and threshold are both 3; at 0.4 they are 2.2
    // and 1.8; at 1 they are 1 and 0, so the knee covers the whole range.
    const float a = 3.0f - 2.0f * symmetry;
    KneeClipRecord r;
    r.setup(a, (a - 1.0f) * 1.5f);
    r.negativeThreshold = -r.threshold;
    return r;
}

/** One block rendered sample by sample on the kernel's public state. */
int32_t renderBlock(SynthOscKernel& k, float* left, float* right, int frames, float shape, float symmetry,
                    float sync, int hasFrequencyList, const float* frequencyList)
{
    // Leaves before any state is touched, so an empty block does not use up the first-block
    // handling.
    if (frames <= 0) return 0;
    const bool withList = hasFrequencyList != 0 && frequencyList != nullptr;

    const float s = k.noShape != 0 ? 0.0f : clamp01(shape);
    // On the first block the smoother jumps to the shape, so a note starts on its setting and does
    // not glide there.
    if (k.firstBlock != 0) k.shapeSmoothing.current = s;
    // Speed 0 gives 25 divisions and speed 1 gives 100. The rate is taken anew from the remaining
    // distance each block, with a floor that keeps it above zero once the target is reached.
    int divisions = int(k.smoothingSpeed * 75.0f + 25.0f);
    if (divisions < 1) divisions = 1;
    const float distance = std::fabs(s - k.shapeSmoothing.current) / float(divisions);
    k.shapeSmoothing.setRate(distance > 0.000001f ? distance : 0.000001f);
    k.shapeSmoothing.setTarget(s);
    // Advances once per call, whatever the number of frames, so shape is constant within a block
    // and the result depends on how the audio is cut into blocks.
    const float d = k.shapeSmoothing.advance();

    const float m = clamp01(symmetry);
    // Symmetry ramps from the previous block's value to the new one. The first block has no
    // predecessor and starts at its own value.
    const float m0 = k.firstBlock != 0 ? m : k.previousSymmetry;
    k.previousSymmetry = m;
    // Cleared only after the shape smoother and the symmetry ramp have both looked at it.
    k.firstBlock = 0;
    k.hasRun = 1;
    const float y = clamp01(sync);

    // Without a table the block is silent and reported as wrapped. The smoothing state above has
    // already moved on by then.
    if (k.currentTable == nullptr)
    {
        std::memset(left, 0, sizeof(float) * size_t(frames));
        if (right != left) std::memset(right, 0, sizeof(float) * size_t(frames));
        return 1;
    }

    // The table reads below index directly with the truncated phase, so all three phases must be
    // in range before the first sample.
    k.phase = reducePhase(k.phase);
    k.oldPhase = reducePhase(k.oldPhase);
    k.masterPhase = reducePhase(k.masterPhase);

    BlockReader reader{};
    reader.table = k.currentTable;
    reader.user = k.waveformId == SynthWaveforms::kUserBundle && k.userTableCount >= 2;
    if (reader.user)
    {
        const float position = float(k.userTableCount - 1) * d;
        int j = int(position);
        // At full shape with two tables the position is 1, and j + 1 would be past the last table.
        // Holding j at 0 gives weight 1 instead, which is the second table alone.
        if (j > k.userTableCount - 2) j = k.userTableCount - 2;
        reader.morphA = k.userTables[j];
        reader.morphB = k.userTables[j + 1];
        reader.morphWeight = clamp01(position - float(j));
    }
    // In terms of the shape d the weights are 1 - d^2 for the plain sample and 1 - (1 - d)^2 for
    // the difference. They run from 1 and 0 at d = 0 to 0 and 1 at d = 1, and both are 0.75 at d =
    // 0.5.
    const float c = clamp01(1.0f - d);
    reader.wOrig = 1.0f - (1.0f - c) * (1.0f - c);
    reader.wDiff = 1.0f - c * c;
    reader.waveform3 = k.waveformId == SynthWaveforms::kSine;
    reader.sign = k.waveformId == SynthWaveforms::kTriangle || reader.waveform3 ? -1.0f : 1.0f;
    const float offsetCycles =
        k.waveformId == SynthWaveforms::kTriangle ? 0.375f : (reader.waveform3 ? 1.0f - d : 0.5f);
    // The triangle shifts by 1536 entries and the saws by 2048. The sine's shift shrinks as shape
    // rises, from 4096, which the mask turns into no shift, through 3072 at d = 0.25.
    reader.shiftPositions = int(offsetCycles * kTableLength);

    // Sync 0 keeps the ratio at 1, sync 0.5 gives 0.55 and sync 1 gives 0.1, so the synced phase
    // runs up to ten times faster than the master.
    const float ratio = std::fmax(1.0f - 0.9f * y, 0.1f);
    const bool syncOn = ratio <= 0.999f;
    const bool symmetryOn = std::fabs(m) >= 0.001f;
    // The level of the mirrored copy rises on a cubic curve: symmetry 0.5 already gives 1 - 0.125
    // = 0.875. The level and the mirror offset are spread over the frames between the old and new
    // values.
    const float p0 = 1.0f - (1.0f - m0) * (1.0f - m0) * (1.0f - m0);
    const float p1 = 1.0f - (1.0f - m) * (1.0f - m) * (1.0f - m);
    const float pStep = (p1 - p0) / float(frames);
    const float hStep = (m - m0) * 0.5f / float(frames);
    float inc = k.increment;
    int32_t wrapped = 0;

    if (!syncOn)
    {
        // With neither symmetry nor shape the weights come down to the plain table, so it is read
        // directly.
        if (!symmetryOn && std::fabs(d) < 0.001f)
        {
            const float* t = reader.user ? k.userTables[0] : k.currentTable;
            float p = k.phase;
            for (int n = 0; n < frames; ++n)
            {
                // The listed frequency sets the step taken after this sample; the sample itself is
                // read at the phase reached before.
                if (withList) inc = incrementFor(k, frequencyList[n]);
                left[n] = readLinear(t, p);
                p += inc;
                if (wrapOnce(p)) wrapped = 1;
            }
            k.phase = p;
        }
        else
        {
            float p = k.phase;
            for (int n = 0; n < frames; ++n)
            {
                if (withList) inc = incrementFor(k, frequencyList[n]);
                float v = reader.shaped(p);
                if (symmetryOn)
                {
                    // Offset and level are worked out from n for each sample here, unlike the sync
                    // branch, which adds up the level and holds the offset.
                    const float h = m0 * 0.5f + hStep * float(n);
                    v += (p0 + pStep * float(n)) * reader.at(mirrorIndex(p, h));
                }
                left[n] = v;
                p += inc;
                if (wrapOnce(p)) wrapped = 1;
            }
            k.phase = p;
        }
        // The master follows the phase while sync is off, so a later block that turns sync on
        // starts with both aligned.
        k.masterPhase = k.phase;
    }
    else
    {
        const float inverseRatio = 1.0f / ratio;
        // With sync the mirror offset stays at the block's starting value; only the level moves.
        const float h = m0 * 0.5f;
        float level = p0;
        for (int n = 0; n < frames; ++n)
        {
            if (withList) inc = incrementFor(k, frequencyList[n]);
            const float slaveInc = inc * inverseRatio;
            float hard = reader.shaped(k.phase);
            if (symmetryOn) hard += level * reader.at(mirrorIndex(k.phase, h));
            // Stepped between the two reads, so the old phase uses the level of the following
            // sample. The order is part of the expected output.
            level += pStep;
            float old = reader.oldPhaseSample(int(k.oldPhase));
            if (symmetryOn) old += level * reader.at(mirrorIndex(k.oldPhase, h));
            const float w = k.crossfader.popSample();
            // A weight of 1 gives the old phase and 0 the new one, so a reset is heard as a short
            // crossfade, not as a jump.
            left[n] = (old - hard) * w + hard;

            k.masterPhase += inc;
            k.phase += slaveInc;
            k.oldPhase += slaveInc;
            // At ratio 0.1 a step of 1024 becomes 10240, two and a half tables, so a single wrap
            // would not be enough.
            k.phase = reducePhase(k.phase);
            k.oldPhase = reducePhase(k.oldPhase);
            // The lower bound keeps the divisions below finite when the frequency passes through
            // zero.
            const float magnitude = std::fabs(inc) > 1e-9f ? std::fabs(inc) : 1e-9f;
            if (k.masterPhase >= kTableLength)
            {
                while (k.masterPhase >= kTableLength)
                    k.masterPhase -= kTableLength;
                // The running phase is kept as the old one before the next line overwrites it, so
                // the crossfade fades out what was sounding.
                k.oldPhase = k.phase;
                // The part of the master beyond the wrap is carried into the new phase. With a
                // step of 10 from 4093 the master wraps to 7; at ratio 0.55 the new phase is 12.7,
                // and the reset lies 7 / 10 of a sample back.
                k.phase = reducePhase(k.masterPhase * inverseRatio);
                k.crossfader.addStep(-1.0f, k.masterPhase / magnitude);
                wrapped = 1;
            }
            else if (k.masterPhase < 0.0f)
            {
                while (k.masterPhase < 0.0f)
                    k.masterPhase += kTableLength;
                k.oldPhase = k.phase;
                // The same reset mirrored for a backward phase. From 3 with a step of -10 the
                // master becomes 4089, which is 7 below the end, so at ratio 0.55 the new phase is
                // 4096 - 12.7.
                k.phase = reducePhase(kTableLength - (kTableLength - k.masterPhase) * inverseRatio);
                k.crossfader.addStep(-1.0f, (kTableLength - k.masterPhase) / magnitude);
                wrapped = 1;
            }
        }
    }

    if (reader.waveform3)
    {
        // A nearly still symmetry needs one clip record for the block, while a moving one gets a
        // fresh record for each sample.
        if (std::fabs(m - m0) < 0.001f)
        {
            if (3.0f - 2.0f * m < 3.0f)
            {
                const KneeClipRecord clip = sineClip(m);
                for (int n = 0; n < frames; ++n)
                    left[n] = kneeClip(left[n], clip);
            }
        }
        else
        {
            const float step = (m - m0) / float(frames);
            for (int n = 0; n < frames; ++n)
                left[n] = kneeClip(left[n], sineClip(m0 + step * float(n)));
        }
    }

    if (right != left) std::memcpy(right, left, sizeof(float) * size_t(frames));
    // The fade applies from the sample count left over from earlier blocks and stops when it falls
    // below 0, so a count of N covers N + 1 samples. With one shared buffer the gain is applied
    // only once.
    for (int n = 0; n < frames && k.fadeSamplesLeft >= 0; ++n)
    {
        left[n] *= k.fadeGain;
        if (right != left) right[n] *= k.fadeGain;
        k.fadeGain += k.fadeStep;
        --k.fadeSamplesLeft;
    }
    return wrapped;
}

} // namespace reference

/** How a case moves its controls from block to block. */
enum class Motion
{
    Still,     // the same values every block
    Modulated, // shape, symmetry and sync follow slow sweeps, block by block
    BlockGlide // the frequency glides block by block (new table choice each block)
};

struct Case
{
    int waveform;
    float key;
    float sampleRate;
    float shape;
    float symmetry;
    float sync;
    Motion motion;
    /** 0 none, 1 a vibrato frequency list, 2 a through-zero list (the phase runs backward at times). */
    int list;
    int fadeInMode;
};

std::string describe(const Case& c)
{
    return "waveform " + std::to_string(c.waveform) + " key " + std::to_string(c.key) + " rate " +
           std::to_string(c.sampleRate) + " shape " + std::to_string(c.shape) + " symmetry " +
           std::to_string(c.symmetry) + " sync " + std::to_string(c.sync) + " motion " +
           std::to_string(int(c.motion)) + " list " + std::to_string(c.list);
}

/** The frequency value that sounds the key (the table sounds at half the value). */
float frequencyOfKey(float key)
{
    // Key 69 gives 880 and key 57 gives 440.
    return 2.0f * 440.0f * std::pow(2.0f, (key - 69.0f) / 12.0f);
}

/** A loaded user waveform set: a sine with a little second harmonic, or a bright pulse. */
std::unique_ptr<UserWaveformTable> makeUserTable(bool bright)
{
    constexpr int n = SynthOscKernel::kTableSize;
    // Every table of the set receives the same cycle, because the angle depends on i % n only.
    std::vector<float> data(size_t(UserWaveformTable::kTableCount) * n);
    for (size_t i = 0; i < data.size(); ++i)
    {
        const double x = 2.0 * M_PI * double(i % n) / n;
        data[i] = bright ? float(0.6 * std::tanh(4.0 * std::sin(x)))
                         : float(0.5 * std::sin(x) + 0.2 * std::sin(2 * x));
    }
    auto table = std::make_unique<UserWaveformTable>();
    EXPECT_EQ(table->setTables(data.data()), 1);
    return table;
}

/** Odd block lengths, cycled. */
constexpr int kBlockLengths[] = {1, 31, 33, 127, 256, 64, 5, 128, 97};

/** Renders the case through both kernels and compares every sample and the phases. */
void compareCase(const Case& c, const UserWaveformBundle* bundle)
{
    // Both kernels are started alike. The second never renders by itself: it only lends its state
    // to the reference renderer, so any difference comes from the block rendering.
    SynthOscKernel fast, slow;
    const float f0 = frequencyOfKey(c.key);
    fast.start(f0, c.sampleRate, c.waveform, bundle, 0.25f, 0.0f, c.fadeInMode, 0.05f);
    slow.start(f0, c.sampleRate, c.waveform, bundle, 0.25f, 0.0f, c.fadeInMode, 0.05f);
    ASSERT_EQ(fast.phase, slow.phase);

    std::vector<float> list(256), fastLeft(256), fastRight(256), slowLeft(256), slowRight(256);
    int sample = 0;
    // 36 blocks go through the nine lengths four times, 2968 frames in all. The longest length is
    // 256, the size of the buffers.
    for (int block = 0; block < 36; ++block)
    {
        const int frames = kBlockLengths[block % 9];
        const float t = float(block);
        float shape = c.shape, symmetry = c.symmetry, sync = c.sync;
        if (c.motion == Motion::Modulated)
        {
            // The sweeps may leave 0 to 1, as a base of 0.2 falls to about -0.1, and so test the
            // clamping. Symmetry and sync stay at 0 when the case has them at 0, which keeps the
            // case on its intended path.
            shape = c.shape + 0.3f * std::sin(0.37f * t);
            symmetry = c.symmetry > 0.0f ? c.symmetry + 0.25f * std::sin(0.23f * t) : 0.0f;
            sync = c.sync > 0.0f ? c.sync + 0.2f * std::sin(0.41f * t) : 0.0f;
        }
        if (c.motion == Motion::BlockGlide)
        {
            // Swings up to two octaves either way.
            const float f = f0 * std::pow(2.0f, 2.0f * std::sin(0.2f * t));
            fast.setFrequency(f);
            slow.setFrequency(f);
        }
        for (int n = 0; n < frames; ++n)
        {
            // Time runs on from the frames already rendered, so the listed frequency continues
            // smoothly over block borders.
            const float x = float(sample + n) / c.sampleRate;
            list[size_t(n)] = c.list == 2 ? f0 * 3.0f * std::sin(2.0f * float(M_PI) * 30.0f * x)
                                          : f0 * (1.0f + 0.05f * std::sin(2.0f * float(M_PI) * 6.0f * x));
        }
        const int useList = c.list != 0 ? 1 : 0;
        const int32_t fastWrapped = fast.renderBlock(fastLeft.data(), fastRight.data(), frames, shape,
                                                     symmetry, sync, useList, list.data());
        const int32_t slowWrapped = reference::renderBlock(slow, slowLeft.data(), slowRight.data(), frames,
                                                           shape, symmetry, sync, useList, list.data());
        ASSERT_EQ(fastWrapped, slowWrapped) << describe(c) << " block " << block;
        for (int n = 0; n < frames; ++n)
        {
            const size_t i = size_t(n);
            ASSERT_NEAR(fastLeft[i], slowLeft[i], kTolerance)
                << describe(c) << " block " << block << " frame " << n;
            ASSERT_EQ(fastLeft[i], fastRight[i]);
        }
        // Phases count table entries, so the tolerance is a thousandth of an entry. Comparing them
        // each block shows a drift before it becomes audible in the samples.
        ASSERT_NEAR(fast.phase, slow.phase, 1e-3f) << describe(c) << " block " << block;
        ASSERT_NEAR(fast.oldPhase, slow.oldPhase, 1e-3f) << describe(c) << " block " << block;
        ASSERT_NEAR(fast.masterPhase, slow.masterPhase, 1e-3f) << describe(c) << " block " << block;
        sample += frames;
    }
}

} // namespace

TEST(SynthOscKernelReference, EveryPathMatchesThePlainRenderer)
{
    using SW = SynthWaveforms;
    const Case cases[] = {
        // The held saw of a patch, plain and with a little shape, at several keys and both rates.
        {SW::kSawsquareThin, 24, 44100, 0.0f, 0.0f, 0.0f, Motion::Still, 0, 0},
        {SW::kSawsquareFat, 45, 48000, 0.1f, 0.0f, 0.0f, Motion::Still, 0, 2},
        {SW::kSawsquareFat, 60, 44100, 0.1f, 0.0f, 0.0f, Motion::Still, 0, 1},
        {SW::kSawsquareFat, 84, 48000, 0.5f, 0.0f, 0.0f, Motion::Still, 0, 0},
        {SW::kSawsquareThin, 108, 44100, 0.9f, 0.0f, 0.0f, Motion::Still, 0, 0},
        // Shape, symmetry and sync moving block by block.
        {SW::kSawsquareFat, 52, 48000, 0.4f, 0.5f, 0.0f, Motion::Modulated, 0, 0},
        {SW::kSawsquareThin, 69, 44100, 0.3f, 0.3f, 0.5f, Motion::Modulated, 0, 0},
        {SW::kTriangle, 57, 48000, 0.5f, 0.0f, 0.0f, Motion::Modulated, 0, 2},
        {SW::kTriangle, 93, 44100, 0.2f, 0.6f, 0.4f, Motion::Modulated, 0, 0},
        {SW::kSine, 48, 48000, 0.3f, 0.4f, 0.0f, Motion::Modulated, 0, 0},
        {SW::kSine, 72, 44100, 0.0f, 0.0f, 0.0f, Motion::Still, 0, 0},
        {SW::kSine, 81, 44100, 0.6f, 0.2f, 0.7f, Motion::Modulated, 0, 0},
        // Hard sync, still and with a frequency list.
        {SW::kSawsquareFat, 40, 48000, 0.1f, 0.0f, 0.3f, Motion::Still, 0, 0},
        {SW::kSawsquareFat, 100, 44100, 0.0f, 0.0f, 1.0f, Motion::Still, 0, 0},
        {SW::kSawsquareThin, 64, 48000, 0.2f, 0.4f, 0.6f, Motion::Still, 1, 0},
        // Pitch glides: by block (table changes) and per sample, also through zero.
        {SW::kSawsquareFat, 50, 48000, 0.1f, 0.0f, 0.0f, Motion::BlockGlide, 0, 0},
        {SW::kSawsquareFat, 66, 44100, 0.0f, 0.0f, 0.0f, Motion::Still, 1, 0},
        {SW::kSawsquareFat, 66, 48000, 0.1f, 0.0f, 0.0f, Motion::Still, 1, 0},
        {SW::kTriangle, 55, 44100, 0.3f, 0.5f, 0.0f, Motion::Modulated, 1, 0},
        {SW::kSawsquareThin, 60, 48000, 0.2f, 0.0f, 0.0f, Motion::Still, 2, 0},
        {SW::kSine, 60, 44100, 0.2f, 0.3f, 0.0f, Motion::Modulated, 2, 0},
        {SW::kSawsquareFat, 45, 44100, 0.1f, 0.3f, 0.5f, Motion::BlockGlide, 2, 0},
    };
    for (const Case& c : cases)
        compareCase(c, nullptr);
}

TEST(SynthOscKernelReference, UserBundlesMatchThePlainRenderer)
{
    // The bundles store plain pointers to these tables, which therefore live until the end of the
    // test.
    const auto soft = makeUserTable(false);
    const auto bright = makeUserTable(true);
    UserWaveformBundle one;
    one.count = 1;
    one.entries[0] = soft.get();
    UserWaveformBundle two;
    two.count = 2;
    two.entries[0] = soft.get();
    two.entries[1] = bright.get();

    using SW = SynthWaveforms;
    const Case cases[] = {
        {SW::kUserBundle, 60, 44100, 0.0f, 0.0f, 0.0f, Motion::Still, 0, 0},
        {SW::kUserBundle, 45, 48000, 0.4f, 0.0f, 0.0f, Motion::Modulated, 0, 2},
        {SW::kUserBundle, 76, 44100, 0.5f, 0.5f, 0.0f, Motion::Modulated, 1, 0},
        {SW::kUserBundle, 52, 48000, 0.3f, 0.3f, 0.6f, Motion::BlockGlide, 0, 0},
        {SW::kUserBundle, 64, 44100, 0.6f, 0.0f, 0.4f, Motion::Still, 2, 0},
    };
    // One entry leaves nothing to morph to, while two let shape blend the soft table into the
    // bright one.
    for (const UserWaveformBundle* bundle : {&one, &two})
        for (const Case& c : cases)
            compareCase(c, bundle);
}

TEST(SynthOscKernelReference, PlainNoteOfTheLayerSourceIsTheKernelInBlocksOf128)
{
    // The layer source without extra voices renders its main kernel in blocks of at most 128 frames.
    for (const int frames : {1, 127, 129, 256, 300})
    {
        SynthOsc osc;
        osc.startVoices(frequencyOfKey(57), 48000.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 1.0f,
                        0.0f, 0.0f, 2, 0.05f, nullptr, 1, nullptr, 0, nullptr);
        SynthOscKernel slow;
        slow.start(frequencyOfKey(57), 48000.0f, SynthWaveforms::kSawsquareFat, nullptr, 0.0f, 0.0f, 2,
                   0.05f);
        const size_t count = static_cast<size_t>(frames);
        std::vector<float> left(count), right(count), expected(count);
        for (int block = 0; block < 4; ++block)
        {
            const float shape = 0.1f * float(block);
            osc.render(left.data(), right.data(), frames, shape, 0.2f, 0.0f, 0, nullptr);
            // The reference is cut just like the layer source, 300 frames into 128, 128 and 44,
            // because the shape moves once per call. Another cut would give other samples.
            for (int done = 0; done < frames; done += 128)
            {
                const int n = frames - done < 128 ? frames - done : 128;
                // The same buffer serves as left and right, so the copy is skipped and the fade is
                // applied once.
                reference::renderBlock(slow, expected.data() + done, expected.data() + done, n, shape, 0.2f,
                                       0.0f, 0, nullptr);
            }
            for (size_t i = 0; i < count; ++i)
            {
                ASSERT_NEAR(left[i], expected[i], kTolerance) << frames << " " << block << " " << i;
                ASSERT_EQ(left[i], right[i]);
            }
        }
    }
}

TEST(SynthOscKernelReference, ExtraVoicesKeepTheirRecordedOutput)
{
    // The voice kernels under the eight-voice detune (its voice count sweeping, so pairs fade in
    // and out), the organ and the stereo spread, for every built-in waveform, with and without a
    // frequency list, in odd block lengths. The figures (energy of each side, sum of the left)
    // were recorded from the straightforward renderer.
    struct Recorded
    {
        int kind; // 0 detune unison, 1 organ, 2 spread
        int waveform;
        int withList;
        double leftEnergy;
        double rightEnergy;
        double leftSum;
    };
    // The figures belong to the exact settings, block lengths and sweeps below; changing any of
    // those makes them invalid.
    const Recorded recorded[] = {
        {0, 0, 0, 1151.688, 951.572569, 81.8301796},      {0, 0, 1, 1089.06725, 916.822266, 150.624889},
        {0, 1, 0, 1130.19757, 1138.4449, -201.574762},    {0, 1, 1, 1172.64221, 1161.56101, -233.479915},
        {0, 2, 0, 638.565608, 747.605139, -94.6989389},   {0, 2, 1, 771.630708, 912.848161, -16.2527846},
        {0, 3, 0, 1982.49369, 2287.0639, 129.111592},     {0, 3, 1, 1993.51791, 2352.50409, 169.682844},
        {1, 0, 0, 68.4495111, 68.4495111, 11.1742329},    {1, 0, 1, 324.041862, 324.041862, -6.82396486},
        {1, 1, 0, 70.4794647, 70.4794647, -36.4942939},   {1, 1, 1, 381.905602, 381.905602, -70.2824361},
        {1, 2, 0, 42.4707663, 42.4707663, -12.9726782},   {1, 2, 1, 197.379307, 197.379307, 45.7541872},
        {1, 3, 0, 108.075643, 108.075643, -28.3105029},   {1, 3, 1, 485.174661, 485.174661, 44.732654},
        {2, 0, 0, 338.477943, 338.477943, -12.8323697},   {2, 0, 1, 327.633244, 327.633244, -3.8545675},
        {2, 1, 0, 1732.51493, 1732.51493, -140.215988},   {2, 1, 1, 1907.12297, 1907.12297, -175.541424},
        {2, 2, 0, 1439.6544, 1439.6544, 108.449665},      {2, 2, 1, 1453.62133, 1453.62133, 92.2581746},
        {2, 3, 0, 2199.11026, 2199.11026, -0.0980363908}, {2, 3, 1, 2275.80094, 2275.80094, 77.3121126},
    };
    const int lengths[] = {1, 31, 33, 127, 256, 64, 5, 300, 97};
    for (const Recorded& r : recorded)
    {
        auto osc = std::make_unique<SynthOsc>();
        osc->reserveVoiceBank();
        TuningTable tuning;
        float organ[TonewheelParams::kCount] = {};
        for (int i = 0; i < 9; ++i)
            organ[i] = 0.1f * float(i);
        VoiceMixerSettings settings;
        for (int v = 0; v < VoiceMixerSettings::kVoices; ++v)
        {
            settings.enabled[v] = 1;
            settings.level[v] = 0.5f + 0.1f * float(v);
            // Each voice gets its own waveform, level and shape offset, so voices mixed up or left
            // out would change the sums.
            settings.waveform[v] = v;
            settings.shapeOffset[v] = 0.3f + 0.1f * float(v);
        }
        ModTarget voices, spread, wide, width, octave;
        spread.base = 0.4f;
        width.base = 0.3f;
        octave.base = 0.04f;
        const float f = 300.0f + 50.0f * float(r.waveform);
        osc->startVoices(f, 48000.0f, r.waveform, nullptr, 0.0f, 1.0f, 0.0f, 0.0f, 2, 0.05f,
                         r.kind == 2 ? &settings : nullptr, 1, r.kind == 1 ? organ : nullptr, 1, &tuning);
        if (r.kind == 2) osc->voiceMixerSettings = &settings;
        // Passes addresses, and the loop below changes voices.base between blocks without another
        // call, so the targets must stay in place while rendering goes on.
        if (r.kind == 0) osc->setDetuneHandles(&voices, &spread, &wide, &width, &octave);

        std::vector<float> left(300), right(300), list(300);
        double leftEnergy = 0.0, rightEnergy = 0.0, leftSum = 0.0;
        for (int b = 0; b < 40; ++b)
        {
            // Lengths of 300 exceed the 128 frames the layer source renders at a time, so the
            // inner splitting is covered too.
            const int n = lengths[b % 9];
            // Sweeps between 0 and 1 and so brings voice pairs in and out during the run.
            voices.base = 0.5f + 0.5f * std::sin(0.3f * float(b));
            for (int k = 0; k < n; ++k)
                list[size_t(k)] = f * (1.0f + 0.1f * std::sin(0.01f * float(b * 300 + k)));
            osc->render(left.data(), right.data(), n, 0.2f + 0.2f * std::sin(0.2f * float(b)),
                        0.3f * float(b % 3), b % 4 == 0 ? 0.4f : 0.0f, r.withList, list.data());
            for (size_t k = 0; k < size_t(n); ++k)
            {
                // Energy is blind to the sign of a sample, so the plain sum of the left side is
                // kept beside it to catch an inverted signal.
                leftEnergy += double(left[k]) * double(left[k]);
                rightEnergy += double(right[k]) * double(right[k]);
                leftSum += double(left[k]);
            }
        }
        const std::string what = "kind " + std::to_string(r.kind) + " waveform " +
                                 std::to_string(r.waveform) + " list " + std::to_string(r.withList);
        EXPECT_NEAR(leftEnergy, r.leftEnergy, 1e-5 * r.leftEnergy) << what;
        EXPECT_NEAR(rightEnergy, r.rightEnergy, 1e-5 * r.rightEnergy) << what;
        // An absolute tolerance, because the sum can lie close to zero (one row has -0.098), where
        // a relative one would be far too strict.
        EXPECT_NEAR(leftSum, r.leftSum, 1e-3) << what;
    }
}
