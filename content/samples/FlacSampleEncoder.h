#pragma once

class StreamableSampleFile;

/**
    Encodes a 16- or 24-bit PCM sample file as FLAC at destination (verified, level 5,
    a "STINFO" Vorbis comment "hasLoop start end packParameter", a seek point every
    10000 samples and 1234 bytes of padding). The source is read through its
    readRawFrames. The file appears at destination only when everything succeeded.
    Returns 1 on success, 0 on failure.
*/
int encodeToFLAC(const char* destination, StreamableSampleFile& source, int bytesPerSample, int channels,
                 int frameCount, int hasLoop, int loopStart, int loopEnd, int packParameter);
