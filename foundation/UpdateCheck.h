#pragma once

class XjDynArray;
class XjString;

// The update check: reports the installed plug-in and library versions to the
// maker's update service and learns whether updates are available.

/** Result of runAutomaticUpdateCheck, written into the caller's status word. */
enum UpdateCheckStatus
{
    kUpdateCheckNotStarted = 0,
    kUpdateCheckStarted = 1,
    kUpdateCheckNoUpdates = 2,
    kUpdateCheckUpdatesAvailable = 3,
    /** Not connected, or the answer could not be downloaded. */
    kUpdateCheckFailed = 4
};

/**
    Where the update check goes: the service's base address (ending in "/"), and
    the host and port that the connection test tries.
*/
void setUpdateService(const char* baseAddress, const char* connectHost, int connectPort);

/** The check's address: the service, the page, and every kind's and library's version. */
void buildUpdateCheckUrl(XjDynArray& records, bool automatic, XjString& url);

/** A connect attempt with a short time-out to the update service's host. */
bool isInternetConnected();

/**
    A thread-pool job (argument: the caller's int status word). Downloads the
    service's answer with curl (an argument vector, no shell), waits for it, and
    sets the status: 3 when the answer contains "UPDATES-ARE-AVAILABLE", 2 when it
    does not, 4 when not connected or the download failed.
*/
void runAutomaticUpdateCheck(void* status);
