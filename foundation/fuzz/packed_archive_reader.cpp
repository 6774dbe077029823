// libFuzzer target: the packed-archive table of contents, read from a file and
// from memory, with members looked up and read.

#include "foundation/PackedArchive.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjStringList.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <memory>
#include <string>
#include <unistd.h>

namespace
{
const std::string& folder()
{
    // Initialised on the first call only, so one process makes one folder. mkdtemp writes the
    // final name into its argument, hence the local array instead of a literal.
    static const std::string path = []
    {
        char pattern[] = "/tmp/nimbra-fuzz-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    return path;
}

void readMember(const std::string& path)
{
    XjIFStream in(path.c_str());
    char buffer[256];
    while (in.isOpen() && in.read(buffer, sizeof buffer) > 0)
    {
    }
    in.seek(0, 2);
    in.readLine(buffer, sizeof buffer);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const char* bytes = reinterpret_cast<const char*>(data);
    const std::string lib = folder() + "/Lib";
    if (FILE* file = std::fopen((lib + ".db").c_str(), "wb"))
    {
        std::fwrite(bytes, 1, size, file);
        std::fclose(file);
    }
    // Each input rewrites the same path, so whatever was cached for the previous one has to go
    // before the lookups.
    clearArchiveCache();

    XjStringList names;
    listArchiveFolder(lib.c_str(), names, false);
    // The limits bound the work per input: at most 16 members and 16 * 4 = 64 inner paths, however
    // many names the table lists.
    for (int i = 0; i < names.count && i < 16; ++i)
    {
        const std::string member = lib + "/" + names.stringAt(i)->getText();
        readMember(member);
        XjStringList inner;
        listArchiveFolder(member.c_str(), inner, true);
        for (int k = 0; k < inner.count && k < 4; ++k)
            readMember(member + "/" + inner.stringAt(k)->getText() + "/../x");
    }
    // The second ".." climbs out of the archive itself, into the folder that holds it.
    readMember(lib + "/a/../../b");

    std::unique_ptr<MemoryArchive> memory(openArchiveFromText(bytes, size, "fuzz"));
    if (memory != nullptr)
    {
        uint64_t offset = 0;
        uint64_t length = 0;
        // Starts at 1 so that the range check below applies only once findMember has cleared it.
        int folder = 1;
        if (memory->findMember("a", &offset, &length, nullptr, false, &folder) == kArchiveFound &&
            folder == 0 && offset + length > size)
            std::abort(); // a member outside the block must never be found
    }
    return 0;
}
