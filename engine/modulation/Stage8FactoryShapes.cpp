/*
 * Supplies envelope shapes as archive text and reads such text into a Stage8. Some shapes are
 * literals; the others are generated by pulseShape while the constructor of one constant table
 * runs, after which the table is only read. pumpEnvelopeShapeText and channelEnvelopeShapeText
 * hand out pointers to text held here, and readFactoryEnvelopeShape parses a text through a
 * temporary GrooveEnvelopeInitializer before it changes the caller's list.
 */
#include "engine/modulation/Stage8FactoryShapes.h"

#include "engine/modulation/GrooveEnvelopeInitializer.h"
#include "foundation/ObjectArchive.h"

#include <array>
#include <cstdio>
#include <cstring>
#include <string>

namespace
{
// The literals write their numbers in decimal, unlike the generated texts. In each of them the
// root's c is one less than the number of points, here 7 for eight, and t never decreases.
const char* const kRow0 = "<ENV c=\"7\" pan=\"0\" zoom=\"0.414\">\n"
                          "<p l=\"0.0\" t=\"0.0\" s=\"19\" c=\"0.582\"/>\n"
                          "<p l=\"0.268\" t=\"0.00672\" s=\"19\" c=\"0.653\"/>\n"
                          "<p l=\"0.347\" t=\"0.01343\" s=\"19\" c=\"0.876\"/>\n"
                          "<p l=\"0.806\" t=\"0.01677\" s=\"19\" c=\"0.918\"/>\n"
                          "<p l=\"0.871\" t=\"0.01851\" s=\"19\" c=\"0.900\"/>\n"
                          "<p l=\"1.0\" t=\"0.01967\" s=\"18\" c=\"0.629\"/>\n"
                          "<p l=\"0.0\" t=\"0.02\" s=\"18\" c=\"0.344\"/>\n"
                          "<p l=\"0.0\" t=\"0.03\" s=\"0\" c=\"1.0\"/>\n"
                          "</ENV>\n";

const char* const kRow5 = "<ENV c=\"3\" pan=\"0\" zoom=\"0.414\">\n"
                          "<p l=\"0.0\" t=\"0.0\" s=\"18\" c=\"0.516\"/>\n"
                          "<p l=\"1.0\" t=\"0.01967\" s=\"18\" c=\"0.629\"/>\n"
                          "<p l=\"0.0\" t=\"0.02\" s=\"18\" c=\"0.344\"/>\n"
                          "<p l=\"0.0\" t=\"0.03\" s=\"0\" c=\"1.0\"/>\n"
                          "</ENV>\n";

// The third and fourth points share time 0.02 and level 0, so the segment between them has no
// length.
const char* const kRow11 = "<ENV c=\"4\" pan=\"0.000180125\" zoom=\"0.4\">\n"
                           "<p l=\"0.0\" t=\"0.0\" s=\"18\" c=\"0.524\"/>\n"
                           "<p l=\"1.0\" t=\"0.01\" s=\"18\" c=\"0.486\"/>\n"
                           "<p l=\"0.0\" t=\"0.02\" s=\"18\" c=\"0.512\"/>\n"
                           "<p l=\"0.0\" t=\"0.02\" s=\"18\" c=\"0.344\"/>\n"
                           "<p l=\"0.0\" t=\"0.03\" s=\"0\" c=\"1.0\"/>\n"
                           "</ENV>\n";

const char* const kChannel = "<ENV c=\"3\" pan=\"0\" zoom=\"0.542\">\n"
                             "<p l=\"0.0\" t=\"0.0\" s=\"14\" c=\"0.471\"/>\n"
                             "<p l=\"1.0\" t=\"0.00083\" s=\"14\" c=\"0.440\"/>\n"
                             "<p l=\"1.0\" t=\"0.01659\" s=\"18\" c=\"0.099\"/>\n"
                             "<p l=\"0.0\" t=\"0.16657\" s=\"0\" c=\"1.0\"/>\n"
                             "</ENV>\n";

/** One point of a generated shape. */
struct Point
{
    // Written to the text as l, t, s and c, in this order.
    float level, time;
    int shape;
    float curve;
};

void appendHexFloat(std::string& text, const char* name, float value)
{
    // Writes the float's bit pattern as eight hex digits, so no rounding occurs: 1.0 becomes
    // 3f800000. The buffer has room for names of up to 27 characters.
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    char buffer[40];
    std::snprintf(buffer, sizeof(buffer), " %s=\"%08x\"", name, bits);
    text += buffer;
}

/** A rise to 1 at rise, a fall to 0 at fall and a last point at end, in the archive form. */
std::string pulseShape(const char* tag, float rise, float fall, float end, float zoom, float riseCurve)
{
    // The points must be in time order, so callers pass rise below fall and fall below end. Only
    // the first curve varies.
    const Point points[] = {{0.0f, 0.0f, 18, riseCurve},
                            {1.0f, rise, 18, 0.629f},
                            {0.0f, fall, 18, 0.344f},
                            {0.0f, end, 0, 1.0f}};
    // The 3 is fixed for the four points above and has to change with them.
    std::string text = std::string("<") + tag + " c=\"3\"";
    appendHexFloat(text, "pan", 0.0f);
    appendHexFloat(text, "zoom", zoom);
    text += ">\n";
    for (const Point& p : points)
    {
        text += "<p";
        appendHexFloat(text, "l", p.level);
        appendHexFloat(text, "t", p.time);
        // The shape is a plain decimal integer, not a bit pattern like the other three values.
        text += " s=\"" + std::to_string(p.shape) + "\"";
        appendHexFloat(text, "c", p.curve);
        text += "/>\n";
    }
    text += std::string("</") + tag + ">\n";
    return text;
}

/** The pump unit's table, built once when the library loads. */
struct PumpShapeTable
{
    // Indexed by row times slots plus slot, so row 5 starts at 20. Entries that are not filled
    // stay empty strings.
    std::array<std::string, kPumpShapeRows * kPumpShapeSlots> texts;

    PumpShapeTable()
    {
        // These rows fill slot 0 only. Rows 0, 5 and 11 are absent because they take the literals
        // below.
        struct Single
        {
            int row;
            float rise, fall, end, zoom;
        };
        const Single singles[] = {{1, 0.01f, 0.02f, 0.03f, 0.414f},  {2, 0.0195f, 0.02f, 0.04f, 0.414f},
                                  {3, 0.02f, 0.035f, 0.05f, 0.45f},  {4, 0.039f, 0.04f, 0.06f, 0.47f},
                                  {6, 0.005f, 0.02f, 0.03f, 0.414f}, {7, 0.015f, 0.02f, 0.045f, 0.44f},
                                  {8, 0.038f, 0.04f, 0.097f, 0.55f}, {9, 0.02f, 0.04f, 0.06f, 0.47f},
                                  {10, 0.01f, 0.04f, 0.07f, 0.5f},   {12, 0.019f, 0.02f, 0.04f, 0.44f}};
        for (const Single& s : singles)
            texts[s.row * kPumpShapeSlots] = pulseShape("ENV", s.rise, s.fall, s.end, s.zoom, 0.516f);
        texts[0] = kRow0;
        texts[5 * kPumpShapeSlots] = kRow5;
        texts[11 * kPumpShapeSlots] = kRow11;

        // Rows 13 to 20: four modulation envelopes each, peaking at 0.02 or 0.04.
        for (int row = 13; row <= 20; ++row)
        {
            for (int slot = 0; slot < kPumpShapeSlots; ++slot)
            {
                // Passed to pulseShape as fall, so the level is back at 0 here and its top lies at
                // rise. Row 13, slot 0 gives 0.04, with rise at 0.036 and end at 0.104.
                const float peak = (row + slot) % 2 == 0 ? 0.02f : 0.04f;
                // Rise comes 0.001 to 0.009 before peak and end 0.01 to 0.064 after it, which
                // keeps the points in order.
                const float rise = peak - 0.001f * static_cast<float>(1 + (row * 3 + slot) % 9);
                const float end = peak + 0.01f + 0.009f * static_cast<float>((row + 2 * slot) % 7);
                texts[row * kPumpShapeSlots + slot] =
                    pulseShape("MODENV", rise, peak, end, 0.4f + 0.02f * static_cast<float>(slot), 0.5f);
            }
        }
        // These two copies must follow the loop, which would otherwise overwrite them with
        // generated shapes.
        texts[15 * kPumpShapeSlots + 2] = texts[15 * kPumpShapeSlots];
        texts[18 * kPumpShapeSlots + 1] = texts[16 * kPumpShapeSlots];
    }
};

// Built during static initialization, so static initializers in other source files must not rely
// on it being ready.
const PumpShapeTable pumpShapes;
} // namespace

const char* pumpEnvelopeShapeText(int row, int slot)
{
    if (row < 0 || row >= kPumpShapeRows || slot < 0 || slot >= kPumpShapeSlots) return "";
    // The pointer belongs to the constant table and stays valid until static objects are
    // destroyed; callers must not free it.
    return pumpShapes.texts[row * kPumpShapeSlots + slot].c_str();
}

const char* channelEnvelopeShapeText()
{
    return kChannel;
}

bool readFactoryEnvelopeShape(const char* text, Stage8& list)
{
    if (text != nullptr && text[0] != 0)
    {
        // Declared before the archive, which gets its address, so it is also destroyed after it.
        XjString source(text);
        ObjectArchive archive(&source);
        ArchiveElement document;
        ArchiveElement root;
        // Only the first child of the document is tried as root, and its name must match exactly.
        if (archive.openForRead(document) && document.nextChild(root) &&
            (root.name.compare("ENV") == 0 || root.name.compare("MODENV") == 0))
        {
            // Reading into a temporary leaves the caller's list alone until copyFrom.
            GrooveEnvelopeInitializer shape(8);
            shape.serialize(root, false);
            list.copyFrom(shape);
            return true;
        }
    }
    // Every failing path ends here, so a false return never leaves the list with its earlier
    // content.
    list.reset(4);
    return false;
}
