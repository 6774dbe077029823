#pragma once

#include <cstdio>

/**
    Reads the sample layout of a WAV file and then its raw interleaved sample
    bytes. Accepts 2 to 4 bytes per sample, 1 or 2 channels and 8000..192000 Hz.
*/
class WavReader
{
public:
    WavReader() = default;
    ~WavReader();
    WavReader(const WavReader&) = delete;
    WavReader& operator=(const WavReader&) = delete;

    /** 0 on success, -1 on failure (the file is then closed). */
    int open(const char* path);
    void close();
    /** Reads frames frames of raw bytes from the current position; 1 when all were read, else 0. */
    int read(void* out, int frames);
    /** Moves to a frame; the byte offset in the file. */
    int seek(int frame);

    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0;
    int formatMarker = 0;
    int dataStart = 0;
    int frames = 0;

private:
    /** Room for the "fmt " fields this reader uses and more. */
    static constexpr int kFormatBytes = 64;

    FILE* file = nullptr;
    unsigned char format[kFormatBytes] = {};
};
