#pragma once

/**
    Marks the calling thread as a reader of spigot data for the scope's lifetime.

    Span pointers handed out by SampleFileSpigot::getSpan, and the spigot a reader is
    attached to, stay valid until the scope that obtained them ends: whoever unpublishes
    sample data (a release of streamed memory, closing a spigot) calls
    synchronizeSpigotReaders() before freeing it. Entering and leaving are a few atomic
    operations; they never block or allocate, so audio threads use them freely. Scopes may
    nest.
*/
class SpigotReadScope
{
public:
    SpigotReadScope();
    ~SpigotReadScope();
    SpigotReadScope(const SpigotReadScope&) = delete;
    SpigotReadScope& operator=(const SpigotReadScope&) = delete;

private:
    int slot;
};

/**
    Waits until every reader scope that was entered before this call has ended. Data that
    was unpublished before the call can then be freed. Never call it on an audio thread or
    while holding a lock that a reader may wait for.
*/
void synchronizeSpigotReaders();
