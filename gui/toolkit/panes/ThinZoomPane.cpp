/*
 * Puts a ThinPane into a popup with a background, a close button and, on request, an option button
 * and a memory meter. The popup is the inner pane's listener and passes its changes on to the
 * parent unchanged. Hiding goes through setShown, which first completes a running training; the
 * close button takes that route too. The meter reads its text by reference from the popup, so
 * setMemoryUse only has to replace the text and refresh the meter.
 */
#include "gui/toolkit/panes/ThinZoomPane.h"

#include "foundation/TextHelpers.h"
#include "gui/toolkit/controls/GOKickButton.h"
#include "gui/toolkit/controls/GOOnOffButton.h"
#include "gui/toolkit/controls/GOProgressBarControl.h"
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "gui/toolkit/panes/ThinPane.h"
#include "platform/gui/CBitmap.h"

#include <cstdio>
#include <string>

namespace
{
constexpr int kThinZoomBackgroundBitmap = 6246;
constexpr int kThinZoomOptionBitmap = 6247;

/** A memory meter whose text is the popup's memory figures, kept over every progress update. */
class ThinMemoryMeter : public GOProgressBarControlWithUpdate
{
public:
    ThinMemoryMeter(const std::atomic<float>* source, int x, int y, const XjString& textIn)
        : GOProgressBarControlWithUpdate(source, x, y, nullptr, 250, 16, true, nullptr), text(textIn)
    {
    }
    void setProgress(int p) override
    {
        // The base call comes first, because the text it leaves on the meter is then replaced by
        // the memory figures.
        GOProgressBarControlWithUpdate::setProgress(p);
        setText(text.getText() != nullptr ? text.getText() : "");
    }

private:
    // Not a copy: a new text assigned by the owner appears at the next setProgress. The owner's
    // string must outlive the meter.
    const XjString& text;
};

int thinZoomBitmapWidth(CBitmap* b)
{
    // Without a bitmap the size becomes 0, so the constructor can measure the background before
    // knowing that it was found.
    return b != nullptr ? int(b->getWidth()) : 0;
}
int thinZoomBitmapHeight(CBitmap* b)
{
    return b != nullptr ? int(b->getHeight()) : 0;
}
} // namespace

ThinZoomPane::ThinZoomPane(int x, int y, GOControlListener* parentListener, ThinTrainer* trainer, int tagBase,
                           int extraTag, ThinningRule* rule, int optionTag,
                           const std::atomic<float>* memorySource)
    : GOPopupPane(getBitmap(kThinZoomBackgroundBitmap), parentListener, x, y,
                  thinZoomBitmapWidth(getBitmap(kThinZoomBackgroundBitmap)),
                  thinZoomBitmapHeight(getBitmap(kThinZoomBackgroundBitmap)), 0, tagBase)
{
    // Positions are relative to the inner pane, which itself sits at (x + 144, y - 8). The
    // velocity menu at (190, 118) thus lands at (x + 334, y + 110).
    ThinPaneLayout layout;
    layout.velocityMenu = CPoint(190, 118);
    layout.roundRobinMenu = CPoint(190, 78);
    layout.layerMenu = CPoint(190, 158);
    layout.pitchMenu = CPoint(528, 78);
    layout.trainButton = CPoint(630, 78);
    layout.extraButton = CPoint(522, 110);
    layout.menuFont = CFontDesc("ArialMT", 12);
    thinPane =
        new ThinPane(x + 144, y - 8, this, false, trainer, tagBase, extraTag, rule, false, nullptr, layout);
    addPane(thinPane);
    closeButton = new GOKickButtonInvisible(x + 675, y + 14, this, 30, 30);
    addControlAndRegister(closeButton);
    if (optionTag >= 0)
    {
        optionButton =
            new GOOnOffButton(x + 670, y + 149, this, optionTag, getBitmap(kThinZoomOptionBitmap), false);
        addControlAndRegister(optionButton);
    }
    if (memorySource != nullptr)
    {
        memoryMeter = new ThinMemoryMeter(memorySource, x + 461, y + 46, memoryText);
        memoryMeter->addToContainer(getContentPage());
        memoryMeter->setProgress(0); // the figures, not a percentage, are the meter's text
    }
}

ThinZoomPane::~ThinZoomPane()
{
    // The children are taken off the pane before deletion, so the base destructors find no
    // pointers to them.
    removePane(thinPane, true);
    delete thinPane;
    for (CControl* control : {static_cast<CControl*>(optionButton), static_cast<CControl*>(closeButton)})
    {
        if (control == nullptr) continue;
        removeControl(control, true);
        delete control;
    }
    if (memoryMeter != nullptr)
    {
        // Undoes addToContainer on the same page. The meter is deleted in the destructor body,
        // while the text it refers to still exists.
        memoryMeter->removeFromContainer(getContentPage());
        delete memoryMeter;
    }
}

int ThinZoomPane::setMemoryUse(uint64_t used, uint64_t available)
{
    // Byte counts are divided as whole numbers, so fractions are dropped: 1,610,612,736 bytes give
    // 1536, and anything under 1,048,576 bytes gives 0.
    const uint64_t mb = uint64_t(1) << 20;
    const std::string usedText = formatThousands(used / mb);
    char text[128];
    if (available == 0)
        std::snprintf(text, sizeof(text), "Memory used %s mb", usedText.c_str());
    else
        std::snprintf(text, sizeof(text), "Memory used %s mb (avail. %s)", usedText.c_str(),
                      formatThousands(available / mb));
    memoryText = text;
    // Sets the percentage it already has, just to make the meter fetch the new text.
    if (memoryMeter != nullptr) memoryMeter->setProgress(memoryMeter->getPercent());
    return 0;
}

void ThinZoomPane::valueChanged(CDrawContext* context, CControl* control)
{
    // If this ends a training with recorded notes, the parent first hears of the velocity menu and
    // only afterwards of the close button.
    if (control != nullptr && control == closeButton) setShown(false, nullptr);
    if (GOControlListener* up = getParentListener()) up->valueChanged(context, control);
}

void ThinZoomPane::setShown(bool show, CFrame* frame)
{
    // Only a training in progress is ended: notes kept from an earlier training must not override a
    // pitch choice made since.
    if (!show && thinPane != nullptr && thinPane->isTraining()) thinPane->finishTraining(true);
    GOPopupPane::setShown(show, frame);
}

void ThinZoomPane::setParameterValue(int tag, float value)
{
    // Controls without a parameter carry the tag -1, so a negative tag must not be matched against
    // the meter.
    if (memoryMeter != nullptr && tag >= 0 && tag == memoryMeter->getTag())
        memoryMeter->setProgressFromValue(value);
    else
        GOPane::setParameterValue(tag, value);
}
