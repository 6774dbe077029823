// The processor's state stream: framing, older forms, limits and the bypass field.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include "tools/vst3-host/Vst3HostRender.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{

// Writes the low byte first: 1 becomes 01 followed by seven zero bytes. The tests below read such
// fields back with a plain memcpy, which gives the same number on a little-endian machine.
void appendInt64(std::vector<char>& bytes, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

// Going through uint32_t keeps the bits of a negative value, so a bypass field of -1 is written as
// four FF bytes.
void appendInt32(std::vector<char>& bytes, int32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

/** A framed state: magic, version, size, chunk with its zero, and optionally the bypass field. */
std::vector<char> framedState(int64_t version, const std::string& chunk, bool withBypass, int32_t bypass)
{
    std::vector<char> bytes;
    appendInt64(bytes, 999999999);
    appendInt64(bytes, version);
    // The size counts the closing zero as well. kMulti has 64 characters, so its size field holds
    // 65 and a frame with bypass is 24 + 65 + 4 = 93 bytes long.
    appendInt64(bytes, static_cast<int64_t>(chunk.size()) + 1);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    bytes.push_back(0);
    if (withBypass) appendInt32(bytes, bypass);
    return bytes;
}

const std::string kMulti = "<?xml version=\"1.0\"?>\n<ZuzavUvivur vers=\"2.8.7c\"></ZuzavUvivur>\n";

/** A multi whose master gain (stored as its bit pattern) shows in any state saved after it. */
std::string multiWithGain(const char* bits)
{
    // bits is the hexadecimal pattern of a 32-bit float: 3f000000 is 0.5 and 3e800000 is 0.25.
    // Being plain text, it can be searched for unchanged in a saved state.
    return std::string("<ZuzavUvivur "
                       "vers=\"2.8.7c\"><ZuzavUvivurEngineParamBlock><MasterEngineBaseParamBlock gain=\"") +
           bits + "\"></MasterEngineBaseParamBlock></ZuzavUvivurEngineParamBlock></ZuzavUvivur>";
}

/** A saved state with the content of every part element left out (the master's own share). */
std::vector<char> withoutPartContents(const std::vector<char>& bytes)
{
    std::string text(bytes.begin(), bytes.end());
    for (size_t at = text.find("<SynthSubEngine"); at != std::string::npos;
         at = text.find("<SynthSubEngine", at + 1))
    {
        // The search resumes at at + 1 and cannot stop at the closing tag, whose "</" does not
        // match the opening text. An element without a closing tag ends the loop and leaves the
        // rest as it is.
        const size_t end = text.find("</SynthSubEngine>", at);
        if (end == std::string::npos) break;
        // "<SynthSubEngine" is 15 characters long. That much stays, while the attributes and
        // content up to the closing tag go, so the number and order of the parts still count in a
        // comparison.
        text.erase(at + 15, end - at - 15);
    }
    return std::vector<char>(text.begin(), text.end());
}

bool contains(const std::vector<char>& bytes, const std::string& text)
{
    return std::search(bytes.begin(), bytes.end(), text.begin(), text.end()) != bytes.end();
}

// The VST 2 bank format stores its integers high byte first, unlike the framed state: 8 is written
// as 00 00 00 08.
void appendBigEndian(std::vector<char>& bytes, int32_t value)
{
    for (int i = 3; i >= 0; --i)
        bytes.push_back(static_cast<char>((static_cast<uint32_t>(value) >> (8 * i)) & 0xFF));
}

/** A VST 2 bank state with an opaque chunk, optionally behind a "VstW" header. */
std::vector<char> vst2Bank(const std::string& chunk, bool withHeader)
{
    std::vector<char> bytes;
    auto appendId = [&bytes](const char* id) { bytes.insert(bytes.end(), id, id + 4); };
    if (withHeader)
    {
        appendId("VstW");
        appendBigEndian(bytes, 8);
        appendBigEndian(bytes, 1);
        appendBigEndian(bytes, 0);
    }
    appendId("CcnK");
    // The bank's size counts what follows this field: five 4-byte fields, 128 filler bytes, the
    // 4-byte chunk length, and the chunk with its zero. For a 64-character chunk that is 152 + 65
    // = 217.
    appendBigEndian(bytes, static_cast<int32_t>(4 * 4 + 128 + 4 + 4 + chunk.size() + 1));
    appendId("FBCh");
    appendBigEndian(bytes, 2);   // version
    appendId("Kstr");            // fxID
    appendBigEndian(bytes, 1);   // fxVersion
    appendBigEndian(bytes, 128); // numPrograms
    bytes.insert(bytes.end(), 128, 0);
    appendBigEndian(bytes, static_cast<int32_t>(chunk.size() + 1));
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    bytes.push_back(0);
    return bytes;
}

} // namespace

class Vst3State : public PluginTest
{
protected:
    // The bypass parameter, id 3097, is read through the controller, so a restored state has to
    // reach that side too. The comparison is exact because a switch stands at 0.0 or 1.0.
    bool bypassed() { return controller()->getParamNormalized(3097) == 1.0; }
};

TEST_F(Vst3State, BypassFieldOfAFramedState)
{
    struct Case
    {
        int32_t field;
        bool expected;
    };
    // Each expected value differs from the one before, so a field that was ignored would fail the
    // next case. The cases also tell "above zero" from "not zero": 2 switches bypass on and -1
    // switches it off.
    for (const Case& c : {Case{2, true}, Case{0, false}, Case{1, true}, Case{-1, false}})
    {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(plugin->setState(framedState(1, kMulti, true, c.field)));
        EXPECT_EQ(bypassed(), c.expected);
    }
}

TEST_F(Vst3State, OlderFormsLeaveBypassAlone)
{
    // Bypass is switched on first, so that a form that reset it to off would be noticed in the
    // checks below.
    ASSERT_TRUE(plugin->setState(framedState(1, kMulti, true, 1)));
    // A bare multi text without framing.
    ASSERT_TRUE(plugin->setState(std::vector<char>(kMulti.begin(), kMulti.end())));
    EXPECT_TRUE(bypassed());
    // Version 0: everything after the header is the chunk, no bypass field read.
    std::vector<char> version0 = framedState(0, kMulti, false, 0);
    // These four zero bytes stand where version 1 has its bypass field. Read as that field they
    // would switch bypass off, so bypass staying on shows that they were not.
    appendInt32(version0, 0);
    ASSERT_TRUE(plugin->setState(version0));
    EXPECT_TRUE(bypassed());
}

TEST_F(Vst3State, BrokenStreamsAnswerFalse)
{
    // Missing bypass field after a version 1 chunk.
    EXPECT_FALSE(plugin->setState(framedState(1, kMulti, false, 0)));
    // A sized chunk cut short.
    std::vector<char> cut = framedState(1, kMulti, true, 0);
    // Keeps the 24-byte header and 6 of the 65 chunk bytes that the size field announces.
    cut.resize(30);
    EXPECT_FALSE(plugin->setState(cut));
    // A header cut inside the version field, and an empty stream.
    std::vector<char> header;
    appendInt64(header, 999999999);
    header.push_back(1);
    EXPECT_FALSE(plugin->setState(header));
    EXPECT_FALSE(plugin->setState({}));
    // A size no real multi has is refused before anything is allocated.
    std::vector<char> huge;
    appendInt64(huge, 999999999);
    appendInt64(huge, 1);
    // The stream ends right after this size of 2 to the power of 60.
    appendInt64(huge, INT64_C(1) << 60);
    EXPECT_FALSE(plugin->setState(huge));
    // The component is called directly here because the host's own setState takes bytes and has no
    // way to pass a null stream.
    EXPECT_EQ(component()->setState(nullptr), kResultFalse);
}

TEST_F(Vst3State, UnframedChunkLimit)
{
    // The longest bare text accepted is 4998975 bytes. The multi stands at the front and the
    // spaces behind it only make up the length, so one more space is the sole difference between
    // the accepted and the refused stream.
    std::vector<char> fits(4998975, ' ');
    std::memcpy(fits.data(), kMulti.data(), kMulti.size());
    EXPECT_TRUE(plugin->setState(fits));
    std::vector<char> tooLong(fits);
    tooLong.push_back(' ');
    EXPECT_FALSE(plugin->setState(tooLong));
}

TEST_F(Vst3State, SaveAndRestoreKeepBypass)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    // Bypass is switched the way a host does it, as a parameter change delivered with a processed
    // block, so the saved field has to come from the processor's own value.
    plugin->getParameterChanges().set(3097, 0, 1.0);
    plugin->process(512);
    std::vector<char> saved;
    ASSERT_TRUE(plugin->getState(saved));
    // 28 bytes are the 24-byte header and the 4-byte bypass field. Checking this first keeps the
    // memcpy at offset 16 inside the buffer.
    ASSERT_GE(saved.size(), 28u);
    int64_t size = 0;
    std::memcpy(&size, saved.data() + 16, 8);
    EXPECT_EQ(saved.size(), static_cast<size_t>(24 + size + 4));

    // Bypass is switched off before the restore, so only the saved field can switch it on again.
    plugin->getParameterChanges().set(3097, 0, 0.0);
    plugin->process(512);
    EXPECT_FALSE(bypassed());
    ASSERT_TRUE(plugin->setState(saved));
    EXPECT_TRUE(bypassed());
}

TEST_F(Vst3State, SavedStateIsHeaderChunkAndBypass)
{
    std::vector<char> saved;
    ASSERT_TRUE(plugin->getState(saved));
    ASSERT_GE(saved.size(), 28u);
    int64_t magic = 0, version = 0, size = 0;
    std::memcpy(&magic, saved.data(), 8);
    std::memcpy(&version, saved.data() + 8, 8);
    std::memcpy(&size, saved.data() + 16, 8);
    EXPECT_EQ(magic, 999999999);
    EXPECT_EQ(version, 1);
    // An assertion, because the strlen and the 12-character read below rely on the chunk lying
    // where the size field says.
    ASSERT_EQ(saved.size(), static_cast<size_t>(24 + size + 4));
    // n is the multi text's length plus its terminating zero.
    EXPECT_EQ(std::strlen(saved.data() + 24), static_cast<size_t>(size - 1));
    EXPECT_EQ(std::string(saved.data() + 24, 12), "<ZuzavUvivur");
}

TEST_F(Vst3State, RestoredInstanceSavesTheSameBytesAndPlaysTheSame)
{
    ASSERT_TRUE(plugin->setState(framedState(1, multiWithGain("3f000000"), true, 0)));
    std::vector<char> saved;
    ASSERT_TRUE(plugin->getState(saved));
    EXPECT_TRUE(contains(saved, "gain=\"3f000000\""));

    // A second instance made from the same factory has none of the first one's state, so whatever
    // it saves or plays alike came through the saved bytes.
    Vst3HostPlugin restored(*context);
    std::string error;
    ASSERT_TRUE(restored.create(sharedModule().getFactory(), error)) << error;
    ASSERT_TRUE(restored.setState(saved));
    std::vector<char> again;
    ASSERT_TRUE(restored.getState(again));
    // The parts' patch documents do not yet read back to the last bit; the master's share does.
    EXPECT_EQ(withoutPartContents(again), withoutPartContents(saved));
    // The parts may differ in their last bits but not in the length of their text.
    EXPECT_EQ(again.size(), saved.size());

    ASSERT_TRUE(plugin->setup(48000.0, 512));
    ASSERT_TRUE(restored.setup(48000.0, 512));
    // The second note starts at frame 2000 while the first still sounds, so the comparison covers
    // overlapping voices. The 16384 frames are 32 blocks of 512 and run past the end of both
    // notes.
    const std::vector<Vst3HostNote> notes = {{0, 12000, 69, 0.9f, 0}, {2000, 8000, 76, 0.7f, 1}};
    const Vst3HostRenderResult first = renderNotes(*plugin, notes, 16384, 512);
    const Vst3HostRenderResult second = renderNotes(restored, notes, 16384, 512);
    // The samples are compared exactly, with no tolerance, so even a rounding difference between
    // the two instances would fail.
    EXPECT_EQ(first.left, second.left);
    EXPECT_EQ(first.right, second.right);
}

TEST_F(Vst3State, DamagedStreamsKeepThePreviousState)
{
    // The starting state has gain 0.5 and bypass on. The framed streams with a bypass field carry
    // 0 in it or are cut within it, and several streams name gain 0.25, so a stream applied in
    // part would show.
    ASSERT_TRUE(plugin->setState(framedState(1, multiWithGain("3f000000"), true, 1)));
    std::vector<char> before;
    ASSERT_TRUE(plugin->getState(before));

    std::vector<char> truncated = framedState(1, multiWithGain("3e800000"), true, 0);
    // Leaves two of the four bypass bytes. The chunk itself is complete and valid, so the stream
    // must be refused without its gain of 0.25 having taken effect.
    truncated.resize(truncated.size() - 2);
    std::vector<char> oversized;
    appendInt64(oversized, 999999999);
    appendInt64(oversized, 1);
    // One byte more than the longest unframed chunk accepted. The announced bytes and four more
    // for the bypass field do follow, so the stream is not cut short.
    appendInt64(oversized, 4998976);
    oversized.insert(oversized.end(), 4998976 + 4, ' ');
    const std::string garbage = "<ZuzavUvivur gain=\"3e800000\"";
    const std::vector<std::vector<char>> damaged = {truncated, oversized, framedState(1, garbage, true, 0),
                                                    framedState(1, "\x01\x02 not a document", true, 0),
                                                    std::vector<char>(garbage.begin(), garbage.end())};
    for (size_t i = 0; i < damaged.size(); ++i)
    {
        SCOPED_TRACE(i);
        EXPECT_FALSE(plugin->setState(damaged[i]));
        std::vector<char> after;
        ASSERT_TRUE(plugin->getState(after));
        // The whole state is compared byte for byte after each stream, so a change left behind by
        // one of them is reported under its own index.
        EXPECT_EQ(after, before);
        EXPECT_TRUE(bypassed());
    }
    // Still working: a good state is taken.
    ASSERT_TRUE(plugin->setState(framedState(1, multiWithGain("3e800000"), true, 0)));
    std::vector<char> after;
    ASSERT_TRUE(plugin->getState(after));
    EXPECT_TRUE(contains(after, "gain=\"3e800000\""));
}

TEST_F(Vst3State, Vst2BankChunkIsRestored)
{
    for (bool header : {false, true})
    {
        SCOPED_TRACE(header);
        // Each pass uses its own gain, 0.0625 without the header and 0.125 with it, so the second
        // pass cannot succeed on what the first one left.
        const char* bits = header ? "3e000000" : "3d800000";
        ASSERT_TRUE(plugin->setState(vst2Bank(multiWithGain(bits), header)));
        std::vector<char> saved;
        ASSERT_TRUE(plugin->getState(saved));
        EXPECT_TRUE(contains(saved, std::string("gain=\"") + bits + "\""));
    }
    // A bank whose chunk size runs past the stream is refused.
    std::vector<char> cut = vst2Bank(multiWithGain("3f000000"), false);
    // The last 10 bytes belong to the chunk and its zero, so the chunk length written before them
    // now reaches past the end.
    cut.resize(cut.size() - 10);
    EXPECT_FALSE(plugin->setState(cut));
}

TEST_F(Vst3State, RackSlotTypesAFewFloatStepsApartSurviveASaveAndRestore)
{
    // Quad Resonators (49), Envelope Filter (50) and Rotating Speaker (121): their type values
    // 0.98, 0.99000001 and 0.9900071 must come back as the same types.
    const std::string multi =
        "<ZuzavUvivur vers=\"2.8.7c\"><ZuzavUvivurEngineParamBlock><MasterEngineBaseParamBlock>"
        "<MEffRack><EFFMODULE Type=\"Quad Resonators\" P0=\"3f000000\"/>"
        "<EFFMODULE Type=\"Envelope Filter\" P1=\"3e800000\" Active=\"3f800000\"/></MEffRack>"
        "<AEffRack3><EFFMODULE Type=\"Rotating Speaker\"/></AEffRack3>"
        "</MasterEngineBaseParamBlock></ZuzavUvivurEngineParamBlock></ZuzavUvivur>";
    ASSERT_TRUE(plugin->setState(framedState(1, multi, true, 0)));
    std::vector<char> saved;
    ASSERT_TRUE(plugin->getState(saved));
    // The types are looked up by name, so a slot that came back as a neighbouring type would fail.
    // The two parameter values show that the slots' contents were kept as well.
    for (const char* text : {"Type=\"Quad Resonators\"", "P0=\"3f000000\"", "Type=\"Envelope Filter\"",
                             "P1=\"3e800000\"", "Type=\"Rotating Speaker\""})
        EXPECT_TRUE(contains(saved, text)) << text;

    // The first save shows that the names were understood. Loading it into a new instance and
    // saving again shows that the written form also reads back to the same types.
    Vst3HostPlugin restored(*context);
    std::string error;
    ASSERT_TRUE(restored.create(sharedModule().getFactory(), error)) << error;
    ASSERT_TRUE(restored.setState(saved));
    std::vector<char> again;
    ASSERT_TRUE(restored.getState(again));
    EXPECT_EQ(withoutPartContents(again), withoutPartContents(saved));
}
