/*
 * Compresses in decibels: a held detector value feeds an envelope per channel, and every fourth
 * call of a channel turns that envelope into a new gain, which is held in between. Make-up and
 * limiter come from the shared stage. The detector is common to both channels, so the order in
 * which they are processed affects the result.
 */
#include "effects/zuzir/ZuzirModernCompressor.h"

namespace
{
/** ln 10 / 20: decibels to the natural log of a gain. */
constexpr double kDbToLn = 0.11512925464970228;
/** 20 / ln 10: natural log of a level to decibels. */
constexpr double kLnToDb = 8.685889638065037;
} // namespace

CModernCP::CModernCP(int rate) : ZuzirDynamicsStage(rate) {}

float CModernCP::setParameter(int kind, float lo, float hi, float x, float curve)
{
    x = zuzirClamp01(x);
    switch (kind)
    {
    case 1:
        thresholdDb = x * x * -60.0f;
        // The linear threshold lies 1 dB below Td and only decides whether the logarithm is
        // computed. For x = 0.5, Td is -15 dB and this is the level of -16 dB, about 0.158.
        thresholdLinear = float(std::exp((double(thresholdDb) - 1.0) * kDbToLn));
        return thresholdDb;
    case 2:
        ratio = zuzirRangedValue(x, lo, hi, curve);
        // The share of the excess that is removed: a ratio of 4 gives 0.75. Ratios below 1 give 0,
        // so there is no expansion.
        slope = ratio >= 1.0f ? (ratio - 1.0f) / ratio : 0.0f;
        return ratio;
    default:
        return setStageParameter(kind, lo, hi, x, curve);
    }
}

float CModernCP::getParameter(int kind) const
{
    switch (kind)
    {
    case 1: return thresholdDb;
    case 2: return ratio;
    default: return getStageParameter(kind);
    }
}

float CModernCP::process(int c, float mode, float x, float* y)
{
    c &= 1;
    const float u = x + kZuzirDenormalOffset;
    const bool rms = mode > 0.5f;
    const float d = rms ? u * u : std::fabs(u);

    // The envelope runs on every call, but towards the held detector value, which either channel
    // may have stored last.
    const double a = coefficient(detector > env[c]);
    env[c] = (1.0 - a) * detector + env[c] * a;

    // Every fourth call of a channel refreshes the detector and the channel's gain.
    const bool refresh = counter[c] == 3;
    counter[c] = (counter[c] + 1) & 3;
    if (refresh)
    {
        // Stored after the envelope step, so the new value first acts on the next call, of
        // whichever channel that is.
        detector = d;
        const double level = rms ? std::sqrt(env[c]) : env[c];
        if (level > double(thresholdLinear))
        {
            // With Td = -20 dB, ratio 4 and a level of 0 dB the gain is 0.75 x -20 = -15 dB, about
            // 0.178.
            const float g = float(std::exp(double(slope) * (double(thresholdDb) - kLnToDb * std::log(level)) * kDbToLn));
            // In the last decibel below Td the exponent is positive, so the cap keeps the gain at
            // 1 there; NaN also ends up as 1.
            gain[c] = g < 1.0f ? g : 1.0f;
        }
        else
            gain[c] = 1.0f;
        if (env[c] < 0.0) env[c] = 0.0;
    }

    *y = finish(u * gain[c]);
    return gain[c];
}

//==============================================================================
namespace
{
const ZuzirParam kParams[] = {
    {"Threshold", kZuzirKnob, 0.614f, "dB"},
    {"Ratio", kZuzirKnob, 0.64f, ""},
    {"Gain", kZuzirKnob, 0.253f, "dB"},
    {"Peak/RMS", kZuzirMenu, 0.02f, "", kZuzirPeakRmsItems},
    {"Attack", kZuzirKnob, 0.379f, "ms"},
    {"Release", kZuzirKnob, 0.28f, "ms"},
    {"LIMIT", kZuzirSwitch, 0.0f, ""},
};
// Listed in the order of kParams; the two have to be changed together.
const ZuzirDynamicsRole kRoles[] = {ZuzirDynamicsRole::threshold, ZuzirDynamicsRole::ratio,
                                    ZuzirDynamicsRole::gain,      ZuzirDynamicsRole::mode,
                                    ZuzirDynamicsRole::attack,    ZuzirDynamicsRole::release,
                                    ZuzirDynamicsRole::limit};
const ZuzirDescription kDescription{"Modern Compressor", nullptr, 7, 7, kParams};

// Columns follow kParams, and row 0 is the program that is loaded under its own name below. By the
// kernel's square law a threshold of 0.61237246 means -22.5 dB.
const float kPrograms[7][7] = {
    {0.63377178f, 0.37796447f, 0.1581139f, 1, 0.52898014f, 0.21469091f, 1},
    {0.60553008f, 0.37796447f, 0.20412415f, 1, 0.157341f, 0.34385532f, 1},
    {0.61779177f, 0.37796447f, 0, 1, 0.35571286f, 0.28838572f, 1},
    {0.61237246f, 0.37796447f, 0.1118034f, 0, 0.16809838f, 0.073830225f, 1},
    {0.73824114f, 0.37796447f, 0.19364917f, 0, 0.16809838f, 0.073830225f, 1},
    {0.60553008f, 0.37796447f, 0.12909944f, 1, 0.45640123f, 0.42284465f, 1},
    {0.61101007f, 0.37796447f, 0.1581139f, 1, 0.022363476f, 0.63150424f, 1},
};
const ZuzirUnit::FactoryProgram kFactory[] = {
    {1, "Att: 10 ms - Rel: 600 ms", kPrograms[1]}, {2, "Soft RMS Compressor", kPrograms[2]},
    {3, "Peak Compressor", kPrograms[3]},          {4, "Popped Hard Peak", kPrograms[4]},
    {5, "Relaxed Pump", kPrograms[5]},             {6, "Fast Attack Compressor", kPrograms[6]},
};
} // namespace

CZuzir_ModernCP::CZuzir_ModernCP() : ZuzirDynamicsUnit(kDescription, kRoles)
{
    // The last argument is the number of entries in kFactory and has to follow it.
    loadBank(kPrograms[0], "RMS Compressor", kFactory, 6);
}

const ZuzirDescription& CZuzir_ModernCP::description()
{
    return kDescription;
}
