/*
 * Keeps one text for the whole process behind a mutex: the first buildOnce() stores it, later
 * calls change nothing, and get() returns a copy.
 */
#include "gui/panes/common/ParameterMenuText.h"

#include <mutex>

namespace
{
std::mutex& descriptionLock()
{
    static std::mutex lock;
    return lock;
}
bool descriptionBuilt = false;
std::string& descriptionText()
{
    static std::string text;
    return text;
}
} // namespace

bool ParameterMenuText::buildOnce(const std::function<std::string()>& make)
{
    const std::lock_guard<std::mutex> guard(descriptionLock());
    if (descriptionBuilt) return false;
    descriptionBuilt = true;
    // make() runs with the lock held, so it must not call buildOnce() or get().
    descriptionText() = make();
    return true;
}

std::string ParameterMenuText::get()
{
    const std::lock_guard<std::mutex> guard(descriptionLock());
    return descriptionText();
}
