// Shared body of the sample-reader fuzz targets: the input is written to a
// file with the format's extension, opened, described and read in full.
#pragma once

#include "content/samples/StreamableSampleFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

inline int fuzzSampleFile(const uint8_t* data, size_t size, const char* extension)
{
    static const std::string path = [extension] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/nimbra-fuzz-" + std::to_string(getpid()) + extension;
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    int code = -1;
    std::unique_ptr<StreamableSampleFile> file(openSampleFile(path.c_str(), &code));
    if (file)
    {
        const int frames = std::clamp(file->frameCount, 0, 1 << 16);
        std::vector<float> left(static_cast<size_t>(frames) + 1), right(static_cast<size_t>(frames) + 1);
        float* arrays[2] = {left.data(), right.data()};
        file->readFrames(file->channels, arrays, frames, 0, -1, false, nullptr, 0.0f);
        std::vector<unsigned char> raw(64 * 2 * 4);
        int count = 64;
        file->readRawFrames(0, raw.data(), &count);
    }
    return 0;
}
