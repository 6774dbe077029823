/*
 * Carries MIDI through a byte ring as records, each a Header with queue time and size followed by
 * the raw bytes. The fifo tracks positions only; write and read copy the bytes and handle the
 * wrap. addMessageToQueue publishes whole records, so takeMessages can trust that a visible header
 * has its body behind it.
 */
#include "standalone/core/LiveMidiInput.h"

#include <algorithm>
#include <cstring>

LiveMidiInput::LiveMidiInput() : ring(static_cast<size_t>(kCapacity)), message(static_cast<size_t>(kCapacity))
{
}

void LiveMidiInput::write(int start, const void* data, int size)
{
    // With start 65530 and size 16, 6 bytes go to the end of the ring and 10 to its front.
    const int first = std::min(size, kCapacity - start);
    std::memcpy(ring.data() + start, data, static_cast<size_t>(first));
    std::memcpy(ring.data(), static_cast<const juce::uint8*>(data) + first, static_cast<size_t>(size - first));
}

void LiveMidiInput::read(int start, void* data, int size) const
{
    const int first = std::min(size, kCapacity - start);
    std::memcpy(data, ring.data() + start, static_cast<size_t>(first));
    std::memcpy(static_cast<juce::uint8*>(data) + first, ring.data(), static_cast<size_t>(size - first));
}

bool LiveMidiInput::addMessageToQueue(const juce::MidiMessage& midi)
{
    const Header header{juce::Time::getMillisecondCounterHiRes(), midi.getRawDataSize()};
    const int total = static_cast<int>(sizeof(Header)) + header.size;
    if (header.size <= 0) return false;
    // The fifo allows one writer at a time, so the lock spans the space check through to
    // publishing.
    const std::lock_guard<std::mutex> lock(writers);
    if (fifo.getFreeSpace() < total) return false;
    // The record is written as one span of the ring (wrapping at its end) and published in one step.
    int start = 0, size1 = 0, start2 = 0, size2 = 0;
    fifo.prepareToWrite(total, start, size1, start2, size2);
    write(start, &header, static_cast<int>(sizeof(Header)));
    // The modulo covers a header that ends at or past the ring's end.
    write((start + static_cast<int>(sizeof(Header))) % kCapacity, midi.getRawData(), header.size);
    fifo.finishedWrite(total);
    return true;
}

void LiveMidiInput::takeMessages(juce::MidiBuffer& destination, int numSamples, double sampleRate)
{
    // Queued messages stay for the next block; the frame limit below also needs at least one
    // frame.
    if (numSamples <= 0) return;
    const double nowMs = juce::Time::getMillisecondCounterHiRes();
    double firstMs = -1.0;
    int lastFrame = 0;
    while (fifo.getNumReady() >= static_cast<int>(sizeof(Header)))
    {
        int start = 0, size1 = 0, start2 = 0, size2 = 0;
        fifo.prepareToRead(static_cast<int>(sizeof(Header)), start, size1, start2, size2);
        Header header{};
        read(start, &header, static_cast<int>(sizeof(Header)));
        const int total = static_cast<int>(sizeof(Header)) + header.size;
        // The span is requested again for the whole record, now that the header has given its
        // length.
        fifo.prepareToRead(total, start, size1, start2, size2);
        read((start + static_cast<int>(sizeof(Header))) % kCapacity, message.data(), header.size);
        fifo.finishedRead(total);
        // Checked after finishedRead, so a stale record still leaves the ring and does not set
        // firstMs.
        if (nowMs - header.queuedMs > 1000.0) continue;
        if (firstMs < 0.0) firstMs = header.queuedMs;
        // Later messages keep their distance from the first (never before an earlier one, never past the block).
        const int frame = juce::jlimit(lastFrame, numSamples - 1,
                                       static_cast<int>((header.queuedMs - firstMs) * 0.001 * sampleRate));
        // At 44100 Hz a message 2.5 ms after the first lands on frame 110, or on 63 in a 64-frame
        // block.
        destination.addEvent(message.data(), header.size, frame);
        lastFrame = frame;
    }
}
