/*
 * Checks the master engine's flat id space from several sides: the static table, the blocks that
 * name ids by local index, the texts the engine returns, and the mapping from an id to its part or
 * rack. The table is compared with a listing on disk and the blocks with the table, so a renamed
 * entry has to agree in all three. Part ids start at 662 with 2936 for each part; the racks lie
 * below, between 314 and 659.
 */
#include "dsp/FaderTaper.h"
#include "foundation/ChoiceValues.h"
#include "plugin/MasterParamBlocks.h"
#include "plugin/MasterParamTable.h"
#include "plugin/tests/MasterTestSupport.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>

namespace
{
// Builds one tab-separated row: id, key, name, kind, default. Rows are compared as whole strings,
// so a change of order or separator here has to be made in the listing too.
std::string listingLine(int id)
{
    const MasterParamEntry& entry = masterParamEntry(id);
    char value[64];
    // Nine significant digits tell any two floats apart, so a default that is off by one float
    // step still fails.
    std::snprintf(value, sizeof(value), "%.9g", static_cast<double>(entry.defaultValue));
    std::ostringstream line;
    line << id << '\t' << entry.key.getText() << '\t' << entry.name.getText() << '\t' << entry.kind << '\t'
         << value;
    return line.str();
}
} // namespace

// The golden listing is expanded from the transcribed tables by gen/make_master_param_listing.py.
TEST(MasterParamTable, MatchesGoldenListing)
{
    std::ifstream golden(std::string(NIMBRA_TEST_DATA_DIR) + "/master_params.tsv");
    ASSERT_TRUE(golden.good());
    std::string line;
    int id = 0;
    while (std::getline(golden, line))
    {
        // Stops on a surplus row before the id runs past the table; the check after the loop
        // catches a listing that is too short.
        ASSERT_LT(id, kMasterParamCount);
        EXPECT_EQ(listingLine(id), line);
        ++id;
    }
    EXPECT_EQ(id, kMasterParamCount);
}

TEST(MasterParamTable, UndefinedIdsAndBounds)
{
    // 452, 521, 590 and 659 are local 68 of the four auxiliary racks, for example 384 + 68 = 452.
    // 313 and 383 lie just outside the first rack's 314 to 382.
    for (int id : {0, 111, 118, 120, 272, 295, 312, 313, 383, 452, 521, 590, 659, 660, 661})
        EXPECT_FALSE(masterParamEntry(id).isDefined()) << id;
    EXPECT_FALSE(masterParamEntry(-1).isDefined());
    EXPECT_FALSE(masterParamEntry(662).isDefined());
    EXPECT_TRUE(masterParamEntry(86).isDefined()); // mapper group without texts
    EXPECT_EQ(masterParamEntry(304).defaultValue, intToParam(1));
    EXPECT_EQ(masterParamEntry(242).defaultValue, intToParam(5)); // chan5 defaults to its part index
}

TEST(MasterParamBlocks, BlocksNameTheirIdsLikeTheFlatTable)
{
    ZuzavUvivurEngineParamBlock top;
    MasterEngineBaseParamBlock& base = top.getBaseBlock();
    EXPECT_EQ(base.getBaseIndex(), 112);
    EXPECT_EQ(base.getParameterCount(), 549);
    EXPECT_EQ(base.getRack(0).getBaseIndex(), 314);
    EXPECT_EQ(base.getRack(4).getBaseIndex(), 591);
    XjString key, name;
    for (int id = 0; id < kMasterParamCount; ++id)
    {
        ParamBlock& block = id < 112 ? static_cast<ParamBlock&>(top) : static_cast<ParamBlock&>(base);
        // Blocks take an index relative to their own start: id 314 is asked of the base block as
        // 314 - 112 = 202.
        const int local = id - block.getBaseIndex();
        block.getParameterName(local, key, 1, nullptr);
        block.getParameterName(local, name, 0, nullptr);
        EXPECT_STREQ(key.getText(), masterParamEntry(id).key.getText()) << id;
        EXPECT_STREQ(name.getText(), masterParamEntry(id).name.getText()) << id;
    }
}

TEST(MasterParamTable, LargeIntegerDecoding)
{
    // The scale is 100000, with results held within 0 to 100000. The float nearest 0.24 is
    // slightly below it, so cutting off the exact product would give 23999.
    EXPECT_EQ(largeIntegerOfParam(0.24f), 24000);
    EXPECT_EQ(largeIntegerOfParam(-1.0f), 0);
    EXPECT_EQ(largeIntegerOfParam(2.0f), 100000);
}

TEST(MasterParamNames, NamesAndDisplays)
{
    ToneMaster master;
    master.initialize(nullptr);
    XjString text;
    EXPECT_STREQ(master.getParameterName(132, text), "1 Level");
    EXPECT_STREQ(master.getParameterName(123, text), "1 Pan ");
    EXPECT_STREQ(master.getParameterName(200, text), "p2AuxSnd2");
    EXPECT_STREQ(master.getParameterName(660, text), "");

    master.getParameterDisplay(277, text, masterParamEntry(277).defaultValue);
    EXPECT_STREQ(text.getText(), "24000 Samples");
    master.setParameter(277, 0.05f, 0, 1);
    // FLT_MIN is a marker here: taken as a value it would be practically zero and show the lower
    // limit of 1000 samples.
    master.getParameterDisplay(277, text, FLT_MIN); // the current value
    EXPECT_STREQ(text.getText(), "5000 Samples");
    master.getParameterDisplay(277, text, 0.0f);
    EXPECT_STREQ(text.getText(), "1000 Samples");
    master.getParameterDisplay(278, text, 0.5f);
    EXPECT_STREQ(text.getText(), "240000 Bytes");
    master.getParameterDisplay(282, text, 0.1f);
    EXPECT_STREQ(text.getText(), "0.10 Sec");
    master.getParameterDisplay(283, text, 1.0f);
    EXPECT_STREQ(text.getText(), "Retain Sh. Memory On");
    master.getParameterDisplay(281, text, 0.0f);
    EXPECT_STREQ(text.getText(), "Off");
    char expected[64];
    faderToDbText(1.0f, expected);
    master.getParameterDisplay(135, text, 1.0f);
    // Ties the display to the fader taper's own text; the literal that follows also pins the
    // taper's top, a gain of about 3.
    EXPECT_STREQ(text.getText(), expected);
    EXPECT_STREQ(text.getText(), "9.54 dB");
    master.getParameterDisplay(115, text, 0.0f);
    EXPECT_NE(std::string(text.getText()).find("-inf"), std::string::npos);
    master.getParameterDisplay(116, text, 0.25f);
    EXPECT_STREQ(text.getText(), "0.250");

    // Part ids: "<part> <name>"; the part's layout names what the part does not, with the layer.
    EXPECT_STREQ(master.getParameterName(ZuzavUvivurEngine::partFlatId(2) + 4, text), "3 Name4");
    EXPECT_STREQ(master.getParameterName(ZuzavUvivurEngine::partFlatId(0) + 430, text), "1 B Level");
    EXPECT_STREQ(master.getParameterName(ZuzavUvivurEngine::partFlatId(0) + 500, text), "1 B Param 500");
    // Browser learns.
    EXPECT_STREQ(master.getParameterName(888888887, text), "Multi browser");
    EXPECT_STREQ(master.getParameterName(888888888 + 2, text), "Part browser 3 ");
    // Layer browser ids advance by 128 per part: part index 1 and layer index 2 read as part 2,
    // layer C.
    EXPECT_STREQ(master.getParameterName(888888938 + 128 * 1 + 2, text), "Layer browser C (part 2) ");
    // Keys.
    master.getParameterText(276, text, true);
    EXPECT_STREQ(text.getText(), "");
    master.getParameterText(275, text, true);
    EXPECT_STREQ(text.getText(), "SyncTabbedPanes_v2");
}

TEST(MasterParamLocate, LocatesPartsAndRacks)
{
    struct Case
    {
        // -1 means that a field does not apply: a part id has no rack, a rack id has no part, and
        // an id in neither has no local. Otherwise local counts from the start of the part or
        // rack.
        int id, part, local, rack;
    } cases[] = {
        {662, 0, 0, -1}, {662 + 2935, 0, 2935, -1}, {662 + 2936, 1, 0, -1}, {662 + 7 * 2936 + 5, 7, 5, -1},
        {314, -1, 0, 0}, {382, -1, 68, 0},          {383, -1, -1, -1},      {384, -1, 0, 1},
        {453, -1, 0, 2}, {659, -1, 68, 4},          {313, -1, -1, -1},      {132, -1, -1, -1},
    };
    for (const Case& c : cases)
    {
        const MasterParamLocation where = ZuzavUvivurEngine::locateParameter(c.id);
        EXPECT_EQ(where.part, c.part) << c.id;
        EXPECT_EQ(where.local, c.local) << c.id;
        EXPECT_EQ(where.rackGroup, c.rack) << c.id;
    }
    EXPECT_EQ(ZuzavUvivurEngine::partFlatId(3), 3 * 2936 + 662);
    // Strips count from 0: id 132 is named "1 Level", so 134, two further on, is strip 2.
    EXPECT_EQ(ZuzavUvivurEngine::mixerStripOfParameter(134), 2);
    EXPECT_EQ(ZuzavUvivurEngine::mixerStripOfParameter(183), 6);
    EXPECT_EQ(ZuzavUvivurEngine::mixerStripOfParameter(199), 1);
    EXPECT_EQ(ZuzavUvivurEngine::mixerStripOfParameter(186), -1); // expression is no strip control
    EXPECT_EQ(ZuzavUvivurEngine::mixerStripOfParameter(228), -1);
}
