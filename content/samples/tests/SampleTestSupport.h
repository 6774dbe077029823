#pragma once

#include "content/samples/StreamableSampleFile.h"
#include "foundation/ThreadPool.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <algorithm>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

// Shared helpers of the sample-file tests: a fresh temporary folder per test,
// the independent command-line tools (sox, flac, sndfile) and byte fixtures.
namespace sampletest
{
namespace fs = std::filesystem;

/** A fresh folder, with XDG_DATA_HOME and XDG_CACHE_HOME pointed inside it; removed afterwards. */
class TempFolder
{
public:
    TempFolder()
    {
        std::string pattern = (fs::temp_directory_path() / "nimbra-samples-XXXXXX").string();
        path = mkdtemp(pattern.data());
        fs::create_directories(path / "data");
        fs::create_directories(path / "cache");
        setenv("XDG_DATA_HOME", (path / "data").c_str(), 1);
        setenv("XDG_CACHE_HOME", (path / "cache").c_str(), 1);
    }
    ~TempFolder()
    {
        std::error_code ignored;
        fs::remove_all(path, ignored);
    }
    std::string file(const std::string& name) const { return (path / name).string(); }
    fs::path path;
};

/** Runs a shell command line (fixed texts and test paths only); true on exit status 0. */
inline bool run(const std::string& command)
{
    return std::system((command + " >/dev/null 2>&1").c_str()) == 0;
}

/** Runs a command and returns its standard output. */
inline std::string capture(const std::string& command)
{
    std::string out;
    FILE* pipe = popen((command + " 2>&1").c_str(), "r");
    if (pipe == nullptr) return out;
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0)
        out.append(buffer, n);
    pclose(pipe);
    return out;
}

inline bool haveTool(const char* name)
{
    return run(std::string("command -v ") + name);
}

/** A test that checks against an outside tool fails without it (scripts/test.sh installs them). */
#define REQUIRE_TOOL(name)                                                                                   \
    if (!sampletest::haveTool(name)) GTEST_FAIL() << name << " is not installed"

inline std::vector<unsigned char> readBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<unsigned char>((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
}

/** Where a four-character chunk tag first appears in bytes (bytes.end() when it does not). */
inline std::vector<unsigned char>::const_iterator findTag(const std::vector<unsigned char>& bytes, const char (&tag)[5])
{
    return std::search(bytes.begin(), bytes.end(), tag, tag + 4);
}

inline void writeBytes(const std::string& path, const std::vector<unsigned char>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

/** Interleaved samples of a raw file of signed 32-bit little-endian integers, as floats of full scale 2^31.
 */
inline std::vector<float> readRawS32(const std::string& path)
{
    const std::vector<unsigned char> bytes = readBytes(path);
    std::vector<float> out(bytes.size() / 4);
    for (size_t i = 0; i < out.size(); ++i)
    {
        const unsigned char* p = &bytes[i * 4];
        const int32_t v =
            int32_t(uint32_t(p[0]) | (uint32_t(p[1]) << 8) | (uint32_t(p[2]) << 16) | (uint32_t(p[3]) << 24));
        out[i] = float(v) * (1.0f / 2147483648.0f);
    }
    return out;
}

/** Interleaved samples of a raw file of 32-bit little-endian floats. */
inline std::vector<float> readRawF32(const std::string& path)
{
    const std::vector<unsigned char> bytes = readBytes(path);
    std::vector<float> out(bytes.size() / 4);
    std::memcpy(out.data(), bytes.data(), out.size() * 4);
    return out;
}

struct FileDeleter
{
    void operator()(StreamableSampleFile* f) const { delete f; }
};
using FilePtr = std::unique_ptr<StreamableSampleFile, FileDeleter>;

/** Opens through openSampleFile; the error code goes to errorOut. */
inline FilePtr openFile(const std::string& path, int* errorOut = nullptr)
{
    int code = -1;
    FilePtr file(openSampleFile(path.c_str(), &code));
    if (errorOut != nullptr) *errorOut = code;
    return file;
}

/** Reads all frames of an opened file into interleaved floats through readFrames. */
inline std::vector<float> readAllInterleaved(StreamableSampleFile& file)
{
    const int frames = file.frameCount;
    std::vector<float> left(static_cast<size_t>(frames));
    std::vector<float> right(static_cast<size_t>(frames));
    float* arrays[2] = {left.data(), right.data()};
    file.readFrames(file.channels, arrays, frames, 0, -1, false, nullptr, 0.0f);
    std::vector<float> out;
    out.reserve(size_t(frames) * size_t(file.channels));
    for (int i = 0; i < frames; ++i)
    {
        out.push_back(left[size_t(i)]);
        if (file.channels == 2) out.push_back(right[size_t(i)]);
    }
    return out;
}

/**
    Makes sure the pool has the "Streaming" sub-pool that the fill jobs run on, as the plug-in sets it up. The
    pool is the whole program's: a test that ran before may have started it with its defaults, without that
    sub-pool (then the fills would be refused); it is started again, idle, with the general sub-pool keeping its
    threads, so that tests which occupy all of them (or count on several) see the count the pool really has.
*/
inline void setUpThreadPool()
{
    if (ThreadPool::initialised.load() && ThreadPool::pools[1] != nullptr) return;
    int generalThreads = ThreadPool::numThreads[0];
    if (ThreadPool::initialised.load())
    {
        ThreadPool::getSubPoolStatus(0, nullptr, &generalThreads);
        ThreadPool::shutdown();
    }
    ThreadPool::configureSubPool(1, 4, "Streaming", 2);
    ThreadPool::configureSubPool(0, generalThreads, "General Purpose", 1);
    ThreadPool::initialize();
}

//==============================================================================
// Little builders for hand-made fixtures.
inline void putLE16(std::vector<unsigned char>& b, uint32_t v)
{
    b.push_back(uint8_t(v));
    b.push_back(uint8_t(v >> 8));
}
inline void putLE32(std::vector<unsigned char>& b, uint32_t v)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putBE16(std::vector<unsigned char>& b, uint32_t v)
{
    b.push_back(uint8_t(v >> 8));
    b.push_back(uint8_t(v));
}
inline void putBE32(std::vector<unsigned char>& b, uint32_t v)
{
    for (int i = 3; i >= 0; --i)
        b.push_back(uint8_t(v >> (8 * i)));
}
inline void putId(std::vector<unsigned char>& b, const char* id)
{
    for (int i = 0; i < 4; ++i)
        b.push_back(uint8_t(id[i]));
}

/** RIFF, WAVE and a 16-byte integer "fmt " chunk; extraBytes are the chunks and data that follow. */
inline void putWavHeader(std::vector<unsigned char>& b, int channels, int bits, uint32_t rate,
                         uint32_t extraBytes, uint16_t tag = 1)
{
    const uint32_t align = uint32_t(channels * bits / 8);
    putId(b, "RIFF");
    putLE32(b, 4 + 24 + extraBytes);
    putId(b, "WAVE");
    putId(b, "fmt ");
    putLE32(b, 16);
    putLE16(b, tag);
    putLE16(b, uint32_t(channels));
    putLE32(b, rate);
    putLE32(b, rate * align);
    putLE16(b, align);
    putLE16(b, uint32_t(bits));
}
} // namespace sampletest
