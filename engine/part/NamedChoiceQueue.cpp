#include "engine/part/NamedChoiceQueue.h"

#include <cstring>

bool NamedChoiceQueue::post(int id, const char* name)
{
    if (name == nullptr || std::strlen(name) >= static_cast<size_t>(kNameBytes)) return false;
    cancel(id);
    for (Slot& s : slots)
    {
        int expected = kFree;
        if (!s.state.compare_exchange_strong(expected, kWriting)) continue;
        busy.fetch_add(1);
        s.id.store(id);
        for (int i = 0; i < kNameBytes; ++i)
        {
            s.name[i].store(name[i], std::memory_order_relaxed);
            if (name[i] == 0) break;
        }
        s.state.store(kReady);
        return true;
    }
    return false;
}

void NamedChoiceQueue::cancel(int id)
{
    for (Slot& s : slots)
    {
        if (s.id.load() != id) continue;
        int expected = kReady;
        if (s.state.compare_exchange_strong(expected, kFree))
        {
            busy.fetch_sub(1);
            continue;
        }
        expected = kTaken;
        s.state.compare_exchange_strong(expected, kStale);
    }
}
