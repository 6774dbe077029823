/*
 * Shares parsed tables of contents between threads, keyed by path, with one mutex guarding both
 * the list and the use counts. A successful find, or an add, raises users, and the caller must
 * match it with one release of the same path; until then neither add nor clear destroys the entry.
 */
#include "foundation/FSCache.h"

#include "foundation/ObjectArchive.h"
#include "foundation/UnloadRelease.h"

FSCacheEntry::~FSCacheEntry()
{
    // The cursor goes before the archive that holds the document it points into.
    delete root;
    delete archive;
    delete path;
}

//==============================================================================
FSCache::~FSCache()
{
    for (FSCacheEntry* entry : entries)
        delete entry;
}

FSCache& FSCache::instance()
{
    // Never destroyed with the statics (lookups from other threads may run while the process exits);
    // freed at unload.
    static FSCache* cache = UnloadRelease::make(cache);
    return *cache;
}

// The caller must hold lock.
FSCacheEntry* FSCache::newestWithPath(const char* path) const
{
    for (auto it = entries.rbegin(); it != entries.rend(); ++it)
        if ((*it)->path != nullptr && (*it)->path->compare(path) == 0) return *it;
    return nullptr;
}

FSCacheEntry* FSCache::find(const char* path)
{
    std::lock_guard<std::mutex> guard(lock);
    FSCacheEntry* entry = newestWithPath(path);
    if (entry != nullptr) ++entry->users;
    return entry;
}

FSCacheEntry* FSCache::add(FSCacheEntry* entry, bool large)
{
    std::lock_guard<std::mutex> guard(lock);
    if (FSCacheEntry* existing = newestWithPath(entry->path != nullptr ? entry->path->getText() : ""))
    {
        delete entry;
        ++existing->users;
        return existing;
    }
    entry->large = large ? 1 : 0;
    entry->users = 1;
    if (large)
    {
        size_t idle[3];
        int found = 0;
        for (size_t i = 0; i < entries.size() && found < 3; ++i)
            if (entries[i]->large != 0 && entries[i]->users <= 0) idle[found++] = i;
        // Oldest idle large entry makes room and the list keeps its length. With idle ones at 1, 4
        // and 6, the entry at 1 is destroyed, 4 moves to 1, 6 moves to 4 and the new one takes 6,
        // so these slots stay in order of age.
        if (found == 3)
        {
            delete entries[idle[0]];
            entries[idle[0]] = entries[idle[1]];
            entries[idle[1]] = entries[idle[2]];
            entries[idle[2]] = entry;
            return entry;
        }
    }
    entries.push_back(entry);
    return entry;
}

void FSCache::release(const char* path)
{
    std::lock_guard<std::mutex> guard(lock);
    if (FSCacheEntry* entry = newestWithPath(path)) --entry->users;
}

void FSCache::clear()
{
    std::lock_guard<std::mutex> guard(lock);
    std::vector<FSCacheEntry*> kept;
    for (FSCacheEntry* entry : entries)
    {
        if (entry->users > 0)
            kept.push_back(entry);
        else
            delete entry;
    }
    entries.swap(kept);
}

int FSCache::size() const
{
    std::lock_guard<std::mutex> guard(lock);
    return static_cast<int>(entries.size());
}
