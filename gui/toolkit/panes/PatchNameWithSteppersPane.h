#pragma once

#include "foundation/XjString.h"
#include "gui/toolkit/core/GOPane.h"

class GOCanvas;
class GOKickButton;
class GOKickButtonInvisible;
class GOTextDisplay;

/**
    A patch name over an invisible click area, with a pair of previous/next
    arrows beside it. The click area and the arrows report to the listener given
    at construction, not to this pane.
*/
class PatchNameWithSteppersPane : public GOPane
{
public:
    /**
        The click area spans x .. right, 30 high; the name is centred in textX .. right
        at textY; the arrows lie at (right + 3, arrowY), the down arrow under the up
        arrow by half the up bitmap's height. Null arrow bitmaps take the store's
        standard arrows. suffix is shown after a name of "default".
    */
    PatchNameWithSteppersPane(GOControlListener* listener, int ignored, int x, int y, int textX, int textY,
                              int right, int arrowY, CBitmap* backgroundBitmap, CBitmap* upBitmap,
                              CBitmap* downBitmap, const char* suffix);
    ~PatchNameWithSteppersPane() override;

    /** Shows name; a name of "default" (any case) gets a blank and the suffix after it. */
    void setName(const char* name);

    GOKickButtonInvisible* getClickArea() const { return clickArea; }
    GOTextDisplay* getNameDisplay() const { return nameDisplay; }
    GOCanvas* getBackgroundCanvas() const { return backgroundCanvas; }
    GOKickButton* getUpArrow() const { return upArrow; }
    GOKickButton* getDownArrow() const { return downArrow; }

    /** Bitmap ids of the standard up and down arrows. */
    static constexpr int kUpArrowBitmap = 5012;
    static constexpr int kDownArrowBitmap = 5011;

private:
    XjString suffix;
    GOKickButtonInvisible* clickArea;
    GOCanvas* backgroundCanvas = nullptr;
    GOTextDisplay* nameDisplay;
    GOKickButton* upArrow;
    GOKickButton* downArrow;
};
