#include "platform/vst2/Vst2Events.h"

#include <gtest/gtest.h>

#include <cstddef>
#include <cstdint>
#include <type_traits>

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

// The plug-in record and the host's time record are read by the other side at fixed offsets.
TEST(Vst2Layout, EffectAndTimeRecordsSitWhereHostsExpectThem)
{
    EXPECT_EQ(offsetof(Vst2::AEffect, dispatcher), 8u);
    EXPECT_EQ(offsetof(Vst2::AEffect, numPrograms), 40u);
    EXPECT_EQ(offsetof(Vst2::AEffect, flags), 56u);
    EXPECT_EQ(offsetof(Vst2::AEffect, object), 96u);
    EXPECT_EQ(offsetof(Vst2::AEffect, uniqueID), 112u);
    EXPECT_EQ(offsetof(Vst2::AEffect, processReplacing), 120u);
    EXPECT_EQ(offsetof(Vst2::VstTimeInfo, timeSigNumerator), 64u);
    EXPECT_EQ(offsetof(Vst2::VstTimeInfo, flags), 84u);
    EXPECT_EQ(offsetof(Vst2::VstPinProperties, flags), 64u);
    EXPECT_EQ(Vst2::kEffectMagic, 0x56737450);
    EXPECT_EQ(Vst2::effProcessEvents, 25);
    EXPECT_EQ(Vst2::effCanDo, 51);
    EXPECT_EQ(Vst2::effGetOutputProperties, 34);
    EXPECT_EQ(Vst2::audioMasterGetTime, 7);
    EXPECT_EQ(Vst2::audioMasterCanDo, 37);
    // Hosts declare callbacks with the platform's pointer-sized integer: a type-checked indirect call
    // (-fsanitize=function) refuses a callback whose integer type differs, even at the same size.
    EXPECT_TRUE((std::is_same_v<Vst2::VstIntPtr, std::intptr_t>));
    EXPECT_TRUE((std::is_same_v<Vst2::VstInt32, std::int32_t>));
}
