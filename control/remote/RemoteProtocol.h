#pragma once

#include <cstddef>
#include <cstdint>

/**
    The remote-control wire format. A client message is a type byte, the
    marker 0x0A and a payload whose size the type fixes; a reply is a length
    byte (the whole reply), a type byte, the marker and a payload. Multi-byte
    fields are little-endian.
*/
namespace RemoteProtocol
{
constexpr uint8_t kMarker = 0x0A;
/** Longest client message (type 2: index and value). */
constexpr int kMaxClientMessage = 10;
/** Replies carry their length in one byte. */
constexpr int kMaxReply = 255;
/** Entries of a browser list sent to a client. */
constexpr int kMaxListEntries = 75;

/** Bytes of a client message of type, marker and payload included; unknown types count as 2. */
int clientMessageLength(uint8_t type);

int32_t readInt32(const uint8_t* bytes);
float readFloat32(const uint8_t* bytes);

/** One reply, ready to send. */
struct Reply
{
    uint8_t bytes[kMaxReply];
    int length = 0;
};

/** 04 04 0A 04: the first reply a client receives. */
Reply greeting();
/** Type 1: table index and value (11 bytes). */
Reply paramValue(int index, float value);
/** Type 0: part index (bit 7 set when live) and the patch name. */
Reply partInfo(int part, bool live, const char* name);
/** Type 2: one entry of the multi browser's list. */
Reply multiEntry(bool first, const char* name);
/** Type 3: one entry of part's browser list. */
Reply partEntry(int part, bool first, const char* name);

/** The bytes of name that fit in room, cut before a UTF-8 character that would not fit whole. */
size_t fittingLength(const char* name, size_t room);
} // namespace RemoteProtocol

/**
    Splits a client's byte stream into messages. Bytes of a message that has
    not arrived whole are kept for the next block, so a message split across
    reads is put together again. A message whose second byte is not the marker
    ends the block: the rest of it is dropped.
*/
class RemoteMessageParser
{
public:
    /**
        Appends count bytes and calls onMessage (type, payload, payload size)
        for each message completed; false when a malformed message dropped the
        rest of the block.
    */
    template <typename Handler>
    bool feed(const uint8_t* data, size_t count, Handler&& onMessage)
    {
        for (size_t i = 0; i < count; ++i)
        {
            pending[held++] = data[i];
            if (held < 2) continue;
            if (pending[1] != RemoteProtocol::kMarker)
            {
                held = 0;
                return false;
            }
            const int length = RemoteProtocol::clientMessageLength(pending[0]);
            if (held < length) continue;
            held = 0;
            onMessage(pending[0], pending + 2, length - 2);
        }
        return true;
    }

    /** Forgets a partial message (a new client starts clean). */
    void reset() { held = 0; }
    /** Bytes of an incomplete message kept for the next block. */
    int heldBytes() const { return held; }

private:
    uint8_t pending[RemoteProtocol::kMaxClientMessage] = {};
    int held = 0;
};
