#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

/**
    Writes a short crash report when the program dies of a fatal signal (SIGSEGV, SIGBUS, SIGFPE,
    SIGILL, SIGABRT): a file "HalcyraCrashLog_<date>_<time>.dmp" in the maker's shared data folder
    with the signal, the faulting address and a backtrace. The folder is never created: without it no
    report is written. The process then still ends by the signal, with its default action.

    The handler uses only async-signal-safe calls: the folder, the header text and the offset of
    local time are prepared when it is installed.
*/
namespace CrashReportWriter
{
/** Longest file name formatFileName writes, with its terminating zero. */
constexpr std::size_t kMaxFileNameLength = 64;

/** The folder reports go to: the common application-data folder ($XDG_DATA_HOME, else ~/.local/share) + "/Halcyra/". */
std::string getDefaultFolder();

/**
    Installs the handler for the fatal signals, writing into folder (ending with "/"); programTitle
    opens the report (the program's name and version). It stays installed for the rest of the process;
    a later call replaces the folder and the title. Returns false when the folder path is too long.
*/
bool install(const char* folder, const char* programTitle);

/**
    Formats the report's file name for a local time given as seconds since 1970:
    "HalcyraCrashLog_" YYYY "-" MM "-" DD "_" hours minutes seconds (each without leading zeros) ".dmp".
    Writes at most kMaxFileNameLength bytes with the terminating zero into out; returns the length.
    Async-signal-safe.
*/
std::size_t formatFileName(char* out, std::int64_t localSeconds);
} // namespace CrashReportWriter
