/*
 * Passes an engine's requests on to the browser registered at that moment. Each call holds the
 * lock until the browser returns, which is what makes clear wait for a call running on another
 * thread. The lock is recursive because set and clear call listChanged while already holding it.
 */
#include "content/index/ObjectLoader.h"

#include <utility>

using LoaderGuard = std::lock_guard<std::recursive_mutex>;

void ObjectLoaderSlot::set(ObjectLoader* newLoader)
{
    LoaderGuard guard(lock);
    loader = newLoader;
    listChanged();
}

void ObjectLoaderSlot::clear(ObjectLoader* leaving)
{
    LoaderGuard guard(lock);
    // A browser that was already replaced must not remove its successor: after set(A) and set(B),
    // clear(A) leaves B registered and tells no one.
    if (loader != leaving) return;
    loader = nullptr;
    listChanged();
}

bool ObjectLoaderSlot::isSet() const
{
    LoaderGuard guard(lock);
    return loader != nullptr;
}

bool ObjectLoaderSlot::stepAndLoad(bool forward)
{
    LoaderGuard guard(lock);
    if (loader == nullptr) return false;
    loader->stepAndLoad(forward);
    return true;
}

bool ObjectLoaderSlot::loadEntryAt(int n)
{
    LoaderGuard guard(lock);
    if (loader == nullptr) return false;
    loader->loadEntryAt(n);
    return true;
}

bool ObjectLoaderSlot::getEntryName(int n, XjString& out)
{
    LoaderGuard guard(lock);
    // Emptied before the test so that no old name survives when no browser is registered.
    out = "";
    if (loader == nullptr) return false;
    loader->getEntryName(n, out);
    return true;
}

bool ObjectLoaderSlot::stepColumnChoice(bool forward, int column, float value)
{
    LoaderGuard guard(lock);
    if (loader == nullptr) return false;
    loader->stepColumnChoice(forward, column, value);
    return true;
}

void ObjectLoaderSlot::setListListener(std::function<void()> listener)
{
    LoaderGuard guard(lock);
    listListener = std::move(listener);
}

void ObjectLoaderSlot::listChanged()
{
    LoaderGuard guard(lock);
    if (listListener) listListener();
}
