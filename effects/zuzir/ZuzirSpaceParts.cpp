/*
 * Holds the shared audio helpers: an LFO table, an envelope drive, filter design loading, value
 * texts and the wet path of modulated delays. designCookbook cleans its arguments, takes
 * coefficients from ZuzirDesign or works out the notch itself, and stores them in single precision
 * with the feedback signs turned. In WetStages, setters store values and refresh one tone
 * coefficient, which the per-sample calls then use. Feedback is stored already signed, so it has
 * to be set again after the polarity changes.
 */
#include "effects/zuzir/ZuzirSpaceParts.h"

#include "effects/zuzir/ZuzirSection.h"
#include "effects/zuzir/ZuzirUnit.h"

#include "foundation/ChoiceValues.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

namespace zuzir
{
const float* raisedCosineTable()
{
    // A function-local static is built by the first call, which pays for all the sines; other
    // threads arriving meanwhile wait.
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
    // Drive 0.5 gives a threshold of about 0.0178 and a makeup of 0.1009; the power drops so fast
    // that the 0.1 floor soon dominates.
    makeup = 0.9f * std::pow(1.0f - drive, 10.0f) + 0.1f;
}

float DriveStage::process(float v)
{
    const float a = std::fabs(v);
    // A louder sample sets the envelope directly; otherwise 1 % of the old value is added to it,
    // so 1 followed by 0.5 gives 0.51. The envelope is thus never below the sample's magnitude.
    const float e = a > envelope ? a : float(double(envelope) * 0.01 + double(a));
    envelope = e;
    // Above the threshold the output stays within the makeup; below it the gain is constant. Both
    // formulas agree at the threshold, so there is no jump.
    return e > threshold ? v * makeup / e : v * makeup / threshold;
}

void designCookbook(BiquadSection& section, CookbookKind kind, double frequency, double rate, double q,
                    double gainDb)
{
    // Written as a negation so that a NaN rate also falls back to 44100.
    if (!(rate > 0.0)) rate = 44100.0;
    q = std::isfinite(q) ? std::max(q, 0.01) : 1.0;
    if (!std::isfinite(gainDb)) gainDb = 0.0;
    ZuzirCoefficients c;
    switch (kind)
    {
    case CookbookKind::lowPass:
        c = ZuzirDesign::lowPass(rate, frequency, q);
        break;
    case CookbookKind::highPass:
        c = ZuzirDesign::highPass(rate, frequency, q);
        break;
    case CookbookKind::peak:
        c = ZuzirDesign::peak(rate, frequency, gainDb, float(q));
        break;
    case CookbookKind::lowShelf:
        c = ZuzirDesign::lowShelf(rate, frequency, gainDb);
        break;
    case CookbookKind::highShelf:
        c = ZuzirDesign::highShelf(rate, frequency, gainDb);
        break;
    case CookbookKind::notch:
    {
        // At a quarter of the rate with Q 1, alpha is 0.5 and a0 1.5, so b0 and b2 are 0.667, b1
        // and a1 about 0, and a2 0.333.
        const double w0 = 2.0 * 3.14159265358979323846 * ZuzirDesign::limitFrequency(rate, frequency) / rate;
        const double alpha = 0.5 * std::sin(w0) / q;
        const double a0 = 1.0 + alpha;
        c.b0 = c.b2 = 1.0 / a0;
        c.b1 = c.a1 = -2.0 * std::cos(w0) / a0;
        c.a2 = (1.0 - alpha) / a0;
        break;
    }
    }
    section.fs = float(rate);
    section.b0 = float(c.b0);
    section.b1 = float(c.b1);
    section.b2 = float(c.b2);
    // The section adds its feedback terms.
    section.a1 = float(-c.a1);
    section.a2 = float(-c.a2);
}

void sanitiseState(BiquadSection& section)
{
    // Each value is tested alone, so finite neighbours survive. A NaN left in the history would
    // feed back into every later output.
    for (float* v : {&section.x1, &section.x2, &section.y1, &section.y2})
        if (!std::isfinite(*v) || std::fpclassify(*v) == FP_SUBNORMAL) *v = 0.0f;
}

float menuValueFromFraction(float fraction, int items)
{
    const int last = items > 1 ? items - 1 : 0;
    // Adding 0.5 before the floor rounds to the nearest item: 0.5 of 4 items gives floor(1.5 +
    // 0.5) = 2. With one item or none the result is item 0.
    return intToParam(int(std::floor(double(zuzirClamp01(fraction)) * last + 0.5)));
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
            zuzirFormat(text, "%.1f", v * 100.0);
        break;
    case ModulationText::toneFx:
        std::strcpy(text, v >= 0.5 ? "WET" : "DRY/WET");
        break;
    case ModulationText::level:
        // The comparison also matches negative zero, so no minus sign is printed for it.
        zuzirFormat(text, "%.1f", v == 0.0 ? 0.0 : v);
        break;
    }
}

// Feedback and width have no branch here, so they return false with text untouched, and the caller
// must write them.
bool wetStageText(const WetStageControls& c, int index, double v, float levelGain, char* text)
{
    if (index == c.polarity)
        modulationText(ModulationText::polarity, v, text);
    else if (index == c.processing)
        modulationText(ModulationText::processing, v, text);
    else if (index == c.tone)
        modulationText(ModulationText::tone, v, text);
    else if (index == c.toneFx)
        modulationText(ModulationText::toneFx, v, text);
    else if (index == c.level)
        modulationText(ModulationText::level, levelGain, text);
    else
        return false;
    return true;
}

void WetStages::setParameter(int j, float x)
{
    switch (j)
    {
    case 0:
        // The sign is taken from the polarity at this moment: 0.5 gives -0.475 when inverted.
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
        updateToneCoefficient();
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
    // Feedback comes back scaled and signed, not as the 0..1 value that was set.
    const float values[6] = {feedback, polarity, width, processing, tone, tonePosition};
    return j >= 0 && j < 6 ? values[j] : 0.0f;
}

void WetStages::clearTone()
{
    for (int c = 0; c < 2; ++c)
        toneF[c] = toneG[c] = 0.0f;
}

void WetStages::setSampleRate(int fs)
{
    sampleRate = zuzirRate(fs);
    updateToneCoefficient();
}

void WetStages::updateToneCoefficient()
{
    toneCoefficient = zuzirRateScaledCoefficient(float(toneBase + toneSpan * double(tone)), sampleRate);
}

float WetStages::toneFilter(int ch, float v)
{
    const float c = toneCoefficient;
    // Two one-pole steps in a row; the second reads the F just updated.
    toneF[ch] = toneF[ch] + c * ((v + kZuzirDenormalOffset) - toneF[ch]);
    toneG[ch] = toneG[ch] + c * (toneF[ch] - toneG[ch]);
    return toneG[ch];
}

float WetStages::wet(int ch, float v)
{
    // The tone filter runs either here or in output, depending on the position, so its one state
    // pair per channel is not advanced twice.
    if (tonePosition == 1.0f) v = toneFilter(ch, v);
    if (processing > 0.5f)
    {
        const float u = v + kZuzirDenormalOffset;
        // Both branches equal 2u / (1 + |u|): 1 stays 1, 3 becomes 1.5, and the result stays
        // within 2 either way.
        v = u > 0.0f ? 2.0f * u / (u + 1.0f) : 2.0f * u / (1.0f - u);
    }
    return v;
}
} // namespace zuzir
