#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <string>

class SimpleProjectObjectIndex;

/**
    The index refresh of a browser's refresh button: the index files are rebuilt
    on a worker of the thread pool (sub-pool 0), one refresh at a time in the
    process. The worker touches only the index (which has its own lock); the
    browser's controls stay with the editor thread, which learns of the end
    through takeFinished from its idle and only then resets its filters.

    The object is the browser's; its destructor waits for a rebuild in progress.
*/
class BrowserIndexRefresh
{
public:
    explicit BrowserIndexRefresh(SimpleProjectObjectIndex* index);
    ~BrowserIndexRefresh();

    BrowserIndexRefresh(const BrowserIndexRefresh&) = delete;
    BrowserIndexRefresh& operator=(const BrowserIndexRefresh&) = delete;

    /**
        Queues a rebuild of library (empty: every library, loaded again afterwards). False when a refresh
        runs anywhere in the process or the pool refused the job; nothing is started then.
    */
    bool start(const std::string& library);
    /** Whether this browser's rebuild was started and has not been taken yet. */
    bool isPending() const;
    /** True once after this browser's rebuild has ended (editor thread). */
    bool takeFinished();
    /** Whether a refresh runs anywhere in the process. */
    static bool isAnyRunning();

private:
    struct State;
    static void run(void* argument);

    std::shared_ptr<State> state;
};
