#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

/*
    Impulse files for the tests, and the data folders pointed at a fresh
    temporary folder before anything in the test program asks for them.
*/
namespace impulse_test
{
/** Points XDG_DATA_HOME and XDG_CACHE_HOME at a new temporary folder (once per program). */
inline const std::string& dataHome()
{
    static const std::string folder = [] {
        char pattern[] = "/tmp/nimbra-impulses-XXXXXX";
        const char* made = mkdtemp(pattern);
        const std::string path = made != nullptr ? made : "/tmp/nimbra-impulses";
        setenv("XDG_DATA_HOME", path.c_str(), 1);
        setenv("XDG_CACHE_HOME", (path + "/cache").c_str(), 1);
        return path;
    }();
    return folder;
}

/** Runs dataHome at start-up, before any test asks for a well-known folder. */
inline const bool kDataHomeSet = !dataHome().empty();

inline void put32(std::FILE* f, uint32_t v)
{
    const unsigned char b[4] = {uint8_t(v), uint8_t(v >> 8), uint8_t(v >> 16), uint8_t(v >> 24)};
    std::fwrite(b, 1, 4, f);
}

inline void put16(std::FILE* f, uint16_t v)
{
    const unsigned char b[2] = {uint8_t(v), uint8_t(v >> 8)};
    std::fwrite(b, 1, 2, f);
}

/**
    Writes a 32-bit float WAV of `channels` channels from interleaved samples; dataBytesInHeader
    replaces the data chunk's stated size when not 0 (for damaged headers).
*/
inline void writeFloatWav(const std::string& path, const std::vector<float>& interleaved, int channels,
                          uint32_t dataBytesInHeader = 0)
{
    std::filesystem::create_directories(std::filesystem::path(path).parent_path());
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    const uint32_t bytes = uint32_t(interleaved.size() * 4);
    std::fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    std::fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 3);
    put16(f, uint16_t(channels));
    put32(f, 44100);
    put32(f, 44100u * 4u * uint32_t(channels));
    put16(f, uint16_t(4 * channels));
    put16(f, 32);
    std::fwrite("data", 1, 4, f);
    put32(f, dataBytesInHeader != 0 ? dataBytesInHeader : bytes);
    std::fwrite(interleaved.data(), 4, interleaved.size(), f);
    std::fclose(f);
}

/** A mono impulse of `frames` samples with the given (index, value) taps. */
inline std::vector<float> taps(int frames, std::initializer_list<std::pair<int, float>> list)
{
    std::vector<float> h(static_cast<size_t>(frames), 0.0f);
    for (const auto& [at, value] : list)
        h[static_cast<size_t>(at)] = value;
    return h;
}
} // namespace impulse_test
