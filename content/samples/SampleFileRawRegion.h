#pragma once

#include "content/samples/StreamableSampleFile.h"

#include <cstdint>
#include <vector>

/**
    Raw 16-bit samples in host order lying inside another file, one region per channel,
    read as a sample file: a streamed spigot keeps the head and fills the rest in the
    background through it, as it does for any sample file. SoundFont samples are read this
    way (a stereo pair is two regions of one file).

    The regions are only read, never written out.
*/
class SampleFileRawRegion : public StreamableSampleFile
{
public:
    /** channelCount (1 or 2) regions of `frames` frames at the byte offsets in the file. */
    SampleFileRawRegion(const char* filePath, const uint64_t (&offsets)[2], int channelCount, int frames,
                        float rate);
    ~SampleFileRawRegion() override;

    /** Byte offset of each channel's region in the file. */
    uint64_t regionOffset[2] = {0, 0};

    /** Checks that the file opens and holds every region; kSampleFileTooManyOpen when it does
        not open, kSampleFileCorrupt when a region runs past its end. */
    int open(int flag) override;

    /** Reads frames startFrame..endFrame of each region (as StreamableSampleFile::readFrames);
        kSampleReadFailed when the file could not be read that far, the frames not read cleared. */
    int readFrames(int channelCount, float* const* channelArrays, int availableFrames, int startFrame,
                   int endFrame, bool queueFill, unsigned char* scratch, float throttle) override;

    /** Fills the whole-file arrays from the end of the head, step by step; a short read ends it. */
    void fillInBackground() override;

    /** False: regions are not written out. */
    bool writeHeader(FILE* output, int scrambled, int sampleWidth, int scrambleParameter) override;

private:
    /** Reads frames from..to of every channel into arrays + from, piece by piece; with
        intoBuffer the buffer's filled count advances over each piece. The frames read. */
    int readRegions(float* const* arrays, int channelCount, int from, int to, int pieceFrames,
                    bool intoBuffer, std::vector<int16_t>& scratch);
    /** Reads count samples of one channel from frame on; false on a short read. */
    bool readChannel(int channel, int frame, int count, int16_t* destination);
};
