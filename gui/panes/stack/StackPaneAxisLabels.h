#pragma once

#include "platform/gui/CControl.h"

#include <string>

/**
    The stack page's axis label bar under the keyboard: the name of every C
    along the key axis. Its position follows the Live page's note naming:
    0 names key 60 "C3", 3 names it "C4" (the page sets no other position;
    1 and 2 draw as 0).
*/
class StackPaneAxisLabels : public CControl
{
public:
    static constexpr int kPositions = 4;
    static constexpr int kHeight = 14;

    /** area: the bar, key 0 at its left; keys are keyWidth pixels wide. */
    StackPaneAxisLabels (const CRect& area, int keyWidth);

    /** Shows position (0..3; others are refused). */
    void setPosition (int position);
    int getPosition() const { return position; }
    /** The text under key (a C: "C-2" .. "C8" at position 0), "" for other keys. */
    std::string labelOf (int key) const;

    void draw (CDrawContext* context) override;

private:
    int keyWidth;
    int position = 0;
};
