#pragma once

#include "gui/panes/effects/EffectKindLayout.h"

#include <string>
#include <vector>

class CBitmap;
class CControl;
class GOPane;

/**
    The controls of an effect kind's page: each parameter gets the control its kind's registry
    entry names (knob, value menu, switch, display strip or lamps, momentary button, button column
    or bar, or an invisible placeholder), with the registry's texts, default and images. Where the
    image archive lacks a control's picture, a drawn strip stands in for it, so every control shows.
*/
namespace EffectKindControls
{
/** What make gives: the control (null when none is made) and a drawn strip its maker must release. */
struct Made
{
    CControl* control = nullptr;
    CBitmap* ownedStrip = nullptr;
};

/**
    Makes the control of cell (parameter cell.parameter of kind) for the row whose column centre
    is centreX and whose top is top; pane is the listener, tag the parameter's flat id. The control
    is placed on the page the cell names; the caller adds it to the pane.
*/
Made make(const EffectKindLayout::Cell& cell, int kind, GOPane* pane, int tag, int centreX, int top);

/** The registry's menu texts of parameter n of kind: entries 0, 1, ... up to the first empty one. */
std::vector<std::string> menuTexts(int kind, int n);

/** Whether a cell's control only shows (meters, lamps, placeholders) and takes no mouse. */
bool isDisplayOnly(int controlKind);
} // namespace EffectKindControls
