#pragma once

// The file a fuzz target hands its input to a file reader through: one per process and name ending.

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

/** The file of this process for inputs with the given ending (an extension or "-Name.ext"), in memory when it can. */
inline std::string fuzzInputPath(const char* ending)
{
    const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
    return std::string(dir) + "/nimbra-fuzz-" + std::to_string(getpid()) + ending;
}

/** Writes the input to fuzzInputPath(ending) and answers that path; "" when the file cannot be written. */
inline std::string writeFuzzInput(const uint8_t* data, size_t size, const char* ending)
{
    std::string path = fuzzInputPath(ending);
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return {};
    const bool whole = size == 0 || std::fwrite(data, 1, size, f) == size;
    const bool closed = std::fclose(f) == 0;
    return whole && closed ? path : std::string();
}
