#include "control/SysExConverters.h"

#include <gtest/gtest.h>

#include <vector>

namespace
{
/** The (controller, value) pairs a model makes of one message, on channel 0. */
std::vector<std::pair<int, int>> convert(const char* model, std::vector<unsigned char> bytes)
{
    std::unique_ptr<MidiDevice> device = createMidiDevice("41", model);
    SysExEventList out;
    std::vector<std::pair<int, int>> pairs;
    if (device == nullptr) return pairs;
    device->convert(static_cast<int>(bytes.size()), bytes.data(), 0, out);
    for (int i = 0; i < out.count; ++i) pairs.emplace_back(out.events[i].data1, out.events[i].data2);
    return pairs;
}

using Pairs = std::vector<std::pair<int, int>>;

/** NRPN id and value as the events carry them: 99, 98, 6 and, when with38, 38. */
Pairs nrpn(int id, int value, bool with38 = true)
{
    Pairs p = {{99, id / 128}, {98, id % 128}, {6, value / 128}};
    if (with38) p.emplace_back(38, value % 128);
    return p;
}
} // namespace

TEST(SysExConverters, ModelMessagesBecomeNrpnEvents)
{
    // Radias: 12 bytes, b[7] = 10, b[9] = 64 gives id 5688 and 99 = 44, 98 = 56, 6 = 0, 38 = 64.
    EXPECT_EQ(convert("Radias", {0xF0, 0x42, 0, 0, 0, 0, 0, 10, 0, 64, 0, 0xF7}), (Pairs{{99, 44}, {98, 56}, {6, 0}, {38, 64}}));
    // PG-1000 bipolar control (0, 16): 8000 moves the id by 543, 9000 is sent as 808.
    EXPECT_EQ(convert("pg-1000", {0xF0, 0x41, 0, 0, 0, 0, 0, 16, 8000 / 128, 8000 % 128, 0xF7}), nrpn(16 + 543, 8000));
    EXPECT_EQ(convert("PG-1000", {0xF0, 0x41, 0, 0, 0, 0, 0, 16, 9000 / 128, 9000 % 128, 0xF7}), nrpn(16, 808));
    // An id of 99 is sent as 12099.
    EXPECT_EQ(convert("Virus TI Synth", {0xF0, 0x00, 0x20, 0x33, 0, 0, 0, 0, 99, 5, 0xF7}), nrpn(12099, 5));
    // JD-Xi sends no 38.
    EXPECT_EQ(convert("JD-Xi", {0xF0, 0x41, 0, 0, 0, 0, 0, 0, 0, 0, 1, 2, 3, 0, 0xF7}), nrpn(130, 384, false));
    // A message that matches no row makes nothing.
    EXPECT_TRUE(convert("Radias", {0xF0, 0x41, 0, 0xF7}).empty());
}

TEST(SysExConverters, TruncatedMessagesMakeNothing)
{
    // A host may hand over a message cut short; no model may read past its end (the sanitizer
    // build catches a read of the missing second byte: the vectors hold exactly the message).
    for (const char* model : {"Virus TI Synth", "JD-800", "Juno 106", "PG-1000", "SH-201", "SH-01", "JP-8080",
                              "JD-Xi", "JD-XA", "Radias", "MKS-80", "Jupiter-X"})
        for (const std::vector<unsigned char>& bytes : {std::vector<unsigned char>{0xF0}, std::vector<unsigned char>{0xF0, 0x41}})
            EXPECT_TRUE(convert(model, bytes).empty()) << model << ", " << bytes.size() << " bytes";
}

TEST(SysExConverters, UnknownModelHasNoConverter)
{
    EXPECT_EQ(createMidiDevice("41", "Not A Synth"), nullptr);
    EXPECT_EQ(createMidiDevice("41", nullptr), nullptr);
    const std::unique_ptr<MidiDevice> device = createMidiDevice("41", "jupiter-x");
    ASSERT_NE(device, nullptr);
    EXPECT_STREQ(device->getName().getText(), "Jupiter-X");
}

TEST(SysExConverters, JunoSwitchesSendOnlyChanges)
{
    std::unique_ptr<MidiDevice> juno = createMidiDevice("41", "Juno 106");
    SysExEventList out;
    const unsigned char first[] = {0xF0, 0x41, 0x32, 0, 16, 8, 0xF7};
    juno->convert(7, first, 0, out);
    EXPECT_EQ(out.count, 0) << "the first single message is only remembered";
    const unsigned char second[] = {0xF0, 0x41, 0x32, 0, 16, 8 | 16, 0xF7};
    juno->convert(7, second, 0, out);
    ASSERT_EQ(out.count, 4) << "one NRPN for the one switch that changed";
    EXPECT_EQ(out.events[1].data2, 1001 % 128);
    EXPECT_EQ(out.events[3].data2, 16);
}

TEST(SysExConverters, FullListOverwritesItsLastEvent)
{
    SysExEventList out;
    for (int i = 0; i < 300; ++i) out.add(0xB0, i % 128, 0);
    EXPECT_EQ(out.count, SysExEventList::kCapacity);
    EXPECT_EQ(out.events[SysExEventList::kCapacity - 1].data1, 299 % 128);
}
