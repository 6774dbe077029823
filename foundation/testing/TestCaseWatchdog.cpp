// Bounds each test case of a test program by time when ctest runs several cases in one process.
//
// ctest's own timeout covers a whole process; when a process runs a group of cases, the environment
// variable NIMBRA_TEST_CASE_TIMEOUT (seconds) gives the bound of each case. The watchdog arms an
// alarm at the start of the program, of every case and of the program's end, so no stretch of the
// run (a case, the fixtures between cases, the exit) goes longer than that without progress. When
// the alarm fires it names the case that ran and ends the process. Without the variable it does
// nothing, as when a developer runs a test program by hand.

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{

char watchdogRunning[512] = "the test program's start";
unsigned watchdogSeconds = 0;

void appendText(char* buffer, size_t size, const char* text)
{
    const size_t used = std::strlen(buffer);
    if (used + 1 < size)
        std::strncat(buffer, text, size - used - 1);
}

extern "C" void onWatchdogAlarm(int)
{
    static const char prefix[] = "\n[ TIMEOUT  ] ";
    static const char suffix[] = " ran past the time limit of a test case (NIMBRA_TEST_CASE_TIMEOUT)\n";
    [[maybe_unused]] ssize_t written = write(STDERR_FILENO, prefix, sizeof(prefix) - 1);
    written = write(STDERR_FILENO, watchdogRunning, std::strlen(watchdogRunning));
    written = write(STDERR_FILENO, suffix, sizeof(suffix) - 1);
    std::signal(SIGALRM, SIG_DFL);
    raise(SIGALRM);
}

class TestCaseWatchdog : public ::testing::EmptyTestEventListener
{
public:
    void OnTestProgramStart(const ::testing::UnitTest&) override { arm(); }

    void OnTestStart(const ::testing::TestInfo& test) override
    {
        watchdogRunning[0] = '\0';
        appendText(watchdogRunning, sizeof(watchdogRunning), test.test_suite_name());
        appendText(watchdogRunning, sizeof(watchdogRunning), ".");
        appendText(watchdogRunning, sizeof(watchdogRunning), test.name());
        arm();
    }

    void OnTestEnd(const ::testing::TestInfo& test) override
    {
        watchdogRunning[0] = '\0';
        appendText(watchdogRunning, sizeof(watchdogRunning), "what followed ");
        appendText(watchdogRunning, sizeof(watchdogRunning), test.test_suite_name());
        appendText(watchdogRunning, sizeof(watchdogRunning), ".");
        appendText(watchdogRunning, sizeof(watchdogRunning), test.name());
        arm();
    }

private:
    static void arm()
    {
        if (watchdogSeconds > 0)
            alarm(watchdogSeconds);
    }
};

/** Installs the watchdog before main() runs the tests. */
struct TestCaseWatchdogInstaller
{
    TestCaseWatchdogInstaller()
    {
        const char* seconds = std::getenv("NIMBRA_TEST_CASE_TIMEOUT");
        if (seconds == nullptr || std::atoi(seconds) <= 0)
            return;
        watchdogSeconds = static_cast<unsigned>(std::atoi(seconds));
        std::signal(SIGALRM, onWatchdogAlarm);
        ::testing::UnitTest::GetInstance()->listeners().Append(new TestCaseWatchdog);
    }
} testCaseWatchdogInstaller;

} // namespace
