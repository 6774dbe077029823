/*
 * Compares the filter type table with a golden text listing and checks that its lookups undo one
 * another. Types map to menu positions and effect ids and back, and a knob value maps to a cutoff
 * in Hz and back.
 */
#include "engine/modulation/FilterTypeInfo.h"

#include <gtest/gtest.h>

#include <fstream>
#include <set>
#include <sstream>
#include <string>

// The golden listing is made from the type table by tests/data/make_filter_type_listing.py.
TEST(FilterTypeInfo, TableMatchesTheGoldenListing)
{
    std::ifstream golden(std::string(NIMBRA_TEST_DATA_DIR) + "/filter_types.tsv");
    ASSERT_TRUE(golden.good());
    std::string line;
    int type = 0;
    while (std::getline(golden, line))
    {
        // The running type index stands for the line number, so the listing has to be in type
        // order without gaps; row 0 belongs to type 0.
        const FilterTypeInfo* row = filterTypeInfo(type);
        ASSERT_NE(row, nullptr) << line;
        std::ostringstream mine;
        mine << row->type << '\t' << (row->displayName ? row->displayName : "-") << '\t' << row->menuPosition
             << '\t' << row->effectId << '\t' << filterUnitName(row->unit) << '\t'
             << (row->unit == FilterUnit::None ? "none" : (row->stereo ? "stereo" : "per-channel"));
        EXPECT_EQ(mine.str(), line);
        ++type;
    }
    // Catches a listing that ends early, since the loop alone would pass on fewer rows.
    EXPECT_EQ(type, kFilterTypeCount);
    EXPECT_EQ(filterTypeInfo(40), nullptr);
    EXPECT_EQ(filterTypeInfo(-1), nullptr);
}

TEST(FilterTypeInfo, MenuAndEffectListsAreCompletePermutations)
{
    std::set<int> menuTypes, effectTypes;
    for (int p = 0; p < kFilterMenuSize; ++p)
    {
        // Going from position to type and back can succeed for all positions only if no two share
        // a type.
        const int t = filterTypeForMenuPosition(p);
        ASSERT_GE(t, 0) << p;
        EXPECT_EQ(menuPositionForFilterType(t), p);
        menuTypes.insert(t);
    }
    for (int id = 0; id < kFilterEffectListSize; ++id)
    {
        const int t = filterTypeForEffectId(id);
        ASSERT_GE(t, 0) << id;
        EXPECT_EQ(effectIdForFilterType(t), id);
        effectTypes.insert(t);
    }
    EXPECT_EQ(menuTypes.size(), size_t(kFilterMenuSize));
    EXPECT_EQ(effectTypes.size(), size_t(kFilterEffectListSize));
    EXPECT_EQ(filterTypeForMenuPosition(35), -1);
    EXPECT_EQ(filterTypeForMenuPosition(12), 10);
    EXPECT_EQ(filterTypeForEffectId(12), 7);
    // The effect list is the menu without menu positions 12 to 15.
    for (int t : menuTypes)
    {
        // Menu position 12 holds type 10 but effect id 12 holds type 7, because the two lists part
        // at position 12.
        const int p = menuPositionForFilterType(t);
        EXPECT_EQ(effectTypes.count(t) == 1, p < 12 || p > 15) << t;
    }
}

TEST(FilterTypeInfo, CutoffMappingAndItsInverse)
{
    EXPECT_EQ(filterKnobToHz(0.0f), 50.0f);
    EXPECT_EQ(filterKnobToHz(1.0f), 19000.0f);
    EXPECT_NEAR(filterKnobToHz(0.825f), 10690.0f, 5.0f);
    for (float k : {0.1f, 0.25f, 0.5f, 0.9f})
        EXPECT_NEAR(filterHzToKnob(filterKnobToHz(k)), k, 2e-4f);
    // 20 Hz lies below the 50 Hz of knob 0, so the inverse stops at 0 instead of going negative.
    EXPECT_EQ(filterHzToKnob(20.0f), 0.0f);
}
