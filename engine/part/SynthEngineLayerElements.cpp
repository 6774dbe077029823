/*
 * Carries a part's filter module, harmony voices and effect slots between engine parameters and
 * archive elements. One walk over a table or loop serves both directions: the writing flag goes
 * down to the engine's archive calls, so keys, indexes and defaults cannot drift apart between
 * saving and loading. The filter and harmony methods close the start tag themselves when writing,
 * while the effect slot method leaves it open for its caller.
 */
#include "engine/part/SynthEngine.h"

#include "foundation/ObjectArchive.h"

#include <cstdio>
#include <cstring>

namespace
{
struct KeyedDefault
{
    int index;
    const char* key;
    float def;
    // Rows without this are skipped in both directions, so a short-form read leaves those
    // parameters as they were instead of resetting them to def.
    bool inShortForm;
};

// Row order is the order in which the attributes are written.
constexpr KeyedDefault kFilterModuleRows[] = {
    {0, "act", 0.0f, true},      {1, "para", 0.0f, true},        {2, "bal", 0.5f, true},
    {3, "freq", 0.0f, false},    {11, "sprd", 0.5f, false},      {4, "res", 0.0f, false},
    {5, "key", 0.0f, false},     {6, "keyinv", 0.0f, false},     {7, "keymp", 0.04f, false},
    {8, "envdpth", 0.0f, false}, {9, "envdpthinv", 0.0f, false}, {10, "name", 0.0f, true},
    {12, "act1", 0.0f, true},    {13, "type1", 0.0f, true},      {14, "freq1", 0.5f, true},
    {15, "res1", 0.5f, true},    {16, "pan1", 0.5f, true},       {17, "act2", 0.0f, true},
    {18, "type2", 0.0f, true},   {19, "freq2", 0.5f, true},      {20, "res2", 0.5f, true},
    {21, "pan2", 0.5f, true},    {22, "distPost", 0.0f, true},   {23, "eqPost", 0.0f, true},
};

struct FixedUnit
{
    const char* tag;
    int offset;
};

// Written in this order; read by name in any order.
constexpr FixedUnit kFilterModuleUnits[] = {{"EQ12", 42}, {"EQ2", 60}, {"DIST", 24}};

struct HarmonyGroup
{
    const char* format;
    // Voice v lies at firstIndex + v - 1, so tun3 is 15 + 3 - 1 = 17 above the base.
    int firstIndex; // index of voice 1
    float def;
};

// Groups stand five indexes apart but archiveHarmony runs over four voices, so 4, 9, 14 and so on
// are not archived there.
constexpr HarmonyGroup kHarmonyGroups[] = {
    {"Act%d", 0, 0.0f},  {"lvl%d", 5, 0.75f},  {"pan%d", 10, 0.5f}, {"tun%d", 15, 0.5f}, {"smi%d", 20, 0.24f},
    {"shp%d", 25, 0.0f}, {"symm%d", 30, 0.0f}, {"syn%d", 35, 0.0f}, {"wfm%d", 40, 0.0f},
};

// The same index as the "name" row, so this slot is archived both as a number and, under NameStr,
// as text.
constexpr int kFilterNameOffset = 10;
} // namespace

void SynthEngine::archiveFilterModule(ArchiveElement& element, int base, bool writing, XjEngine& engine,
                                      bool shortForm)
{
    for (const KeyedDefault& row : kFilterModuleRows)
        if (row.inShortForm || !shortForm)
            engine.archiveParameter(element, row.key, base + row.index, row.def, writing, nullptr, 1);

    XjString name(engine.getStringParameter(base + kFilterNameOffset));
    engine.archiveStringParameter(element, "NameStr", name, writing, "untitled", base + kFilterNameOffset);
    if (!writing)
    {
        engine.setStringParameter(base + kFilterNameOffset, name.getText());
        ArchiveElement child;
        // A child whose tag matches no unit is passed over, and a unit without a child is not
        // touched here.
        while (element.nextChild(child))
            for (const FixedUnit& unit : kFilterModuleUnits)
                if (child.name.compare(unit.tag) == 0)
                    engine.archiveEffectUnit(child, base + unit.offset, false, false, 0);
        return;
    }
    // Attributes belong inside the start tag, so it may close only after the rows and the name are
    // out; the units follow as child elements.
    element.endStartTag();
    for (const FixedUnit& unit : kFilterModuleUnits)
    {
        element.writeStart(unit.tag);
        engine.archiveEffectUnit(element, base + unit.offset, true, false, 0);
        element.endStartTag();
        element.writeEnd(unit.tag);
    }
}

void SynthEngine::archiveHarmony(ArchiveElement& element, int base, bool writing, XjEngine& engine)
{
    char key[16];
    for (int v = 1; v <= 4; ++v)
        for (const HarmonyGroup& group : kHarmonyGroups)
        {
            std::snprintf(key, sizeof(key), group.format, v);
            engine.archiveParameter(element, key, base + group.firstIndex + v - 1, group.def, writing,
                                    nullptr, 1);
        }
    engine.archiveParameter(element, "mod", base + 45, 0.0f, writing, nullptr, 1);
    engine.archiveParameter(element, "mix", base + 46, 0.0f, writing, nullptr, 1);
    if (writing) element.endStartTag();
}

void SynthEngine::archiveEffectSlotParams(ArchiveElement& element, int firstId, bool writing,
                                          XjEngine& engine)
{
    engine.archiveParameter(element, "Active", firstId + 1, 0.0f, writing, nullptr, 1);
    char key[8];
    for (int p = 0; p < 15; ++p)
    {
        std::snprintf(key, sizeof(key), "P%d", p);
        // P0 lands on firstId + 2 and P14 on firstId + 16; firstId itself is not archived here.
        engine.archiveParameter(element, key, firstId + 2 + p, 0.0f, writing, nullptr, 1);
    }
}
