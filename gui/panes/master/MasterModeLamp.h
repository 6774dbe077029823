#pragma once

#include "gui/panes/master/MasterPaneRules.h"
#include "platform/gui/CControl.h"

/**
    The top pane's mode lamp: a strip lit in one colour while the input mapper
    plays a Live mode and in another while it stacks the parts, hidden
    otherwise. A left click on the lit lamp tells the listener (the top pane
    then shows the "Multi" tab, where the modes are set).
*/
class MasterModeLamp : public CControl
{
public:
    MasterModeLamp (const CRect& size, CControlListener* listener);

    /** Shows the lamp for the input mapper's mode ("Live Mode", 0..4); hidden for off. */
    void showMode (int mapMode);
    MasterPaneRules::ModeLamp getLamp() const { return lamp; }

    void draw (CDrawContext* context) override;
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;

private:
    MasterPaneRules::ModeLamp lamp = MasterPaneRules::ModeLamp::none;
};
