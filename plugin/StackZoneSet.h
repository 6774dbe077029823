#pragma once

#include <array>
#include <atomic>
#include <cstdint>

/** The zone of one part in the stack: a range of notes, velocities or controller values. */
struct StackZone
{
    /** The stack bar 0..7, -1 when the part is not in the stack. */
    int bar = -1;
    /** The zone covers left <= v < right. */
    int left = 0;
    int right = 128;
    /** Widths of the fade-in at the left edge and the fade-out at the right edge. */
    int leftRamp = 0;
    int rightRamp = 0;

    bool operator==(const StackZone&) const = default;
};

/**
    The eight stack zones as the audio thread reads them. The editor's thread
    edits a copy and publishes it whole; the audio thread takes a copy without
    a lock and never sees a zone half written.

    Each zone is packed into one atomic word, and two buffers alternate: a
    publish writes the buffer the readers are not directed to, then turns them
    to it. A sequence count on each buffer lets a reader that raced two
    publishes in a row notice it and read again (a bounded number of times;
    even then every zone it returns is whole). One writer at a time: the
    editor's or the host's main thread.
*/
class StackZoneSet
{
public:
    static constexpr int kPartCount = 8;
    using Zones = std::array<StackZone, kPartCount>;

    StackZoneSet();

    /** A copy of the published zones (any thread; no lock, no allocation). */
    Zones read() const;
    /** The published zone of part (0..7); the reset zone out of range. */
    StackZone get(int part) const;
    /** Makes zones the published set (the writer's thread only). */
    void publish(const Zones& zones);

    /** Packs a zone into a word (fields limited to 0..255, bar -1..7) and back. */
    static std::uint64_t pack(const StackZone& zone);
    static StackZone unpack(std::uint64_t word);

private:
    struct Buffer
    {
        std::atomic<std::uint32_t> sequence{0};
        std::array<std::atomic<std::uint64_t>, kPartCount> words{};
    };
    Buffer buffers[2];
    std::atomic<int> current{0};
};
