#include "effects/composite/QuaddonPumpShapes.h"

#include "engine/modulation/Stage8.h"
#include "engine/modulation/Stage8FactoryShapes.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// Row 4 ("Quick Dip"): flat for a beat, a curved rise to full over the second, a drop at two beats.
const char* const kQuickDip =
    "<ENV  c=\"4\"  pan=\"0\"  zoom=\"3ec8b50a\" ><p  l=\"0\"  t=\"0\"  s=\"18\"  c=\"3e510434\" ></p> <p  l=\"0\" "
    " t=\"3c23d709\"  s=\"18\"  c=\"3f018182\" > </p> <p  l=\"3f800000\"  t=\"3ca3d70a\"  s=\"18\"  c=\"3ea8b3da\" ></p> "
    "<p  l=\"0\"  t=\"3ca3d70a\"  s=\"18\"  c=\"3eb02410\" ></p> <p  l=\"0\"  t=\"3cc6f8d4\"  s=\"0\"  c=\"3f800000\" "
    "></p> </ENV>";

/** A point of a plain shape: level and time; segments are linear. */
struct Knot
{
    float level, time;
};

/** Plain shapes of the one-slot rows (row 4 is the text above); each lists its points up to the loop end. */
struct PlainShape
{
    int row;
    int count;
    Knot knots[7];
};

const PlainShape kSingleRows[] = {
    {0, 5, {{0.0f, 0.0f}, {1.0f, 0.005f}, {0.0f, 0.01f}, {1.0f, 0.015f}, {0.0f, 0.02f}}},   // Flutter
    {1, 4, {{1.0f, 0.0f}, {0.0f, 0.004f}, {0.0f, 0.02f}, {1.0f, 0.02f}}},                   // Kicker
    {2, 3, {{1.0f, 0.0f}, {0.0f, 0.02f}, {1.0f, 0.02f}}},                                   // Off-Ramp
    {3, 4, {{1.0f, 0.0f}, {0.0f, 0.008f}, {0.0f, 0.02f}, {1.0f, 0.02f}}},                   // Pump
    {5, 3, {{0.0f, 0.0f}, {1.0f, 0.019f}, {0.0f, 0.02f}}},                                  // Ramp
    {6, 4, {{1.0f, 0.0f}, {0.0f, 0.001f}, {0.0f, 0.02f}, {1.0f, 0.02f}}},                   // Sharp
    {7, 5, {{1.0f, 0.0f}, {1.0f, 0.003f}, {0.0f, 0.004f}, {0.0f, 0.02f}, {1.0f, 0.02f}}},  // Snippy
    {8, 5, {{0.0f, 0.0f}, {0.0f, 0.01f}, {0.5f, 0.01f}, {0.5f, 0.019f}, {0.0f, 0.02f}}},    // Step Up
    {9, 4, {{0.0f, 0.0f}, {0.0f, 0.01f}, {1.0f, 0.01f}, {0.0f, 0.02f}}},                    // Upbeat
    {10, 5, {{0.0f, 0.0f}, {0.7f, 0.005f}, {0.0f, 0.01f}, {0.7f, 0.015f}, {0.0f, 0.02f}}},  // Wavey
    {11, 5, {{1.0f, 0.0f}, {0.0f, 0.0025f}, {1.0f, 0.01f}, {0.0f, 0.0125f}, {1.0f, 0.02f}}}, // Wob Sharp
    {12, 5, {{1.0f, 0.0f}, {0.0f, 0.0075f}, {1.0f, 0.01f}, {0.0f, 0.0175f}, {1.0f, 0.02f}}}, // Wob Soft
};

/** The closing point after every loop end. */
constexpr float kCloseTime = 0.0243f;

/** The eight hexadecimal digits of a float's bit pattern, as the archive stores floats. */
unsigned bitsOf(float x)
{
    unsigned bits = 0;
    std::memcpy(&bits, &x, sizeof(bits));
    return bits;
}

void appendPoint(std::string& text, float level, float time)
{
    char point[96];
    std::snprintf(point, sizeof(point), "<p l=\"%08x\" t=\"%08x\" s=\"0\" c=\"3f000000\"></p>", bitsOf(level),
                  bitsOf(time));
    text += point;
}

std::string plainText(const Knot* knots, int count)
{
    std::string text = "<ENV c=\"" + std::to_string(count) + "\" pan=\"0\" zoom=\"3ecccccd\">";
    for (int k = 0; k < count; ++k)
        appendPoint(text, knots[k].level, knots[k].time);
    appendPoint(text, 0.0f, kCloseTime);
    return text + "</ENV>";
}

/**
    Rows 13 to 20 give each band its own pulse: a rise to full and a fall back within the two beats,
    placed by row and band so that the bands breathe against each other.
*/
std::string bandPulseText(int row, int slot)
{
    const float peak = 0.0025f * float(1 + (row + 3 * slot) % 5);
    const float fall = peak + 0.0025f * float(1 + (row + slot) % 3);
    const Knot knots[] = {{0.0f, 0.0f}, {1.0f, peak}, {0.0f, fall}, {0.0f, 0.02f}};
    return plainText(knots, 4);
}

struct Bank
{
    std::array<std::string, kQuaddonShapeRows * kQuaddonShapeSlots> texts;
    std::array<Stage8, kQuaddonShapeRows * kQuaddonShapeSlots> lists;
    Stage8 fallback;

    Bank()
    {
        for (const PlainShape& shape : kSingleRows)
            texts[size_t(shape.row * kQuaddonShapeSlots)] = plainText(shape.knots, shape.count);
        texts[size_t(4 * kQuaddonShapeSlots)] = kQuickDip;
        for (int row = kQuaddonLastSingleRow + 1; row < kQuaddonShapeRows; ++row)
            for (int slot = 0; slot < kQuaddonShapeSlots; ++slot)
                texts[size_t(row * kQuaddonShapeSlots + slot)] = bandPulseText(row, slot);
        for (size_t k = 0; k < texts.size(); ++k)
            readFactoryEnvelopeShape(texts[k].c_str(), lists[k]);
        fallback.reset(4);
    }
};

const Bank& bank()
{
    static const Bank shapes;
    return shapes;
}

bool inBank(int row, int slot)
{
    return row >= 0 && row < kQuaddonShapeRows && slot >= 0 && slot < kQuaddonShapeSlots;
}
} // namespace

const char* quaddonPumpShapeText(int row, int slot)
{
    return inBank(row, slot) ? bank().texts[size_t(row * kQuaddonShapeSlots + slot)].c_str() : "";
}

const Stage8& quaddonPumpShapeList(int row, int slot)
{
    return inBank(row, slot) ? bank().lists[size_t(row * kQuaddonShapeSlots + slot)] : bank().fallback;
}
