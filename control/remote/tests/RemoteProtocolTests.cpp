/*
 * Checks the remote-control wire format without a socket: the table that turns message indexes
 * into parameter ids, the parser that cuts a byte stream into messages, and the builders of
 * outgoing replies. Parser tests pass their bytes through feedChunks, which gathers the messages
 * into a list, and then ask the parser how many bytes it still holds for the next block. The reply
 * tests compare whole byte sequences, so a moved field or a wrong length byte shows up at once.
 */
#include "control/remote/RemoteParamTable.h"
#include "control/remote/RemoteProtocol.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace
{
constexpr int kPerPart = 2936;
// Parts lie one after another, kPerPart ids apart, starting at 662: partId(7, 310) is 662 + 20552
// + 310 = 21524.
int partId(int part, int local) { return 662 + part * kPerPart + local; }

using Messages = std::vector<std::pair<int, std::vector<uint8_t>>>;

// One parser sees the chunks in order, so bytes held after one chunk can be completed by the next.
// Each payload is copied into the result, which can then be read after the callback has returned.
Messages feedChunks(RemoteMessageParser& parser, const std::vector<std::vector<uint8_t>>& chunks)
{
    Messages out;
    for (const auto& chunk : chunks)
        parser.feed(chunk.data(), chunk.size(), [&](uint8_t type, const uint8_t* payload, int size)
                    { out.push_back({type, std::vector<uint8_t>(payload, payload + size)}); });
    return out;
}
} // namespace

TEST(RemoteParamTable, MapsIndexesToIdsAndBack)
{
    const RemoteParamTable table(kPerPart);
    // The pairs sit at the edges of index runs: 392 and 399 are the same local id 618 in parts 0
    // and 7, while 131 and 159 are 28 apart because each part takes four indexes there. 406 and -1
    // lie just outside the table.
    const std::pair<int, int> cases[] = {
        {0, 141},           {5, 146},           {7, 148},           {32, 132},          {47, partId(7, 310)},
        {48, partId(0, 732)}, {64, 195},        {95, 198 + 28},     {112, partId(0, 2536)},
        {131, partId(0, 2542)}, {159, partId(7, 2542)}, {160, partId(0, 2550)}, {208, partId(0, 8)},
        {392, partId(0, 618)}, {399, partId(7, 618)}, {400, 264},   {405, 5},           {406, -1},
        {-1, -1}};
    for (const auto& [index, id] : cases)
    {
        EXPECT_EQ(table.tableId(index), id) << "index " << index;
        // The way back is tried for real ids alone, since -1 stands for more than one index.
        if (id >= 0)
        {
            EXPECT_EQ(table.tableIndex(id), index) << "id " << id;
        }
    }
    EXPECT_EQ(table.tableIndex(27), -1);
    for (int i = 0; i < RemoteParamTable::kSize; ++i)
        EXPECT_GE(table.tableId(i), 0) << "unset index " << i;
}

TEST(RemoteMessageParser, SplitsAndJoinsMessagesAtEveryCut)
{
    // 02 0A (index 5, 1.0f), then 03 0A, 05 0A 02, an unknown type 77 0A, 08 0A 01 04.
    const std::vector<uint8_t> stream = {0x02, 0x0A, 5, 0, 0, 0, 0, 0, 0x80, 0x3F, 0x03, 0x0A,
                                         0x05, 0x0A, 2, 0x77, 0x0A, 0x08, 0x0A, 1, 4};
    // The cuts at 0 and at the full 21 bytes leave one chunk empty, so empty input is covered as
    // well.
    for (size_t cut = 0; cut <= stream.size(); ++cut)
    {
        RemoteMessageParser parser;
        const Messages got = feedChunks(parser, {{stream.begin(), stream.begin() + static_cast<long>(cut)},
                                                 {stream.begin() + static_cast<long>(cut), stream.end()}});
        ASSERT_EQ(got.size(), 5u) << "cut at " << cut;
        EXPECT_EQ(got[0].first, 2);
        // The payload starts after the type and the 0x0A marker: four little-endian bytes for the
        // index, then four for the float, where 00 00 80 3F is 1.0f.
        EXPECT_EQ(RemoteProtocol::readInt32(got[0].second.data()), 5);
        EXPECT_EQ(RemoteProtocol::readFloat32(got[0].second.data() + 4), 1.0f);
        EXPECT_EQ(got[1].first, 3);
        EXPECT_EQ(got[2].second, std::vector<uint8_t>{2});
        EXPECT_EQ(got[3].first, 0x77);
        EXPECT_EQ(got[4].second, (std::vector<uint8_t>{1, 4}));
        EXPECT_EQ(parser.heldBytes(), 0);
    }
}

TEST(RemoteMessageParser, MalformedAndTruncatedInput)
{
    struct Case
    {
        const char* name;
        std::vector<std::vector<uint8_t>> chunks;
        size_t messages;
        int held;
    };
    // Held bytes tell a message that may still be completed from one given up: an unfinished start
    // stays, but a wrong second byte discards the block, including the valid 03 0A behind it.
    const Case cases[] = {
        {"one lone byte is kept", {{0x03}}, 0, 1},
        {"truncated value kept", {{0x02, 0x0A, 5, 0}}, 0, 4},
        {"bad marker drops the rest of the block", {{0x03, 0x0A, 0x03, 0x0B, 0x03, 0x0A}}, 1, 0},
        {"next block after a bad marker parses", {{0x01, 0x00}, {0x09, 0x0A}}, 1, 0},
        {"oversized garbage", {std::vector<uint8_t>(300, 0xFF)}, 0, 0},
    };
    for (const Case& c : cases)
    {
        RemoteMessageParser parser;
        EXPECT_EQ(feedChunks(parser, c.chunks).size(), c.messages) << c.name;
        EXPECT_EQ(parser.heldBytes(), c.held) << c.name;
    }
}

TEST(RemoteProtocol, RepliesHaveTheDocumentedLayout)
{
    const auto greeting = RemoteProtocol::greeting();
    EXPECT_EQ(std::vector<uint8_t>(greeting.bytes, greeting.bytes + greeting.length),
              (std::vector<uint8_t>{4, 4, 0x0A, 4}));
    // The first byte counts the whole reply, itself included. The index is little-endian: 405 is
    // 0x0195, sent as 0x95, 1.
    const auto value = RemoteProtocol::paramValue(405, 1.0f);
    EXPECT_EQ(std::vector<uint8_t>(value.bytes, value.bytes + value.length),
              (std::vector<uint8_t>{11, 1, 0x0A, 0x95, 1, 0, 0, 0, 0, 0x80, 0x3F}));
    // Here the flag shares a byte with the part number, 3 | 0x80 = 0x83, whereas partEntry gives
    // each its own byte.
    const auto info = RemoteProtocol::partInfo(3, true, "Pad");
    EXPECT_EQ(std::vector<uint8_t>(info.bytes, info.bytes + info.length),
              (std::vector<uint8_t>{8, 0, 0x0A, 0x83, 'P', 'a', 'd', 0}));
    const auto entry = RemoteProtocol::partEntry(2, false, "Keys");
    EXPECT_EQ(std::vector<uint8_t>(entry.bytes, entry.bytes + entry.length),
              (std::vector<uint8_t>{10, 3, 0x0A, 2, 0, 'K', 'e', 'y', 's', 0}));
}

TEST(RemoteProtocol, LongNamesAreCutAtACharacterBoundary)
{
    // 300 bytes of two-byte characters: no reply may end inside one.
    std::string name;
    for (int i = 0; i < 150; ++i)
        name += "\xC3\xA9";
    for (const auto& reply : {RemoteProtocol::partInfo(0, false, name.c_str()),
                              RemoteProtocol::multiEntry(true, name.c_str()),
                              RemoteProtocol::partEntry(1, true, name.c_str())})
    {
        ASSERT_LE(reply.length, 255);
        EXPECT_EQ(reply.bytes[0], reply.length);
        EXPECT_EQ(reply.bytes[reply.length - 1], 0);
        // A reply of type 3 has one more byte before its text. With the closing zero that leaves
        // 255 - 5 - 1 = 249 bytes, cut to 248 to keep character pairs whole; the others have room
        // for 250.
        const char* text = reinterpret_cast<const char*>(reply.bytes + (reply.bytes[1] == 3 ? 5 : 4));
        const size_t length = std::strlen(text);
        EXPECT_EQ(length % 2, 0u);
        EXPECT_GE(length, 248u);
        EXPECT_EQ(std::string(text, length), name.substr(0, length));
    }
}
