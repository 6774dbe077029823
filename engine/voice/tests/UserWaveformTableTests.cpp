/*
 * Tests the loading, saving, naming and rotating of a set of 64 waveform tables held as raw float
 * samples, 1048576 bytes in all. A set counts as loaded when it has both its tables and a name, so
 * the tests supply the one without the other and check the flag. The expected data come from
 * makeTables, and the files are written to a temporary folder and read back through XjIFStream.
 */
#include "engine/voice/UserWaveformTable.h"

#include "foundation/XjIFStream.h"

#include "foundation/testing/TempFolder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

namespace
{

constexpr int N = UserWaveformTable::kTableSize;

// Each table is one sine cycle starting phaseShift samples in. The level falls with the table
// number, from 1.0 for table 0 to about 0.51 for table 63, so samples taken from the wrong table
// show up.
std::vector<float> makeTables(int phaseShift)
{
    std::vector<float> data(size_t(UserWaveformTable::kTableCount) * N);
    for (int t = 0; t < UserWaveformTable::kTableCount; ++t)
        for (int k = 0; k < N; ++k)
            data[size_t(t * N + k)] = float(std::sin(2.0 * M_PI * (k + phaseShift) / N) * (1.0 - t / 128.0));
    return data;
}

class WaveformFiles : public TempFolderTest
{
protected:
    // Writes the first `bytes` bytes of the tables, so bytes must not exceed 1048576. The stream
    // closes on return, before the caller opens the file.
    std::string writeBytes(const std::string& name, size_t bytes)
    {
        const std::string path = folder + "/" + name;
        const std::vector<float> tables = makeTables(0);
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(tables.data()), std::streamsize(bytes));
        return path;
    }
};

} // namespace

TEST_F(WaveformFiles, ReadRequiresTheWholeMegabyte)
{
    UserWaveformTable set;
    XjIFStream shortFile(writeBytes("short.stmwf", 1048575).c_str());
    EXPECT_EQ(set.readFrom(shortFile), 0);
    EXPECT_EQ(set.count, 0);
    set.setName("Short");
    EXPECT_EQ(set.isLoaded(), 0); // a name without tables is not usable

    XjIFStream whole(writeBytes("whole.stmwf", 1048576).c_str());
    // The set that refused the short file is used again and still holds its name, so reading a
    // whole file is enough to make it loaded.
    EXPECT_EQ(set.readFrom(whole), 1);
    EXPECT_EQ(set.count, 64);
    EXPECT_EQ(set.isLoaded(), 1);
    EXPECT_EQ(set.table(3)[N / 4], makeTables(0)[size_t(3 * N + N / 4)]);

    XjIFStream missing((folder + "/absent.stmwf").c_str());
    EXPECT_EQ(set.readFrom(missing), 0);

    set.clear();
    EXPECT_EQ(set.isLoaded(), 0);
    EXPECT_EQ(set.count, 0);
    EXPECT_EQ(set.tables, nullptr);
}

TEST_F(WaveformFiles, NonFiniteSamplesRefuseTheFile)
{
    for (const float bad : {std::nanf(""), INFINITY, -INFINITY})
    {
        SCOPED_TRACE(bad);
        std::vector<float> tables = makeTables(0);
        // One bad sample deep in the file, number 123 of table 40, is enough to refuse all of it.
        tables[size_t(40 * N + 123)] = bad;
        const std::string path = folder + "/bad.stmwf";
        saveWaveformFile(path.c_str(), tables.data());
        UserWaveformTable set;
        XjIFStream in(path.c_str());
        EXPECT_EQ(set.readFrom(in), 0);
        EXPECT_EQ(set.count, 0);
        set.setName("Bad");
        EXPECT_EQ(set.isLoaded(), 0);
    }
}

TEST_F(WaveformFiles, SaveAndReadBack)
{
    const std::vector<float> tables = makeTables(17);
    const std::string path = folder + "/saved.stmwf";
    saveWaveformFile(path.c_str(), tables.data());
    ASSERT_EQ(std::filesystem::file_size(path), 1048576u);

    UserWaveformTable set;
    XjIFStream in(path.c_str());
    ASSERT_EQ(set.readFrom(in), 1);
    EXPECT_EQ(std::memcmp(set.tables, tables.data(), 1048576), 0);

    // No output folder: nothing is written and nothing fails.
    saveWaveformFile((folder + "/no/such/folder/x.stmwf").c_str(), tables.data());
    EXPECT_FALSE(std::filesystem::exists(folder + "/no"));
}

TEST(UserWaveformTable, NameAndLoadedFlag)
{
    UserWaveformTable set;
    EXPECT_EQ(set.isLoaded(), 0);
    const std::vector<float> tables = makeTables(0);
    set.setTables(tables.data());
    EXPECT_EQ(set.isLoaded(), 0);
    set.setName("Glass");
    EXPECT_EQ(set.isLoaded(), 1);
    XjString name;
    EXPECT_EQ(set.getName(name), 1);
    EXPECT_STREQ(name.getText(), "Glass");
    set.busy = 1;
    EXPECT_EQ(set.getName(name), 0);
    set.busy = 0;
    set.setName("");
    EXPECT_EQ(set.isLoaded(), 0);
}

TEST(UserWaveformTable, RotateAndBack)
{
    UserWaveformTable set;
    const std::vector<float> tables = makeTables(0);
    set.setTables(tables.data());
    // Each table is rotated within itself: sample 100 moves to the front and sample 99 to the end.
    // The offset is absolute, so rotateTo(0) later brings back the exact original.
    set.rotateTo(100);
    EXPECT_EQ(set.startOffset, 100);
    EXPECT_EQ(set.table(5)[0], tables[size_t(5 * N + 100)]);
    EXPECT_EQ(set.table(5)[N - 1], tables[size_t(5 * N + 99)]);
    set.rotateTo(0);
    EXPECT_EQ(std::memcmp(set.tables, tables.data(), 1048576), 0);
}

TEST(UserWaveformTable, AlignToTheSignChange)
{
    UserWaveformTable set;
    const std::vector<float> tables = makeTables(1000); // a sine starting 1000 samples into its cycle
    set.setTables(tables.data());
    set.count = 1; // a single table skips the table-to-table step
    testing::internal::CaptureStdout();
    set.alignTables(true);
    const std::string printed = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(printed.empty());
    // The largest positive half cycle starts where the sine crosses upward: sample 3096.
    const float* t = set.table(0);
    // The crossing may land a sample off the front, so the signs are checked at the last sample
    // and at sample 1, and the peak near a quarter cycle.
    EXPECT_LE(t[N - 1], 0.0f);
    EXPECT_GE(t[1], 0.0f);
    EXPECT_NEAR(t[N / 4 + 1], 1.0f, 1e-3f);

    // Each table is first aligned to the previous one.
    UserWaveformTable two;
    std::vector<float> mixed = makeTables(0);
    // Table 1 becomes the same sine as table 0, but 700 samples ahead and at full level, so after
    // alignment both can be compared sample by sample.
    for (int k = 0; k < N; ++k)
        mixed[size_t(N + k)] = float(std::sin(2.0 * M_PI * (k + 700) / N));
    two.setTables(mixed.data());
    two.count = 2;
    testing::internal::CaptureStdout();
    two.alignTables(true);
    testing::internal::GetCapturedStdout();
    for (int k = 0; k < N; k += 97)
        ASSERT_NEAR(two.table(1)[k], two.table(0)[k], 1e-3f) << k;
}
