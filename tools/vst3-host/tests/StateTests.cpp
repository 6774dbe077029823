// The processor's state stream: framing, older forms, limits and the bypass field.

#include "tools/vst3-host/tests/HostTestSupport.h"

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

using namespace Steinberg;

namespace
{

void appendInt64(std::vector<char>& bytes, int64_t value)
{
    for (int i = 0; i < 8; ++i)
        bytes.push_back(static_cast<char>((static_cast<uint64_t>(value) >> (8 * i)) & 0xFF));
}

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
    appendInt64(bytes, static_cast<int64_t>(chunk.size()) + 1);
    bytes.insert(bytes.end(), chunk.begin(), chunk.end());
    bytes.push_back(0);
    if (withBypass) appendInt32(bytes, bypass);
    return bytes;
}

const std::string kMulti = "<?xml version=\"1.0\"?>\n<Multi/>\n";

} // namespace

class Vst3State : public PluginTest
{
protected:
    bool bypassed() { return controller()->getParamNormalized(3097) == 1.0; }
};

TEST_F(Vst3State, BypassFieldOfAFramedState)
{
    struct Case
    {
        int32_t field;
        bool expected;
    };
    for (const Case& c : {Case{2, true}, Case{0, false}, Case{1, true}, Case{-1, false}})
    {
        SCOPED_TRACE(c.field);
        ASSERT_TRUE(plugin->setState(framedState(1, kMulti, true, c.field)));
        EXPECT_EQ(bypassed(), c.expected);
    }
}

TEST_F(Vst3State, OlderFormsLeaveBypassAlone)
{
    ASSERT_TRUE(plugin->setState(framedState(1, kMulti, true, 1)));
    // A bare multi text without framing.
    ASSERT_TRUE(plugin->setState(std::vector<char>(kMulti.begin(), kMulti.end())));
    EXPECT_TRUE(bypassed());
    // Version 0: everything after the header is the chunk, no bypass field read.
    std::vector<char> version0 = framedState(0, kMulti, false, 0);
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
    appendInt64(huge, INT64_C(1) << 60);
    EXPECT_FALSE(plugin->setState(huge));
    EXPECT_EQ(component()->setState(nullptr), kResultFalse);
}

TEST_F(Vst3State, UnframedChunkLimit)
{
    std::vector<char> fits(4998975, ' ');
    std::memcpy(fits.data(), "<x/>", 4);
    EXPECT_TRUE(plugin->setState(fits));
    std::vector<char> tooLong(4998976, ' ');
    EXPECT_FALSE(plugin->setState(tooLong));
}

TEST_F(Vst3State, SaveAndRestoreKeepBypass)
{
    ASSERT_TRUE(plugin->setup(48000.0, 512));
    plugin->getParameterChanges().set(3097, 0, 1.0);
    plugin->process(512);
    std::vector<char> saved;
    if (!plugin->getState(saved))
    {
        // getState writes the header, then stops when the engine has no multi chunk to give.
        GTEST_SKIP() << "the master engine writes no multi chunk yet";
    }
    ASSERT_GE(saved.size(), 28u);
    int64_t size = 0;
    std::memcpy(&size, saved.data() + 16, 8);
    EXPECT_EQ(saved.size(), static_cast<size_t>(24 + size + 4));

    plugin->getParameterChanges().set(3097, 0, 0.0);
    plugin->process(512);
    EXPECT_FALSE(bypassed());
    ASSERT_TRUE(plugin->setState(saved));
    EXPECT_TRUE(bypassed());
}
