/*
 * Swaps spring responses under a running audio thread by moving three convolver pairs between
 * roles packed into one atomic word. A load fills a pair that has no role and publishes it;
 * takePublished makes it incoming and promoteIncoming makes it active, which leaves the former
 * active pair free for a later load. Each role change is a compare-exchange on the whole word, so
 * a change made by the other thread is never overwritten.
 */
#include "effects/studio/SpringConvolverSets.h"

SpringConvolverSets::SpringConvolverSets()
{
    for (auto& set : sets)
        for (auto& c : set)
            c = std::make_unique<ResamplingConvolver>();
}

void SpringConvolverSets::setSampleRate (float rate)
{
    const std::lock_guard<std::mutex> guard (loadLock);
    for (auto& set : sets)
        for (auto& c : set)
            c->setSampleRate (rate);
}

void SpringConvolverSets::loadInto (int set, const float* response, int count, float tension, int maxLength)
{
    for (auto& c : sets[set])
    {
        c->setImpulse (response, count, tension, maxLength);
        c->reset();
    }
}

void SpringConvolverSets::load (const float* response, int count, float tension, int maxLength)
{
    const std::lock_guard<std::mutex> guard (loadLock);
    // Take back a pair that was published but not yet taken: it is free again.
    int w = roles.load (std::memory_order_acquire);
    // A failed exchange reloads w, so the loop also ends when the audio thread takes the pair
    // first.
    while (publishedOf (w) != kNone
           && !roles.compare_exchange_weak (w, pack (activeOf (w), incomingOf (w), kNone), std::memory_order_acq_rel))
    {
    }
    // With nothing published the audio thread can only retire pairs, never pick up a free one.
    w = roles.load (std::memory_order_acquire);
    // At most two of the three pairs are in use here, so the search ends at 2 or below: active 0
    // and incoming 1 give 2. kNone is 3 and matches no pair.
    int free = 0;
    while (free == activeOf (w) || free == incomingOf (w))
        ++free;
    loadInto (free, response, count, tension, maxLength);
    // Retried because the audio thread may promote its incoming pair during the load. The release
    // order makes the loaded impulse visible to the thread that takes the pair.
    while (!roles.compare_exchange_weak (w, pack (activeOf (w), incomingOf (w), free), std::memory_order_acq_rel))
    {
    }
}

void SpringConvolverSets::loadActive (const float* response, int count, float tension, int maxLength)
{
    const std::lock_guard<std::mutex> guard (loadLock);
    loadInto (activeOf (roles.load (std::memory_order_acquire)), response, count, tension, maxLength);
}

bool SpringConvolverSets::takePublished()
{
    int w = roles.load (std::memory_order_acquire);
    while (publishedOf (w) != kNone)
        if (roles.compare_exchange_weak (w, pack (activeOf (w), publishedOf (w), kNone), std::memory_order_acq_rel))
            return true;
    return false;
}

void SpringConvolverSets::promoteIncoming()
{
    int w = roles.load (std::memory_order_acquire);
    // With active 0 and incoming 1 the roles become active 1 and incoming none, while a pair
    // published meanwhile keeps its place.
    while (incomingOf (w) != kNone
           && !roles.compare_exchange_weak (w, pack (incomingOf (w), kNone, publishedOf (w)), std::memory_order_acq_rel))
    {
    }
}

void SpringConvolverSets::process (int ch, SampleBlock& out, const SampleBlock& in)
{
    sets[activeOf (roles.load (std::memory_order_acquire))][ch]->process (out, in);
}

void SpringConvolverSets::reset()
{
    const int w = roles.load (std::memory_order_acquire);
    for (auto& c : sets[activeOf (w)])
        c->reset();
    if (incomingOf (w) != kNone)
        for (auto& c : sets[incomingOf (w)])
            c->reset();
}

const ResamplingConvolver& SpringConvolverSets::active (int ch) const
{
    return *sets[activeOf (roles.load (std::memory_order_acquire))][ch];
}
