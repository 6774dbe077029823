#pragma once

#include "gui/toolkit/frame/DialogService.h"

#include <functional>
#include <string>
#include <vector>

/** Answers every question with answer and keeps the titles and texts asked, while it lives; file selectors
    get chosen (none while it is empty) and are kept in requests. */
class ScriptedDialogs : public DialogService
{
public:
    ScriptedDialogs() { DialogService::setCurrent(this); }
    ~ScriptedDialogs() override { DialogService::setCurrent(nullptr); }
    bool showMessageBox(GOFrame*, const char* title, const char* text, DialogButtons) override
    {
        asked.push_back(std::string(title) + ": " + text);
        if (onAsk) onAsk();
        return answer;
    }
    std::vector<std::string> runFileSelector(GOFrame*, const FileSelectorRequest& request) override
    {
        requests.push_back(request);
        return chosen.empty() ? std::vector<std::string>{} : std::vector<std::string>{chosen};
    }
    std::vector<std::string> asked;
    /** Called as each question is asked (to look at what the program shows meanwhile). */
    std::function<void()> onAsk;
    bool answer = true;
    std::string chosen;
    std::vector<FileSelectorRequest> requests;
};
