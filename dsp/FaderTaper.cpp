/*
 * Converts between fader or knob positions, gains, whole dB steps and speed ratios, and writes
 * levels as text. The taper is a formula, while whole dB steps go through a table, read by index
 * one way and searched for the nearest position the other way. The level text runs from position
 * to gain to log10 to formatDecimal, into a buffer the caller owns. Nothing here keeps state
 * between calls.
 */
#include "dsp/FaderTaper.h"
#include "foundation/HotPath.h"

#include <cmath>
#include <cstring>

const float faderDbTable[35] = {0.178f,    0.199f,    0.211f,    0.224f,    0.237f,    0.251f,    0.266f,
                                0.282f,    0.2985f,   0.315999f, 0.334999f, 0.354999f, 0.375999f, 0.397998f,
                                0.422f,    0.447f,    0.472999f, 0.500999f, 0.530999f, 0.561998f, 0.595998f,
                                0.630997f, 0.667997f, 0.707996f, 0.749996f, 0.793995f, 0.825995f, 0.852994f,
                                0.877994f, 0.900994f, 0.923994f, 0.944993f, 0.966993f, 0.987993f, 1.0f};

NIMBRA_HOT_PATH float faderToGain(float x)
{
    // The two pieces meet at about gain 1 for x = 0.75. At x = 1, y is about 1 and the cubic gives
    // 4 - 2 + 1 = 3.
    const float t = x * 1.33333f;
    if (t > 1.0f)
    {
        const float y = (3.0f * t - 1.0f) * 0.5f - 0.5f;
        return 4.0f * y * y * y - 2.0f * y * y + 1.0f;
    }
    return 1.777769f * x * x;
}

float faderPositionForDb(int db)
{
    int i = db + 24;
    // 0 dB is index 24 (0.749996); +20 dB would be index 44 and is held at 34, which reads 1.0.
    i = i < 0 ? 0 : (i > 34 ? 34 : i);
    return faderDbTable[i];
}

int dbForFaderPosition(float x)
{
    int best = 0;
    float bestDistance = std::fabs(faderDbTable[0] - x);
    for (int i = 1; i < 35; ++i)
    {
        const float d = std::fabs(faderDbTable[i] - x);
        // A NaN x fails each comparison, so the result stays at index 0, which is -24.
        if (d < bestDistance)
        {
            best = i;
            bestDistance = d;
        }
    }
    return best - 24;
}

float storeFaderGain(float* out, float x)
{
    *out = faderToGain(x);
    return *out;
}

float* storeFaderGainPointer(float* out, float x)
{
    *out = faderToGain(x);
    return out;
}

float knobToSpeedRatio(float x)
{
    if (x > 0.499f && x < 0.501f) return 1.0f;
    if (x > 0.5f) return (x - 0.5f) * 14.0f + 1.0f;
    return x * 1.75f + 0.125f;
}

float speedRatioToKnob(float r)
{
    if (r > 0.999f && r < 1.001f) return 0.5f;
    if (r > 1.0f) return (r - 1.0f) * 0.071428575f + 0.5f;
    return (r - 0.125f) * 0.5714286f;
}

float equalPowerGain(float x)
{
    return std::sqrt(float(0.5 - 0.5 * std::cos(M_PI * double(x))));
}

// Rounds half away from zero at `decimals` places, then writes the integer part (at most
// 7 digits, 6 after a sign) and as many fraction digits as keep decimals + 1 digits in all.
void formatDecimal(double value, char* text, int decimals)
{
    decimals = decimals < 0 ? 0 : (decimals > 16 ? 16 : decimals); // the fraction's digits fit 64 bits
    // Half a unit of the last decimal place: decimals = 2 gives 0.005.
    const double r = 0.5 * std::pow(1e-8, decimals / 8) * std::pow(0.1, decimals % 8);
    const double v = value >= 0.0 ? value + r : value - r;
    if ((v >= 0.0 && v > 1e8) || (v < 0.0 && -v > 1e7)) return;

    const double m = std::fabs(v);
    char* out = text;
    if (v < 0.0) *out++ = '-';
    const int budget = v < 0.0 ? 6 : 7;

    char digits[16];
    int digitCount = 0;
    for (uint64_t integer = uint64_t(std::floor(m)); digitCount == 0 || integer != 0; integer /= 10)
        digits[digitCount++] = char('0' + integer % 10);
    const int written = digitCount < budget ? digitCount : budget; // leading digits beyond the budget drop
    for (int i = written - 1; i >= 0; --i)
        *out++ = digits[i];
    *out++ = '.';

    // Integer digits use up decimals: -12.04 with decimals = 2 has two of them, so k = 1 and the
    // text is "-12.0", while 3.14159 keeps k = 2 and gives "3.14".
    const int k = decimals - (digitCount - 1);
    if (written < budget && k > 0)
    {
        const float scale = std::pow(10.0f, float(k));
        uint64_t fraction = uint64_t((m - std::floor(m)) * double(scale));
        for (int i = k - 1; i >= 0; --i)
        {
            // Filling from the right keeps leading zeros, so 0.05 gives "05" after the point.
            out[i] = char('0' + fraction % 10);
            fraction /= 10;
        }
        out += k;
    }
    *out = '\0';
}

void faderToDbText(float x, char* text)
{
    const float g = faderToGain(x);
    // formatDecimal can return without writing, and strcat needs a terminated string.
    text[0] = '\0';
    if (g > 0.0f)
        formatDecimal(20.0 * std::log10(double(g)), text, 2);
    else
        std::strcpy(text, "   -inf   ");
    std::strcat(text, " dB");
}

void writeOffText(char* text)
{
    std::strcpy(text, "OFF");
}
