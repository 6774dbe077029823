/*
 * Compares the Base64 and MD5 helpers with the command-line tools of the system, and checks the
 * growth rules of a lockable buffer, the heap and path helpers and a timer. The encoders get
 * seeded random bytes, which also go through a temporary file to the external command, whose first
 * printed word is the expected answer. The buffer test is one sequence on a single object, so its
 * steps depend on their order.
 */
#include "effects/models/DspSystemUtilities.h"
#include "effects/models/EncodingHelpers.h"
#include "effects/models/LockedBuffer.h"
#include "effects/models/PerfTimer.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <unistd.h>
#include <vector>

namespace
{
/** The first word that a coreutils command prints for the bytes. */
std::string coreutils(const char* command, const std::vector<unsigned char>& bytes)
{
    const auto folder = std::filesystem::temp_directory_path();
    const std::string in = (folder / ("nimbra-util-" + std::to_string(getpid()))).string();
    // The unnamed stream is destroyed at the end of this statement, which flushes and closes the
    // file before the command reads it.
    std::ofstream(in, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
    const std::string out = in + ".out";
    EXPECT_EQ(std::system((std::string(command) + " " + in + " > " + out).c_str()), 0) << command << " is needed";
    std::ifstream result(out);
    std::string word;
    // md5sum prints the file name after the digest, so only the first word counts. Empty input to
    // base64 prints nothing and leaves the word empty.
    result >> word;
    std::filesystem::remove(in);
    std::filesystem::remove(out);
    return word;
}

std::string hex(const uint32_t words[4])
{
    std::string text;
    const auto* bytes = reinterpret_cast<const unsigned char*>(words); // little-endian words
    char two[3];
    for (int i = 0; i < 16; ++i)
    {
        std::snprintf(two, sizeof(two), "%02x", bytes[i]);
        text += two;
    }
    return text;
}
} // namespace

TEST(EncodingHelpers, Base64AndMd5AgreeWithCoreutils)
{
    std::mt19937 random(7);
    // Lengths around the Base64 groups and the MD5 padding boundaries, and one of many blocks.
    for (size_t length : {0, 1, 2, 3, 4, 55, 56, 57, 63, 64, 65, 119, 120, 128, 100000})
    {
        std::vector<unsigned char> bytes(length);
        for (auto& b : bytes)
            b = static_cast<unsigned char>(random());
        // Four characters for each started group of three bytes, plus the terminator, which the
        // returned count includes: length 4 gives 4 * 2 + 1 = 9, length 0 gives 1.
        std::vector<char> text(4 * ((length + 2) / 3) + 1, '?');
        const int written = base64Encode(text.data(), bytes.data(), length);
        EXPECT_EQ(size_t(written), text.size()) << length;
        EXPECT_EQ(std::string(text.data()), coreutils("base64 -w0", bytes)) << length;

        uint32_t digest[4];
        const uint32_t d = md5Digest(digest, bytes.data(), length);
        EXPECT_EQ(d, digest[3]);
        EXPECT_EQ(hex(digest), coreutils("md5sum", bytes)) << length;
    }
}

TEST(LockedBuffer, GrowsReplacesAndKeepsALargerBuffer)
{
    LockedBuffer buffer;
    EXPECT_EQ(buffer.lock(), nullptr);
    ASSERT_EQ(buffer.allocate(4096), 0);
    void* first = buffer.getAddress();
    ASSERT_NE(first, nullptr);
    static_cast<unsigned char*>(first)[4095] = 1;
    EXPECT_EQ(buffer.allocate(1000), 0); // smaller: kept
    EXPECT_EQ(buffer.getAddress(), first);
    EXPECT_EQ(buffer.getSize(), 4096u);
    EXPECT_EQ(buffer.lock(), first); // granted or not, the buffer is the same
    buffer.unlock();
    ASSERT_EQ(buffer.allocate(100000), 0);
    EXPECT_EQ(static_cast<unsigned char*>(buffer.getAddress())[99999], 0);

    // A refused size also drops the 100000-byte buffer, so an address fetched earlier must not be
    // used after a failure. The object itself stays usable, as the next allocate shows.
    EXPECT_EQ(buffer.allocate(size_t(1) << 33), -1); // beyond 32 bits: no buffer, and none claimed
    EXPECT_EQ(buffer.getAddress(), nullptr);
    EXPECT_EQ(buffer.getSize(), 0u);
    EXPECT_EQ(buffer.allocate(10), 0);
    buffer.release();
    buffer.release();
    EXPECT_EQ(buffer.getAddress(), nullptr);
}

TEST(DspSystem, HeapPathsTimerAndMemory)
{
    auto* block = static_cast<unsigned char*>(DspSystem::heapAllocZeroed(64));
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block[63], 0);
    EXPECT_TRUE(DspSystem::heapFree(block));
    EXPECT_FALSE(DspSystem::heapFree(nullptr));

    // The separator stays at the end, so a file name can be appended directly; a path without one
    // gives an empty string.
    EXPECT_EQ(DspSystem::directoryOfPath("C:\\Impulses\\Hall.wav"), "C:\\Impulses\\");
    EXPECT_EQ(DspSystem::directoryOfPath("/data/impulses/hall.wav"), "/data/impulses/");
    EXPECT_EQ(DspSystem::directoryOfPath("hall.wav"), "");
    EXPECT_EQ(DspSystem::directoryOfPath(nullptr), "");

    EXPECT_GT(DspSystem::availablePhysicalMemory(), 0u);

    PerfTimer timer;
    timer.start();
    EXPECT_EQ(timer.elapsedSeconds(), 0.0f); // no frequency yet
    timer.queryFrequency();
    timer.start();
    DspSystem::sleepMilliseconds(20);
    // 1 ms of slack below the 20 ms sleep; there is no upper bound, because a busy machine may
    // sleep longer.
    EXPECT_GE(timer.elapsedSeconds(), 0.019f);
}
