/*
 * Encodes a number by collecting 7-bit groups lowest first, then emitting them in reverse with
 * 0x80 on all but the last: 200 becomes 0x81 0x48.
 */
#include "content/midi/MidiVarLength.h"

namespace MidiVarLength
{
void appendLong(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int n = 0;
    do
    {
        groups[n++] = (uint8_t)(value & 0x7F);
        value >>= 7;
    } while (value != 0 && n < 5);

    while (n > 1)
        out.push_back((uint8_t)(groups[--n] | 0x80));
    out.push_back(groups[0]);
}

void append(std::vector<uint8_t>& out, uint32_t value)
{
    appendLong(out, value > kMaxValue ? kMaxValue : value);
}
} // namespace MidiVarLength
