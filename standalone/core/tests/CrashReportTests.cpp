// The crash report writer: its file name from the local time, and a fatal signal in a child process,
// which writes one report into the maker's data folder and still ends by that signal.

#include "standalone/core/tests/StandaloneTestSupport.h"

#include "standalone/core/CrashReportWriter.h"

#include <gtest/gtest.h>

#include <execinfo.h>
#include <signal.h>

#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <regex>
#include <sstream>
#include <string>
#include <vector>

namespace
{

// The fields go in as if they were UTC, since timegm applies no time zone, so the expected names
// hold in whatever zone the test runs. The returned length must equal the distance to the
// terminating zero.
std::string fileNameAt(int year, int month, int day, int hours, int minutes, int seconds)
{
    std::tm time{};
    // std::tm counts years from 1900 and months from 0, so April 2019 goes in as 119 and 3.
    time.tm_year = year - 1900;
    time.tm_mon = month - 1;
    time.tm_mday = day;
    time.tm_hour = hours;
    time.tm_min = minutes;
    time.tm_sec = seconds;
    char name[CrashReportWriter::kMaxFileNameLength];
    const std::size_t length = CrashReportWriter::formatFileName(name, static_cast<std::int64_t>(timegm(&time)));
    EXPECT_EQ(length, std::string(name).size());
    return name;
}

/** The name as the C library's calendar gives it, for comparison. */
std::string fileNameFromLibrary(std::time_t seconds)
{
    std::tm time{};
    gmtime_r(&seconds, &time);
    char name[80];
    // The time fields have no padding, so different times can share a name: 1:11:01 and 11:01:01
    // both give 1111.
    std::snprintf(name, sizeof(name), "HalcyraCrashLog_%04d-%02d-%02d_%d%d%d.dmp", time.tm_year + 1900,
                  time.tm_mon + 1, time.tm_mday, time.tm_hour, time.tm_min, time.tm_sec);
    return name;
}

std::string todaysDate()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    char date[16];
    std::strftime(date, sizeof(date), "%Y-%m-%d", &local);
    return date;
}

// Lists one level only, subfolders included, in no particular order. A folder that does not exist
// throws.
std::vector<std::filesystem::path> filesIn(const std::filesystem::path& folder)
{
    std::vector<std::filesystem::path> files;
    for (const auto& entry : std::filesystem::directory_iterator(folder))
        files.push_back(entry.path());
    return files;
}

/** The faults the test provokes: a real one where the machine raises it, else the signal itself. */
[[noreturn]] void crashWith(int signalNumber)
{
    switch (signalNumber)
    {
        case SIGSEGV:
        {
            // Reading the address through a volatile keeps the compiler from treating it as a
            // known constant and dropping the write. The value 16 is the 0x10 looked for in the
            // report.
            volatile std::uintptr_t address = 16;
            *reinterpret_cast<volatile int*>(address) = 1;
            break;
        }
        case SIGILL: __builtin_trap();
        case SIGABRT: std::abort();
        // SIGBUS and SIGFPE take this path, so no faulting address belongs to them.
        default: raise(signalNumber);
    }
    // Reached only if the signal did not end the process. A normal exit with 99 then fails the
    // KilledBySignal check.
    std::_Exit(99);
}

class CrashReport : public StandaloneEnvironmentTest
{
protected:
    void SetUp() override
    {
        StandaloneEnvironmentTest::SetUp();
        reportFolder = folder + "/data/Halcyra/";
        // The writer does not create a missing folder, so it must exist before a child crashes.
        std::filesystem::create_directories(reportFolder);
        // The child then loads no unwinder after fork.
        void* frames[4];
        backtrace(frames, 4);
    }
    std::string reportFolder;
};

} // namespace

TEST(CrashReportName, IsTheLocalDateAndTheTimeWithoutLeadingZeros)
{
    EXPECT_EQ(fileNameAt(2019, 4, 5, 9, 3, 7), "HalcyraCrashLog_2019-04-05_937.dmp");
    EXPECT_EQ(fileNameAt(2024, 12, 31, 23, 59, 59), "HalcyraCrashLog_2024-12-31_235959.dmp");
    // Midnight shrinks to three digits. 2000 is a leap year and 2100 is not, so these two dates
    // cover both century rules.
    EXPECT_EQ(fileNameAt(2000, 2, 29, 0, 0, 0), "HalcyraCrashLog_2000-02-29_000.dmp");
    EXPECT_EQ(fileNameAt(2100, 3, 1, 10, 10, 10), "HalcyraCrashLog_2100-03-01_101010.dmp");
    // Across two centuries, against the C library's calendar.
    for (std::time_t seconds = 0; seconds < 4102444800; seconds += 7777777)
    {
        // The step is 90 days and 1777 seconds, so the time of day moves on along with the date.
        char name[CrashReportWriter::kMaxFileNameLength];
        CrashReportWriter::formatFileName(name, seconds);
        ASSERT_EQ(std::string(name), fileNameFromLibrary(seconds)) << seconds;
    }
}

TEST_F(CrashReport, FatalSignalWritesOneReportAndEndsTheProcessByTheSignal)
{
    const struct
    {
        int number;
        const char* name;
    } cases[] = {{SIGSEGV, "SIGSEGV"}, {SIGBUS, "SIGBUS"}, {SIGFPE, "SIGFPE"}, {SIGILL, "SIGILL"}, {SIGABRT, "SIGABRT"}};
    for (const auto& c : cases)
    {
        SCOPED_TRACE(c.name);
        // The date is taken on both sides of the crash, so a run across midnight still matches one
        // of them.
        const std::string before = todaysDate();
        // The statement runs in a child process, so the installed handlers and the crash leave the
        // test process untouched. The empty pattern accepts whatever the child prints.
        EXPECT_EXIT(
            {
                CrashReportWriter::install(CrashReportWriter::getDefaultFolder().c_str(), "Nimbra test");
                crashWith(c.number);
            },
            ::testing::KilledBySignal(c.number), "");
        const std::string after = todaysDate();

        const auto files = filesIn(reportFolder);
        // Stops the test on a mismatch, because files[0] is read next.
        ASSERT_EQ(files.size(), 1u);
        const std::string name = files[0].filename().string();
        std::smatch match;
        ASSERT_TRUE(std::regex_match(name, match, std::regex(R"(HalcyraCrashLog_(\d{4}-\d\d-\d\d)_\d{1,6}\.dmp)"))) << name;
        EXPECT_TRUE(match[1] == before || match[1] == after) << name;

        std::ifstream in(files[0]);
        std::stringstream text;
        text << in.rdbuf();
        const std::string report = text.str();
        // Searching backwards from position 0 can match only there, which makes this a prefix
        // test.
        EXPECT_EQ(report.rfind("Nimbra test\nCrashed: signal " + std::to_string(c.number) + " (" + c.name + ")", 0), 0u)
            << report;
        // The faulting address of the write through address 16; signals sent by the process name none.
        EXPECT_EQ(report.find(" at address 0x10\n") != std::string::npos, c.number == SIGSEGV) << report;
        // At least one frame follows the backtrace's heading.
        const auto heading = report.find("Backtrace:\n");
        ASSERT_NE(heading, std::string::npos) << report;
        // The heading is 11 characters long, so at least two more must follow it.
        EXPECT_GT(report.size(), heading + 12) << report;
        // The next signal again expects exactly one file.
        std::filesystem::remove(files[0]);
    }
}

TEST_F(CrashReport, MissingFolderIsNotCreatedAndTheProcessStillEnds)
{
    std::filesystem::remove_all(reportFolder);
    EXPECT_EXIT(
        {
            CrashReportWriter::install(CrashReportWriter::getDefaultFolder().c_str(), "Nimbra test");
            crashWith(SIGSEGV);
        },
        ::testing::KilledBySignal(SIGSEGV), "");
    EXPECT_FALSE(std::filesystem::exists(reportFolder));
    // Only the inner folder was removed, so the data folder can still be listed, and no report may
    // have landed there instead.
    EXPECT_TRUE(filesIn(folder + "/data").empty());
}
