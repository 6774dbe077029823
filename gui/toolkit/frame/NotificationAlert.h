#pragma once

#include "platform/gui/CView.h"

#include <string>

class GOFrame;

class XjString;

/**
    Message boxes of the editor: a title, a text and an OK button, shown
    through the current dialog service (DialogService) over the editor's
    frame. Made on the stack where needed.
*/
class NotificationAlert
{
public:
    /** Alerts shown over frame (may be null: the service's default owner). */
    explicit NotificationAlert(GOFrame* frame) : frame(frame) {}
    virtual ~NotificationAlert() = default;

    /** 1 at once while dialogs are not allowed; otherwise show. */
    virtual int alert(const char* title, const char* text);
    /** Shows a box with the title, the text and an OK button; 0. */
    virtual int show(const char* title, const char* text);
    virtual int show(const XjString& title, const XjString& text);
    /** show("Error", text); 0. */
    virtual int error(const char* text);
    virtual int error(const XjString& text);
    /** alert("Notice", text) unless the text is empty; 0. */
    virtual int notice(const char* text);
    virtual int notice(const XjString& text);

protected:
    GOFrame* getOwner() const { return frame; }

private:
    GOFrame* frame;
};

/** The alert of the top pane: it adds one way to show an error text. */
class ErrorAlert : public NotificationAlert
{
public:
    using NotificationAlert::NotificationAlert;
    /** The same as error with the text. */
    virtual int showError(const XjString& text);
};

/** The kind of confirmation that offers Yes and No; any other kind offers OK and Cancel. */
constexpr int kDialogKindYesNo = 1;
constexpr int kDialogKindOkCancel = 0;

/** True without asking while dialogs are not allowed; else asks with Yes/No (kind 1) or OK/Cancel buttons
    and is true for Yes or OK. */
bool showConfirmation(int kind, const char* title, const char* text);
/** showConfirmation(kind, title, text). */
bool askConfirmation(const char* text, int kind, const char* title);
/** showConfirmation(kind, "Caution", text). */
bool confirmCaution(int kind, const char* text);
bool confirmCaution(int kind, const XjString& text);
/** Stores kind in out for the calls above. */
void makeDialogKind(int& out, int kind);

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
