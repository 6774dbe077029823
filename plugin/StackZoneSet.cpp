#include "plugin/StackZoneSet.h"

#include <algorithm>

namespace
{
constexpr int kReadAttempts = 4;

std::uint64_t field(int value)
{
    return static_cast<std::uint64_t>(std::clamp(value, 0, 255));
}
} // namespace

StackZoneSet::StackZoneSet()
{
    publish(Zones{});
}

std::uint64_t StackZoneSet::pack(const StackZone& zone)
{
    // Bar + 1 in the low byte (0 = not in the stack), then left, right and the two ramps.
    const std::uint64_t bar = static_cast<std::uint64_t>(zone.bar >= 0 && zone.bar < kPartCount ? zone.bar + 1 : 0);
    return bar | field(zone.left) << 8 | field(zone.right) << 16 | field(zone.leftRamp) << 24
           | field(zone.rightRamp) << 32;
}

StackZone StackZoneSet::unpack(std::uint64_t word)
{
    StackZone zone;
    zone.bar = static_cast<int>(word & 0xff) - 1;
    zone.left = static_cast<int>(word >> 8 & 0xff);
    zone.right = static_cast<int>(word >> 16 & 0xff);
    zone.leftRamp = static_cast<int>(word >> 24 & 0xff);
    zone.rightRamp = static_cast<int>(word >> 32 & 0xff);
    return zone;
}

StackZoneSet::Zones StackZoneSet::read() const
{
    // Sequentially consistent throughout: the odd count of a publish in progress is seen before any word
    // it writes, so an unchanged even count means the words belong to one publish.
    Zones zones;
    for (int attempt = 0; attempt < kReadAttempts; ++attempt)
    {
        const Buffer& buffer = buffers[current.load()];
        const std::uint32_t before = buffer.sequence.load();
        for (int p = 0; p < kPartCount; ++p)
            zones[static_cast<size_t>(p)] = unpack(buffer.words[static_cast<size_t>(p)].load());
        if ((before & 1u) == 0 && buffer.sequence.load() == before) break;
    }
    return zones;
}

StackZone StackZoneSet::get(int part) const
{
    if (part < 0 || part >= kPartCount) return StackZone();
    return unpack(buffers[current.load()].words[static_cast<size_t>(part)].load());
}

void StackZoneSet::publish(const Zones& zones)
{
    const int next = 1 - current.load();
    Buffer& buffer = buffers[next];
    buffer.sequence.fetch_add(1); // odd: being written
    for (int p = 0; p < kPartCount; ++p)
        buffer.words[static_cast<size_t>(p)].store(pack(zones[static_cast<size_t>(p)]));
    buffer.sequence.fetch_add(1); // even: whole again
    current.store(next);
}
