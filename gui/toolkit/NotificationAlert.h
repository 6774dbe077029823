#pragma once

#include "platform/gui/CView.h"

#include <string>

class GOFrame;

/**
    Message boxes of the editor: a title, a text and an OK button, shown as a
    modal view in the middle of the editor's frame until OK is clicked. Made
    on the stack where needed. Without a frame window the message goes to the
    diagnostics log instead.
*/
class NotificationAlert
{
public:
    /** Alerts shown over frame (may be null). */
    explicit NotificationAlert(GOFrame* frame) : frame(frame) {}
    virtual ~NotificationAlert() = default;

    /** Shows the message; 0. */
    virtual int alert(const char* title, const char* text);
    /** Shows a box with the title, the text and an OK button; 0. */
    virtual int show(const char* title, const char* text);
    /** alert("Notice", text) unless the text is empty; 0. */
    virtual int notice(const char* text);

private:
    GOFrame* frame;
};

/**
    The modal box of an alert: it takes every click while it is the frame's
    modal view; a click on its OK button takes it off the frame and deletes it.
*/
class AlertView : public CView
{
public:
    static constexpr int kWidth = 560;
    static constexpr int kHeight = 150;

    /** Centred in content of contentWidth x contentHeight. */
    AlertView(const char* title, const char* text, int contentWidth, int contentHeight, GOFrame* frame);

    void draw(CDrawContext* context) override;
    /** Every press is taken; one on the OK button closes the box. */
    CMouseEventResult onMouseDown(CPoint& where, const CButtonState& buttons) override;
    /** The OK button's rectangle (content coordinates). */
    CRect getOkRect() const;
    const std::string& getTitle() const { return title; }
    const std::string& getText() const { return text; }

    /** The alert that is frame's modal view now, or null. */
    static AlertView* shownOn(GOFrame& frame);
    /** Takes every alert off the frame and deletes it (before the frame's window closes). */
    static void closeAll(GOFrame& frame);

private:
    std::string title;
    std::string text;
    GOFrame* frame;
};
