#pragma once

#include <string>
#include <vector>

/** The samples of an impulse file: up to two channels as floats. */
struct ImpulseFileData
{
    int channels = 0;
    int frames = 0;
    int sampleRate = 0;
    /** Channel 0 and, for files of two or more channels, channel 1. */
    std::vector<float> left;
    std::vector<float> right;
};

/**
    Reads a WAV (PCM 16, 24 or 32 bits, float 32 or 64 bits) or AIFF/AIFC file
    (PCM 16, 24 or 32 bits, "sowt", "fl32") into out. The frame count is the
    smallest of the header's, what the file holds and maxFrames, so a header can
    never make it allocate more than that. False with a reason in error when the
    file cannot be opened, is of another format or holds no frames.
*/
bool readImpulseFile(const char* path, ImpulseFileData& out, int maxFrames, std::string* error = nullptr);
