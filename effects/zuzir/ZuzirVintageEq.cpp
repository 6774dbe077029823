/*
 * Implements two equalizer kernels that pass each sample through their filter sections in series.
 * In C_PEQ2B the frequency and bandwidth setters only store, and the gain setters design the
 * coefficients, so a caller sets frequency and width first and gain last. C_PEQ2A stores and
 * designs a band in one call. A rate change designs every section of either kernel again, from the
 * settings kept in its sections and fields.
 */
#include "effects/zuzir/ZuzirVintageEq.h"

#include <algorithm>

namespace
{

/** Item trunc(count v) of a list; -1 when v selects none. */
int listItem (float v, int count)
{
    // With a count of 7, v = 0.5 scales to 3.5 and gives item 3, while v = 1 scales to 7 and gives
    // -1. NaN fails the comparison and also gives -1. The range is tested before the conversion
    // because converting an out-of-range float to int is undefined.
    const float scaled = float (count) * v;
    return scaled >= 0.0f && scaled < float (count) ? int (scaled) : -1;
}
} // namespace

const float C_PEQ2B::kLowList[kLowFrequencies] = {20, 30, 50, 60, 75, 100, 200};
const float C_PEQ2B::kHighList[kHighFrequencies] = {2000, 3000, 4000, 5000, 8000, 10000, 12000, 14000, 16000, 18000};

C_PEQ2B::C_PEQ2B (int sampleRate) : fs (zuzirRate (sampleRate)) {}

float C_PEQ2B::lowRange (double frequency)
{
    // Exact comparison works because the frequencies come from kLowList, whose whole numbers float
    // and double both hold exactly.
    return frequency == 20.0 ? 40.0f : frequency == 30.0 ? 30.0f : 20.0f;
}

void C_PEQ2B::setLowFreq (float v)
{
    const int n = listItem (v, kLowFrequencies);
    if (n < 0) return;
    // Boost and attenuation share this frequency. Both sections keep filtering with their old
    // coefficients until setLowBoost and setLowAtten, or a rate change, design them again.
    sections[0].frequency = sections[1].frequency = kLowList[n];
}

void C_PEQ2B::setLowBoost (float v)
{
    lowBoost = v;
    designLowBoost();
}

void C_PEQ2B::setLowAtten (float v)
{
    lowAtten = v;
    designLowAtten();
}

void C_PEQ2B::setHighFreq (float v)
{
    const int n = listItem (v, kHighFrequencies);
    if (n >= 0) sections[2].frequency = kHighList[n];
}

void C_PEQ2B::setBandwidth (float v)
{
    // v from 0 to 1 gives a Q of 0.1 to 1.0, which takes effect at the next designHighBoost.
    highQ = 0.9f * v + 0.1f;
}

void C_PEQ2B::setHighBoost (float v)
{
    sections[2].gainDb = 20.0f * v;
    designHighBoost();
}

void C_PEQ2B::setHighAttenFreq (float v)
{
    sections[3].frequency = 13000.0 * double (v) + 5000.0;
}

void C_PEQ2B::setHighAtten (float v)
{
    sections[3].gainDb = -20.0f * v;
    designHighAtten();
}

void C_PEQ2B::designLowBoost()
{
    ZuzirEqSection& s = sections[0];
    // The gain is worked out here from the stored fraction because its range depends on the
    // frequency: a boost of 0.5 is 20 dB at 20 Hz, 15 dB at 30 Hz and 10 dB at 50 Hz.
    s.gainDb = lowBoost * lowRange (s.frequency);
    s.coefficients = ZuzirDesign::peak (fs, s.frequency, s.gainDb, 1.0f);
}

void C_PEQ2B::designLowAtten()
{
    ZuzirEqSection& s = sections[1];
    s.gainDb = -lowAtten * lowRange (s.frequency);
    s.coefficients = ZuzirDesign::lowShelf (fs, s.frequency, s.gainDb);
}

void C_PEQ2B::designHighBoost()
{
    ZuzirEqSection& s = sections[2];
    s.coefficients = ZuzirDesign::peak (fs, s.frequency, s.gainDb, highQ);
}

void C_PEQ2B::designHighAtten()
{
    ZuzirEqSection& s = sections[3];
    s.coefficients = ZuzirDesign::highShelf (fs, s.frequency, s.gainDb);
}

void C_PEQ2B::setSampleRate (int sampleRate)
{
    fs = zuzirRate (sampleRate);
    designLowBoost();
    designLowAtten();
    designHighBoost();
    designHighAtten();
}

float C_PEQ2B::process (int channel, float x)
{
    // Added once, ahead of the first section, to keep the recursive filters from decaying into
    // slow denormal numbers.
    x += kZuzirDenormalOffset;
    for (ZuzirEqSection& s : sections)
        x = s.process (channel, x);
    return x;
}

void C_PEQ2B::clear()
{
    for (ZuzirEqSection& s : sections)
        s.clear();
}

C_PEQ2A::C_PEQ2A (int sampleRate) : fs (zuzirRate (sampleRate)) {}

void C_PEQ2A::setBand (BandType type, float dB, float frequency)
{
    // A type that is neither shelf selects the mid section, and design makes the same choice.
    ZuzirEqSection& s = type == kLowShelf ? low : type == kHighShelf ? high : mid;
    s.gainDb = dB;
    s.frequency = frequency;
    design (type);
}

void C_PEQ2A::design (BandType type)
{
    if (type == kLowShelf)
        low.coefficients = ZuzirDesign::lowShelf (fs, low.frequency, low.gainDb);
    else if (type == kHighShelf)
        high.coefficients = ZuzirDesign::highShelf (fs, high.frequency, high.gainDb);
    else
        mid.coefficients = ZuzirDesign::peak (fs, mid.frequency, mid.gainDb, 1.0f);
}

void C_PEQ2A::setSampleRate (int sampleRate)
{
    fs = zuzirRate (sampleRate);
    design (kLowShelf);
    design (kPeaking);
    design (kHighShelf);
}

float C_PEQ2A::process (int channel, float x)
{
    x += kZuzirDenormalOffset;
    x = low.process (channel, x);
    x = mid.process (channel, x);
    return high.process (channel, x);
}

void C_PEQ2A::clear()
{
    low.clear();
    mid.clear();
    high.clear();
}
