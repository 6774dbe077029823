#pragma once

// Composed keyboard input for a frame's window through the X input method:
// while a text field has the focus, key presses go through the input
// context, so that dead keys and compose sequences arrive as whole
// characters. Every character the method delivers that plain key handling
// would not (anything beyond ASCII, or several at once) reaches the frame as
// a key with its Unicode code point as the character.

#include "platform/gui/CFrameEventFilter.h"

#include <cstdint>
#include <string>
#include <vector>

class X11InputMethod : public CFrameEventFilter
{
public:
    explicit X11InputMethod (CFrame& frame);
    ~X11InputMethod() override;

    /** The frame's input method (attached on first use). */
    static X11InputMethod& of (CFrame& frame);

    /** A text field takes (true) or gives up (false) the keyboard: the window asks for the X
        keyboard focus and the input context follows. */
    void setTextFocus (bool focused);
    bool hasTextFocus() const { return textFocus; }
    /** True when an input context exists (the method opened). */
    bool isActive() const { return context != nullptr; }

    bool filterEvent (void* xevent) override;
    void frameOpened() override;
    void frameClosing() override;

    /** Splits UTF-8 into code points; an invalid byte becomes U+FFFD. */
    static std::vector<uint32_t> codePointsOf (const std::string& utf8);

private:
    void open();
    void release();

    CFrame& frame;
    void* method = nullptr;   // XIM
    void* context = nullptr;  // XIC
    bool textFocus = false;
    unsigned long previousFocus = 0; // the X keyboard focus before a field took it
};
