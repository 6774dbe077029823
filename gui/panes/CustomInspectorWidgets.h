#pragma once

#include "platform/gui/CColor.h"

class CControlListener;
class GOTextDisplay;
class GOTextDisplayOnOff;

/** The look the custom page's inspector, routing area and control list share. */
namespace CustomInspectorStyle
{
constexpr CColor kText{220, 220, 220, 255};
constexpr int kRowHeight = 17, kRowPitch = 21;
} // namespace CustomInspectorStyle

/** A text button of the inspector, kRowHeight high; with toggles an on/off switch, else a push button. */
GOTextDisplayOnOff* makeInspectorButton(int x, int y, int width, CControlListener* listener, int tag, bool toggles,
                                        const char* text);
/** A mouse-transparent text of colour on no background. */
GOTextDisplay* makeInspectorText(int x, int y, int width, int height, const char* text, const CColor& colour);
