/*
 * Puts up message boxes and confirmations through the current DialogService, and also provides
 * AlertView, a box drawn inside the frame window itself. The NotificationAlert calls all end in
 * show with two C strings, so a subclass that overrides it sees every one. AlertView instead lives
 * on the frame's modal stack: it has to be put there with pushModalView, and closing it pops that
 * stack and then drops the box's reference.
 */
#include "gui/toolkit/frame/NotificationAlert.h"

#include "foundation/XjString.h"
#include "gui/toolkit/frame/DialogService.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/core/GuiFonts.h"
#include "platform/gui/CDrawContext.h"

#include <string>

namespace
{
constexpr CColor kBoxColour{236, 236, 236, 255};
constexpr CColor kEdgeColour{94, 182, 255, 255};
constexpr CColor kTextColour{0, 0, 0, 255};
constexpr int kOkWidth = 80;
constexpr int kOkHeight = 26;
} // namespace

int NotificationAlert::alert(const char* title, const char* text)
{
    // Only alert, and notice through it, is held back while dialogs are not allowed; show and
    // error do not make this test.
    if (!areDialogsAllowed()) return 1;
    return show(title, text);
}

int NotificationAlert::show(const char* title, const char* text)
{
    DialogService::getCurrent().showMessageBox(frame, title, text, DialogButtons::ok);
    return 0;
}

int NotificationAlert::show(const XjString& title, const XjString& text)
{
    return show(title.getText(), text.getText());
}

int NotificationAlert::error(const char* text)
{
    return show("Error", text);
}

int NotificationAlert::error(const XjString& text)
{
    return error(text.getText());
}

// Returns 0 whether or not a box appeared, so a caller that must know should use alert, which
// gives 1 when it was held back.
int NotificationAlert::notice(const char* text)
{
    if (text != nullptr && text[0] != 0) alert("Notice", text);
    return 0;
}

int NotificationAlert::notice(const XjString& text)
{
    return notice(text.getText());
}

int ErrorAlert::showError(const XjString& text)
{
    return error(text);
}

//==============================================================================
bool showConfirmation(int kind, const char* title, const char* text)
{
    // Unattended runs go on as if the user had agreed, so callers must expect true without anyone
    // having been asked.
    if (!areDialogsAllowed()) return true;
    return DialogService::getCurrent().showMessageBox(
        nullptr, title, text, kind == kDialogKindYesNo ? DialogButtons::yesNo : DialogButtons::okCancel);
}

// Takes the text first and the title last, the reverse of showConfirmation.
bool askConfirmation(const char* text, int kind, const char* title)
{
    return showConfirmation(kind, title, text);
}

bool confirmCaution(int kind, const char* text)
{
    return showConfirmation(kind, "Caution", text);
}

bool confirmCaution(int kind, const XjString& text)
{
    return confirmCaution(kind, text.getText());
}

void makeDialogKind(int& out, int kind)
{
    out = kind;
}

//==============================================================================
AlertView::AlertView(const char* titleIn, const char* textIn, int contentWidth, int contentHeight, GOFrame* frameIn)
    : CView(CRect(0, 0, kWidth, kHeight)),
      title(titleIn != nullptr ? titleIn : ""),
      text(textIn != nullptr ? textIn : ""),
      frame(frameIn)
{
    // In content of 800 x 600 this gives left 120 and top 225, so the box spans 120, 225 to 680,
    // 375. Content smaller than the box gives negative values, and the box then hangs over the
    // edges evenly.
    const CCoord left = (contentWidth - kWidth) / 2;
    const CCoord top = (contentHeight - kHeight) / 2;
    setViewSize(CRect(left, top, left + kWidth, top + kHeight), false);
    // The base was built at the origin, so the mouse area has to be set to the centred rectangle
    // as well.
    setMouseableArea(getViewSize());
}

// Measured from the box's lower right corner; for a box ending at 680, 375 the button is 584, 337
// to 664, 363. Drawing and hit testing both use it, so they cannot drift apart.
CRect AlertView::getOkRect() const
{
    const CRect& box = getViewSize();
    const CCoord left = box.right - 16 - kOkWidth;
    const CCoord top = box.bottom - 12 - kOkHeight;
    return CRect(left, top, left + kOkWidth, top + kOkHeight);
}

void AlertView::draw(CDrawContext* context)
{
    const CRect& box = getViewSize();
    context->setFillColor(kBoxColour);
    context->drawRect(box, kDrawFilled);
    context->setFrameColor(kEdgeColour);
    context->setLineWidth(2);
    context->drawRect(box, kDrawStroked);
    context->setFontColor(kTextColour);
    context->setFont(kBoldFont14);
    context->drawString(title.c_str(), CRect(box.left + 16, box.top + 10, box.right - 16, box.top + 32), kLeftText);
    // The text wraps at blanks into lines that fit the box.
    context->setFont(CFontDesc("ArialMT", 12));
    const CCoord width = box.width() - 32;
    CCoord y = box.top + 40;
    std::string line;
    size_t start = 0;
    // Words gather in line until the next one would pass the 528 units between the margins. A
    // single word wider than that gets a line of its own and is not split. Lines are 16 high from
    // 40 below the top, so four end at 104, above the button's top at 112; nothing limits their
    // number.
    while (start < text.size())
    {
        size_t end = text.find(' ', start);
        if (end == std::string::npos) end = text.size();
        const std::string word = text.substr(start, end - start);
        const std::string longer = line.empty() ? word : line + " " + word;
        if (!line.empty() && context->getStringWidth(longer.c_str()) > width)
        {
            context->drawString(line.c_str(), CRect(box.left + 16, y, box.right - 16, y + 16), kLeftText);
            y += 16;
            line = word;
        }
        else
            line = longer;
        start = end + 1;
    }
    // The loop draws a line only when the next word overflows it, so the last one is still waiting
    // here.
    if (!line.empty())
        context->drawString(line.c_str(), CRect(box.left + 16, y, box.right - 16, y + 16), kLeftText);
    const CRect ok = getOkRect();
    context->setFillColor(kEdgeColour);
    context->drawRect(ok, kDrawFilled);
    context->setFont(kBoldFont12);
    context->drawString("OK", ok, kCenterText);
    setDirty(false);
}

CMouseEventResult AlertView::onMouseDown(CPoint& where, const CButtonState&)
{
    // A press elsewhere is reported as handled, which keeps it from the views beneath.
    if (!getOkRect().pointInside(where)) return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
    // Nothing touches the box after it is gone.
    GOFrame* owner = frame;
    // Pops only when this box is the top modal view; otherwise the pop would take off someone
    // else's.
    if (owner != nullptr && shownOn(*owner) == this) owner->pushModalView(nullptr);
    forget();
    return kMouseDownEventHandledButDontNeedMovedOrUpEvents;
}

AlertView* AlertView::shownOn(GOFrame& frame)
{
    ContextualMenuCFrame* window = frame.getFrameWindow();
    return window != nullptr ? dynamic_cast<AlertView*>(window->getModalView()) : nullptr;
}

void AlertView::closeAll(GOFrame& frame)
{
    // Works down from the top of the stack and stops at the first modal view that is not an alert.
    // It needs the window still open: after closeWindow, shownOn finds nothing and the alerts
    // could no longer be reached.
    while (AlertView* alert = shownOn(frame))
    {
        frame.pushModalView(nullptr);
        alert->forget();
    }
}
