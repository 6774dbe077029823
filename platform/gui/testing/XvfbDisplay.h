#pragma once

// A private X display for a test: starts Xvfb on a free display number, points
// DISPLAY at it for the test's lifetime and stops it afterwards. A test that
// needs X fails (never skips) when Xvfb cannot be started.

#include <string>

class XvfbDisplay
{
public:
    /** Starts Xvfb with one screen of width x height x 24 and sets DISPLAY. */
    explicit XvfbDisplay (int width = 1600, int height = 1200);
    /** Stops the server and restores DISPLAY. */
    ~XvfbDisplay();
    XvfbDisplay (const XvfbDisplay&) = delete;
    XvfbDisplay& operator= (const XvfbDisplay&) = delete;

    /** True when the server runs. */
    bool isRunning() const { return pid > 0; }
    /** The display name (":N"), empty when not running. */
    const std::string& getName() const { return name; }
    /** Why the server did not start, empty when it runs. */
    const std::string& getError() const { return error; }

private:
    int pid = -1;
    std::string name;
    std::string error;
    bool hadDisplay = false;
    std::string previousDisplay;
};
