/*
 * Stores records in a ring of bytes shared by one writing and one reading thread. Each side
 * advances its own position after copying and publishes it with release, and the other side loads
 * it with acquire, so bytes are visible before the position that covers them. The consumer calls
 * readHeader, then takes or skips that record's whole payload before the next readHeader.
 */
#include "standalone/core/RecordFifo.h"

#include <cstring>

// The extra byte is never filled, so equal positions can only mean empty. With capacity 100, size
// is 101; a 101st stored byte would bring writePosition back to readPosition and look like an
// empty ring.
RecordFifo::RecordFifo(int capacityBytes) : size(juce::jmax(64, capacityBytes) + 1)
{
    storage.calloc(static_cast<size_t>(size));
}

void RecordFifo::copyIn(const void* data, int bytes, int& position)
{
    const auto* source = static_cast<const char*>(data);
    while (bytes > 0)
    {
        // A copy that reaches the end continues at the start: with size 101, 30 bytes at position
        // 90 go in as 11 and then 19, leaving position at 19.
        const int chunk = juce::jmin(bytes, size - position);
        std::memcpy(storage.get() + position, source, static_cast<size_t>(chunk));
        source += chunk;
        bytes -= chunk;
        position = (position + chunk) % size;
    }
}

void RecordFifo::copyOut(void* data, int bytes, int& position) const
{
    auto* target = static_cast<char*>(data);
    while (bytes > 0)
    {
        const int chunk = juce::jmin(bytes, size - position);
        std::memcpy(target, storage.get() + position, static_cast<size_t>(chunk));
        target += chunk;
        bytes -= chunk;
        position = (position + chunk) % size;
    }
}

bool RecordFifo::write(const Header& header, const void* first, int firstBytes, const void* second, int secondBytes)
{
    const int needed = static_cast<int>(sizeof(Header)) + firstBytes + secondBytes;
    int position = writePosition.load(std::memory_order_relaxed);
    const int readAt = readPosition.load(std::memory_order_acquire);
    if (needed > size - 1 - used(readAt, position)) return false;
    copyIn(&header, static_cast<int>(sizeof(Header)), position);
    if (firstBytes > 0) copyIn(first, firstBytes, position);
    if (secondBytes > 0) copyIn(second, secondBytes, position);
    // One store after all the copies makes the record appear whole.
    writePosition.store(position, std::memory_order_release);
    return true;
}

bool RecordFifo::readHeader(Header& header)
{
    int position = readPosition.load(std::memory_order_relaxed);
    if (used(position, writePosition.load(std::memory_order_acquire)) < static_cast<int>(sizeof(Header))) return false;
    copyOut(&header, static_cast<int>(sizeof(Header)), position);
    readPosition.store(position, std::memory_order_release);
    return true;
}

void RecordFifo::readPayload(void* destination, int bytes)
{
    // No fill check is needed for up to payloadBytes, since write published them together with the
    // header.
    int position = readPosition.load(std::memory_order_relaxed);
    copyOut(destination, bytes, position);
    // This frees the space for the producer, so it must come after the copy.
    readPosition.store(position, std::memory_order_release);
}

void RecordFifo::skipPayload(int bytes)
{
    const int position = readPosition.load(std::memory_order_relaxed);
    const int available = used(position, writePosition.load(std::memory_order_acquire));
    readPosition.store((position + juce::jmin(bytes, available)) % size, std::memory_order_release);
}
