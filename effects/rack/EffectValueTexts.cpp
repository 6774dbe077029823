/*
 * Turns normalised parameter values and gains into display texts, mix gains and rates. The synced
 * rate functions share one path: noteValueIndex picks a table entry, and its name or length in
 * beats gives the text or the frequency, so the shown note and the rate used agree.
 */
#include "effects/rack/EffectValueTexts.h"

#include <cmath>
#include <cstdio>
#include <cstring>

namespace
{
struct NoteValue
{
    const char* name;
    // A quarter note is one beat. Dotted entries are 1.5 times the plain length and triplets two
    // thirds of it.
    float beats;
};

// Entry 16 is shorter than 4/96 beats on purpose: units rely on its exact length.
constexpr NoteValue kNoteValues[] = {
    {"32X", 128.0f},          {"16X", 64.0f},           {"8X", 32.0f},           {"7X", 28.0f},
    {"6X", 24.0f},            {"5X", 20.0f},            {"4X", 16.0f},           {"3X", 12.0f},
    {"2X", 8.0f},             {"1/1", 4.0f},            {"1/2", 2.0f},           {"1/4", 1.0f},
    {"1/8", 0.5f},            {"1/16", 0.25f},          {"1/32", 0.125f},        {"1/64", 0.0625f},
    {"1/96", 0.0051020407f},  {"1/1 dot", 6.0f},        {"1/2 dot", 3.0f},       {"1/4 dot", 1.5f},
    {"1/8 dot", 0.75f},       {"1/16 dot", 0.375f},     {"1/1 triplet", 2.6666667f},
    {"1/2 triplet", 1.3333334f}, {"1/4 triplet", 0.6666667f}, {"1/8 triplet", 0.33333334f},
    {"1/16 triplet", 0.16666667f}};
constexpr int kNoteValueCount = static_cast<int>(sizeof(kNoteValues) / sizeof(kNoteValues[0]));
} // namespace

void formatDecibels(float gain, char* text)
{
    // A gain of 0.5 gives "-6.021". Zero, negative gains and NaN fail the comparison and show as
    // minus infinity.
    if (gain > 0.0f)
        std::snprintf(text, 32, "%.3f", 20.0 * std::log10(static_cast<double>(gain)));
    else
        std::strcpy(text, "   -inf   ");
}

void formatValue3(float x, char* text)
{
    std::snprintf(text, 32, "%.3f", static_cast<double>(x));
}

void formatCount(int n, char* text)
{
    if (n < 100000000)
        std::snprintf(text, 32, "%7d", n);
    else
        std::strcpy(text, " Huge!  ");
}

void mixLawGains(float x, float* wet, float* dry)
{
    // At x = 0.5 both gains are 0.75; at 0 only dry passes and at 1 only wet.
    const float a = x < 0.0f ? 0.0f : (x > 1.0f ? 1.0f : x);
    *wet = 1.0f - (1.0f - a) * (1.0f - a);
    *dry = 1.0f - a * a;
}

int noteValueIndex(float x)
{
    // The 27 must match the table size. The small offset keeps a value such as 10/27 from falling
    // to the step below through rounding. An x of 0.5 gives 13.501, so i is 13 and the index 12,
    // "1/8".
    const double scaled = static_cast<double>(x) * 27.0 + 0.001;
    int i = std::isnan(scaled) ? 1 : (scaled >= 27.0 ? 27 : (scaled <= 1.0 ? 1 : static_cast<int>(scaled)));
    return i - 1;
}

const char* noteValueName(int i)
{
    return i >= 0 && i < kNoteValueCount ? kNoteValues[i].name : "";
}

float noteValueBeats(int i)
{
    return i >= 0 && i < kNoteValueCount ? kNoteValues[i].beats : 0.0f;
}

void formatRate(float x, bool synced, char* text)
{
    if (synced)
        std::snprintf(text, 32, "%s", noteValueName(noteValueIndex(x)));
    else
        std::snprintf(text, 32, "%.3f Hz", static_cast<double>(x * 15.0f));
}

float rateInHz(float x, bool synced, float tempo)
{
    if (!synced) return x * 15.0f;
    // Tempo / 60 is beats per second: 120 with "1/8" gives 2 / 0.5 = 4 Hz. The index stays within
    // the table, so the divisor is never 0.
    return tempo * 0.016666668f / noteValueBeats(noteValueIndex(x));
}

float defaultParameterValueHalf()
{
    return 0.5f;
}
