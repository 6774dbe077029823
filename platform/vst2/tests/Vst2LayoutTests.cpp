#include "platform/vst2/Vst2Events.h"

#include <gtest/gtest.h>

#include <cstddef>

// The records cross the plug-in boundary: field offsets are part of the binary interface.
TEST(Vst2Layout, MidiEventFieldsSitWhereHostsExpectThem)
{
    EXPECT_EQ(offsetof(Vst2::VstMidiEvent, deltaFrames), 8u);
    EXPECT_EQ(offsetof(Vst2::VstMidiEvent, midiData), 24u);
    EXPECT_EQ(offsetof(Vst2::VstMidiEvent, reserved2), 31u);
    EXPECT_EQ(offsetof(Vst2::VstMidiSysexEvent, sysexDump), 32u);
    EXPECT_EQ(offsetof(Vst2::VstEvents, events), 16u);

    Vst2::VstMidiEvent e;
    makeVstMidiEvent(e, 0x90, 60, 100, 17);
    EXPECT_EQ(e.type, Vst2::kVstMidiType);
    EXPECT_EQ(e.byteSize, 32);
    EXPECT_EQ(e.deltaFrames, 17);
    EXPECT_EQ(static_cast<unsigned char>(e.midiData[0]), 0x90);
    EXPECT_EQ(e.midiData[1], 60);
    EXPECT_EQ(e.midiData[2], 100);
}
