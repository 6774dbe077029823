// Shared body of the sample-file fuzz targets: the input is written to a file with
// the target's extension, opened, described and read in full and from its middle.
#pragma once

#include "content/samples/StreamableSampleFile.h"
#include "foundation/testing/FuzzInputFile.h"

#include <algorithm>
#include <cstdio>
#include <memory>
#include <string>
#include <unistd.h>
#include <vector>

/** The extensions under which the targets write their input; each maps to its reader. */
inline constexpr char kFuzzWavExtension[] = ".wav";
inline constexpr char kFuzzAiffExtension[] = ".aif";
inline constexpr char kFuzzFlacExtension[] = ".flac";

/** Writes the input to fuzzInputPath(extension) and opens it through openSampleFile;
    null when refused, the open code in codeOut. */
inline std::unique_ptr<StreamableSampleFile> openFuzzInput(const uint8_t* data, size_t size,
                                                           const char* extension, int* codeOut)
{
    *codeOut = -1;
    const std::string path = writeFuzzInput(data, size, extension);
    if (path.empty()) return nullptr;
    return std::unique_ptr<StreamableSampleFile>(openSampleFile(path.c_str(), codeOut));
}

inline int fuzzSampleFile(const uint8_t* data, size_t size, const char* extension)
{
    int code = -1;
    std::unique_ptr<StreamableSampleFile> file = openFuzzInput(data, size, extension, &code);
    if (file)
    {
        const int frames = std::clamp(file->frameCount, 0, 1 << 16);
        std::vector<float> left(static_cast<size_t>(frames) + 1), right(static_cast<size_t>(frames) + 1);
        float* arrays[2] = {left.data(), right.data()};
        file->readFrames(file->channels, arrays, frames, 0, -1, false, nullptr, 0.0f);
        // A read from the middle positions the stream (for FLAC, a seek of the decoder).
        file->readFrames(file->channels, arrays, frames, frames / 2, -1, false, nullptr, 0.0f);
        std::vector<unsigned char> raw(64 * 2 * 4);
        int count = 64;
        file->readRawFrames(0, raw.data(), &count);
    }
    return 0;
}
