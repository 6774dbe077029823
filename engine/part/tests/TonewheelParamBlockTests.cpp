/*
 * Checks the names, keys and defaults of the 29 organ parameters, then writes them to an archive
 * and reads them into a second engine. Indices 9 and 12 have no name and so take no part in the
 * archive, which leaves 27. A last read, from a document without the expected keys, covers the
 * defaults.
 */
#include "engine/part/TonewheelParamBlock.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <string>

namespace
{
// Passing 1 for which gives the archive key and 0 the display name. The result becomes a
// std::string before text is destroyed, so callers hold no pointer into it.
std::string nameOf(TonewheelParamBlock& block, int index, int which)
{
    XjString text;
    return block.getParameterName(index, text, which, nullptr);
}
} // namespace

TEST(TonewheelParamBlock, KeysNamesAndDefaults)
{
    TonewheelParamBlock block;
    struct Row
    {
        int index;
        const char* key;
        const char* name;
        float def;
    };
    const Row rows[] = {
        {0, "drw1", "Drawbar 1", 1.0f},
        {3, "drw4", "Drawbar 4", 1.0f},
        {4, "drw5", "Drawbar 5", 0.0f},
        {8, "drw9", "Drawbar 9", 0.0f},
        {9, "", "", 0.0f},
        {10, "ped1", "Pedal Drawbar 1", 0.5f},
        {11, "ped2", "Pedal Drawbar 2", 0.5f},
        {12, "", "", 0.0f},
        {13, "SpOn", "Speaker On", 0.0f},
        {20, "Spkr", "Leslie Mode", 0.0f},
        {24, "Xtalk", "Crosstalk", 0.0f},
        {25, "Lowfold", "Foldback Lower", 1.0f},
        {26, "P9d", "Perc. Mutes Drawbar 9", 1.0f},
        {28, "Pdim", "Perc. Damp", 1.0f},
    };
    EXPECT_EQ(block.getParameterCount(), 29);
    for (const Row& r : rows)
    {
        SCOPED_TRACE(r.index);
        EXPECT_EQ(nameOf(block, r.index, 1), r.key);
        EXPECT_EQ(nameOf(block, r.index, 0), r.name);
        EXPECT_EQ(TonewheelParamBlock::getDefault(r.index), r.def);
    }
    // Index 29 is one past the end and must give an empty name, just as the gaps at 9 and 12 do.
    EXPECT_EQ(nameOf(block, 29, 1), "");
}

TEST(TonewheelParamBlock, ArchiveRoundTripSkipsUnnamedAndDefaultsMissing)
{
    constexpr int base = 40;
    RecordingEngine source;
    // Values run from 0.01 to 0.29, so none equals a default of 0, 0.5 or 1, and a default cannot
    // pass for a value that was read.
    for (int i = 0; i < 29; ++i)
        source.setParameter(base + i, 0.01f * (float)(i + 1));

    XjString text;
    {
        // The inner scope ends the writing archive before text is opened again for reading.
        ObjectArchive archive(&text);
        ArchiveElement element;
        archive.openForWrite(element);
        element.writeStart("Organ");
        archiveTonewheelParams(element, base, true, source);
        element.writeEnd("Organ");
        ASSERT_TRUE(archive.close());
    }
    const std::string written = text.getText();
    EXPECT_NE(written.find("drw1="), std::string::npos);
    EXPECT_NE(written.find("Pdim="), std::string::npos);

    RecordingEngine target;
    target.setLoadMask(1);
    // A marker on an unnamed index: reading must leave it alone, neither loading a value nor
    // setting a default.
    target.setParameter(base + 9, 0.77f);
    ObjectArchive archive(&text);
    ArchiveElement document, element;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(element));
    // The result counts the keys found: 29 indices less the two unnamed ones.
    EXPECT_EQ(archiveTonewheelParams(element, base, false, target), 27);
    for (int i = 0; i < 29; ++i)
    {
        SCOPED_TRACE(i);
        if (i == 9 || i == 12) continue;
        EXPECT_EQ(target.getParameter(base + i), source.getParameter(base + i));
    }
    EXPECT_EQ(target.getParameter(base + 9), 0.77f); // unnamed index untouched

    // A document without the organ keys gives every archived index its default.
    XjString empty("<Organ x=\"1\"></Organ>");
    ObjectArchive emptyArchive(&empty);
    ArchiveElement emptyDoc, emptyElement;
    ASSERT_TRUE(emptyArchive.openForRead(emptyDoc));
    ASSERT_TRUE(emptyDoc.nextChild(emptyElement));
    RecordingEngine fresh;
    fresh.setLoadMask(1);
    // No key is found, so the count is 0, yet the defaults are still written: 1 for the first
    // drawbar, 0.5 for the first pedal drawbar.
    EXPECT_EQ(archiveTonewheelParams(emptyElement, base, false, fresh), 0);
    EXPECT_EQ(fresh.getParameter(base + 0), 1.0f);
    EXPECT_EQ(fresh.getParameter(base + 10), 0.5f);
    EXPECT_EQ(fresh.getParameter(base + 28), 1.0f);
    EXPECT_EQ(fresh.getParameter(base + 13), 0.0f);
}
