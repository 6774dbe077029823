/*
 * Builds a reverb from many short grains that loop over a one-second ring of recent input. render
 * smooths the controls once per block, runs a GrainCloud for each channel and applies the output
 * level. A cloud writes one sample per frame, then lets each grain read its own fixed stretch of
 * the ring, shaped by a triangular window and by a fade around the write position. The grain
 * lengths and offsets are drawn in prepare and survive clear, which only empties the ring and
 * rewinds the grains.
 */
#include "effects/composite/GranularReverb.h"

#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cstdio>

#include <emmintrin.h>

namespace
{
const char* const kQualityItems[] = {"Vintage", "Modern", nullptr};

const DizurezezParam kParams[] = {
    {"Mix", 0, 1.0f, "%"},       {"Grain Count", 0, 0.5f, ""}, {"Grain Size", 0, 0.5f, "ms"},
    {"Detune", 0, 0.0f, "%"},    {"Pitch", 0, 0.5f, "semis"},  {"Feedback", 0, 0.0f, "%"},
    {"Reverse", 2, 0.0f, ""},    {"Output", 0, 0.75f, ""},     {"Quality", 1, 1.0f, "", kQualityItems},
};
const DizurezezDescription kDescription{"Dizurezez Granular Reverb", 9, kParams};

const ParamRange kGrainCountRange{0, 1.0f, 64.0f};
const ParamRange kGrainSizeRange{0, 50.0f, 250.0f};
const ParamRange kPitchRange{0, -12.0f, 12.0f};

/** A uniform value in 0..1 from a linear congruential generator. */
float uniform(unsigned& seed)
{
    // The product wraps modulo 2^32, which unsigned arithmetic allows. The result comes from bits
    // 16 to 30, as the low bits of such a generator repeat quickly. Seed 1 becomes 1103527590,
    // whose upper part 16838 gives about 0.514; both 0 and 1 can occur.
    seed = seed * 1103515245u + 12345u;
    return float((seed >> 16) & 0x7fffu) / 32767.0f;
}

/** Every cloud is drawn from the same sequence, so a restored patch sounds as it was saved. */
constexpr unsigned kCloudSeed = 20011u;
} // namespace

const DizurezezDescription& EffDizurezezGranularReverb::description()
{
    return kDescription;
}

EffDizurezezGranularReverb::EffDizurezezGranularReverb() : DizurezezUnit(kDescription)
{
    for (FrameSmoother* s : {&grainSizeSmoother, &detuneSmoother, &pitchSmoother, &feedbackSmoother})
        addSmoother(*s);
    applyDefaults();
}

void EffDizurezezGranularReverb::setParameter(int index, float value)
{
    EffModule::setParameter(index, value);
    const float x = getParameter(index);
    switch (index)
    {
        case 0: mixer.setMix(x); break;
        case 1: grainCount = int(kGrainCountRange.toNative(x)); break;
        case 2: grainSize = x; break;
        // At most 0.1, the spread of speeds across the whole cloud; displayText shows this as 10
        // percent.
        case 3: detune = 0.1f * x; break;
        case 4: pitch = kPitchRange.toNative(x); break;
        case 5: feedback = x; break;
        case 6: reverse = x > 0.01f; break;
        case 7: outputLevel.setTarget(faderToGain(x)); break;
        // "Modern" reads the ring with the cubic spline, "Vintage" with the linear one.
        case 8: cubic = x > 0.01f; break;
        default: break;
    }
}

bool EffDizurezezGranularReverb::displayText(int index, float x, char* text)
{
    switch (index)
    {
        case 1: std::snprintf(text, 16, "%d", int(kGrainCountRange.toNative(x))); return true;
        // The limit of 16 means that text must have room for at least 16 characters.
        case 2: std::snprintf(text, 16, "%d", int(kGrainSizeRange.toNative(x))); return true;
        case 3: formatFixed(text, x * 10.0, 2); return true;
        case 4: formatFixed(text, kPitchRange.toNative(x), 1); return true;
        case 6:
        case 8: return false;
        case 7: faderToDbText(x, text); return true;
        default: formatFixed(text, x * 100.0, 2); return true;
    }
}

int EffDizurezezGranularReverb::getTailKind() const
{
    // Both controls are compared on their 0..1 scale, and exactly 0.5, the default grain count,
    // still gives 1.
    return getParameter(1) > 0.5f || getParameter(5) > 0.5f ? 2 : 1;
}

void EffDizurezezGranularReverb::prepare(float rate)
{
    // One seed runs through both channels, so the right cloud continues the sequence and differs
    // from the left. Swapping the calls or adding a draw would change the sound of existing
    // patches.
    unsigned seed = kCloudSeed;
    left.prepare(rate, seed);
    right.prepare(rate, seed);
}

void EffDizurezezGranularReverb::clearSignal()
{
    left.clear();
    right.clear();
    outputLevel.jump();
}

void EffDizurezezGranularReverb::render(const float* dryLeft, const float* dryRight, float* outLeft, float* outRight,
                                        int frames)
{
    // Each fill moves its smoother on by the block, so it is called once and both channels share
    // the arrays; a second call would make the controls glide too fast.
    const float* sizes = grainSizeSmoother.fill(grainSize, frames);
    const float* detunes = detuneSmoother.fill(detune, frames);
    const float* pitches = pitchSmoother.fill(pitch, frames);
    const float* feedbacks = feedbackSmoother.fill(feedback, frames);
    left.process(dryLeft, grainCount, sizes, reverse, detunes, pitches, feedbacks, cubic, outLeft, frames);
    if (outRight != nullptr)
        right.process(dryRight, grainCount, sizes, reverse, detunes, pitches, feedbacks, cubic, outRight, frames);
    for (int n = 0; n < frames; ++n)
    {
        // Advanced once per frame, outside the channel test, so both channels get the same gain.
        const float level = outputLevel.advance();
        outLeft[n] *= level;
        if (outRight != nullptr) outRight[n] *= level;
    }
}

void EffDizurezezGranularReverb::GrainCloud::prepare(float rate, unsigned& randomSeed)
{
    length = std::max(4, int(rate));
    buffer.assign(size_t(length), 0.0f);
    // The fade lasts 20 ms: 960 samples at a rate of 48000. The lower limit of 1 keeps the
    // division for fadeScale valid.
    fadeLength = std::max(1, int(0.02f * rate));
    fadeScale = 1.0f / float(fadeLength);
    const float l = float(length);
    for (int i = 0; i < kMaxGrains; ++i)
    {
        // Each grain has a short length of 2 to 10 percent of the ring and a long one of 10 to 50
        // percent, and the grain size control blends between them. At a rate of 48000 that is 960
        // to 4800 and 4800 to 24000 samples.
        shortLength[i] = l * (0.02f + 0.08f * uniform(randomSeed));
        longLength[i] = l * (0.1f + 0.4f * uniform(randomSeed));
        offset[i] = l * uniform(randomSeed);
    }
    clear();
}

void EffDizurezezGranularReverb::GrainCloud::clear()
{
    std::fill(buffer.begin(), buffer.end(), 0.0f);
    writeIndex = 0;
    std::fill(std::begin(phase), std::end(phase), 0.0f);
}

namespace
{
bool isConstant(const float* values, int frames)
{
    // Exact comparison on purpose: a value still gliding by the smallest step counts as changing.
    // Blocks of 0 or 1 frames are constant.
    for (int n = 1; n < frames; ++n)
        if (values[n] != values[0]) return false;
    return true;
}

/** The lanes of mask where it is set: b, elsewhere a. */
inline __m128 select(__m128 mask, __m128 a, __m128 b)
{
    // SSE2 has no blend instruction, so the choice is made with bit masks. Note the order: the
    // last argument is taken where the mask is set, the reverse of the ?: operator.
    return _mm_or_ps(_mm_and_ps(mask, b), _mm_andnot_ps(mask, a));
}

inline __m128i selectInt(__m128i mask, __m128i a, __m128i b)
{
    return _mm_or_si128(_mm_and_si128(mask, b), _mm_andnot_si128(mask, a));
}
} // namespace

void EffDizurezezGranularReverb::GrainCloud::process(const float* input, int grainCount, const float* grainSize,
                                                     bool reverse, const float* detune, const float* pitch,
                                                     const float* feedback, bool cubic, float* output, int frames)
{
    // At least one grain, because count divides the detune spread below; the upper limit protects
    // the per-grain arrays.
    const int count = std::clamp(grainCount, 1, kMaxGrains);
    const float center = float(count) * 0.5f;
    const float direction = reverse ? -1.0f : 1.0f;
    const float l = float(length);
    const float fade = float(fadeLength);
    const float fadeEnd = l - fade;
    const float* b = buffer.data();
    // Each grain's length and step depend on the smoothed values only: while these hold still over the
    // block (as they do but for a moment after a change), they are worked out once instead of every frame.
    const bool steady = isConstant(grainSize, frames) && isConstant(detune, frames) && isConstant(pitch, frames);
    alignas(16) float len[kMaxGrains], step[kMaxGrains];
    alignas(16) float terms[kMaxGrains];

    const __m128 vl = _mm_set1_ps(l), vFade = _mm_set1_ps(fade), vFadeEnd = _mm_set1_ps(fadeEnd);
    const __m128 vFadeScale = _mm_set1_ps(fadeScale), zero = _mm_setzero_ps(), one = _mm_set1_ps(1.0f);
    const __m128 half = _mm_set1_ps(0.5f), onePointFive = _mm_set1_ps(1.5f), two = _mm_set1_ps(2.0f),
                 twoPointFive = _mm_set1_ps(2.5f);
    const __m128i vLength = _mm_set1_epi32(length), intOne = _mm_set1_epi32(1), intTwo = _mm_set1_epi32(2);
    const __m128i lastIndex = _mm_set1_epi32(length - 1);
    // The part of count divisible by four: of 10 grains, 8 go through the vector loop and 2
    // through the scalar one.
    const int whole = count & ~3;

    for (int n = 0; n < frames; ++n)
    {
        // The slot still holds the sample from one ring length ago, which has to be read before it
        // is replaced. Feedback therefore repeats the stored sound once per second: 0 overwrites
        // it, and at 1 it does not decay. The grains' output is not fed back.
        buffer[size_t(writeIndex)] = feedback[n] * buffer[size_t(writeIndex)] + input[n];
        if (++writeIndex == length) writeIndex = 0;
        if (n == 0 || !steady)
        {
            const float ratio = std::exp2(pitch[n] / 12.0f);
            for (int i = 0; i < count; ++i)
            {
                len[i] = (1.0f - grainSize[n]) * shortLength[i] + grainSize[n] * longLength[i];
                // The speed in samples per frame, negative for reverse. With 4 grains, detune 0.1
                // and pitch 0, center is 2 and the speeds are 0.95, 0.975, 1 and 1.025. Pitch +12
                // doubles the ratio to 2.
                step[i] = ((float(i) - center) * detune[n] / float(count) + ratio) * direction;
            }
        }
        const __m128 written = _mm_set1_ps(float(writeIndex));
        // Four grains at a time, each lane with the same arithmetic as one grain alone; their terms are then
        // summed in grain order.
        for (int i = 0; i < whole; i += 4)
        {
            // phase and offset use the unaligned load. The aligned one needs a 16-byte boundary,
            // which len and step have through alignas and keep because i moves in fours.
            __m128 ph = _mm_loadu_ps(phase + i);
            const __m128 ln = _mm_load_ps(len + i);
            __m128 pos = _mm_add_ps(ph, _mm_loadu_ps(offset + i));
            // The offset is at most l and the phase below half of l, so one subtraction is enough.
            // A position of exactly l stays, and the index wrap below handles it.
            pos = _mm_sub_ps(pos, _mm_and_ps(_mm_cmpgt_ps(pos, vl), vl));
            __m128 distance = _mm_sub_ps(written, pos);
            distance = _mm_add_ps(distance, _mm_and_ps(_mm_cmplt_ps(distance, zero), vl));
            // distance tells how far the position lies behind the write index, where the newest
            // sample meets the oldest. Reading across that seam would click, so the gain fades on
            // both sides: with a fade of 960 and l = 48000, distances 240 and 47760 both give
            // 0.25.
            const __m128 edge =
                select(_mm_cmplt_ps(distance, vFade),
                       select(_mm_cmpgt_ps(distance, vFadeEnd), one, _mm_mul_ps(_mm_sub_ps(vl, distance), vFadeScale)),
                       _mm_mul_ps(distance, vFadeScale));
            // The read between samples: pos is never negative, so truncation gives its whole part.
            const __m128i at = _mm_cvttps_epi32(pos);
            const __m128 f = _mm_sub_ps(pos, _mm_cvtepi32_ps(at));
            const __m128i atBefore = _mm_sub_epi32(at, intOne);
            alignas(16) int32_t index[4][4];
            // A position in the first sample has -1 as its earlier neighbour, which becomes the
            // last index of the ring.
            _mm_store_si128(reinterpret_cast<__m128i*>(index[0]),
                            selectInt(_mm_cmplt_epi32(atBefore, _mm_setzero_si128()), atBefore,
                                      _mm_add_epi32(atBefore, vLength)));
            _mm_store_si128(reinterpret_cast<__m128i*>(index[1]),
                            selectInt(_mm_cmpgt_epi32(at, lastIndex), at, _mm_sub_epi32(at, vLength)));
            __m128 s;
            if (cubic)
            {
                const __m128i atNext = _mm_add_epi32(at, intOne), atAfter = _mm_add_epi32(at, intTwo);
                _mm_store_si128(reinterpret_cast<__m128i*>(index[2]),
                                selectInt(_mm_cmpgt_epi32(atNext, lastIndex), atNext, _mm_sub_epi32(atNext, vLength)));
                _mm_store_si128(
                    reinterpret_cast<__m128i*>(index[3]),
                    selectInt(_mm_cmpgt_epi32(atAfter, lastIndex), atAfter, _mm_sub_epi32(atAfter, vLength)));
                const __m128 ym1 = _mm_setr_ps(b[index[0][0]], b[index[0][1]], b[index[0][2]], b[index[0][3]]);
                const __m128 y0 = _mm_setr_ps(b[index[1][0]], b[index[1][1]], b[index[1][2]], b[index[1][3]]);
                const __m128 y1 = _mm_setr_ps(b[index[2][0]], b[index[2][1]], b[index[2][2]], b[index[2][3]]);
                const __m128 y2 = _mm_setr_ps(b[index[3][0]], b[index[3][1]], b[index[3][2]], b[index[3][3]]);
                // catmullRom, lane by lane.
                __m128 c = _mm_add_ps(_mm_mul_ps(_mm_sub_ps(y2, ym1), half), _mm_mul_ps(_mm_sub_ps(y0, y1), onePointFive));
                const __m128 c2 = _mm_sub_ps(
                    _mm_add_ps(_mm_sub_ps(ym1, _mm_mul_ps(twoPointFive, y0)), _mm_mul_ps(two, y1)), _mm_mul_ps(half, y2));
                c = _mm_add_ps(_mm_mul_ps(c, f), c2);
                c = _mm_add_ps(_mm_mul_ps(c, f), _mm_mul_ps(_mm_sub_ps(y1, ym1), half));
                s = _mm_add_ps(_mm_mul_ps(c, f), y0);
            }
            else
            {
                // The linear read lies between the samples at - 1 and at, one sample earlier than
                // the cubic one: position 10.25 is read at 9.25. It uses the same points as
                // fractionalRead, so index[2] and index[3] are not needed.
                const __m128 ym1 = _mm_setr_ps(b[index[0][0]], b[index[0][1]], b[index[0][2]], b[index[0][3]]);
                const __m128 y0 = _mm_setr_ps(b[index[1][0]], b[index[1][1]], b[index[1][2]], b[index[1][3]]);
                s = _mm_add_ps(ym1, _mm_mul_ps(_mm_sub_ps(y0, ym1), f));
            }
            const __m128 x = _mm_div_ps(ph, ln);
            // A triangle over the grain: 0 at both ends, 1 in the middle, 0.5 at x = 0.25. The
            // jump from the end of the stretch back to its start thus falls where the grain is
            // silent.
            const __m128 window =
                select(_mm_cmplt_ps(x, half), _mm_sub_ps(two, _mm_mul_ps(two, x)), _mm_mul_ps(two, x));
            _mm_store_ps(terms + i, _mm_mul_ps(_mm_mul_ps(s, edge), window));
            ph = _mm_add_ps(ph, _mm_load_ps(step + i));
            // Both wraps are computed and the masks pick one. In a grain 1000 long, 999.5 plus a
            // step of 1 becomes 0.5, and in reverse 0 minus 1 becomes 999.
            const __m128 wrapped = select(_mm_cmplt_ps(ph, zero), ph, _mm_add_ps(ph, ln));
            _mm_storeu_ps(phase + i, select(_mm_cmpge_ps(ph, ln), wrapped, _mm_sub_ps(ph, ln)));
        }
        // The remaining one to three grains. Any change to the arithmetic here has to be made in
        // the vector loop too, or a grain would sound different depending on the grain count.
        for (int i = whole; i < count; ++i)
        {
            float pos = phase[i] + offset[i];
            if (pos > l) pos -= l;
            float distance = float(writeIndex) - pos;
            if (distance < 0.0f) distance += l;
            float edge = 1.0f;
            if (distance < fade) edge = distance * fadeScale;
            else if (distance > fadeEnd) edge = (l - distance) * fadeScale;
            const int at = int(pos);
            const float f = pos - float(at);
            const int before = at - 1 < 0 ? at - 1 + length : at - 1;
            const int here = at >= length ? at - length : at;
            float s;
            if (cubic)
            {
                const int next = at + 1 >= length ? at + 1 - length : at + 1;
                const int after = at + 2 >= length ? at + 2 - length : at + 2;
                s = catmullRom(b[before], b[here], b[next], b[after], f);
            }
            else
                s = b[before] + (b[here] - b[before]) * f;
            const float x = phase[i] / len[i];
            const float window = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
            terms[i] = s * edge * window;
            phase[i] += step[i];
            if (phase[i] >= len[i]) phase[i] -= len[i];
            else if (phase[i] < 0.0f) phase[i] += len[i];
        }
        float sum = 0.0f;
        // Not divided by count, so more grains give a louder sum. The fixed order matters because
        // float addition rounds differently in another order.
        for (int i = 0; i < count; ++i)
            sum += terms[i];
        output[n] = sum;
    }
}
