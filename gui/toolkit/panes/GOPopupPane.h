#pragma once

#include "gui/toolkit/panes/TabbedPane.h"

class GOProgressBarControl;

/**
    A pane shown over the others and hidden again: a toggled pane whose content
    page holds the popup's controls, optionally over a background image. It
    starts hidden; closing the editor or attaching a frame hides it.
*/
class GOPopupPane : public GOToggledPane
{
public:
    /** Placed at (x, y); with a bitmap, a background image over (x, y, x + width, y + height). */
    GOPopupPane(CBitmap* bitmap, GOControlListener* parent, int x, int y, int width, int height, int ignored,
                int tagBase);
    /** Deletes the background image. */
    ~GOPopupPane() override;

    /** Shows or hides the popup (hiding calls onHide first); a frame given becomes the popup's. */
    virtual void setShown(bool show, CFrame* frame);
    /** Called before the popup is hidden by setShown; subclasses save or apply their edits here. */
    virtual void onHide() {}

    /** Codes up to 4 hide the popup first (without onHide). */
    void broadcast(int code) override;
    /** The notification stops at a popup. */
    void paneShown(bool) override {}

    CControl* getBackgroundCanvas() const { return backgroundCanvas; }

protected:
    CControl* backgroundCanvas = nullptr;
};

/** A popup with a progress bar that shows itself when progress is reported. */
class GOProgressBarPane : public GOPopupPane
{
public:
    GOProgressBarPane(CBitmap* bitmap, int x, int y, int width, int height, const char* text);
    /** Takes the bar's displays off the popup and deletes the bar. */
    ~GOProgressBarPane() override;

    /** Sets the bar (at most 100 %) and shows the popup when it is hidden. */
    virtual void setProgress(int percent);

    GOProgressBarControl* getBar() const { return bar; }

protected:
    GOProgressBarControl* bar;
};
