#pragma once

class TimerCallbackList;

// The diagnostics log: a plain text file in the maker's shared data folder,
// written only when the marker file "DiagnosticsEnabled.txt" lies beside it when
// the process first logs. Each line carries the microseconds since the previous
// line and since the log opened.

/** Opens the log on the first call (later calls only answer); true when it is open. */
bool openLogFile(const char* name);
/** Writes one timed, printf-formatted line (at most 1023 bytes of message). */
void logMessage(const char* format, ...) __attribute__((format(printf, 1, 2)));
/** Writes the text unchanged, without time or line end. */
void logRawText(const char* text);

/**
    Marks the calling thread as an audio thread while it exists: log calls made there
    write nothing (no file is opened or written on the audio thread); they are counted,
    and the next line written from another thread reports how many were skipped.
*/
class AudioThreadLogScope
{
public:
    AudioThreadLogScope();
    ~AudioThreadLogScope();
    AudioThreadLogScope(const AudioThreadLogScope&) = delete;
    AudioThreadLogScope& operator=(const AudioThreadLogScope&) = delete;

private:
    bool wasAudioThread;
};
/** True on a thread inside an AudioThreadLogScope (an audio thread). */
bool isOnAudioThread();
/** Closes, truncates and reopens an open log. */
void resetLogFile();
/** Log lines are written when n > 0 (initially on). */
void setLogEnabled(int n);
/** True once the log file is open. */
bool isLogOpen();
/** The process-wide clock of the log (created on first use); its start is time zero of every line. */
TimerCallbackList& getLogClock();
/** Writes a report of the C-library heap to the file name in the maker's shared data folder. */
void writeHeapReport(const char* name);
