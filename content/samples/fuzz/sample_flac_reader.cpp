// Fuzzes the sample-file reader with .flac input.
#include "SampleFileFuzz.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    return fuzzSampleFile(data, size, kFuzzFlacExtension);
}
