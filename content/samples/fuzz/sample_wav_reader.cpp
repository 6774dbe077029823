// Fuzzes the sample-file reader with .wav input.
#include "SampleFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzSampleFile(data, size, kFuzzWavExtension);
}
