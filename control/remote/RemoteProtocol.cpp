/*
 * Turns values into reply bytes and client bytes back into values. Each reply is built in the same
 * order: begin leaves room for the length and writes the type and marker, the payload is appended,
 * and finish fills in the length once it is known.
 */
#include "control/remote/RemoteProtocol.h"

#include <cstring>

namespace RemoteProtocol
{
int clientMessageLength(uint8_t type)
{
    // Type 2 is the longest: type, marker, 4 bytes of index and 4 of value make 10. A longer
    // message needs a larger kMaxClientMessage, which sizes the parser's buffer.
    switch (type)
    {
        case 1: return 3;
        case 2: return 10;
        case 5:
        case 6:
        case 7: return 3;
        case 8: return 4;
        default: return 2;
    }
}

int32_t readInt32(const uint8_t* bytes)
{
    // Each byte is widened to unsigned before the shift, as a byte of 0x80 or more shifted by 24
    // would overflow an int. 01 01 00 00 reads as 257.
    const uint32_t u = static_cast<uint32_t>(bytes[0]) | static_cast<uint32_t>(bytes[1]) << 8 |
                       static_cast<uint32_t>(bytes[2]) << 16 | static_cast<uint32_t>(bytes[3]) << 24;
    return static_cast<int32_t>(u);
}

float readFloat32(const uint8_t* bytes)
{
    const uint32_t u = static_cast<uint32_t>(readInt32(bytes));
    float f;
    std::memcpy(&f, &u, sizeof f);
    return f;
}

namespace
{
void putInt32(Reply& reply, uint32_t u)
{
    for (int k = 0; k < 4; ++k)
        reply.bytes[reply.length++] = static_cast<uint8_t>(u >> (8 * k));
}

void begin(Reply& reply, uint8_t type)
{
    reply.length = 1; // the length byte is written last
    reply.bytes[reply.length++] = type;
    reply.bytes[reply.length++] = kMarker;
}

void finish(Reply& reply)
{
    reply.bytes[0] = static_cast<uint8_t>(reply.length);
}

/** Appends as much of name as fits before the terminating zero, then the zero. */
void putName(Reply& reply, const char* name)
{
    // One byte is kept for the zero: after the 5 bytes that open a part entry, 255 - 5 - 1 = 249
    // remain for the name.
    const size_t length = fittingLength(name, static_cast<size_t>(kMaxReply - reply.length - 1));
    std::memcpy(reply.bytes + reply.length, name, length);
    reply.length += static_cast<int>(length);
    reply.bytes[reply.length++] = 0;
    finish(reply);
}
} // namespace

Reply greeting()
{
    Reply reply;
    begin(reply, 4);
    reply.bytes[reply.length++] = 4;
    finish(reply);
    return reply;
}

Reply paramValue(int index, float value)
{
    Reply reply;
    begin(reply, 1);
    putInt32(reply, static_cast<uint32_t>(index));
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putInt32(reply, bits);
    finish(reply);
    return reply;
}

Reply partInfo(int part, bool live, const char* name)
{
    Reply reply;
    begin(reply, 0);
    reply.bytes[reply.length++] = static_cast<uint8_t>((part & 0x7F) | (live ? 0x80 : 0));
    putName(reply, name);
    return reply;
}

Reply multiEntry(bool first, const char* name)
{
    Reply reply;
    begin(reply, 2);
    reply.bytes[reply.length++] = first ? 1 : 0;
    putName(reply, name);
    return reply;
}

Reply partEntry(int part, bool first, const char* name)
{
    Reply reply;
    begin(reply, 3);
    reply.bytes[reply.length++] = static_cast<uint8_t>(part);
    reply.bytes[reply.length++] = first ? 1 : 0;
    putName(reply, name);
    return reply;
}

size_t fittingLength(const char* name, size_t room)
{
    const size_t length = name != nullptr ? std::strlen(name) : 0;
    if (length <= room) return length;
    // name[cut] is the first byte left out. If a two-byte character sits at 4 and 5 and room is 5,
    // name[5] is a continuation byte, so cut moves back to 4.
    size_t cut = room;
    // Back up over continuation bytes so no character is split.
    while (cut > 0 && (static_cast<uint8_t>(name[cut]) & 0xC0) == 0x80)
        --cut;
    return cut;
}
} // namespace RemoteProtocol
