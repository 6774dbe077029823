/*
 * Keeps the process's current dialog service and implements the default one. Its two methods fall
 * back to the default owner, turn alerts still shown in an open frame into boxes, then run their
 * own window and translate its result. An OK-only message with a frame takes a shorter path: it is
 * pushed as an alert and the call returns at once.
 */
#include "gui/toolkit/frame/DialogService.h"

#include "foundation/DiagnosticsLog.h"
#include "gui/toolkit/frame/ContextualMenuCFrame.h"
#include "gui/toolkit/frame/GOFrame.h"
#include "gui/toolkit/frame/NotificationAlert.h"
#include "platform/gui/CFileSelectorBox.h"
#include "platform/gui/CMessageBox.h"

#include <atomic>
#include <string>
#include <utility>
#include <vector>

namespace
{
WindowDialogService defaultService;
DialogService* currentService = nullptr;
GOFrame* defaultOwner = nullptr;
// Atomic, so it can be read and set from any thread, unlike the two plain pointers above.
std::atomic<bool> dialogsAllowed{true};

// The accepting button comes first, so index 0 means OK or Yes when showMessageBox reads the
// answer.
std::vector<std::string> buttonTexts(DialogButtons buttons)
{
    switch (buttons)
    {
    case DialogButtons::ok: return {"OK"};
    case DialogButtons::okCancel: return {"OK", "Cancel"};
    case DialogButtons::yesNo: return {"Yes", "No"};
    }
    return {"OK"};
}

/**
    A window dialog about to open over frame would cover the notices shown inside it and keep their OK
    from the clicks: each such notice, oldest first, is shown as a box above the editor and answered
    before the dialog opens.
*/
void raiseFrameNotices(GOFrame* owner, ContextualMenuCFrame* frame)
{
    if (owner == nullptr || frame == nullptr || !frame->isOpen()) return;
    std::vector<std::pair<std::string, std::string>> notices;
    while (AlertView* alert = AlertView::shownOn(*owner))
    {
        // The texts are copied before forget, after which the alert may no longer exist.
        notices.emplace_back(alert->getTitle(), alert->getText());
        // Pushing null has to take the alert off, since the loop ends only when shownOn finds
        // none.
        owner->pushModalView(nullptr);
        alert->forget();
    }
    // The walk goes backwards because the newest alert was collected first: with B shown over A
    // the list holds B, A, and the boxes appear as A, then B.
    for (auto notice = notices.rbegin(); notice != notices.rend(); ++notice)
        if (CMessageBox::run(frame, notice->first.c_str(), notice->second.c_str(), {"OK"}, 0) < 0)
            logMessage("%s: %s", notice->first.c_str(), notice->second.c_str());
}
} // namespace

void DialogService::setCurrent(DialogService* service)
{
    // The pointer is kept without ownership, so the service must stay alive until another one or
    // null is set.
    currentService = service;
}

DialogService& DialogService::getCurrent()
{
    return currentService != nullptr ? *currentService : defaultService;
}

void DialogService::setDefaultOwner(GOFrame* owner)
{
    defaultOwner = owner;
}

GOFrame* DialogService::getDefaultOwner()
{
    return defaultOwner;
}

bool areDialogsAllowed()
{
    return dialogsAllowed.load();
}

void setDialogsAllowed(bool allowed)
{
    dialogsAllowed = allowed;
}

//==============================================================================
bool WindowDialogService::showMessageBox(GOFrame* owner, const char* title, const char* text, DialogButtons buttons)
{
    if (owner == nullptr) owner = getDefaultOwner();
    ContextualMenuCFrame* frame = owner != nullptr ? owner->getFrameWindow() : nullptr;
    if (buttons == DialogButtons::ok && frame != nullptr)
    {
        // A notice needs no answer: it shows inside the editor, which stays responsive.
        const CRect content = owner->getFrameRect();
        owner->pushModalView(new AlertView(title, text, int(content.width()), int(content.height()), owner));
        return true;
    }
    raiseFrameNotices(owner, frame);
    const int answer = CMessageBox::run(frame != nullptr && frame->isOpen() ? frame : nullptr, title, text,
                                        buttonTexts(buttons), buttons == DialogButtons::ok ? 0 : 1);
    // A negative answer means the box gave no choice: the text goes to the log, a notice counts as
    // OK and a question as refused.
    if (answer < 0)
    {
        logMessage("%s: %s", title != nullptr ? title : "", text != nullptr ? text : "");
        return buttons == DialogButtons::ok;
    }
    return answer == 0;
}

std::vector<std::string> WindowDialogService::runFileSelector(GOFrame* owner, const FileSelectorRequest& request)
{
    if (owner == nullptr) owner = getDefaultOwner();
    ContextualMenuCFrame* frame = owner != nullptr ? owner->getFrameWindow() : nullptr;
    const CFileSelectorBox::Mode mode = request.kind == FileSelectorRequest::Kind::saveFile ? CFileSelectorBox::Mode::saveFile
                                        : request.kind == FileSelectorRequest::Kind::selectFolder
                                            ? CFileSelectorBox::Mode::selectFolder
                                            : CFileSelectorBox::Mode::openFile;
    raiseFrameNotices(owner, frame);
    const std::string path = CFileSelectorBox::run(frame != nullptr && frame->isOpen() ? frame : nullptr, mode,
                                                   request.title.c_str(), request.initialFolder, request.proposedName,
                                                   request.extensions);
    // An empty path becomes an empty list, not a list holding one empty string, so callers can
    // test for a cancelled selector with empty().
    if (path.empty()) return {};
    return {path};
}
