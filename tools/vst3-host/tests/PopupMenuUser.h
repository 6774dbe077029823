#pragma once

// A user of popup menus on a thread of its own, for tests whose own thread
// waits in the popup's nested loop. It keeps Xlib out of the tests' sources
// (its macros clash with test names in a unity batch).

#include <string>
#include <thread>
#include <vector>

class PopupMenuUser
{
public:
    /** Arrow keys, Return, End: what the user presses in the popup. */
    enum class Key
    {
        up,
        down,
        left,
        right,
        end,
        enter
    };

    /** Starts the user: through its own connection to display, it waits for a popup window that is not
        except, then presses the keys in it. */
    PopupMenuUser(const std::string& display, unsigned long except, std::vector<Key> keys);
    ~PopupMenuUser();
    PopupMenuUser(const PopupMenuUser&) = delete;
    PopupMenuUser& operator=(const PopupMenuUser&) = delete;

    /** Waits for the user to finish; true when the popup appeared and got the keys. */
    bool finish();

private:
    std::thread thread;
    bool answered = false;
};
