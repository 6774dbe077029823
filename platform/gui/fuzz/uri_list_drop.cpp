// libFuzzer target: a drop from another program, a "text/uri-list", read into items; the file items
// written back as a list read again give the same files.

#include "platform/gui/CDragContainer.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput (const uint8_t* data, size_t size)
{
    const CDragContainer drop = CDragContainer::fromUriList (std::string (reinterpret_cast<const char*> (data), size));
    for (int32_t i = 0; i < drop.getCount(); ++i)
        if (drop.getType (i) == CDragContainer::kFile && drop.getItem (i)->data.find ('\0') != std::string::npos)
            std::abort();
    const std::vector<std::string> files = drop.getFiles();
    if (CDragContainer::fromUriList (drop.toUriList()).getFiles() != files)
        std::abort();
    return 0;
}
