#pragma once

#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <mutex>
#include <string>
#include <vector>

/** Records the files a loader is asked for; while held, a load waits at the gate until released. */
class LoadGate
{
public:
    /** Records the load, then waits while the gate is held. */
    void pass(const std::string& path, const std::string& library)
    {
        std::unique_lock<std::mutex> lock(gateLock);
        loads.push_back(path);
        libraries.push_back(library);
        changed.notify_all();
        changed.wait(lock, [this] { return !held; });
    }
    void hold()
    {
        std::lock_guard<std::mutex> lock(gateLock);
        held = true;
    }
    void release()
    {
        {
            std::lock_guard<std::mutex> lock(gateLock);
            held = false;
        }
        changed.notify_all();
    }
    /** Waits (at most 5 s) until count loads have begun. */
    bool waitForLoads(size_t count)
    {
        std::unique_lock<std::mutex> lock(gateLock);
        return changed.wait_for(lock, std::chrono::seconds(5), [&] { return loads.size() >= count; });
    }
    /** The file names of the loads, without folder and extension, in order. */
    std::vector<std::string> loadedNames()
    {
        std::lock_guard<std::mutex> lock(gateLock);
        std::vector<std::string> names;
        for (const std::string& path : loads) names.push_back(std::filesystem::path(path).stem().string());
        return names;
    }

    std::vector<std::string> loads;
    std::vector<std::string> libraries;

private:
    std::mutex gateLock;
    std::condition_variable changed;
    bool held = false;
};
