/*
 * Trades buffer indexes through one atomic, so publishing a grain snapshot does not wait on the
 * readers' lock.
 */
#include "engine/part/LayerGrainSnapshot.h"

void LayerGrainExchange::publish()
{
    back = middle.exchange(back | kFresh, std::memory_order_acq_rel) & 3;
}

bool LayerGrainExchange::read(LayerGrainSnapshot& out)
{
    const std::lock_guard<std::mutex> lock(readers);
    if ((middle.load(std::memory_order_acquire) & kFresh) != 0)
    {
        // The old front buffer goes back for reuse, without the fresh mark.
        front = middle.exchange(front, std::memory_order_acq_rel) & 3;
        published = true;
    }
    requested.store(true, std::memory_order_release);
    if (!published)
    {
        out.count = 0;
        return false;
    }
    out = buffers[size_t(front)];
    return true;
}
