#pragma once

#include "gui/toolkit/core/GOControlListener.h"
#include "gui/toolkit/text/GOTextDisplay.h"

class FileDropHandler;
class GOPane;

/**
    A text area that takes files dropped from outside the window and, when
    clicks are enabled, opens a file chooser on a click. Every file reaches
    the file handler as a path.
*/
class OnDropDetector : public GOTextDisplayOnOff, public GOControlListener
{
public:
    /** extension and title default to "mid" and "Select MIDI File" when null. */
    OnDropDetector(FileDropHandler* handler, GOPane* owner, int x, int y, int width, int height, bool clickEnabled,
                   const char* extension = nullptr, const char* title = nullptr);
    ~OnDropDetector() override;

    /** Every dropped file goes to the handler; text items are ignored. Handled. */
    bool onDrop(CDragContainer* drag, const CPoint& where) override;
    /** Its own click: asks for one file, starting at the last chooser path, and hands it over. */
    void valueChanged(CDrawContext* context, CControl* control) override;

    GOPane* getOwner() const { return owner; }
    const XjString& getExtension() const { return extension; }
    const XjString& getTitle() const { return title; }

private:
    FileDropHandler* handler;
    GOPane* owner;
    bool clickEnabled;
    XjString extension;
    XjString title;
};
