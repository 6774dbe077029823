/*
 * Tests the diagnostics log and a set of system helpers for memory, host names, byte order and
 * time. A log test runs its statements in a child process through EXPECT_EXIT, and the parent then
 * reads the file that the child left in their common folder. The fixture therefore runs in both
 * processes and has to lead both to the same place. The helper tests run directly in the test
 * program and put back the global settings they change.
 */
#include "foundation/DiagnosticsLog.h"
#include "foundation/LockedAlignedBuffer.h"
#include "foundation/SystemHelpers.h"
#include "foundation/TimerCallbackList.h"
#include "foundation/XjString.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace
{
// A log test runs its body in a child process (a re-executed death test), where
// the log's once-per-process state is fresh. The child's data folder is handed
// down in NIMBRA_LOG_DIR; the well-known folders point into it while the test runs.
std::string freshFolder()
{
    // mkdtemp writes the chosen name into the string's own buffer, so the result is copied out
    // before the pattern goes. A failure gives an empty string.
    std::string pattern = (fs::temp_directory_path() / "nimbra-log-XXXXXX").string();
    const char* made = mkdtemp(pattern.data());
    return made != nullptr ? made : "";
}

std::string readFile(const fs::path& path)
{
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// Drops the commas that group the digits, so "1,234,567" becomes 1234567. Text without a digit
// makes stoull throw.
uint64_t parseGrouped(const std::string& text)
{
    std::string digits;
    for (char c : text)
        if (c != ',') digits += c;
    return std::stoull(digits);
}

// Sets up a folder for a child process and runs the body there.
class LogInChild : public ::testing::Test
{
protected:
    // Runs in the parent and again in the re-executed child. The parent finds no NIMBRA_LOG_DIR,
    // makes the folder and exports it; the child inherits the variable and takes the same folder
    // without owning it.
    void SetUp() override
    {
        // The threadsafe style starts the test program anew for the child instead of just forking,
        // which is what gives the log its fresh state.
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        const char* handed = std::getenv("NIMBRA_LOG_DIR");
        ownsFolder = handed == nullptr;
        folder = handed != nullptr ? handed : freshFolder();
        setenv("NIMBRA_LOG_DIR", folder.c_str(), 1);
        fs::create_directories(fs::path(folder) / "Halcyra");
        // The old values must be read before the two variables are pointed into the test folder.
        for (const char* name : {"XDG_DATA_HOME", "XDG_CACHE_HOME"})
        {
            const char* value = std::getenv(name);
            saved.emplace_back(name, value != nullptr ? value : "");
        }
        setenv("XDG_DATA_HOME", folder.c_str(), 1);
        setenv("XDG_CACHE_HOME", (folder + "/cache").c_str(), 1);
    }
    void TearDown() override
    {
        for (const auto& [name, value] : saved)
            setenv(name.c_str(), value.c_str(), 1);
        unsetenv("NIMBRA_LOG_DIR");
        std::error_code ignored;
        // Removal is left to the process that made the folder, as the parent still needs the
        // child's log after the child has ended.
        if (ownsFolder) fs::remove_all(folder, ignored);
    }

    fs::path makerFolder() const { return fs::path(folder) / "Halcyra"; }

    std::string folder;
    bool ownsFolder = false;
    std::vector<std::pair<std::string, std::string>> saved;
};

using DiagnosticsLog = LogInChild;
} // namespace

TEST_F(DiagnosticsLog, WritesTimedLinesWhenTheMarkerFileExists)
{
    // Must come before the first log call, because the child looks for the marker when it first
    // opens the log.
    std::ofstream(makerFolder() / "DiagnosticsEnabled.txt") << "on";
    EXPECT_EXIT(
        {
            logMessage("first line");
            sleepMicroseconds(2000);
            logMessage("second %d", 2);
            logMessage("%s", std::string(2000, 'x').c_str());
            setLogEnabled(0);
            logMessage("not written");
            setLogEnabled(1);
            logRawText("raw");
            std::exit(openLogFile("HalcyraLogFile") && isLogOpen() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");

    // The child has exited by now, so the file is complete.
    const std::string log = readFile(makerFolder() / "HalcyraLogFile.txt");
    EXPECT_TRUE(std::regex_search(
        log,
        std::regex(R"(\n\n ==========  \d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} ===================== \n\n)")));
    EXPECT_NE(log.find("--- Begin computer performance test -------"), std::string::npos);
    EXPECT_NE(log.find("After open (for read) an existing file "), std::string::npos);
    EXPECT_NE(log.find("--- End computer performance test -------"), std::string::npos);
    EXPECT_FALSE(fs::exists(fs::path(folder) / "cache" / "Halcyra" / "acewpxppDummyTestFile"));
    EXPECT_EQ(log.find("not written"), std::string::npos);
    // Raw text gets neither a time stamp nor a line end, so it is the very end of the file.
    EXPECT_EQ(log.substr(log.size() - 3), "raw");

    // A line carries the microseconds since the previous line, then the running time, then the
    // message; both numbers have grouped digits.
    const std::regex line(R"(([0-9,]+) / ([0-9,]+) usec - (.*))");
    std::smatch first, second, longLine;
    std::istringstream lines(log);
    std::string text;
    // The matches kept below hold iterators into the matched strings, not copies. The lines must
    // therefore live in a vector that stays unchanged, and not in the reused text variable.
    std::vector<std::string> all;
    while (std::getline(lines, text))
        all.push_back(text);
    for (const std::string& l : all)
    {
        std::smatch m;
        if (!std::regex_match(l, m, line)) continue;
        if (m[3] == "first line")
            first = m;
        else if (m[3] == "second 2")
            second = m;
        else if (m[3].str().rfind("xxx", 0) == 0)
            longLine = m;
    }
    ASSERT_FALSE(first.empty());
    ASSERT_FALSE(second.empty());
    ASSERT_FALSE(longLine.empty());
    // The message of 2000 characters is cut to 1023.
    EXPECT_EQ(longLine[3].length(), 1023u);
    const uint64_t t1 = parseGrouped(first[2]), t2 = parseGrouped(second[2]);
    // These two messages were logged one after the other, so the second one's step equals the
    // difference of their running times, which includes the 2000 microsecond sleep.
    EXPECT_EQ(parseGrouped(second[1]), t2 - t1);
    EXPECT_GE(t2 - t1, 2000u);
}

// The marker is looked up once per process: creating it after the first failed open does not turn
// the log on.
TEST_F(DiagnosticsLog, StaysOffForTheProcessWithoutTheMarkerFile)
{
    EXPECT_EXIT(
        {
            const bool openedBefore = openLogFile("HalcyraLogFile");
            logMessage("nothing");
            std::ofstream(makerFolder() / "DiagnosticsEnabled.txt") << "on";
            const bool openedAfter = openLogFile("HalcyraLogFile");
            logMessage("still nothing");
            std::exit(!openedBefore && !openedAfter ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_FALSE(fs::exists(makerFolder() / "HalcyraLogFile.txt"));
}

// Lines logged inside an AudioThreadLogScope only raise a counter, which spares that thread the
// file access. The next ordinary line reports the count and starts it again.
TEST_F(DiagnosticsLog, AudioThreadLinesAreCountedNotWritten)
{
    std::ofstream(makerFolder() / "DiagnosticsEnabled.txt") << "on";
    EXPECT_EXIT(
        {
            {
                // The audio thread's first line neither opens nor writes the file.
                const AudioThreadLogScope audio;
                logMessage("from audio 1");
                if (isLogOpen()) std::exit(1);
            }
            logMessage("opened");
            {
                const AudioThreadLogScope audio;
                const AudioThreadLogScope nested;
                logMessage("from audio 2");
                logRawText("from audio 3");
            }
            logMessage("after");
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = readFile(makerFolder() / "HalcyraLogFile.txt");
    EXPECT_EQ(log.find("from audio"), std::string::npos);
    // The first scope skips one line and the nested pair skips two; nesting does not count a line
    // twice. Each report must stand before the ordinary line that triggered it.
    const size_t first = log.find("(1 log lines from the audio thread skipped)");
    const size_t second = log.find("(2 log lines from the audio thread skipped)");
    ASSERT_NE(first, std::string::npos);
    ASSERT_NE(second, std::string::npos);
    EXPECT_LT(first, log.find("opened"));
    EXPECT_LT(log.find("opened"), second);
    EXPECT_LT(second, log.find("after"));
}

// Resetting empties the file but keeps the log open, so later lines still arrive.
TEST_F(DiagnosticsLog, ResetTruncatesTheOpenLog)
{
    std::ofstream(makerFolder() / "DiagnosticsEnabled.txt") << "on";
    EXPECT_EXIT(
        {
            logMessage("before reset");
            resetLogFile();
            logMessage("after reset");
            std::exit(isLogOpen() ? 0 : 1);
        },
        ::testing::ExitedWithCode(0), "");
    const std::string log = readFile(makerFolder() / "HalcyraLogFile.txt");
    EXPECT_EQ(log.find("before reset"), std::string::npos);
    EXPECT_NE(log.find("after reset"), std::string::npos);
}

//==============================================================================
TEST(SystemHelpers, MemoryBudget)
{
    float freeBytes = 0, budget = 0;
    // Usage is used bytes over budget, 2e9 / 4e9 = 0.5, and the free part is the difference.
    EXPECT_FLOAT_EQ(computeMemoryUsage(2e9f, 4e9f, &freeBytes, &budget), 0.5f);
    EXPECT_FLOAT_EQ(freeBytes, 2e9f);
    EXPECT_FLOAT_EQ(budget, 4e9f);
    // A budget of zero is replaced by the used bytes plus the maximum memory. Either output
    // pointer may be null.
    EXPECT_FLOAT_EQ(computeMemoryUsage(2e9f, 0.0f, nullptr, &budget), 2e9f / (2e9f + getMaxMemory()));
    EXPECT_FLOAT_EQ(budget, 2e9f + getMaxMemory());
    EXPECT_EQ(computeMemoryUsage(0.0f, 1e-4f, nullptr, nullptr), 0.0f);
    // Using more than the budget is held at 1, with the free bytes at 0 rather than negative.
    EXPECT_EQ(computeMemoryUsage(5e9f, 1e9f, &freeBytes, nullptr), 1.0f);
    EXPECT_EQ(freeBytes, 0.0f);

    // The first value is 300,000,000 bytes below 2^36, the value seen with the mode switched off.
    // The mode is global, so it is switched on again for later tests.
    EXPECT_EQ(getMaxMemory(), 68419476736.0f);
    setMaxMemoryMode(false);
    EXPECT_EQ(getMaxMemory(), 68719476736.0f);
    setMaxMemoryMode(true);

    // The tolerance lies between the two differences, 0.0005 and 0.002.
    EXPECT_TRUE(nearlyEqual(1.0f, 1.0005f));
    EXPECT_FALSE(nearlyEqual(1.0f, 1.002f));
    EXPECT_GT(getTotalPhysicalMemory(), 0.0f);

    setOutOfMemoryFlag(3);
    EXPECT_EQ(getOutOfMemoryFlag(), 3);
    setOutOfMemoryFlag(0);
}

TEST(SystemHelpers, HostNamesAndKinds)
{
    EXPECT_TRUE(isHost(kHostLogic, "AUHostingService"));
    EXPECT_TRUE(isHost(kHostLive, "Ableton Live 11"));
    EXPECT_FALSE(isHost(kHostLive, "live"));
    EXPECT_TRUE(isHost(kHostReaper, "REAPER"));
    // A kind outside the known ones matches no name.
    EXPECT_FALSE(isHost(9, "REAPER"));

    XjString name("unchanged");
    getProcessName(name);
    // Ties the test to the name of its executable: renaming the test program means changing this
    // text.
    EXPECT_STREQ(name.getText(), "nimbra_foundation_tests");
    EXPECT_EQ(detectHost(), kHostUnknown);
    EXPECT_TRUE(isMemoryLockingAllowed());

    std::vector<char> block(4096);
    lockMemoryRange(block.data(), static_cast<int64_t>(block.size()));
    EXPECT_EQ(unlockMemoryRange(block.data(), static_cast<int64_t>(block.size())), 1);
}

TEST(SystemHelpers, BytesAndTexts)
{
    EXPECT_EQ(byteSwap16(0x1234), 0x3412);
    EXPECT_EQ(byteSwap32(0x12345678u), 0x78563412u);
    unsigned char bytes[] = {1, 2, 3, 4};
    // The bytes are reversed in memory and the new value is returned; on a little-endian machine
    // 4, 3, 2, 1 reads as 0x01020304.
    EXPECT_EQ(byteSwap32InPlace(bytes), 0x01020304u);
    EXPECT_EQ(bytes[0], 4);
    EXPECT_EQ(lowWord(0xABCD1234u), 0x1234);
    const unsigned char raw[] = {0, 0x78, 0x56, 0x34, 0x12};
    // Reading from one byte into the array covers addresses that need not be aligned for an int32.
    EXPECT_EQ(readInt32(raw + 1), 0x12345678);

    // The static buffer holds 255 characters and the terminator, so longer text is cut.
    const std::string longText(300, 'a');
    EXPECT_EQ(std::string(toStaticText(longText.c_str())).size(), 255u);
    EXPECT_STREQ(toStaticText("abc"), "abc");
    EXPECT_EQ(alwaysTrue(), 1);

    void* p = alignedAlloc16(100);
    ASSERT_NE(p, nullptr);
    EXPECT_TRUE(reinterpret_cast<uintptr_t>(p) % 16 == 0);
    EXPECT_GE(heapBlockSize(p), 100u);
    EXPECT_EQ(heapBlockSize(nullptr), 0u);
    alignedFree(p);

    int32_t s1, m1, s2, m2;
    getTimeSecondsMicros(s1, m1);
    sleepMicroseconds(1500);
    getTimeSecondsMicros(s2, m2);
    // The microseconds may wrap between the readings: from 10 s 999000 to 11 s 000600 is 1000000 -
    // 998400 = 1600. The 64-bit cast keeps the product from overflowing.
    EXPECT_GE((int64_t(s2) - s1) * 1000000 + (m2 - m1), 1500); // slept at least the asked time
    EXPECT_GE(m1, 0);
    EXPECT_LT(m1, 1000000);
}

TEST(SystemHelpers, LockedAlignedBufferIsAlignedAndReleasedUnlessKept)
{
    LockedAlignedBuffer buffer;
    buffer.allocate(10000, false);
    ASSERT_NE(buffer.alignedStart, nullptr);
    EXPECT_EQ(reinterpret_cast<uintptr_t>(buffer.alignedStart) % 512, 0u);
    // Moving the start up to a 512-byte boundary must not eat into the requested size, so the last
    // byte is written.
    static_cast<char*>(buffer.alignedStart)[9999] = 1; // the whole size is usable
    buffer.release();
    EXPECT_EQ(buffer.alignedStart, nullptr);
    buffer.release(); // nothing left: does nothing

    void* kept = nullptr;
    {
        LockedAlignedBuffer owner;
        // The second argument asks for the block to be kept, so the owner's destructor leaves it
        // allocated. The raw pointer is saved because free needs the address the allocator
        // returned, not the aligned one.
        owner.allocate(1000, true);
        kept = owner.raw;
    }
    std::free(kept); // the kept block outlived its owner
}
