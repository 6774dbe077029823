/*
 * Plays the user of a popup from a background thread: it finds the window over its own X
 * connection and sends the keys in order, and finish() joins before reading the outcome.
 */
#include "tools/vst3-host/tests/PopupMenuUser.h"

#include "platform/gui/testing/X11TestInput.h"

#include <X11/keysym.h>

PopupMenuUser::PopupMenuUser(const std::string& display, unsigned long except, std::vector<Key> keys)
    : thread([this, display, except, keys] {
          Display* own = XOpenDisplay(display.c_str());
          if (own == nullptr) return;
          if (const Window popup = x11test::waitForTopLevel(own, true, Window(except)))
          {
              for (Key key : keys)
              {
                  // Key::enter has no case of its own: it takes the final XK_Return, as would a
                  // key added to the enum but not here.
                  const KeySym sym = key == Key::up      ? XK_Up
                                     : key == Key::down  ? XK_Down
                                     : key == Key::left  ? XK_Left
                                     : key == Key::right ? XK_Right
                                     : key == Key::end   ? XK_End
                                                         : XK_Return;
                  x11test::sendKey(own, popup, sym);
              }
              answered = true;
          }
          XCloseDisplay(own);
      })
{
}

PopupMenuUser::~PopupMenuUser()
{
    // Destroying a joinable std::thread terminates the program, so a test that leaves early still
    // joins here.
    finish();
}

bool PopupMenuUser::finish()
{
    // After one join the thread is no longer joinable, so the destructor's later call skips this.
    if (thread.joinable()) thread.join();
    return answered;
}
