#pragma once

#include "foundation/XjString.h"
#include "gui/toolkit/panes/GOPopupPane.h"

#include <atomic>
#include <cstdint>

class GOKickButtonInvisible;
class GOOnOffButton;
class GOProgressBarControlWithUpdate;
class ThinningRule;
class ThinPane;
class ThinTrainer;

/**
    The popup form of the thinning editor: a ThinPane over a background image,
    a close area, an optional option button and, when the engine's memory use
    is watched, a memory meter with the figures as its text.
*/
class ThinZoomPane : public GOPopupPane
{
public:
    /** memorySource (may be null: no meter) is the share of memory in use, 0 to 1. */
    ThinZoomPane(int x, int y, GOControlListener* parent, ThinTrainer* trainer, int tagBase, int extraTag,
                 ThinningRule* rule, int optionTag, const std::atomic<float>* memorySource);
    ~ThinZoomPane() override;

    /** The memory figures in bytes as the meter's text ("Memory used %s mb (avail. %s)"); 0. */
    virtual int setMemoryUse(uint64_t used, uint64_t available);

    /** The close area hides the popup; every change then goes to the parent. */
    void valueChanged(CDrawContext* context, CControl* control) override;
    /** Hiding while training ends the training first, with a notice. */
    void setShown(bool show, CFrame* frame) override;
    /** The meter's tag sets the meter; other tags go to the panes. */
    void setParameterValue(int tag, float value) override;

    ThinPane* getThinPane() const { return thinPane; }
    GOKickButtonInvisible* getCloseButton() const { return closeButton; }
    GOOnOffButton* getOptionButton() const { return optionButton; }
    GOProgressBarControlWithUpdate* getMemoryMeter() const { return memoryMeter; }
    const XjString& getMemoryText() const { return memoryText; }

private:
    ThinPane* thinPane = nullptr;
    GOKickButtonInvisible* closeButton = nullptr;
    GOOnOffButton* optionButton = nullptr;
    GOProgressBarControlWithUpdate* memoryMeter = nullptr;
    XjString memoryText;
};
