/*
 * Moves a choice through its slot's states by atomic exchanges: post claims a free slot, copies
 * the name and only then marks it ready for takeAll.
 */
#include "engine/part/NamedChoiceQueue.h"

#include <cstring>

bool NamedChoiceQueue::post(int id, const char* name)
{
    if (name == nullptr || std::strlen(name) >= static_cast<size_t>(kNameBytes)) return false;
    cancel(id);
    for (Slot& s : slots)
    {
        uint64_t word = s.word.load();
        if (stateOf(word) != kFree || !s.word.compare_exchange_strong(word, pack(id, kWriting))) continue;
        busy.fetch_add(1);
        for (int i = 0; i < kNameBytes; ++i)
        {
            s.name[i].store(name[i], std::memory_order_relaxed);
            // Bytes after the NUL may be left from an earlier name.
            if (name[i] == 0) break;
        }
        s.word.store(pack(id, kReady));
        return true;
    }
    return false;
}

void NamedChoiceQueue::cancel(int id)
{
    for (Slot& s : slots)
    {
        // Each exchange succeeds only while the slot still holds a choice of id in that state.
        uint64_t expected = pack(id, kReady);
        if (s.word.compare_exchange_strong(expected, pack(id, kFree)))
        {
            busy.fetch_sub(1);
            continue;
        }
        // A taken slot still belongs to the worker, so it is only marked stale; stillWanted then
        // answers false and frees it.
        expected = pack(id, kTaken);
        s.word.compare_exchange_strong(expected, pack(id, kStale));
    }
}
