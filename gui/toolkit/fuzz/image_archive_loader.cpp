// libFuzzer target: the editor's image archive. The input is written as the archive file,
// opened by a fresh loader and the first images and the default image are decoded.
#include "gui/toolkit/core/GuiBitmapCache.h"
#include "foundation/testing/FuzzInputFile.h"
#include "platform/gui/CBitmap.h"

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string path = writeFuzzInput(data, size, "-Utility.db");
    if (path.empty()) return 0;

    ImageArchiveLoader loader;
    loader.setArchivePath(path);
    for (int n : {0, 1, 2, GuiBitmapCache::kDefaultImage})
    {
        CBitmap* bitmap = loader.load(n);
        bitmap->forget();
    }
    return 0;
}
