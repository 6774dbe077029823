#pragma once

#include <cstddef>
#include <cstdio>
#include <string>

/**
    Reads the sample layout of a WAV file, or of a WAV file's image in memory, and
    then its raw interleaved sample bytes. Accepts 2 to 4 bytes per sample, 1 or 2
    channels and 8000..192000 Hz.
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
    /**
        Takes the layout from a WAV image of size bytes that stays valid while it is read;
        0 on success, -1 on failure. The chunk walk stays inside the image.
    */
    int openMemory(const void* image, size_t size);
    void close();
    /** Reads frames frames of raw bytes from the current position; 1 when all were read, else 0. */
    int read(void* out, int frames);
    /** Moves to a frame; the byte offset in the file. */
    int seek(int frame);
    /**
        Copies frames frames of raw bytes of the image from the current position and moves on;
        the bytes copied, which stop at the end of the sample data.
    */
    int readMemory(void* out, int frames);
    /** Moves to a frame of the image. */
    void seekMemory(int frame);

    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0;
    int formatMarker = 0;
    int dataStart = 0;
    /** Byte offset in the image (memory form). */
    int position = 0;
    int frames = 0;

private:
    /** Room for the "fmt " fields this reader uses and more. */
    static constexpr int kFormatBytes = 64;

    /** Walks the chunks through readAt(offset, bytes, count) and checks the layout; 0 or -1. */
    template <typename ReadAt>
    int readLayout(ReadAt readAt);

    FILE* file = nullptr;
    const unsigned char* image = nullptr;
    size_t imageSize = 0;
    /** One past the last byte of sample data. */
    size_t dataEnd = 0;
    unsigned char format[kFormatBytes] = {};
};

/**
    Writes a WAV file: a 44-byte header (integer PCM for 2 or 3 bytes per sample,
    IEEE float for 4) and then the sample frames. The file is written beside its
    path under a temporary name and renamed into place on close; the header's sizes
    are set by finalize and on close.
*/
class WavWriter
{
public:
    WavWriter() = default;
    /** Closes the file when still open. */
    ~WavWriter();
    WavWriter(const WavWriter&) = delete;
    WavWriter& operator=(const WavWriter&) = delete;

    /**
        Creates the file and writes the header for framesDeclared frames; 0 on success, -1 when
        the layout is refused (1 or 2 channels, 2 to 4 bytes per sample, a positive rate), the
        writer is already open or the file cannot be created.
    */
    int open(const char* path, int sampleRate, int channels, int bytesPerSample, int framesDeclared);
    /**
        Writes frames of 24-bit samples, the truncated int(x x 8388608) of each, left then right
        for two channels (a null right repeats left). Samples outside [-1, 1) are limited to it,
        NaN becomes 0. The bytes written, -1 when not open at 3 bytes per sample or on a write error.
    */
    int write24(const float* left, const float* right, int frames);
    /** Writes frames x bytes per sample x channels bytes as they are; the bytes written, -1 on failure. */
    int writeRaw(const void* data, int frames);
    /** Sets the header's sizes for frames frames; -1 when not open or the sizes do not fit 32 bits. */
    int finalize(int frames);
    /** Finalizes with the frames written, closes and renames the file into place; -1 when not open or on failure. */
    int close();

    int getFramesWritten() const { return framesWritten; }
    bool isOpen() const { return file != nullptr; }

private:
    FILE* file = nullptr;
    std::string finalPath;
    std::string temporaryPath;
    int sampleRate = 0;
    int channels = 0;
    int bytesPerSample = 0;
    int framesWritten = 0;
    int framesDeclared = 0;
    bool failed = false;
};
