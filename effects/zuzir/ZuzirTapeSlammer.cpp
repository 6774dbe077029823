/*
 * Saturates and darkens each sample, then hands it to the inherited dynamics kernel. The drive
 * scales by a gain chosen from the sample's magnitude and smooths the result with two low-passes
 * per channel; render writes that over the input and lets the kernel compute the output from it.
 * The first two parameters go to the drive, the others to the base class, which is given a role
 * table for them.
 */
#include "effects/zuzir/ZuzirTapeSlammer.h"

CDrive_Tape::CDrive_Tape()
{
    clear();
    updateCoefficient();
}

void CDrive_Tape::clear()
{
    lastMagnitude = lastGain = 0.0f;
    s1[0] = s1[1] = s2[0] = s2[1] = 0.0f;
}

void CDrive_Tape::setParameter(int kind, float x)
{
    x = zuzirClamp01(x);
    if (kind == 0)
    {
        clipThreshold = zuzirDbToGain(-16.0f * x);
        // Saturate 0 gives threshold and level 1; saturate 1 gives about 0.158 and 0.197, so quiet
        // samples gain about 1.24 while peaks are held lower.
        level = 0.9f * std::pow(1.0f - 0.2f * x, 10.0f) + 0.1f;
    }
    else if (kind == 1)
    {
        tone = x;
        updateCoefficient();
    }
}

float CDrive_Tape::getParameter(int kind) const
{
    return kind == 0 ? clipThreshold : (kind == 1 ? tone : 0.0f);
}

void CDrive_Tape::setSampleRate(int rate)
{
    fs = zuzirRate(rate);
    updateCoefficient();
}

void CDrive_Tape::updateCoefficient()
{
    const float b = float(0.49 * double(tone) + 0.5);
    // The rate conversion works on the filter's pole, 1 - b, hence the two subtractions. Tone 0 to
    // 1 spans b from 0.5 to 0.99.
    coefficient = float(1.0 - zuzirPoleAtRate(1.0 - double(b), fs));
}

float CDrive_Tape::process(int c, float x)
{
    c &= 1;
    const float u = x + kZuzirDenormalOffset;
    lastMagnitude = std::fabs(u);
    // The threshold is 0 only until saturate is first set; until then the signal passes with gain
    // 1. The other two cases both give the level at the threshold itself, so the curve has no step
    // there. With saturate 1, an input of 0.5 becomes 0.197 and 0.1 becomes 0.124, before
    // filtering.
    if (clipThreshold > 0.0f)
        lastGain = lastMagnitude > clipThreshold ? level / lastMagnitude : level / clipThreshold;
    else
        lastGain = 1.0f;
    // Two one-pole low-passes in series, each with the coefficient b.
    const float w = lastGain * u + kZuzirDenormalOffset;
    s1[c] += coefficient * (w - s1[c]);
    s2[c] += coefficient * (s1[c] - s2[c]);
    return s2[c];
}

//==============================================================================
namespace
{
const ZuzirParam kParams[] = {
    {"Saturate", kZuzirKnob, 0.41f, "%"},
    {"Age", kZuzirKnob, 0.56f, " "},
    {"Threshold", kZuzirKnob, 0.5144f, "dB"},
    {"Attack", kZuzirKnob, 0.79f, "ms"},
    {"Release", kZuzirKnob, 0.1547f, "ms"},
    {"Gain", kZuzirKnob, 0.223f, "dB"},
    {" ", kZuzirSpacer, 0.0f, nullptr},
    {"LIMIT", kZuzirSwitch, 1.0f, ""},
    {"Peak/RMS", kZuzirMenu, 0.0f, "", kZuzirPeakRmsItems},
};
constexpr int kSaturate = 0;
constexpr int kAge = 1;
// Parallel to kParams, one role per parameter; saturate and age have none because applyParameter
// sends them to the drive instead.
const ZuzirDynamicsRole kRoles[] = {ZuzirDynamicsRole::none,    ZuzirDynamicsRole::none,
                                    ZuzirDynamicsRole::threshold, ZuzirDynamicsRole::attack,
                                    ZuzirDynamicsRole::release, ZuzirDynamicsRole::gain,
                                    ZuzirDynamicsRole::none,    ZuzirDynamicsRole::limit,
                                    ZuzirDynamicsRole::mode};
const ZuzirDescription kDescription{"Tape Slammer", nullptr, 7, 9, kParams};

// Rows hold nine values in kParams order, the count that loadBank copies; the seventh belongs to
// the spacer, which setParameter ignores. Row 0 fills the whole bank first, then kFactory replaces
// slots 1 to 6.
const float kPrograms[7][9] = {
    {0, 0.5f, 0.38944408f, 0.52898014f, 0.21469091f, 0.1581139f, 0, 1, 1},
    {0, 1, 0.34156504f, 0.157341f, 0.34385532f, 0.20412415f, 0, 1, 1},
    {0, 1, 0.254951f, 0.35571286f, 0.28838572f, 0, 0, 1, 1},
    {0, 1, 0.32914031f, 0.16809838f, 0.073830225f, 0.1118034f, 0, 1, 0},
    {0, 1, 0.509902f, 0.16809838f, 0.073830225f, 0.19364917f, 0, 1, 0},
    {0, 1, 0.34156504f, 0.45640123f, 0.42284465f, 0.12909944f, 0, 1, 1},
    {0, 1, 0.2f, 0.022363476f, 0.63150424f, 0.1581139f, 0, 1, 1},
};
const ZuzirUnit::FactoryProgram kFactory[] = {
    {1, "Att: 10 ms - Rel: 600 ms", kPrograms[1]}, {2, "Soft RMS Limiter", kPrograms[2]},
    {3, "Peak Limiter", kPrograms[3]},             {4, "Popped Hard Peak", kPrograms[4]},
    {5, "Relaxed Pump", kPrograms[5]},             {6, "Fast Attack Limiter", kPrograms[6]},
};
} // namespace

CZuzir_TapeSlammer::CZuzir_TapeSlammer() : ZuzirDynamicsUnit(kDescription, kRoles)
{
    loadBank(kPrograms[0], "Hard RMS Limiter", kFactory, 6);
}

const ZuzirDescription& CZuzir_TapeSlammer::description()
{
    return kDescription;
}

void CZuzir_TapeSlammer::reset()
{
    drive.clear();
}

void CZuzir_TapeSlammer::render(float* const* in, float* const* out, int frames, int channels, bool replacing)
{
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
        {
            in[c][i] = drive.process(c, in[c][i]);
            float y = 0.0f;
            kernel.process(c, mode, in[c][i], &y);
            out[c][i] = replacing ? y : out[c][i] + y;
        }
}

void CZuzir_TapeSlammer::applyParameter(int index, float x)
{
    // Age is inverted into tone: the default 0.56 becomes 0.44, a coefficient of about 0.716 at
    // 44100 Hz, and more age lowers it.
    if (index == kSaturate)
        drive.setParameter(0, x);
    else if (index == kAge)
        drive.setParameter(1, 1.0f - x);
    else
        ZuzirDynamicsUnit::applyParameter(index, x);
}

void CZuzir_TapeSlammer::displayText(int index, char* text)
{
    if (index == kSaturate)
        zuzirFormat(text, "%.1f", getParameter(kSaturate) * 100.0f);
    else if (index == kAge)
    {
        const float t = drive.getParameter(1);
        // Exact comparison works because 1 - x is exact at both ends: age 1 shows Dark, age 0
        // Bright, and 0.56 shows 44.0.
        if (t == 0.0f)
            zuzirCopyText(text, "Dark");
        else if (t == 1.0f)
            zuzirCopyText(text, "Bright");
        else
            zuzirFormat(text, "%.1f", t * 100.0f);
    }
    else
        ZuzirDynamicsUnit::displayText(index, text);
}

void CZuzir_TapeSlammer::sampleRateChanged(int rate)
{
    ZuzirDynamicsUnit::sampleRateChanged(rate);
    drive.setSampleRate(rate);
}
