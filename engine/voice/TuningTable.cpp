/*
 * Converts between keys and frequencies through a table of 128 entries that starts equal-tempered
 * and can be retuned key by key from a text file. The master factor is kept apart from the
 * entries: frequency() multiplies by it on request and keyForFrequency() divides it out, so
 * changing the reference leaves the table alone.
 */
#include "engine/voice/TuningTable.h"

#include "dsp/FastMath.h"
#include "foundation/XjIFStream.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <strings.h>

namespace
{

float sharedEqualTable[128];
std::once_flag sharedEqualTableBuilt;

const float* equalTable()
{
    std::call_once(sharedEqualTableBuilt,
                   []
                   {
                       for (int k = 0; k < 128; ++k)
                           sharedEqualTable[k] = noteToHz(k);
                   });
    return sharedEqualTable;
}

/** Entry for key k tuned to `cents` from key 0, or NaN when that gives no usable frequency. */
float tunedEntry(int k, double cents)
{
    // Splits the distance from the key's own equal-tempered pitch into whole semitones and a
    // signed rest. Key 60 at 5850 cents gives d = -1.5, n = -1 and r = -0.5: the frequency of key
    // 59 times 1 - 0.5 * 0.056123, about 0.972. An infinite or NaN input makes r NaN, which is
    // caught before the conversion to int.
    const double d = (cents - 100.0 * k) / 100.0;
    const double n = std::trunc(d);
    const double r = d - n;
    if (!std::isfinite(r)) return NAN;
    const double baseKey = std::fmin(std::fmax(double(k) + n, 0.0), 127.0);
    const double base = equalTemperedFrequency(int(baseKey));
    return float(r > 0.0 ? base * (1.0 + r * 0.05946) : base * (1.0 + r * 0.056123));
}

} // namespace

float equalTemperedFrequency(int key)
{
    return noteToHz(key < 0 ? 0 : (key > 127 ? 127 : key));
}

int nearestEqualTemperedKey(float f)
{
    const float* e = equalTable();
    for (int i = 1; i < 128; ++i)
    {
        if (f < e[i])
        {
            // Adding 0.5 and truncating rounds at the middle in hertz, not in cents: between 440
            // (key 57) and 466.16, 450 gives 57.88, so key 57, and 455 gives 58.07, so key 58.
            const float key = (f - e[i - 1]) / (e[i] - e[i - 1]) + float(i - 1) + 0.5f;
            return key >= 0.0f ? int(key) : 0; // below the first interval (or -inf): key 0
        }
    }
    return 127;
}

TuningTable::TuningTable()
{
    fillEqualTemperament();
}

void TuningTable::fillEqualTemperament()
{
    for (int k = 0; k < 128; ++k)
        frequencies[k] = equalTemperedFrequency(k);
}

float TuningTable::frequency(int key, float bend, int withMaster) const
{
    const int i = key < 0 ? 0 : (key > 127 ? 127 : key);
    const float* F = frequencies;
    float c;
    // c is the relative step to the neighbour, so a bend of 1 or -1 lands exactly on that entry.
    // Keys 127 and 0 have no outer neighbour and borrow the ratio of their inner one.
    if (bend > 0.0f)
        c = i == 127 ? F[127] / F[126] - 1.0f : F[i + 1] / F[i] - 1.0f;
    else
        c = i == 0 ? 1.0f - F[0] / F[1] : 1.0f - F[i - 1] / F[i];
    float f = (c * bend + 1.0f) * F[i];
    if ((withMaster & 0xFF) != 0) f *= masterFactor;
    return f;
}

float TuningTable::keyForFrequency(float f) const
{
    const float g = f / masterFactor;
    const float* F = frequencies;
    for (int i = 1; i < 128; ++i)
    {
        // From i = 2 on, the step before has shown that F[i - 1] is not above g, so the width is
        // positive; at i = 1 nothing has compared g with F[0], and a retuned table can make it
        // zero or negative.
        if (g < F[i])
        {
            const float width = F[i] - F[i - 1];
            // Equal (or falling) neighbours have no interval to interpolate in.
            if (!(width > 0.0f)) return float(i - 1);
            return (g - F[i - 1]) / width + float(i - 1);
        }
    }
    return 128.0f;
}

void TuningTable::setReferenceFrequency(float hz)
{
    if (hz > 220.0f) masterFactor = hz * 0.0022727272f;
}

int TuningTable::readTuningFile(const char* path)
{
    XjIFStream file(path != nullptr ? path : "");
    if (!file.isOpen())
    {
        fillEqualTemperament();
        return 0;
    }

    bool exact = false;
    char line[256];
    // Entries are replaced one by one without a reset, so keys the file does not name keep their
    // earlier tuning.
    while (file.readLine(line, sizeof(line)) > 0)
    {
        line[std::strcspn(line, "\r\n")] = '\0';
        if (line[0] == ';') continue;
        if (strncasecmp(line, "[Exact Tuning]", 14) == 0)
        {
            exact = true;
            continue;
        }
        if (strncasecmp(line, "[Tuning]", 8) == 0)
        {
            exact = false;
            continue;
        }
        if (strncasecmp(line, "Note", 4) != 0) continue;

        int key = 0;
        double cents = 0.0;
        if (exact)
        {
            float value = 0.0f;
            if (std::sscanf(line, "note %d=%f", &key, &value) != 2) continue;
            cents = value;
        }
        else
        {
            int value = 0;
            if (std::sscanf(line, "note %d=%d", &key, &value) != 2) continue;
            cents = value;
        }
        if (key < 0 || key > 127) continue;
        const float entry = tunedEntry(key, cents);
        if (std::isfinite(entry) && entry > 0.0f) frequencies[key] = entry;
    }
    return 1;
}
