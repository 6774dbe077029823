#include "standalone/core/RecordFifo.h"

#include <cstring>

RecordFifo::RecordFifo(int capacityBytes) : fifo(juce::jmax(64, capacityBytes) + 1)
{
    storage.calloc(static_cast<size_t>(fifo.getTotalSize()));
}

void RecordFifo::put(const void* data, int bytes, int& position)
{
    const auto* source = static_cast<const char*>(data);
    const int total = fifo.getTotalSize();
    while (bytes > 0)
    {
        const int chunk = juce::jmin(bytes, total - position);
        std::memcpy(storage.get() + position, source, static_cast<size_t>(chunk));
        source += chunk;
        bytes -= chunk;
        position = (position + chunk) % total;
    }
}

bool RecordFifo::write(const Header& header, const void* first, int firstBytes, const void* second, int secondBytes)
{
    const int needed = static_cast<int>(sizeof(Header)) + firstBytes + secondBytes;
    if (fifo.getFreeSpace() < needed) return false;
    int start1 = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(needed, start1, size1, start2, size2);
    if (size1 + size2 < needed) return false;
    int position = start1;
    put(&header, static_cast<int>(sizeof(Header)), position);
    if (firstBytes > 0) put(first, firstBytes, position);
    if (secondBytes > 0) put(second, secondBytes, position);
    fifo.finishedWrite(needed);
    return true;
}

bool RecordFifo::readHeader(Header& header)
{
    if (fifo.getNumReady() < static_cast<int>(sizeof(Header))) return false;
    readPayload(&header, static_cast<int>(sizeof(Header)));
    return true;
}

void RecordFifo::readPayload(void* destination, int bytes)
{
    const auto scope = fifo.read(bytes);
    auto* target = static_cast<char*>(destination);
    if (scope.blockSize1 > 0) std::memcpy(target, storage.get() + scope.startIndex1, static_cast<size_t>(scope.blockSize1));
    if (scope.blockSize2 > 0)
        std::memcpy(target + scope.blockSize1, storage.get() + scope.startIndex2, static_cast<size_t>(scope.blockSize2));
}

void RecordFifo::skipPayload(int bytes)
{
    fifo.finishedRead(juce::jmin(bytes, fifo.getNumReady()));
}
