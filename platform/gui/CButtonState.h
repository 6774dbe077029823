#pragma once

// Mouse buttons, modifier keys, mouse-event results and key codes.

#include <cstdint>

/** Buttons and modifiers held during a pointer or key event, a set of the flags below. */
using CButtonState = int32_t;

enum CButton : int32_t
{
    kLButton = 2,
    kMButton = 4,
    kRButton = 8,
    kShift = 0x10,
    kControl = 0x20,
    kAlt = 0x40,
    kApple = 0x80,
    /** Set on the second press of a double click. */
    kDoubleClick = 0x400
};

/** Answer of a view to a mouse event. */
enum CMouseEventResult : int32_t
{
    kMouseEventNotImplemented = 0,
    kMouseEventHandled = 1,
    kMouseEventNotHandled = 2,
    /** Handled; the view wants no moves and no mouse-up of this press. */
    kMouseDownEventHandledButDontNeedMovedOrUpEvents = 3
};

/** Virtual keys for keys without a character. */
enum VirtualKey : uint8_t
{
    VKEY_NONE = 0,
    VKEY_BACK = 1,
    VKEY_TAB,
    VKEY_RETURN,
    VKEY_ESCAPE,
    VKEY_SPACE,
    VKEY_END,
    VKEY_HOME,
    VKEY_LEFT,
    VKEY_UP,
    VKEY_RIGHT,
    VKEY_DOWN,
    VKEY_PAGEUP,
    VKEY_PAGEDOWN,
    VKEY_INSERT,
    VKEY_DELETE,
    VKEY_ENTER,
    VKEY_F1, VKEY_F2, VKEY_F3, VKEY_F4, VKEY_F5, VKEY_F6,
    VKEY_F7, VKEY_F8, VKEY_F9, VKEY_F10, VKEY_F11, VKEY_F12
};

/** Modifier flags of a key code. */
enum KeyModifier : uint8_t
{
    MODIFIER_SHIFT = 1,
    MODIFIER_ALTERNATE = 2,
    MODIFIER_COMMAND = 4,
    MODIFIER_CONTROL = 8
};

/** A key press: a character (0 when none), a virtual key and modifier flags. */
struct VstKeyCode
{
    int32_t character = 0;
    uint8_t virt = VKEY_NONE;
    uint8_t modifier = 0;
};
