/*
 * Checks how the table turns an effect's position into a parameter index and an optional extra
 * value. Each test that loads successfully writes a small XML file, loads it, queries it and
 * deletes it.
 */
#include "effects/rack/RankingDatabase.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <unistd.h>

namespace
{
std::string writeRankings(const char* body)
{
    const std::string path =
        (std::filesystem::temp_directory_path() / ("rankings-" + std::to_string(getpid()) + ".xml")).string();
    // The stream is a temporary, so the file is flushed and closed at the end of this statement,
    // before a test loads it.
    std::ofstream(path) << "<Rankings>" << body << "</Rankings>";
    return path;
}
} // namespace

TEST(RankingDatabase, PositionsMapThroughTheFirstRecordOfAnEffect)
{
    RankingDatabase table;
    const std::string path = writeRankings("<fx effect=\"Flanger\" p1=\"3\" m3=\"7\"/>"
                                           "<fx effect=\"Flanger\" p1=\"5\"/><fx p1=\"2\"/><other/>");
    ASSERT_TRUE(table.load(path.c_str()));
    // Position 0 reads p1="3", which counts from one, so the result is 2. The extra comes from m3,
    // numbered after that parameter and not after the position.
    int extra = -1;
    EXPECT_EQ(table.lookup("flanger", 0, &extra), 2);
    EXPECT_EQ(extra, 7);
    for (int k = 1; k < 4; ++k)
        EXPECT_EQ(table.lookup("Flanger", k, nullptr), k);
    extra = -1;
    for (int k : {-1, 4, 9})
        EXPECT_EQ(table.lookup("Flanger", k, &extra), k);
    EXPECT_EQ(extra, -1);
    EXPECT_EQ(table.lookup("Chorus", 0, &extra), 0);
    std::filesystem::remove(path);
}

TEST(RankingDatabase, IndexesThatNameNoParameterKeepThePosition)
{
    RankingDatabase table;
    // The third value is the smallest int, from which one can't be subtracted without overflow.
    const std::string path = writeRankings("<fx effect=\"Flanger\" p1=\"0\" p2=\"-5\" p3=\"-2147483648\" p4=\"40\"/>");
    ASSERT_TRUE(table.load(path.c_str()));
    int extra = 11;
    EXPECT_EQ(table.lookup("Flanger", 0, &extra), 0);
    EXPECT_EQ(table.lookup("Flanger", 1, &extra), 1);
    EXPECT_EQ(table.lookup("Flanger", 2, &extra), 2);
    EXPECT_EQ(extra, 0);
    extra = 11;
    EXPECT_EQ(table.lookup("Flanger", 3, &extra), 39); // beyond the extra values: extra untouched
    EXPECT_EQ(extra, 11);
    std::filesystem::remove(path);
}

TEST(RankingDatabase, WithoutTheFileEveryPositionMapsToItself)
{
    RankingDatabase table;
    EXPECT_FALSE(table.load("/nonexistent/ParameterRankings.xml"));
    int extra = 5;
    EXPECT_EQ(table.lookup("Flanger", 2, &extra), 2);
    EXPECT_EQ(extra, 5);
}
