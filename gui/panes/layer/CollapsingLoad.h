#pragma once

#include <functional>
#include <mutex>

/**
    The loads of one browser: one job at a time, and requests made while a job is
    queued or running collapse into one further load of the latest request, taken
    when the running load ends. Shared by the editor thread (request, refused, close)
    and the job (run); the browser keeps it in a shared block that outlives the pane
    while a job holds it.
*/
template <typename Request>
class CollapsingLoad
{
public:
    /** Stores the request; true when the caller must start a job (none was pending). */
    bool request(Request next)
    {
        std::lock_guard<std::mutex> guard(requestLock);
        latest = std::move(next);
        if (pending)
        {
            again = true;
            return false;
        }
        pending = true;
        return true;
    }

    /** The pool refused the job: it never runs to clear the pending flag, so it is cleared here. */
    void refused()
    {
        std::lock_guard<std::mutex> guard(requestLock);
        pending = again = false;
    }

    /** The job: load for each request taken, then afterLast for the load that no further request followed. */
    void run(const std::function<void(const Request&)>& load, const std::function<void(const Request&)>& afterLast)
    {
        std::lock_guard<std::mutex> guard(loadLock);
        Request next;
        for (bool first = true; takeNext(next, first); first = false)
        {
            load(next);
            bool last = false;
            {
                std::lock_guard<std::mutex> flags(requestLock);
                last = !again;
            }
            if (last && afterLast) afterLast(next);
        }
    }

    /** No further load starts; waits for a load in progress. */
    void close()
    {
        {
            std::lock_guard<std::mutex> guard(requestLock);
            closing = true;
        }
        std::lock_guard<std::mutex> wait(loadLock);
    }

    /** Holds off loads while the caller works on what a load would replace (until the lock goes). */
    std::unique_lock<std::mutex> holdLoads() { return std::unique_lock<std::mutex>(loadLock); }

    /** Whether a job is queued or running. */
    bool isPending() const
    {
        std::lock_guard<std::mutex> guard(requestLock);
        return pending;
    }

private:
    /** Takes the latest request, or ends the run (clearing the pending flag) when none is left. */
    bool takeNext(Request& out, bool first)
    {
        std::lock_guard<std::mutex> guard(requestLock);
        if (closing || (!first && !again))
        {
            pending = false;
            return false;
        }
        again = false;
        out = latest;
        return true;
    }

    /** Held for a whole run; close takes it to wait for a load in progress. */
    std::mutex loadLock;
    /** Guards the flags and the request. */
    mutable std::mutex requestLock;
    bool pending = false;
    bool again = false;
    bool closing = false;
    Request latest;
};
