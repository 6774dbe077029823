/*
 * Translates raw X11 buttons and keys into the values the views work with. Keys with a meaning of
 * their own become a virtual key, others a character, and the modifiers are added in either case.
 * A key that fits neither leaves both fields as VstKeyCode sets them by default.
 */
#include "platform/gui/X11Input.h"

#include <X11/Xutil.h>
#include <X11/keysym.h>

CButtonState buttonOfX11 (unsigned int button)
{
    switch (button)
    {
        case Button1: return kLButton;
        case Button2: return kMButton;
        case Button3: return kRButton;
        default: return 0;
    }
}

VstKeyCode keyCodeOfX11 (XKeyEvent& event)
{
    VstKeyCode key;
    char text[8] = {};
    KeySym sym = NoSymbol;
    // The size passed leaves the last byte of the zeroed buffer as terminator.
    const int length = XLookupString (&event, text, sizeof (text) - 1, &sym, nullptr);
    switch (sym)
    {
        case XK_BackSpace: key.virt = VKEY_BACK; break;
        case XK_Tab: case XK_ISO_Left_Tab: key.virt = VKEY_TAB; break;
        case XK_Return: key.virt = VKEY_RETURN; break;
        case XK_KP_Enter: key.virt = VKEY_ENTER; break;
        case XK_Escape: key.virt = VKEY_ESCAPE; break;
        // Space sets both fields, so it serves as a key and as text.
        case XK_space: key.virt = VKEY_SPACE; key.character = ' '; break;
        case XK_End: key.virt = VKEY_END; break;
        case XK_Home: key.virt = VKEY_HOME; break;
        case XK_Left: key.virt = VKEY_LEFT; break;
        case XK_Up: key.virt = VKEY_UP; break;
        case XK_Right: key.virt = VKEY_RIGHT; break;
        case XK_Down: key.virt = VKEY_DOWN; break;
        case XK_Page_Up: key.virt = VKEY_PAGEUP; break;
        case XK_Page_Down: key.virt = VKEY_PAGEDOWN; break;
        case XK_Insert: key.virt = VKEY_INSERT; break;
        case XK_Delete: key.virt = VKEY_DELETE; break;
        default:
            // Function keys map by distance: XK_F3 lies 2 above XK_F1 and gives VKEY_F1 + 2. Text
            // from XLookupString is Latin-1, where one byte equals the code point, so an e with
            // acute arrives as 0xe9; control codes below 0x20 are left out.
            if (sym >= XK_F1 && sym <= XK_F12)
                key.virt = (uint8_t) (VKEY_F1 + (sym - XK_F1));
            else if ((event.state & ControlMask) != 0 && sym > XK_space && sym <= XK_asciitilde)
                key.character = (int32_t) sym; // Control turns letters into control codes; keep the key
            else if (length == 1 && (unsigned char) text[0] >= 0x20)
                key.character = (unsigned char) text[0];
            break;
    }
    if (event.state & ShiftMask) key.modifier |= MODIFIER_SHIFT;
    if (event.state & Mod1Mask) key.modifier |= MODIFIER_ALTERNATE;
    if (event.state & Mod4Mask) key.modifier |= MODIFIER_COMMAND;
    if (event.state & ControlMask) key.modifier |= MODIFIER_CONTROL;
    return key;
}
