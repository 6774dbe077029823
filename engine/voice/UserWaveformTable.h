#pragma once

#include "foundation/XjString.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <mutex>

class XjIFStreamAPI;
class XjOFStream;

/** One user waveform: 64 single-cycle tables of 4096 samples (one per key range of the
    frequency map) with its name, held in one aligned 1 MiB block locked in memory.
    The ".stmwf" file is the raw table data: 64 x 4096 little-endian 32-bit floats.

    Loader threads fill the tables and then name the set; the audio thread only reads
    isLoaded and the tables, without locking. */
class UserWaveformTable
{
public:
    static constexpr int kTableCount = 64;
    static constexpr int kTableSize = 4096;
    static constexpr int kTableBytes = kTableSize * 4;
    static constexpr int kTotalBytes = kTableCount * kTableBytes; // 1,048,576

    UserWaveformTable();
    ~UserWaveformTable();
    UserWaveformTable(const UserWaveformTable&) = delete;
    UserWaveformTable& operator=(const UserWaveformTable&) = delete;

    /** Back to empty: no name, no buffer, no tables. */
    void clear();
    /** Sets the name (waiting while another thread holds it); named means loaded. */
    void setName(const char* text);
    /** Copies the name out; 0 at once when another thread holds it. */
    int getName(XjString& out);
    /** True when the set is named and holds all 64 tables. */
    int isLoaded() const { return loaded.load(std::memory_order_acquire); }

    /** Copies 64 x 4096 samples in; start offset 0. Returns 1 (0 when memory is short). */
    int setTables(const float* source);
    /** Reads 1,048,576 bytes of table data; 1 with 64 tables, 0 (count 0) when the stream
        is not open or holds less. */
    int readFrom(XjIFStreamAPI& stream);
    /** Writes count x 16,384 bytes of table data to an open file; returns 1. */
    int writeTables(FILE* file) const;
    /** Opens the stream with "wb", writes the tables and closes it; returns 1 (also when
        the open failed or there are no tables). */
    int saveTo(XjOFStream& stream) const;

    /** Rotates every table so that it starts `offset` (0..4095) samples after its original start. */
    void rotateTo(int offset);
    /** Rotates every table to the same sign change of the summed waveform, next to the start
        of its half cycle with the most content; first aligns each table to the previous one
        when asked. */
    void alignTables(bool alignEachToPrevious);

    /** Table t (0..count-1), or null. */
    const float* table(int t) const { return tables != nullptr ? tables + size_t(t) * kTableSize : nullptr; }

    int32_t busy = 0;
    std::mutex mutex;
    int32_t count = 0;
    float* tables = nullptr;
    /** The aligned, locked block (null before the first fill). */
    void* buffer = nullptr;
    XjString name;
    std::atomic<int32_t> loaded{0};
    int32_t startOffset = 0;

private:
    bool allocateBuffer();
    void releaseBuffer();
    void rotateTable(int t, int shift);
    void updateLoaded();
};

/** Writes a ".stmwf" file from 64 x 4096 samples (into a temporary file renamed into place). */
void saveWaveformFile(const char* path, const float* tables);
