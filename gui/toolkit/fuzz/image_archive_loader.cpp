// libFuzzer target: the editor's image archive. The input is written as the archive file,
// opened by a fresh loader and the first images and the default image are decoded.
#include "gui/toolkit/GuiBitmapCache.h"
#include "platform/gui/CBitmap.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static const std::string path = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/nimbra-fuzz-" + std::to_string(getpid()) + "-Utility.db";
    }();
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return 0;
    if (size > 0) std::fwrite(data, 1, size, f);
    std::fclose(f);

    ImageArchiveLoader loader;
    loader.setArchivePath(path);
    for (int n : {0, 1, 2, GuiBitmapCache::kDefaultImage})
    {
        CBitmap* bitmap = loader.load(n);
        bitmap->forget();
    }
    return 0;
}
