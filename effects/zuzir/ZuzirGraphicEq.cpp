/*
 * Runs each sample through a chain of filter sections, with a low shelf first, peaks between and a
 * high shelf last. A gain setter stores its value and designs just that section, while a rate
 * change designs the whole chain. Q is merely stored, so set it before the peak gains that are to
 * use it.
 */
#include "effects/zuzir/ZuzirGraphicEq.h"

#include <algorithm>

namespace
{
constexpr double kSevenBands[CEQ7::kBands] = {50, 100, 500, 1000, 5000, 10000, 15000};
constexpr double kTwelveBands[CEQ12::kBands] = {63, 125, 250, 400, 630, 1000, 1600, 2500, 4000, 6300, 10000, 16000};

} // namespace

// At least two bands are needed so that the low and high shelf fall on different sections. No
// coefficients are designed here; that waits for a gain or rate call.
CGraphicEq::CGraphicEq (const double* frequencies, int count, int sampleRate)
    : fs (zuzirRate (sampleRate)), bandCount (std::clamp (count, 2, kMaxBands))
{
    for (int k = 0; k < bandCount; ++k)
        bands[k].frequency = frequencies[k];
}

void CGraphicEq::setSampleRate (int sampleRate)
{
    fs = zuzirRate (sampleRate);
    for (int k = 0; k < bandCount; ++k)
        designBand (k);
}

void CGraphicEq::setLowShelfGain (float dB)
{
    bands[0].gainDb = dB;
    designBand (0);
}

void CGraphicEq::setHighShelfGain (float dB)
{
    bands[bandCount - 1].gainDb = dB;
    designBand (bandCount - 1);
}

void CGraphicEq::setPeakGain (int band, float dB)
{
    // The end bands are shelves with their own setters; of seven bands, 1 to 5 pass here.
    if (band < 1 || band > bandCount - 2) return;
    bands[band].gainDb = dB;
    designBand (band);
}

void CGraphicEq::setQ (float v)
{
    // A v of 0.5 gives a Q of 1.05, and the lowest is 0.1.
    q = 1.9f * zuzirClamp01 (v) + 0.1f;
}

void CGraphicEq::designBand (int k)
{
    ZuzirEqSection& b = bands[k];
    if (k == 0)
        b.coefficients = ZuzirDesign::lowShelf (fs, b.frequency, b.gainDb);
    else if (k == bandCount - 1)
        b.coefficients = ZuzirDesign::highShelf (fs, b.frequency, b.gainDb);
    else
        b.coefficients = ZuzirDesign::peak (fs, b.frequency, b.gainDb, q);
}

float CGraphicEq::process (int channel, float x)
{
    x += kZuzirDenormalOffset;
    for (int k = 0; k < bandCount; ++k)
        x = bands[k].process (channel, x);
    return x;
}

void CGraphicEq::clear()
{
    for (ZuzirEqSection& b : bands)
        b.clear();
}

CEQ7::CEQ7 (int sampleRate) : CGraphicEq (kSevenBands, kBands, sampleRate) {}

CEQ12::CEQ12 (int sampleRate) : CGraphicEq (kTwelveBands, kBands, sampleRate) {}
