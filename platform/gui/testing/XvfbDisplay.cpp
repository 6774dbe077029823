/*
 * Runs an Xvfb server as a child process for as long as the object lives. The constructor forks,
 * and the child becomes the server and reports its display number through a pipe; the parent waits
 * for that number and only then changes DISPLAY. A failure throws nothing but leaves pid at -1 and
 * a text in error. DISPLAY belongs to the whole process, so it has to be set before the code under
 * test connects.
 */
#include "platform/gui/testing/XvfbDisplay.h"

#include <cerrno>
#include <csignal>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

XvfbDisplay::XvfbDisplay (int width, int height)
{
    // Saved before anything can fail, because the destructor restores DISPLAY even when no server
    // was started.
    if (const char* d = std::getenv ("DISPLAY"))
    {
        hadDisplay = true;
        previousDisplay = d;
    }

    int fds[2];
    if (pipe2 (fds, O_CLOEXEC) != 0)
    {
        error = "pipe failed";
        return;
    }
    const std::string screen = std::to_string (width) + "x" + std::to_string (height) + "x24";
    const pid_t child = fork();
    if (child < 0)
    {
        error = "fork failed";
        ::close (fds[0]);
        ::close (fds[1]);
        return;
    }
    if (child == 0)
    {
        // The server writes the display number it chose to descriptor 3 (open across exec).
        if (fds[1] == 3)
            fcntl (3, F_SETFD, 0);
        else
            dup2 (fds[1], 3);
        const int devNull = open ("/dev/null", O_RDWR);
        if (devNull >= 0)
        {
            dup2 (devNull, 0);
            dup2 (devNull, 1);
            dup2 (devNull, 2);
        }
        execlp ("Xvfb", "Xvfb", "-displayfd", "3", "-screen", "0", screen.c_str(), "-nolisten", "tcp", "-noreset",
                (char*) nullptr);
        // Reached only when exec failed. The parent recognises 127 below, and _exit skips the exit
        // handlers copied from the parent.
        _exit (127);
    }
    ::close (fds[1]);
    // With the parent's write end closed, a child that dies ends the read at once instead of
    // letting it run into the timeout.
    pid = child;

    // Wait up to 20 s for the display number (a busy machine may be slow to start it).
    std::string number;
    pollfd p { fds[0], POLLIN, 0 };
    // The number may arrive in pieces, so the newline marks its end.
    while (number.find ('\n') == std::string::npos)
    {
        const int ready = poll (&p, 1, 20000);
        if (ready < 0 && errno == EINTR)
            continue;
        char buffer[16];
        const ssize_t got = ready > 0 ? read (fds[0], buffer, sizeof (buffer)) : 0;
        if (got <= 0)
            break;
        number.append (buffer, (size_t) got);
    }
    ::close (fds[0]);
    while (! number.empty() && (number.back() == '\n' || number.back() == '\r'))
        number.pop_back();
    if (number.empty())
    {
        int status = 0;
        kill (pid, SIGTERM);
        // Reaps the child and tells a failed exec from a server that started but gave no number.
        waitpid (pid, &status, 0);
        pid = -1;
        error = WIFEXITED (status) && WEXITSTATUS (status) == 127 ? "Xvfb is not installed (Debian package xvfb)"
                                                                   : "Xvfb did not start";
        return;
    }
    name = ":" + number;
    setenv ("DISPLAY", name.c_str(), 1);
}

XvfbDisplay::~XvfbDisplay()
{
    if (pid > 0)
    {
        kill (pid, SIGTERM);
        int status = 0;
        // Waits until the server has really gone, which also leaves no zombie process.
        waitpid (pid, &status, 0);
    }
    if (hadDisplay)
        setenv ("DISPLAY", previousDisplay.c_str(), 1);
    else
        unsetenv ("DISPLAY");
}
