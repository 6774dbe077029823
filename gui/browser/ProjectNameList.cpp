/*
 * Holds the shared names in a function-local static and takes the mutex inside each function that
 * touches them, so callers need no lock of their own.
 */
#include "gui/browser/ProjectNameList.h"

#include "content/index/ObjectIndex.h"

#include <mutex>

namespace
{
// Built on first use, which C++ makes thread-safe, so it is ready even during static
// initialisation.
std::mutex& projectNamesLock()
{
    static std::mutex lock;
    return lock;
}

XjStringList& projectNames()
{
    static XjStringList names;
    return names;
}
} // namespace

void ProjectNameList::add(const char* name)
{
    if (name == nullptr || name[0] == 0) return;
    std::lock_guard<std::mutex> guard(projectNamesLock());
    XjStringList& names = projectNames();
    if (names.indexOfText(name, false) >= 0) return;
    names.add(name);
    names.sortNoCase();
}

void ProjectNameList::remove(const char* name)
{
    if (name == nullptr) return;
    std::lock_guard<std::mutex> guard(projectNamesLock());
    XjStringList& names = projectNames();
    // Searches afresh after each removal, because removing a name shifts the positions behind it.
    for (int i = names.indexOfText(name, false); i >= 0; i = names.indexOfText(name, false))
        names.removeAt(i);
}

void ProjectNameList::copyTo(XjStringList& out)
{
    std::lock_guard<std::mutex> guard(projectNamesLock());
    out.assign(projectNames(), true);
}

void ProjectNameList::collectFrom(ObjectIndex& index)
{
    XjStringList values;
    index.getAttributeValues("Project", values, nullptr, nullptr, AttributeValueCounts());
    // add takes the lock for each name; holding it here as well would deadlock, since std::mutex
    // is not recursive.
    for (int i = 0; i < values.count; ++i)
        add(values.at(i)->getText());
}

void ProjectNameList::clear()
{
    std::lock_guard<std::mutex> guard(projectNamesLock());
    projectNames().removeAll();
}
