/*
 * Checks the part's parameter definitions from both sides: id to key, block name and default
 * against a reference table, and key back to id through scope, instance and index. The LFO tests
 * then feed raw parameter values in and compare the resulting settings, rates and texts with
 * numbers worked out by hand. The last test loads an LFO block from a small piece of XML text and
 * looks at what reaches the engine. The tests share no state and can run in any order.
 */
#include "engine/part/LfoParams.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/tests/PartTestSupport.h"
#include "foundation/ObjectArchive.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <utility>

TEST(PartParamDefinitions, ListingMatchesTheReferenceTable)
{
    // part_params.tsv is made by tests/data/make_param_listing.py from the definition text, not from this
    // code.
    std::ifstream in(std::string(NIMBRA_TEST_DATA_DIR) + "/part_params.tsv");
    ASSERT_TRUE(in.good());
    std::string line;
    int rows = 0, mismatches = 0;
    XjString key, name;
    while (std::getline(in, line))
    {
        std::stringstream fields(line);
        std::string idText, expectedKey, expectedName, defaultText;
        std::getline(fields, idText, '\t');
        std::getline(fields, expectedKey, '\t');
        std::getline(fields, expectedName, '\t');
        std::getline(fields, defaultText, '\t');
        const int id = std::stoi(idText);
        // Ids must run from 0 without gaps, in file order. That is what lets the row count at the
        // end stand for the number of ids covered.
        ASSERT_EQ(id, rows);
        getPartParameterKey(id, key);
        getPartParameterBlockName(id, name);
        const float def = partParameterArchiveDefault(id);
        // The default is compared exactly, so the table needs enough digits for stof to give back
        // the same float.
        if (expectedKey != key.getText() || expectedName != name.getText() || std::stof(defaultText) != def)
        {
            ADD_FAILURE() << "id " << id << ": expected '" << expectedKey << "' '" << expectedName << "' "
                          << defaultText << ", got '" << key.getText() << "' '" << name.getText() << "' "
                          << def;
            // The 21st mismatch ends the test, which also skips the row count check below.
            if (++mismatches > 20) return;
        }
        ++rows;
    }
    EXPECT_EQ(rows, kPartParameterCount);
}

TEST(PartParamDefinitions, EveryKeyedParameterIsFoundByItsKey)
{
    XjString key;
    int keyed = 0;
    for (int id = 0; id < kPartParameterCount; ++id)
    {
        // Ids without a key cannot be looked up by key, so they are passed over and not counted.
        if (getPartParameterKey(id, key)[0] == 0) continue;
        ++keyed;
        const PartParamLocation at = locatePartParameter(id);
        ASSERT_EQ(partScopeBase(at.scope, at.instance) + at.index, id);
        ASSERT_EQ(findPartParameter(at.scope, at.instance, key.getText()), id) << key.getText();
    }
    // Without a lower bound the loop would also pass if every key came back empty.
    EXPECT_GT(keyed, 2000);
    // 1036 is 7 + 2 * 422 + 166 + 19: the third layer, its amp envelope, offset 19.
    EXPECT_EQ(findPartParameter(PartParamScope::LayerAmpEnv, 2, "attk"), 1036);
    EXPECT_EQ(findPartParameter(PartParamScope::Lfo, 8, "rate"), -1);
    EXPECT_EQ(findPartParameter(PartParamScope::Engine, 0, "nosuchkey"), -1);
}

TEST(PartParamDefinitions, KnownIds)
{
    XjString text;
    EXPECT_STREQ(getPartParameterKey(1036, text), "attk");
    EXPECT_STREQ(getPartParameterBlockName(1036, text), "Attack");
    EXPECT_STREQ(getPartParameterKey(2, text), "");
    EXPECT_STREQ(getPartParameterKey(1700, text), "MSmth1");
    EXPECT_STREQ(getPartParameterKey(2030, text), "MAll48");
    EXPECT_STREQ(getPartParameterKey(2552, text), "Custom_0");
    EXPECT_STREQ(getPartParameterBlockName(2681, text), "Scene 1");
    EXPECT_STREQ(getPartParameterKey(7 + 166 + 2, text), ""); // envelope index 2 has no definition
    EXPECT_EQ(locatePartParameter(2936).scope, PartParamScope::None);
    EXPECT_EQ(locatePartParameter(-1).scope, PartParamScope::None);
}

TEST(LfoParams, SyncRatesAndTexts)
{
    EXPECT_EQ(lfoSyncIndex(0.0f), 0);
    EXPECT_EQ(lfoSyncIndex(1.0f), 26);
    // 12/27 lands on index 11, one below the numerator, just as 27/27 lands on 26.
    EXPECT_EQ(lfoSyncIndex(12.0f / 27.0f), 11);
    // 120 beats a minute are 2 a second, so index 11 means one cycle per beat.
    EXPECT_FLOAT_EQ(lfoRateToHz(12.0f / 27.0f, true, 120.0f), 2.0f);
    EXPECT_FLOAT_EQ(lfoRateToHz(1.0f, false, 120.0f), 48.0f);
    XjString text;
    // A free rate reads as the rate the LFO runs at: x cubed times 48 Hz.
    for (const auto& [x, shown] : {std::pair{1.0f, "48.00 Hz"}, {0.5f, "6.00 Hz"}, {0.253f, "0.78 Hz"}})
    {
        formatLfoRate(x, false, text);
        EXPECT_STREQ(text.getText(), shown) << x;
    }
    formatLfoRate(1.0f, true, text);
    EXPECT_STREQ(text.getText(), "1/16 triplet");

    LfoSettings lfo;
    applyLfoParameter(8, 1.0f, lfo, 120.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(lfo.pulseRate, 120.0f);
    // A tempo of -1 must not reach the pulse rate as a negative number; 60 is expected instead.
    applyLfoParameter(8, 1.0f, lfo, -1.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(lfo.pulseRate, 60.0f);
    applyLfoParameter(1, 0.5f, lfo, 120.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(lfo.center, 0.5f);
    // 0.03125 is 0.5 to the fifth power, so low values give very fine steps of depth.
    applyLfoParameter(2, 0.5f, lfo, 120.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(lfo.depth, 0.03125f);
    // 0.7 cubed times 48 would be 16.464. The tiny rate expected here shows that the 0.7 passed in
    // is not what the rate is computed from.
    applyLfoParameter(3, 0.7f, lfo, 120.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(lfo.rateHz, 0.001f * 0.001f * 0.001f * 48.0f);
    applyLfoParameter(9, 1.0f, lfo, 120.0f, false, 0.0f);
    EXPECT_FLOAT_EQ(lfo.scale, 10.0f);
    applyLfoParameter(7, 0.0005f, lfo, 120.0f, false, 0.0f);
    EXPECT_FALSE(lfo.pulseOn);
    applyLfoParameter(0, 0.06f, lfo, 120.0f, false, 0.0f);
    EXPECT_EQ(lfo.shape, 3);
}

TEST(LfoParams, MissingAttributesTakeTheLfoDefaults)
{
    RecordingEngine engine;
    engine.setLoadMask(1);
    XjString text("<L LFO1rate=\"0.5\"/>");
    ObjectArchive archive(&text);
    ArchiveElement document, root;
    ASSERT_TRUE(archive.openForRead(document));
    ASSERT_TRUE(document.nextChild(root));
    // The prefix LFO1 is joined to the plain key, so rate is read from the attribute LFO1rate.
    // Attributes absent from the element still have to end up at their defaults, and offsets 4 and
    // 13 default to 1, not 0.
    archiveLfoBlock(root, 2169, false, engine, "LFO1");
    EXPECT_EQ(engine.getParameter(2169 + 3), 0.5f);
    EXPECT_EQ(engine.getParameter(2169 + 4), 1.0f);
    EXPECT_EQ(engine.getParameter(2169 + 13), 1.0f);
    EXPECT_EQ(engine.getParameter(2169 + 0), 0.0f);
}
