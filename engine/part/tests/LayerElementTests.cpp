/*
 * Writes single elements of a layer, the filter module and the harmony block, to text and reads
 * them back into another layer of another part or over old values. Writing is checked for the
 * names and order of attributes, reading for the values that arrive and for what stands in for a
 * missing attribute or child. One archive function per element serves both directions, chosen by a
 * flag, and the base index passed to it decides which layer it works on.
 */
#include "engine/part/PartParamLayout.h"
#include "engine/part/PresetDocument.h"
#include "engine/part/tests/PresetTestSupport.h"

#include "effects/rack/EffectTypeRegistry.h"
#include "foundation/ChoiceValues.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

namespace
{
int filterBase(int layer)
{
    return kLayerBase + kLayerStride * layer + 300;
}

int harmonyBase(int layer)
{
    return kLayerBase + kLayerStride * layer + 102;
}

std::string writeFilter(SynthEngine& part, int base, bool shortForm)
{
    XjString text;
    PresetDocument::writeText(text, "FILTER",
                              [&](ArchiveElement& e)
                              { SynthEngine::archiveFilterModule(e, base, true, part, shortForm); });
    return text.getText();
}

void readFilter(SynthEngine& part, int base, const std::string& text)
{
    part.setLoadMask(1);
    PresetDocument::readText(text.c_str(), "FILTER",
                             [&](ArchiveElement& root)
                             {
                                 SynthEngine::archiveFilterModule(root, base, false, part, false);
                                 return 1;
                             });
}

// Starts of the module's three effect units. Indices 0 to 23 are the module's own, and units 18
// apart make the whole block 60 + 18 = 78 long.
const int kUnitOffsets[] = {24, 42, 60};
} // namespace

TEST(LayerElements, FilterModuleAttributesInRowOrderShortFormOmitsTheCutoffGroup)
{
    auto part = makePresetPart();
    const std::vector<std::string> full = {
        "act",     "para",       "bal",  "freq", "sprd",     "res",    "key",    "keyinv", "keymp",
        "envdpth", "envdpthinv", "name", "act1", "type1",    "freq1",  "res1",   "pan1",   "act2",
        "type2",   "freq2",      "res2", "pan2", "distPost", "eqPost", "NameStr"};
    const std::string text = writeFilter(*part, filterBase(0), false);
    EXPECT_EQ(rootAttributeNames(text), full);
    EXPECT_EQ(rootChildNames(text), (std::vector<std::string>{"EQ12", "EQ2", "DIST"}));

    // Derived from the full list, so the order of what stays is checked too: 25 names less 8 leave
    // 17.
    std::vector<std::string> shortened;
    for (const std::string& key : full)
        if (key != "freq" && key != "sprd" && key != "res" && key != "key" && key != "keyinv" &&
            key != "keymp" && key != "envdpth" && key != "envdpthinv")
            shortened.push_back(key);
    EXPECT_EQ(rootAttributeNames(writeFilter(*part, filterBase(0), true)), shortened);
}

TEST(LayerElements, FilterModuleMovesToAnotherLayerWithNameAndUnits)
{
    auto source = makePresetPart();
    const int from = filterBase(0);
    for (int k = 0; k < 24; ++k)
        source->setParameter(from + k, distinctValue(from + k, 1));
    // The ampersand and angle brackets are markup in the text, so the name survives only if
    // writing escapes them and reading undoes it.
    source->setStringParameter(from + 10, "Warm & <Dark>");
    for (int u = 0; u < 3; ++u)
    {
        const int unit = from + kUnitOffsets[u];
        source->setParameter(unit, intToParam(kTestEffectType + u));
        // Starts at 1 because index 0 holds the unit's effect type, set just above to a different
        // choice for each unit.
        for (int k = 1; k < 17; ++k)
            source->setParameter(unit + k, distinctValue(unit + k, 2));
    }
    const std::string text = writeFilter(*source, from, false);

    auto target = makePresetPart();
    const int to = filterBase(2);
    readFilter(*target, to, text);
    // Compared exactly: the text has to carry each float without rounding.
    for (int k = 0; k < 24; ++k)
        EXPECT_EQ(target->getParameter(to + k), source->getParameter(from + k)) << "index " << k;
    EXPECT_STREQ(target->getStringParameter(to + 10), "Warm & <Dark>");
    for (int u = 0; u < 3; ++u)
        for (int k = 0; k < 17; ++k)
            EXPECT_EQ(target->getParameter(to + kUnitOffsets[u] + k),
                      source->getParameter(from + kUnitOffsets[u] + k))
                << "unit " << u << " index " << k;
}

TEST(LayerElements, FilterModuleReadFillsDefaultsAndKeepsUnitsWithoutChildren)
{
    auto part = makePresetPart();
    const int base = filterBase(1);
    // 0.9 is none of the defaults expected below, so an index that the read left alone would show.
    for (int k = 0; k < 78; ++k)
        part->setParameter(base + k, 0.9f);
    part->setStringParameter(base + 10, "Old");
    // The attribute holds a float's bits in hex, 3f800000 being 1.0. It is the only one given, so
    // the other values in the table below are defaults.
    readFilter(*part, base, "<FILTER act=\"3f800000\" >\n</FILTER>\n");

    const struct
    {
        int index;
        float value;
    } expected[] = {{0, 1.0f},  {1, 0.0f},  {2, 0.5f},  {3, 0.0f},  {4, 0.0f},  {7, 0.04f}, {11, 0.5f},
                    {12, 0.0f}, {14, 0.5f}, {16, 0.5f}, {18, 0.0f}, {21, 0.5f}, {23, 0.0f}};
    for (const auto& e : expected)
        EXPECT_FLOAT_EQ(part->getParameter(base + e.index), e.value) << "index " << e.index;
    EXPECT_STREQ(part->getStringParameter(base + 10), "untitled");
    // No "DIST", "EQ12" or "EQ2" child: the units keep what they had.
    for (int offset : kUnitOffsets)
        EXPECT_EQ(part->getParameter(base + offset + 5), 0.9f);
}

TEST(LayerElements, HarmoniaHolds38AttributesAndReadsDefaultsForMissingOnes)
{
    auto source = makePresetPart();
    const int from = harmonyBase(0);
    for (int k = 0; k < 47; ++k)
        source->setParameter(from + k, distinctValue(from + k, 3));
    XjString text;
    PresetDocument::writeText(
        text, "HARM", [&](ArchiveElement& e) { SynthEngine::archiveHarmony(e, from, true, *source); });
    const std::vector<std::string> names = rootAttributeNames(text.getText());
    // Of the 47 indices, 4, 9 and so on up to 44 are unused, nine in all, which leaves 38.
    // Attributes are written voice by voice, nine to a voice, so Act2 comes at 9, and mod and mix
    // end the list.
    ASSERT_EQ(names.size(), 38u);
    EXPECT_EQ(names[0], "Act1");
    EXPECT_EQ(names[8], "wfm1");
    EXPECT_EQ(names[9], "Act2");
    EXPECT_EQ(names[36], "mod");
    EXPECT_EQ(names[37], "mix");

    auto target = makePresetPart();
    const int to = harmonyBase(3);
    target->setLoadMask(1);
    PresetDocument::readText(text.getText(), "HARM",
                             [&](ArchiveElement& root)
                             {
                                 SynthEngine::archiveHarmony(root, to, false, *target);
                                 return 1;
                             });
    for (int k = 0; k < 47; ++k)
    {
        if (k % 5 != 4) // every fifth index of the block is unused
        {
            EXPECT_EQ(target->getParameter(to + k), source->getParameter(from + k)) << "index " << k;
        }
    }

    // Voice 3's level and voice 2's semitone choice take their defaults when missing.
    PresetDocument::readText("<HARM Act1=\"3f800000\" />", "HARM",
                             [&](ArchiveElement& root)
                             {
                                 // The target still holds the values of the first read, so a
                                 // missing attribute has to overwrite them with its default.
                                 SynthEngine::archiveHarmony(root, to, false, *target);
                                 return 1;
                             });
    EXPECT_FLOAT_EQ(target->getParameter(to + 0), 1.0f);
    // Parameters are laid out the other way round, in rows of five with one value for all voices:
    // 7 = 5 x 1 + 2 is voice 3 in row 1, and 21 = 5 x 4 + 1 is voice 2 in row 4.
    EXPECT_FLOAT_EQ(target->getParameter(to + 7), 0.75f);
    EXPECT_FLOAT_EQ(target->getParameter(to + 21), 0.24f);
    EXPECT_FLOAT_EQ(target->getParameter(to + 46), 0.0f);
}
