/*
 * Builds a patch name display with an up and a down arrow beside it, and swaps in the name text on
 * request. The constructor creates the child controls and passes the caller's listener to the
 * click area and the arrows, so their events do not come through here. The name and the optional
 * background are only drawn. After that, setName is the one call that changes what is shown, and
 * the destructor takes the children out and deletes them.
 */
#include "gui/toolkit/panes/PatchNameWithSteppersPane.h"

#include "gui/toolkit/core/GOCanvas.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/text/GOTextDisplay.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

#include <strings.h>

#include <string>

PatchNameWithSteppersPane::PatchNameWithSteppersPane(GOControlListener* listener, int, int x, int y, int textX,
                                                     int textY, int right, int arrowY, CBitmap* backgroundBitmap,
                                                     CBitmap* upBitmap, CBitmap* downBitmap,
                                                     const char* suffixText)
    : GOPane(nullptr, -1), suffix(suffixText != nullptr ? suffixText : "")
{
    clickArea = new GOKickButtonInvisible(x, y, listener, right - x, 30);
    addControlAndRegister(clickArea);
    if (backgroundBitmap != nullptr)
    {
        backgroundCanvas = new GOCanvas(x, y, backgroundBitmap, nullptr, -1);
        // The canvas starts at the same corner as the click area. With its mouse handling off, as
        // for the name below, clicks there are left to the click area.
        backgroundCanvas->setMouseEnabled(false);
        addControlAndRegister(backgroundCanvas);
    }
    nameDisplay = new GOTextDisplay(textX, textY, right - textX, 23, nullptr, -1, 1, 0);
    nameDisplay->setMouseEnabled(false);
    nameDisplay->setTransparency(true);
    nameDisplay->setBackColor(CColor(255, 255, 255, 0));
    nameDisplay->setFrameColor(CColor(255, 255, 255, 0));
    nameDisplay->setFontColor(CColor(94, 182, 255, 255));
    nameDisplay->setFont(CFontDesc("ArialMT", 14, kBoldFace));
    nameDisplay->setHoriAlign(kCenterText);
    addControlAndRegister(nameDisplay);

    if (upBitmap == nullptr && downBitmap == nullptr)
    {
        upBitmap = getBitmap(kUpArrowBitmap);
        downBitmap = getBitmap(kDownArrowBitmap);
    }
    // The down arrow starts half an up bitmap below the up arrow: with arrowY 100 and a bitmap 40
    // high it starts at 120. Without an up bitmap the offset is 0.
    const int upHeight = upBitmap != nullptr ? int(upBitmap->getHeight()) : 0;
    upArrow = new GOKickButton(right + 3, arrowY, listener, -1, upBitmap, false);
    downArrow = new GOKickButton(right + 3, arrowY + upHeight / 2, listener, -1, downBitmap, false);
    upArrow->setContextualMenuKind(0);
    downArrow->setContextualMenuKind(0);
    addControl(downArrow);
    addControl(upArrow);
}

PatchNameWithSteppersPane::~PatchNameWithSteppersPane()
{
    // Each control leaves the pane before it is deleted, so the pane holds no pointer to a dead
    // control. The background may be null, which is why the second loop tests for it.
    for (CControl* arrow : {static_cast<CControl*>(upArrow), static_cast<CControl*>(downArrow)})
    {
        removeControl(arrow, false);
        delete arrow;
    }
    for (CControl* control : {static_cast<CControl*>(nameDisplay), static_cast<CControl*>(backgroundCanvas),
                              static_cast<CControl*>(clickArea)})
    {
        if (control == nullptr) continue;
        removeControl(control, false);
        delete control;
    }
}

void PatchNameWithSteppersPane::setName(const char* name)
{
    std::string shown = name != nullptr ? name : "";
    // The comparison ignores case but the caller's spelling is kept: "Default" with the suffix
    // "Kit" is shown as "Default Kit". A null name has become an empty text by now and gets no
    // suffix.
    if (strcasecmp(shown.c_str(), "default") == 0)
    {
        shown += ' ';
        if (suffix.getText() != nullptr) shown += suffix.getText();
    }
    nameDisplay->setText(shown.c_str());
}
