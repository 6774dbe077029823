#include "effects/zuzir/ZuzirSpaceParts.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zuzir
{
const float* raisedCosineTable()
{
    static const struct Table
    {
        float values[kZuzirLfoTableSize];
        Table()
        {
            for (int i = 0; i < kZuzirLfoTableSize; ++i)
                values[i] = 0.5f + 0.5f * std::sin(float(i) * 0.0007669904f - 1.5707964f);
        }
    } table;
    return table.values;
}

void DriveStage::set(float x)
{
    drive = zuzirClamp01(x);
    threshold = zuzirDbToGain(-70.0f * drive);
    makeup = 0.9f * std::pow(1.0f - drive, 10.0f) + 0.1f;
}

float DriveStage::process(float v)
{
    const float a = std::fabs(v);
    const float e = a > envelope ? a : float(double(envelope) * 0.01 + double(a));
    envelope = e;
    return e > threshold ? v * makeup / e : v * makeup / threshold;
}

void designCookbook(BiquadSection& section, CookbookKind kind, double frequency, double rate, double q,
                    double gainDb)
{
    if (!(rate > 0.0)) rate = 44100.0;
    if (!std::isfinite(frequency)) frequency = 1000.0;
    frequency = std::clamp(frequency, 1.0, 0.499 * rate);
    q = std::isfinite(q) ? std::max(q, 0.01) : 1.0;
    if (!std::isfinite(gainDb)) gainDb = 0.0;
    const double A = std::pow(10.0, 0.025 * gainDb);
    const double w0 = 2.0 * 3.14159265358979323846 * frequency / rate;
    const double c = std::cos(w0);
    const double s = std::sin(w0);
    const double alpha = 0.5 * s / q;
    double b0 = 1.0, b1 = 0.0, b2 = 0.0, a0 = 1.0, a1 = 0.0, a2 = 0.0;
    switch (kind)
    {
    case CookbookKind::lowPass:
        b0 = b2 = 0.5 * (1.0 - c);
        b1 = 1.0 - c;
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case CookbookKind::highPass:
        b0 = b2 = 0.5 * (1.0 + c);
        b1 = -(1.0 + c);
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case CookbookKind::peak:
        b0 = 1.0 + alpha * A, b1 = -2.0 * c, b2 = 1.0 - alpha * A;
        a0 = 1.0 + alpha / A, a1 = -2.0 * c, a2 = 1.0 - alpha / A;
        break;
    case CookbookKind::notch:
        b0 = 1.0, b1 = -2.0 * c, b2 = 1.0;
        a0 = 1.0 + alpha, a1 = -2.0 * c, a2 = 1.0 - alpha;
        break;
    case CookbookKind::lowShelf:
    case CookbookKind::highShelf:
    {
        // Shelf slope 1: 2 sqrt(A) alpha = sin(w0) sqrt(A^2 + 1 - (A - 1)^2).
        const double root = s * std::sqrt(A * A + 1.0 - (A - 1.0) * (A - 1.0));
        const double sign = kind == CookbookKind::lowShelf ? 1.0 : -1.0;
        b0 = A * ((A + 1.0) - sign * (A - 1.0) * c + root);
        b1 = sign * 2.0 * A * ((A - 1.0) - sign * (A + 1.0) * c);
        b2 = A * ((A + 1.0) - sign * (A - 1.0) * c - root);
        a0 = (A + 1.0) + sign * (A - 1.0) * c + root;
        a1 = -sign * 2.0 * ((A - 1.0) + sign * (A + 1.0) * c);
        a2 = (A + 1.0) + sign * (A - 1.0) * c - root;
        break;
    }
    }
    section.fs = float(rate);
    section.b0 = float(b0 / a0);
    section.b1 = float(b1 / a0);
    section.b2 = float(b2 / a0);
    // The section adds its feedback terms.
    section.a1 = float(-a1 / a0);
    section.a2 = float(-a2 / a0);
}

void sanitiseState(BiquadSection& section)
{
    for (float* v : {&section.x1, &section.x2, &section.y1, &section.y2})
        if (!std::isfinite(*v) || std::fpclassify(*v) == FP_SUBNORMAL) *v = 0.0f;
}

float menuValueFromFraction(float fraction, int items)
{
    const int last = items > 1 ? items - 1 : 0;
    return intToParam(int(std::floor(double(zuzirClamp01(fraction)) * last + 0.5)));
}

void formatText(char* text, const char* format, double value)
{
    std::snprintf(text, 64, format, value);
}

void modulationText(ModulationText kind, double v, char* text)
{
    switch (kind)
    {
    case ModulationText::polarity:
        std::strcpy(text, v >= 0.5 ? "Inverted" : "Normal");
        break;
    case ModulationText::processing:
        std::strcpy(text, v >= 0.5 ? "DIRTY" : "CLEAN");
        break;
    case ModulationText::tone:
        if (v == 0.0)
            std::strcpy(text, "Dark");
        else if (v == 1.0)
            std::strcpy(text, "Bright");
        else
            formatText(text, "%.1f", v * 100.0);
        break;
    case ModulationText::toneFx:
        std::strcpy(text, v >= 0.5 ? "WET" : "DRY/WET");
        break;
    case ModulationText::level:
        formatText(text, "%.1f", v == 0.0 ? 0.0 : v);
        break;
    }
}

void WetStages::setParameter(int j, float x)
{
    switch (j)
    {
    case 0:
        feedback = polarity == 1.0f ? -0.95f * x : 0.95f * x;
        break;
    case 1:
        polarity = x >= 0.5f ? 1.0f : 0.0f;
        break;
    case 2:
        width = x;
        break;
    case 3:
        processing = x;
        break;
    case 4:
        tone = x;
        break;
    case 5:
        tonePosition = x >= 0.5f ? 1.0f : 0.0f;
        break;
    default:
        break;
    }
}

float WetStages::getParameter(int j) const
{
    const float values[6] = {feedback, polarity, width, processing, tone, tonePosition};
    return j >= 0 && j < 6 ? values[j] : 0.0f;
}

void WetStages::clearTone()
{
    for (int c = 0; c < 2; ++c)
        toneF[c] = toneG[c] = 0.0f;
}

float WetStages::toneFilter(int ch, float v)
{
    const float c = float(toneBase + toneSpan * double(tone));
    toneF[ch] = toneF[ch] + c * ((v + kZuzirDenormalOffset) - toneF[ch]);
    toneG[ch] = toneG[ch] + c * (toneF[ch] - toneG[ch]);
    return toneG[ch];
}

float WetStages::wet(int ch, float v)
{
    if (tonePosition == 1.0f) v = toneFilter(ch, v);
    if (processing > 0.5f)
    {
        const float u = v + kZuzirDenormalOffset;
        v = u > 0.0f ? 2.0f * u / (u + 1.0f) : 2.0f * u / (1.0f - u);
    }
    return v;
}
} // namespace zuzir
