#pragma once

#include "foundation/XjString.h"

#include <functional>
#include <mutex>

/**
    What an engine asks of the browser that lists its entries: step to the previous
    or next entry and load it, load entry n, the name of entry n, and step a filter
    column's choice by a controller value. The browser (a pane of the editor)
    implements it; the engine reaches it only through an ObjectLoaderSlot.
*/
class ObjectLoader
{
public:
    virtual ~ObjectLoader() = default;
    virtual void stepAndLoad(bool forward) = 0;
    virtual void loadEntryAt(int n) = 0;
    virtual void getEntryName(int n, XjString& out) = 0;
    virtual void stepColumnChoice(bool forward, int column, float value) = 0;
};

/**
    The engine's hold on its browser's ObjectLoader. The browser registers itself
    when it is built and leaves when it is destroyed; leaving waits for a call in
    progress, so no call reaches a browser whose editor has closed. Any thread.
*/
class ObjectLoaderSlot
{
public:
    /** Registers loader (replacing any other). */
    void set(ObjectLoader* loader);
    /** Empties the slot when loader is the registered one (after a call in progress ends). */
    void clear(ObjectLoader* loader);
    bool isSet() const;

    /** The registered loader's operations; false (and an empty name) without one. */
    bool stepAndLoad(bool forward);
    bool loadEntryAt(int n);
    bool getEntryName(int n, XjString& out);
    bool stepColumnChoice(bool forward, int column, float value);

    /**
        Who follows the list (remote control): told when a browser comes or goes and when the registered
        one's rows change. Called under the slot's lock, on the browser's thread: it must only take note.
        Empty to stop; a follower stops before it goes.
    */
    void setListListener(std::function<void()> listener);
    /** The registered browser's rows changed: tells the list listener. */
    void listChanged();

private:
    mutable std::recursive_mutex lock;
    ObjectLoader* loader = nullptr;
    std::function<void()> listListener;
};
