#pragma once

#include "platform/gui/CControl.h"

#include <functional>
#include <string>
#include <vector>

/**
    The top pane's bar of tab buttons: eight part buttons and two wider page
    buttons side by side, each drawn as a labelled cell. A press selects the
    button under the mouse and tells the listener; the value is the selected
    button's index (not normalised). The control covers a backdrop strip that it
    fills with the header's colour, so that the buttons lie on a plain ground.
*/
class MasterTabBar : public CControl
{
public:
    /** Widths of the part buttons and of the two page buttons. */
    static constexpr int kPartWidth = 33;
    static constexpr int kPageWidth = 67;
    static constexpr int kHeight = 20;
    static constexpr int kButtonCount = 10;

    /** backdrop: the strip the bar covers; (x, y): the top left corner of the first button. */
    MasterTabBar (const CRect& backdrop, int x, int y, CControlListener* listener);

    /** The button under a point of the bar's parent, -1 when none. */
    int buttonAt (const CPoint& where) const;
    /** The rectangle of button i in the parent's coordinates. */
    CRect buttonRect (int i) const;
    int getSelected() const { return selected; }
    /** Selects button i without telling the listener (-1: none, for the pages without a button). */
    void setSelected (int i);

    /** Lights or darkens part i's activity lamp, a strip above its button. */
    void setLampLit (int part, bool lit);
    bool isLampLit (int part) const { return part >= 0 && part < 8 && lamps[size_t (part)]; }

    /**
        Starts and stops the audition of a right press: (part, 1) when the right button goes down on part's
        button, (-1, 2) for every part when it is released. Empty: right presses do nothing.
    */
    std::function<void (int part, int state)> onAudition;
    bool isAuditioning() const { return auditioning; }
    /** Stops a running audition (the release, or the bar going away while the button is still down). */
    void endAudition();

    void draw (CDrawContext* context) override;
    CMouseEventResult onMouseDown (CPoint& where, const CButtonState& buttons) override;
    CMouseEventResult onMouseUp (CPoint& where, const CButtonState& buttons) override;

private:
    std::vector<std::string> labels;
    CPoint origin;
    bool lamps[8] = {};
    int selected = 0;
    bool auditioning = false;
};
