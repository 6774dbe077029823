/*
 * Holds one named set of waveform tables in a single aligned, memory-locked buffer and can read,
 * save, rotate and align them. Files are the raw floats without a header, so their length is the
 * format check. The loaded flag is recomputed after each change of name or contents and is set
 * when both a name and a full set of tables are present, whichever came first. The busy flag
 * guards the name, not the tables.
 */
#include "engine/voice/UserWaveformTable.h"

#include "foundation/SystemHelpers.h"
#include "foundation/XjIFStream.h"

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace
{
constexpr size_t kAlignment = 512;
}

UserWaveformTable::UserWaveformTable()
{
    clear();
}

UserWaveformTable::~UserWaveformTable()
{
    clear();
}

void UserWaveformTable::clear()
{
    // Comes first because an empty name lowers the loaded flag before the buffer is freed.
    setName("");
    releaseBuffer();
    tables = nullptr;
    count = 0;
    startOffset = 0;
    updateLoaded();
}

bool UserWaveformTable::allocateBuffer()
{
    // An existing buffer is reused, so new contents keep the same address until clear().
    if (buffer == nullptr)
    {
        buffer = std::aligned_alloc(kAlignment, kTotalBytes);
        if (buffer == nullptr) return false;
        lockMemoryRange(buffer, kTotalBytes);
    }
    tables = static_cast<float*>(buffer);
    return true;
}

void UserWaveformTable::releaseBuffer()
{
    if (buffer != nullptr)
    {
        unlockMemoryRange(buffer, kTotalBytes);
        std::free(buffer);
        buffer = nullptr;
    }
}

void UserWaveformTable::updateLoaded()
{
    // A name alone is not enough: a failed read leaves a named set without tables.
    const bool usable = name.length > 0 && count == kTableCount && tables != nullptr;
    loaded.store(usable ? 1 : 0, std::memory_order_release);
}

void UserWaveformTable::setName(const char* text)
{
    for (;;)
    {
        mutex.lock();
        // Leaves the loop with the mutex still locked, so that no other thread can raise the flag
        // between this test and the assignment below.
        if (busy == 0) break;
        mutex.unlock();
        sleepMicroseconds(1000);
    }
    busy = 1;
    mutex.unlock();
    name = text != nullptr ? text : "";
    updateLoaded();
    std::lock_guard<std::mutex> lock(mutex);
    busy = 0;
}

int UserWaveformTable::getName(XjString& out)
{
    {
        std::lock_guard<std::mutex> lock(mutex);
        // Gives up at once instead of waiting as setName does; out is then unchanged and the
        // caller may try again.
        if (busy != 0) return 0;
        busy = 1;
    }
    out = name;
    std::lock_guard<std::mutex> lock(mutex);
    busy = 0;
    return 1;
}

int UserWaveformTable::setTables(const float* source)
{
    if (!allocateBuffer()) return 0;
    std::memcpy(tables, source, kTotalBytes);
    count = kTableCount;
    startOffset = 0;
    updateLoaded();
    return 1;
}

int UserWaveformTable::readFrom(XjIFStreamAPI& stream)
{
    if (!stream.isOpen()) return 0;
    if (!allocateBuffer()) return 0;
    const int64_t got = stream.read(tables, kTotalBytes);
    startOffset = 0;
    // A short read has already overwritten part of the buffer, so the former set cannot be kept: a
    // count of 0 marks the whole set unusable.
    count = got == kTotalBytes ? kTableCount : 0;
    // A file holding a NaN or an infinity is no waveform: refused whole.
    for (int64_t i = 0; count != 0 && i < kTotalBytes / int64_t(sizeof(float)); ++i)
        if (!std::isfinite(tables[i])) count = 0;
    updateLoaded();
    return count == kTableCount ? 1 : 0;
}

int UserWaveformTable::writeTables(FILE* file) const
{
    if (file != nullptr && tables != nullptr && count > 0)
        std::fwrite(tables, kTableBytes, size_t(count), file);
    return 1;
}

int UserWaveformTable::saveTo(XjOFStream& stream) const
{
    // Returns before opening, because opening with "wb" would empty a file that already exists.
    if (tables == nullptr || count == 0) return 1;
    if (FILE* file = stream.open("wb"))
    {
        writeTables(file);
        stream.close();
    }
    return 1;
}

void UserWaveformTable::rotateTable(int t, int shift)
{
    // Through a copy, so that each table is rewritten in one pass.
    float rotated[kTableSize];
    float* table = tables + size_t(t) * kTableSize;
    // The sample at shift moves to index 0. The mask wraps the index and needs a table size that
    // is a power of two.
    for (int k = 0; k < kTableSize; ++k)
        rotated[k] = table[(k + shift) & (kTableSize - 1)];
    std::memcpy(table, rotated, sizeof(rotated));
}

void UserWaveformTable::rotateTo(int offset)
{
    offset &= kTableSize - 1;
    if (offset == startOffset || tables == nullptr) return;
    // The offset is absolute, so only the difference from the present one is applied: going from
    // 100 to 50 gives -50, which becomes kTableSize - 50.
    int shift = offset - startOffset;
    if (shift < 0) shift += kTableSize;
    for (int t = 0; t < count; ++t)
        rotateTable(t, shift);
    startOffset = offset;
}

void UserWaveformTable::alignTables(bool alignEachToPrevious)
{
    if (tables == nullptr || count == 0) return;
    constexpr int N = kTableSize;
    constexpr int mask = N - 1;

    if (alignEachToPrevious && count > 1)
    {
        // Must run upward: each table is matched to a predecessor that is already in its final
        // place, so the alignment carries on from table 0.
        for (int t = 1; t < count; ++t)
        {
            const float* previous = table(t - 1);
            const float* current = table(t);
            // A shift counts only if its sum of differences is below this start value; otherwise
            // the table stays as it is. Equal sums keep the smallest shift.
            float best = 10000.0f;
            int bestShift = 0;
            for (int s = 0; s < N; ++s)
            {
                float sum = 0.0f;
                for (int k = 0; k < N; ++k)
                    sum += std::fabs(current[(k + s) & mask] - previous[k]);
                if (sum < best)
                {
                    best = sum;
                    bestShift = s;
                }
            }
            rotateTable(t, bestShift);
        }
    }

    float sum[N];
    for (int k = 0; k < N; ++k)
    {
        float a = 0.0f;
        for (int t = 0; t < count; ++t)
            a += table(t)[k];
        sum[k] = a;
    }

    // D[i] = (sum of the half cycle from i) - (sum of the other half), by a sliding window.
    float front = 0.0f, back = 0.0f;
    for (int j = 0; j < N / 2; ++j)
    {
        front += sum[j];
        back += sum[j + N / 2];
    }
    // D half a cycle further on is the negative of D here, so the greatest D is never below zero
    // apart from rounding, and this start value is always beaten for ordinary sums.
    float bestD = -10000.0f;
    int m = 0;
    for (int i = 0; i < N; ++i)
    {
        const float d = front - back;
        if (d > bestD)
        {
            bestD = d;
            m = i;
        }
        // Moving the window by one passes sum[i] from the front half to the back and sum[i + N /
        // 2] the other way, which saves adding up N samples at each position.
        const float leaving = sum[i];
        const float crossing = sum[(i + N / 2) & mask];
        front += crossing - leaving;
        back += leaving - crossing;
    }

    const float* t0 = table(0);
    std::printf("%d %f %f %f %f %f\n", m, double(t0[m]), double(t0[(m + 1) & mask]),
                double(t0[(m + 2) & mask]), double(t0[(m - 1) & mask]), double(t0[(m - 2) & mask]));

    int g = m;
    // Searches outward from m for the nearest sign change, forward first at equal distance. With m
    // = 10, a change between 12 and 13 gives g = 12, and one between 7 and 8 gives g = 8. A sample
    // of exactly zero makes the product 0 and does not count; without any change g stays m.
    for (int d = 0; d < N / 2; ++d)
    {
        if (sum[(m + d) & mask] * sum[(m + d + 1) & mask] < 0.0f)
        {
            g = (m + d) & mask;
            break;
        }
        if (sum[(m - 1 - d) & mask] * sum[(m - d) & mask] < 0.0f)
        {
            g = (m - d) & mask;
            break;
        }
    }
    std::printf("%d\n", g);

    // One common shift for all tables keeps their alignment to each other.
    for (int t = 0; t < count; ++t)
        rotateTable(t, g);
}

void saveWaveformFile(const char* path, const float* tables)
{
    XjOFStream stream(path);
    UserWaveformTable set;
    // The temporary set needs no name, since saveTo looks at the tables and not at the loaded
    // flag. If its buffer cannot be allocated, the file is not opened.
    if (set.setTables(tables) != 0) set.saveTo(stream);
}
