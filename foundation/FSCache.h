#pragma once

#include "foundation/XjString.h"

#include <cstdint>
#include <mutex>
#include <vector>

class ObjectArchive;
class ArchiveElement;

/** One loaded table of contents of a packed archive file. */
struct FSCacheEntry
{
    /** The archive file's path, as used to open it. */
    XjString* path = nullptr;
    /** The parsed table of contents (memory mode). */
    ObjectArchive* archive = nullptr;
    /** Cursor on the parsed document. */
    ArchiveElement* root = nullptr;
    /** 1 when the table of contents is longer than 1000000 bytes. */
    int32_t large = 0;
    /** Lookups in progress on this entry. */
    int32_t users = 0;
    /** Absolute position of the data area. */
    uint64_t dataStart = 0;
    /** Bytes from dataStart to the end of the file; every member must lie inside. */
    uint64_t dataSize = 0;

    FSCacheEntry() = default;
    FSCacheEntry(const FSCacheEntry&) = delete;
    FSCacheEntry& operator=(const FSCacheEntry&) = delete;
    /** Destroys path, archive and root. */
    ~FSCacheEntry();
};

/**
    The process-wide cache of loaded tables of contents. Small ones stay until
    cleared; at most three idle large ones are kept when a fourth is added. An
    entry in use (users above 0) is never destroyed.
*/
class FSCache
{
public:
    FSCache() = default;
    virtual ~FSCache();

    FSCache(const FSCache&) = delete;
    FSCache& operator=(const FSCache&) = delete;

    /** The process-wide cache. */
    static FSCache& instance();

    /** Text length above which a table of contents counts as large. */
    static constexpr uint64_t kLargeTextBytes = 1000000;

    /** The newest entry whose path equals path, with its users incremented; null when none. */
    FSCacheEntry* find(const char* path);
    /**
        Adds entry (the cache takes it). When an entry with the same path exists the
        new one is destroyed and the old one kept. Returns the kept entry with its
        users incremented.
    */
    FSCacheEntry* add(FSCacheEntry* entry, bool large);
    /** Decrements users of the newest entry with that path. */
    void release(const char* path);
    /** Destroys every idle entry; entries in use stay until released. */
    void clear();

    /** The number of entries (for diagnostics and tests). */
    int size() const;

private:
    FSCacheEntry* newestWithPath(const char* path) const;

    mutable std::mutex lock;
    std::vector<FSCacheEntry*> entries;
};
