#include "standalone/core/CrashReportWriter.h"

#include <execinfo.h>
#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <ctime>

namespace CrashReportWriter
{
namespace
{
constexpr int kFatalSignals[] = {SIGSEGV, SIGBUS, SIGFPE, SIGILL, SIGABRT};
constexpr std::size_t kMaxPath = 4096;

// Everything the handler reads is prepared here at install time.
char reportFolder[kMaxPath] = {};
char reportTitle[256] = {};
std::atomic<long> localOffsetSeconds{0};
std::atomic<bool> reportStarted{false};
// A stack of its own for the handler, so that a stack overflow on the installing thread is reported too.
alignas(16) char crashSignalStack[1 << 16];

/** Appends text to a fixed buffer, never past its end; the buffer stays zero-terminated. */
struct CrashText
{
    char* data;
    std::size_t capacity;
    std::size_t length = 0;

    void add(const char* text)
    {
        while (*text != 0 && length + 1 < capacity)
            data[length++] = *text++;
        data[length] = 0;
    }
    void addNumber(std::uint64_t value, int base = 10, int minDigits = 1)
    {
        char digits[24];
        int count = 0;
        while ((value != 0 || count < minDigits) && count < 24)
        {
            digits[count++] = "0123456789abcdef"[value % static_cast<unsigned>(base)];
            value /= static_cast<unsigned>(base);
        }
        char reversed[25];
        for (int i = 0; i < count; ++i)
            reversed[i] = digits[count - 1 - i];
        reversed[count] = 0;
        add(reversed);
    }
};

/** The calendar date of a day count since 1970-01-01 (proleptic Gregorian). */
void civilFromDays(std::int64_t days, std::int64_t& year, unsigned& month, unsigned& day)
{
    days += 719468;
    const std::int64_t era = (days >= 0 ? days : days - 146096) / 146097;
    const auto dayOfEra = static_cast<unsigned>(days - era * 146097);
    const unsigned yearOfEra = (dayOfEra - dayOfEra / 1460 + dayOfEra / 36524 - dayOfEra / 146096) / 365;
    const unsigned dayOfYear = dayOfEra - (365 * yearOfEra + yearOfEra / 4 - yearOfEra / 100);
    const unsigned shiftedMonth = (5 * dayOfYear + 2) / 153;
    day = dayOfYear - (153 * shiftedMonth + 2) / 5 + 1;
    month = shiftedMonth < 10 ? shiftedMonth + 3 : shiftedMonth - 9;
    year = static_cast<std::int64_t>(yearOfEra) + era * 400 + (month <= 2 ? 1 : 0);
}

const char* signalName(int signal)
{
    switch (signal)
    {
        case SIGSEGV: return "SIGSEGV";
        case SIGBUS: return "SIGBUS";
        case SIGFPE: return "SIGFPE";
        case SIGILL: return "SIGILL";
        case SIGABRT: return "SIGABRT";
        default: return "signal";
    }
}

void writeAll(int fd, const char* data, std::size_t length)
{
    while (length > 0)
    {
        const ssize_t written = ::write(fd, data, length);
        if (written <= 0) return;
        data += written;
        length -= static_cast<std::size_t>(written);
    }
}

void writeReport(int signal, const siginfo_t* info)
{
    timespec now{};
    ::clock_gettime(CLOCK_REALTIME, &now);
    char name[kMaxFileNameLength];
    formatFileName(name, static_cast<std::int64_t>(now.tv_sec) + localOffsetSeconds.load());

    char pathBuffer[kMaxPath + kMaxFileNameLength];
    CrashText path{pathBuffer, sizeof(pathBuffer)};
    path.add(reportFolder);
    path.add(name);
    const int fd = ::open(pathBuffer, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
    if (fd < 0) return; // no folder, no report

    char textBuffer[1024];
    CrashText text{textBuffer, sizeof(textBuffer)};
    text.add(reportTitle);
    text.add("\nCrashed: signal ");
    text.addNumber(static_cast<std::uint64_t>(signal));
    text.add(" (");
    text.add(signalName(signal));
    text.add(")");
    // The address only means something for a fault the kernel raised, not for a signal sent by a process.
    if (info != nullptr && info->si_code > 0 && signal != SIGABRT)
    {
        text.add(" at address 0x");
        text.addNumber(reinterpret_cast<std::uintptr_t>(info->si_addr), 16);
    }
    text.add("\nTime: ");
    text.addNumber(static_cast<std::uint64_t>(now.tv_sec));
    text.add(" seconds since 1970 (UTC)\nBacktrace:\n");
    writeAll(fd, textBuffer, text.length);

    void* frames[64];
    const int count = ::backtrace(frames, 64);
    ::backtrace_symbols_fd(frames, count, fd);
    ::close(fd);
}

void handleFatalSignal(int number, siginfo_t* info, void*)
{
    // Only the first fatal signal of the process writes a report. With the default action back, the
    // signal raised again here is delivered as the handler returns and ends the process.
    if (!reportStarted.exchange(true)) writeReport(number, info);
    ::signal(number, SIG_DFL);
    ::raise(number);
}

long currentLocalOffset()
{
    const std::time_t now = std::time(nullptr);
    std::tm local{};
    if (::localtime_r(&now, &local) == nullptr) return 0;
    return local.tm_gmtoff;
}
} // namespace

std::string getDefaultFolder()
{
    const char* data = std::getenv("XDG_DATA_HOME");
    if (data != nullptr && data[0] == '/') return std::string(data) + "/Halcyra/";
    const char* home = std::getenv("HOME");
    return std::string(home != nullptr ? home : "") + "/.local/share/Halcyra/";
}

bool install(const char* folder, const char* programTitle)
{
    if (std::strlen(folder) >= sizeof(reportFolder)) return false;
    std::strncpy(reportTitle, programTitle, sizeof(reportTitle) - 1);
    std::strncpy(reportFolder, folder, sizeof(reportFolder) - 1);
    localOffsetSeconds = currentLocalOffset();

    // The first backtrace loads the unwinder, which allocates: done here, never first in the handler.
    void* frames[4];
    ::backtrace(frames, 4);

    stack_t stack{};
    stack.ss_sp = crashSignalStack;
    stack.ss_size = sizeof(crashSignalStack);
    ::sigaltstack(&stack, nullptr);

    struct sigaction action{};
    action.sa_sigaction = handleFatalSignal;
    action.sa_flags = SA_SIGINFO | SA_ONSTACK | SA_RESETHAND;
    sigemptyset(&action.sa_mask);
    for (int number : kFatalSignals)
        ::sigaction(number, &action, nullptr);
    return true;
}

std::size_t formatFileName(char* out, std::int64_t localSeconds)
{
    std::int64_t days = localSeconds / 86400;
    std::int64_t secondOfDay = localSeconds % 86400;
    if (secondOfDay < 0)
    {
        secondOfDay += 86400;
        --days;
    }
    std::int64_t year = 0;
    unsigned month = 0, day = 0;
    civilFromDays(days, year, month, day);

    CrashText name{out, kMaxFileNameLength};
    name.add("HalcyraCrashLog_");
    name.addNumber(static_cast<std::uint64_t>(year < 0 ? 0 : year), 10, 4);
    name.add("-");
    name.addNumber(month, 10, 2);
    name.add("-");
    name.addNumber(day, 10, 2);
    name.add("_");
    name.addNumber(static_cast<std::uint64_t>(secondOfDay / 3600));
    name.addNumber(static_cast<std::uint64_t>(secondOfDay / 60 % 60));
    name.addNumber(static_cast<std::uint64_t>(secondOfDay % 60));
    name.add(".dmp");
    return name.length;
}

} // namespace CrashReportWriter
