#pragma once

#include <juce_core/juce_core.h>

#include <atomic>
#include <cstdint>

/**
    A single-producer, single-consumer FIFO of variable-sized records, lock-free
    and allocation-free on both sides once constructed. The producer writes a
    record whole or not at all; the consumer sees a record only when all of its
    bytes have been written.
*/
class RecordFifo
{
public:
    /** A record is a header followed by payload bytes. */
    struct Header
    {
        uint32_t kind = 0;
        uint32_t take = 0;
        int32_t size = 0;
        int32_t payloadBytes = 0;
        double tick = 0.0;
    };

    explicit RecordFifo(int capacityBytes);

    /**
        Producer: writes the header and up to two payload parts as one record.
        Returns false, writing nothing, when the record does not fit.
    */
    bool write(const Header& header, const void* first, int firstBytes, const void* second = nullptr,
               int secondBytes = 0);

    /** Consumer: reads the next record's header; false when no record is ready. */
    bool readHeader(Header& header);
    /** Consumer: reads the payload of the record whose header was just read. */
    void readPayload(void* destination, int bytes);
    /** Consumer: skips the payload of the record whose header was just read. */
    void skipPayload(int bytes);

private:
    int used(int readAt, int writeAt) const { return (writeAt - readAt + size) % size; }
    void copyIn(const void* data, int bytes, int& position);
    void copyOut(void* data, int bytes, int& position) const;

    int size;
    juce::HeapBlock<char> storage;
    // The producer owns writePosition and the consumer readPosition; each publishes with release.
    std::atomic<int> readPosition{0};
    std::atomic<int> writePosition{0};
};
