#include "effects/composite/GranularReverb.h"

#include "dsp/FaderTaper.h"

#include <algorithm>
#include <cstdio>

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
        case 3: detune = 0.1f * x; break;
        case 4: pitch = kPitchRange.toNative(x); break;
        case 5: feedback = x; break;
        case 6: reverse = x > 0.01f; break;
        case 7: outputLevel.setTarget(faderToGain(x)); break;
        case 8: cubic = x > 0.01f; break;
        default: break;
    }
}

bool EffDizurezezGranularReverb::displayText(int index, float x, char* text)
{
    switch (index)
    {
        case 1: std::snprintf(text, 16, "%d", int(kGrainCountRange.toNative(x))); return true;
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
    return getParameter(1) > 0.5f || getParameter(5) > 0.5f ? 2 : 1;
}

void EffDizurezezGranularReverb::prepare(float rate)
{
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
    const float* sizes = grainSizeSmoother.fill(grainSize, frames);
    const float* detunes = detuneSmoother.fill(detune, frames);
    const float* pitches = pitchSmoother.fill(pitch, frames);
    const float* feedbacks = feedbackSmoother.fill(feedback, frames);
    left.process(dryLeft, grainCount, sizes, reverse, detunes, pitches, feedbacks, cubic, outLeft, frames);
    if (outRight != nullptr)
        right.process(dryRight, grainCount, sizes, reverse, detunes, pitches, feedbacks, cubic, outRight, frames);
    for (int n = 0; n < frames; ++n)
    {
        const float level = outputLevel.advance();
        outLeft[n] *= level;
        if (outRight != nullptr) outRight[n] *= level;
    }
}

void EffDizurezezGranularReverb::GrainCloud::prepare(float rate, unsigned& randomSeed)
{
    length = std::max(4, int(rate));
    buffer.assign(size_t(length), 0.0f);
    fadeLength = std::max(1, int(0.02f * rate));
    fadeScale = 1.0f / float(fadeLength);
    const float l = float(length);
    for (int i = 0; i < kMaxGrains; ++i)
    {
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

void EffDizurezezGranularReverb::GrainCloud::process(const float* input, int grainCount, const float* grainSize,
                                                     bool reverse, const float* detune, const float* pitch,
                                                     const float* feedback, bool cubic, float* output, int frames)
{
    const int count = std::clamp(grainCount, 1, kMaxGrains);
    const float center = float(count) * 0.5f;
    const float direction = reverse ? -1.0f : 1.0f;
    const float l = float(length);
    for (int n = 0; n < frames; ++n)
    {
        float sum = 0.0f;
        buffer[size_t(writeIndex)] = feedback[n] * buffer[size_t(writeIndex)] + input[n];
        if (++writeIndex == length) writeIndex = 0;
        const float ratio = std::exp2(pitch[n] / 12.0f);
        for (int i = 0; i < count; ++i)
        {
            const float len = (1.0f - grainSize[n]) * shortLength[i] + grainSize[n] * longLength[i];
            float pos = phase[i] + offset[i];
            if (pos > l) pos -= l;
            float distance = float(writeIndex) - pos;
            if (distance < 0.0f) distance += l;
            float edge = 1.0f;
            if (distance < float(fadeLength)) edge = distance * fadeScale;
            else if (distance > l - float(fadeLength)) edge = (l - distance) * fadeScale;
            const float s = fractionalRead(buffer.data(), length, pos, cubic);
            const float x = phase[i] / len;
            const float window = x < 0.5f ? 2.0f * x : 2.0f - 2.0f * x;
            sum += s * edge * window;
            phase[i] += ((float(i) - center) * detune[n] / float(count) + ratio) * direction;
            if (phase[i] >= len) phase[i] -= len;
            else if (phase[i] < 0.0f) phase[i] += len;
        }
        output[n] = sum;
    }
}
