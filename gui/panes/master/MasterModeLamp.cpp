/*
 * Keeps a coloured strip in step with the input mapper's mode: showMode turns the mode into a lamp
 * state, which then decides visibility, colour and whether a click counts.
 */
#include "gui/panes/master/MasterModeLamp.h"

#include "platform/gui/CDrawContext.h"

MasterModeLamp::MasterModeLamp (const CRect& sizeIn, CControlListener* listenerIn) : CControl (sizeIn, listenerIn, -1)
{
    setVisible (false);
}

void MasterModeLamp::showMode (int mapMode)
{
    const MasterPaneRules::ModeLamp shown = MasterPaneRules::modeLampFor (mapMode);
    // Modes sharing a lamp, such as 1 and 2, cause no repaint, so repeated calls are cheap.
    if (shown == lamp)
        return;
    lamp = shown;
    setVisible (lamp != MasterPaneRules::ModeLamp::none);
    invalid();
}

void MasterModeLamp::draw (CDrawContext* context)
{
    if (lamp != MasterPaneRules::ModeLamp::none)
    {
        context->setFillColor (lamp == MasterPaneRules::ModeLamp::live ? CColor (255, 150, 40, 255) : CColor (170, 110, 255, 255));
        context->fillRect (size);
    }
    setDirty (false);
}

CMouseEventResult MasterModeLamp::onMouseDown (CPoint&, const CButtonState& buttons)
{
    if (lamp == MasterPaneRules::ModeLamp::none || ! (buttons & kLButton))
        return kMouseEventNotHandled;
    notifyValueChanged();
    return kMouseEventHandled;
}
