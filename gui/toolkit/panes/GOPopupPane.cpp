/*
 * Popup panes are toggled panes that start hidden and change visibility through setShown, which
 * gives subclasses their onHide call, or through broadcast, which hides them without it. The
 * progress variant shows itself as soon as progress is reported.
 */
#include "gui/toolkit/panes/GOPopupPane.h"

#include "gui/toolkit/controls/GOProgressBarControl.h"

GOPopupPane::GOPopupPane(CBitmap* bitmap, GOControlListener* parentListener, int x, int y, int width,
                         int height, int, int firstParameter)
    : GOToggledPane(parentListener, firstParameter)
{
    if (bitmap != nullptr)
    {
        // A control whose background is the bitmap draws it over its rectangle.
        backgroundCanvas = new CControl(CRect(x, y, x + width, y + height), nullptr, -1, bitmap);
        addControlAndRegister(backgroundCanvas);
    }
    setBackground(nullptr, x, y);
    setSecondBackground(nullptr, x, y);
    toggle(false);
}

GOPopupPane::~GOPopupPane()
{
    if (backgroundCanvas != nullptr)
    {
        // The pane deletes the canvas itself, so it must leave the control list first or the list
        // would keep a dangling pointer.
        removeControl(backgroundCanvas, false);
        delete backgroundCanvas;
    }
}

void GOPopupPane::setShown(bool show, CFrame* newFrame)
{
    if (newFrame != nullptr) setFrame(newFrame);
    // Runs before the toggle, and also when the popup is already hidden, so overrides must
    // tolerate repeated calls.
    if (!show) onHide();
    toggle(show);
}

void GOPopupPane::broadcast(int code)
{
    if (code <= kBroadcastFrameAttached) toggle(false);
    GOToggledPane::broadcast(code);
}

//==============================================================================
GOProgressBarPane::GOProgressBarPane(CBitmap* bitmap, int x, int y, int width, int height, const char* text)
    : GOPopupPane(bitmap, nullptr, x, y, width, height, 1, -1),
      bar(new GOProgressBarControl(x, y, text, width, height, true))
{
    bar->addToContainer(this);
    bar->setProgress(0);
}

GOProgressBarPane::~GOProgressBarPane()
{
    bar->removeFromContainer(this);
    delete bar;
}

void GOProgressBarPane::setProgress(int percent)
{
    bar->setProgress(percent);
    setDirty(true);
    // The null frame keeps whichever frame was set earlier.
    if (!isShown()) setShown(true, nullptr);
}
