/*
 * A phaser: the input, with a little stored noise added, is saturated and sent through a chain of
 * all-pass stages with feedback, then mixed with the saturated dry signal. An LFO and an envelope
 * follower together sweep the stages' shared coefficient. Knob values live in the current
 * program's settings, which process reads once per block, while envelope, sweep and dry level move
 * per sample. Coefficients are defined for 44.1 kHz and converted through a table that
 * setSampleRate rebuilds.
 */
#include "effects/rack/units/VOdizOvuvor.h"

#include "effects/rack/EffectValueTexts.h"
#include "effects/rack/units/ModulationUnits.h"
#include "effects/studio/ZazeradEffect.h"
#include "dsp/DenormalFlush.h"
#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
const char* const kNames[VOdizOvuvor::kParamCount] = {
    "Mix",      "sweep freq.",     "min. depth", "max. depth", "nr. stages", "sync",    "stereo",    "feedback",
    "env-lfo mixture", "attack", "release",    "min env",    "max env",    "distortion", "out gain"};
const float kDefaults[VOdizOvuvor::kParamCount] = {1.0f,  0.245f, 0.0f, 0.945f, 0.26f, 1.0f,  1.0f, 0.7f,
                                                   0.0f,  0.0f,   0.05f, 0.305f, 0.47f, 0.04f, 0.83f};
// The order has to match kNames and kDefaults. kFreqRange comes after the named parameters and is
// reached only as a program setting.
enum Setting
{
    kMix,
    kSweep,
    kMinDepth,
    kMaxDepth,
    kStages,
    kSync,
    kStereo,
    kFeedback,
    kMixture,
    kAttack,
    kRelease,
    kMinEnv,
    kMaxEnv,
    kDistortion,
    kOutGain,
    kFreqRange
};
// Change of the dry level per frame: a full move from 0 to 1 takes 1000 frames, about 23 ms at
// 44.1 kHz.
constexpr float kDryStep = 0.001f;
// setProgram copies kSettingCount floats out of a program in one go, so the sizes must agree.
static_assert(VOdizOvuvor::kSettingCount == PhaserProgram::kValues);
} // namespace

VOdizOvuvor::VOdizOvuvor() : EffModule(nullptr, PhaserProgramBank::kPrograms, kParamCount)
{
    // The programs come first because setSampleRate already reads the stereo setting through
    // lockRightLfo.
    bank.initPrograms();
    setSampleRate(sampleRate);
    setBlockSize(blockSize);
    setProgram(0);
    // The unit starts at the registry's defaults, as a rack slot shows them.
    for (int k = 0; k < kParamCount; ++k)
        setParameter(k, kDefaults[k]);
    reset();
}

void VOdizOvuvor::setProgram(int i)
{
    if (i < 0 || i >= PhaserProgramBank::kPrograms) return;
    currentProgram = i;
    float values[kSettingCount];
    std::memcpy(values, settings(), sizeof(values));
    // Going through setParameter keeps the base class's parameters in step with the program.
    for (int k = 0; k < kSettingCount; ++k)
        setParameter(k, values[k]);
}

const char* VOdizOvuvor::getProgramName(int i) const
{
    return i >= 0 && i < PhaserProgramBank::kPrograms ? bank.programs[i].name : "";
}

void VOdizOvuvor::lockRightLfo()
{
    // The right LFO takes the left one's phase plus the stereo setting as an offset; the display
    // shows that setting as 0 to 360 degrees.
    lfo[1].setPhase(lfo[0].getPhase(), settings()[kStereo]);
}

float VOdizOvuvor::outGain(float x)
{
    return zazeradGainCurve(x);
}

void VOdizOvuvor::setSampleRate(float hz)
{
    EffModule::setSampleRate(hz);
    loop.setSampleRate(sampleRate);
    voicingRatio = sampleRate > 0.0f ? 44100.0f / sampleRate : 1.0f;
    // The knobs make the coefficient for 44.1 kHz; the stages get the one that turns them by a quarter at
    // the same frequency in Hz at this rate (below 44.1 kHz at most just under the rate's upper limit, so
    // that a stage stays stable).
    for (int i = 0; i <= kVoicedPoints; ++i)
    {
        // Stopping just short of 1 keeps the division in the next line finite.
        const double k = std::clamp(-1.0 + 2.0 * i / kVoicedPoints, -1.0, 1.0 - 1e-9);
        // For k = 0 the arctangent is 0.785; at 88.2 kHz the ratio 0.5 halves it to 0.393, whose
        // tangent 0.414 gives the coefficient -0.414. The limit of 1.5705 stays below a quarter
        // turn, where the tangent would run off to infinity.
        const double t = std::tan(std::min(std::atan((1.0 + k) / (1.0 - k)) * voicingRatio, 1.5705));
        voicedTable[i] = float((t - 1.0) / (t + 1.0));
    }
    for (CWavetableFPOsc& osc : lfo)
        osc.setSampleRate(hz);
    lockRightLfo();
}

void VOdizOvuvor::setBlockSize(int frames)
{
    EffModule::setBlockSize(frames);
    // The clamp keeps the fill within the noise array for any block size.
    fillInputNoise(noise, std::clamp(frames, 0, kNoiseLength));
}

void VOdizOvuvor::reset()
{
    for (int c = 0; c < 2; ++c)
    {
        for (BilinSection& s : chain[c])
            s.clearState();
        envelope[c] = 0.0f;
    }
    loop.clear();
    for (CWavetableFPOsc& osc : lfo)
        osc.resetPhase();
    // Resetting the phases removed the stereo offset, so it is applied again.
    lockRightLfo();
}

void VOdizOvuvor::setParameter(int index, float value)
{
    // Written as a negated range test so that NaN is rejected as well.
    if (index < 0 || index >= kSettingCount || !(value >= 0.0f && value <= 1.0f)) return;
    // Stages are stored in steps of 0.05 per menu item, so item 5 becomes 0.25. getParameter
    // reverses this by multiplying by 20, and the base class receives that menu form.
    if (index == kStages) value = 0.05f * float(paramToInt(value));
    settings()[index] = value;
    if (index < kParamCount) EffModule::setParameter(index, getParameter(index));
}

float VOdizOvuvor::getParameter(int index) const
{
    if (index < 0 || index >= kSettingCount) return 0.0f;
    if (index == kStages) return intToParam(int(std::lround(settings()[kStages] * 20.0f)));
    return settings()[index];
}

int VOdizOvuvor::getStageCount() const
{
    // Item 5, stored as 0.25, gives 5.75 + 0.5, rounded down to 6 stages. The lowest items all end
    // at the minimum of 3.
    return std::clamp(int(std::floor(settings()[kStages] * 23.0f + 0.5f)), 3, kMaxStages);
}

float VOdizOvuvor::lfoRateHz() const
{
    const float* s = settings();
    if (s[kSync] > 0.5f) return modulationRateHz(s[kSweep], true, tempo);
    // The curve runs from 0 to 2 Hz, since e^4 - 1 is about 53.6; the wide range below makes that
    // 0 to 10 Hz.
    const float free = (std::exp(4.0f * s[kSweep]) - 1.0f) * 0.0373147207275481f;
    return s[kFreqRange] > 0.5f ? 5.0f * free : free;
}

float VOdizOvuvor::voicedAllPass(float k) const
{
    if (voicingRatio == 1.0f || !(k > -1.0f && k < 1.0f)) return k;
    const float at = (k + 1.0f) * 0.5f * float(kVoicedPoints);
    // Limiting the index leaves a following entry to interpolate towards.
    const int i = std::min(int(at), kVoicedPoints - 1);
    const float fraction = at - float(i);
    return voicedTable[i] + fraction * (voicedTable[i + 1] - voicedTable[i]);
}

void VOdizOvuvor::process(float* const* in, float* const* out, int frames)
{
    const int channels = in[1] != nullptr && out[1] != nullptr ? 2 : 1;
    const float* s = settings();
    const float fb = 0.99f * s[kFeedback];
    // 0.9801 is 0.99 squared, so the root is that of 1 - fb * fb and lowers the level as feedback
    // rises: 0.72 at a setting of 0.7, 0.14 at 1.
    const float gain = outGain(s[kOutGain]) * std::sqrt(1.0f - 0.9801f * s[kFeedback] * s[kFeedback]);
    // With the mixture at 0, an LFO value of -1 lands on the minimum depth and +1 on the maximum.
    // Raising the mixture shrinks both terms to make room for the envelope.
    const float centre = (s[kMinDepth] + s[kMaxDepth]) * 0.5f * (1.0f - s[kMixture]);
    const float halfRange = (s[kMaxDepth] - s[kMinDepth]) * 0.5f * (1.0f - s[kMixture]);
    const float rateHz = lfoRateHz();
    for (CWavetableFPOsc& osc : lfo)
        osc.setFrequency(rateHz);
    lockRightLfo();
    const int stages = getStageCount();
    const float rate = sampleRate > 0.0f ? sampleRate : 44100.0f;
    const float attack = s[kAttack] * 0.4f;
    const float release = s[kRelease];
    // Per-sample factor for a rising envelope. The setting spans 0 to 0.4 s, in which the envelope
    // covers about 92 % of a step; very short times use a fixed 0.1 ms constant instead.
    const float A = attack < 0.0001f ? std::exp(-1.0f / (rate * 0.0001f)) : std::exp(-2.5f / (rate * attack));
    const float C = std::exp(-1.0f / (rate * std::max(release, 0.0001f)));
    const float d = s[kDistortion];
    const float I = std::sqrt(d) * 1.881f / (1.0f - std::sqrt(d) * 0.9405f);
    const float K = (1.0f - 0.8f * d) * (I + 1.0f);
    // The sweep goes from 1.5 times "min env" in silence to 2.5 times "max env" at an envelope of
    // 1, before the clamp in the loop.
    const float J = 2.5f * s[kMaxEnv] - 1.5f * s[kMinEnv];
    const float E = 1.5f * s[kMinEnv];
    const float dryTarget = 1.0f - s[kMix];
    const float dryStep = dryCurrent <= dryTarget ? kDryStep : -kDryStep;

    for (int i = 0; i < frames; ++i)
    {
        if (dryCurrent != dryTarget)
        {
            dryCurrent += dryStep;
            // Snapping to the target on overshoot ends the ramp exactly; otherwise it would step
            // back and forth around it.
            if ((dryStep > 0.0f && dryCurrent > dryTarget) || (dryStep < 0.0f && dryCurrent < dryTarget))
                dryCurrent = dryTarget;
        }
        const float M = dryCurrent;
        const float lfoValue[2] = {lfo[0].nextValue(), lfo[1].nextValue()};
        // The mask wraps the index only if kNoiseLength is a power of two.
        const float z = noise[i & (kNoiseLength - 1)];
        for (int c = 0; c < channels; ++c)
        {
            const float x = z + in[c][i];
            const float a = std::fabs(x);
            float& env = envelope[c];
            env = env >= a ? (env - a) * C + a : (env - a) * A + a;
            const float v = lfoValue[c];
            // The envelope's share of the sweep stays within 0..1 like the LFO's: with "max env" well
            // below "min env" a loud input would drive it negative and the stages past unity gain.
            const float sweep = std::clamp(env * J + E, 0.0f, 1.0f);
            const float k = voicedAllPass(-centre - sweep * s[kMixture] - v * halfRange);
            const float w = x * K / (1.0f + I * a);
            float u = fb * loop.read(c) + w;
            for (int st = 0; st < stages; ++st)
            {
                chain[c][st].setAllPass(k);
                u = chain[c][st].processSample(u);
            }
            loop.store(c, u);
            // The dry part is the saturated w, not the raw input, so distortion stays audible at
            // any mix.
            out[c][i] = (w * M + u * (1.0f - M)) * gain;
        }
        // Advances once per frame, after the channels have read and stored at the same position.
        loop.advance();
    }
    // Clears tiny leftovers from the recursive state once per block, for both channels even when
    // only one was processed.
    for (int c = 0; c < 2; ++c)
    {
        flushDenormals(loop.last(c), envelope[c]);
        for (BilinSection& st : chain[c])
            flushDenormals(st.x1, st.y1);
    }
}

void VOdizOvuvor::getParameterDisplay(int index, char* text, float value)
{
    text[0] = 0;
    if (index < 0 || index >= kParamCount) return;
    const float x = value == kShowCurrentValue ? getParameter(index) : value;
    auto percent = [&](float scale) { std::snprintf(text, 32, "%d", int(x * scale)); };
    switch (index)
    {
        case kSweep:
            if (settings()[kSync] > 0.5f)
                formatRate(x, true, text);
            else
            {
                std::snprintf(text, 32, "%.3f", (std::exp(4.0f * x) - 1.0f) * 0.0373147207275481);
                // Cuts the text to five characters, such as "0.062" for the default sweep.
                text[5] = 0;
            }
            break;
        case kStages:
            // Repeats the steps of setParameter and getStageCount, because x may be a value that
            // is not stored.
            std::snprintf(text, 32, "%d", std::clamp(int(std::floor(0.05f * float(paramToInt(x)) * 23.0f + 0.5f)), 3,
                                                    kMaxStages));
            break;
        case kStereo: percent(360.0f); break;
        case kAttack: percent(x < 0.0001f ? 0.0f : 400.0f); break;
        case kRelease: percent(x < 0.0001f ? 0.0f : 1000.0f); break;
        case kOutGain:
            formatDecibels(outGain(x), text);
            text[4] = 0;
            break;
        default: percent(100.0f); break;
    }
}

bool VOdizOvuvor::getEffectName(char* text)
{
    std::snprintf(text, 64, "ZAV-Aredev");
    return true;
}

void VOdizOvuvor::getParameterName(int index, char* text)
{
    std::snprintf(text, 32, "%s", index >= 0 && index < kParamCount ? kNames[index] : "");
}

int VOdizOvuvor::paramKind(int k)
{
    return k == kStages ? 1 : (k == kSync ? 2 : 0);
}

float VOdizOvuvor::paramDefault(int k)
{
    return k >= 0 && k < kParamCount ? kDefaults[k] : 0.0f;
}
