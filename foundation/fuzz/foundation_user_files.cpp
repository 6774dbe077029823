// libFuzzer target: the foundation's readers of files and texts that users and other programs
// give us. The first byte picks the reader, the rest is the file or text: 0 preferences file,
// 1 library property file (with a version file beside it), 2 symbolic-link file, 3 search expression.

#include "foundation/LibraryProperties.h"
#include "foundation/PreferencesStore.h"
#include "foundation/SearchNode.h"
#include "foundation/XjArray.h"
#include "foundation/XjSymlink.h"

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

namespace
{
// Set once by LLVMFuzzerInitialize; inputs for the same reader overwrite the same files below it.
std::filesystem::path scratch;

void writeFile(const std::filesystem::path& path, const uint8_t* data, size_t size)
{
    std::filesystem::create_directories(path.parent_path());
    // The temporary stream closes at the end of this statement, so the bytes are flushed before a
    // reader opens the file.
    std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(data), std::streamsize(size));
}
} // namespace

// libFuzzer calls this once, before the first input. The process id in the name keeps parallel
// fuzzing processes out of each other's files.
extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    scratch = std::filesystem::temp_directory_path() /
              ("nimbra-fuzz-foundation-" + std::to_string(static_cast<long>(getpid())));
    std::filesystem::create_directories(scratch);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // Without a first byte there is no selector, and --size below would wrap around.
    if (size == 0) return 0;
    // The remainder gives every byte value a reader: 6 picks 2, the link file, and 7 picks 3,
    // which lands in default.
    const uint8_t selector = data[0] % 4;
    ++data;
    --size;
    switch (selector)
    {
    case 0:
    {
        writeFile(scratch / "preferences.xml", data, size);
        PreferencesStore store;
        store.load((scratch / "preferences.xml").c_str());
        XjString value;
        store.get("General", "MasterTune", value, "440");
        break;
    }
    case 1:
    {
        const std::string patches = std::string(kLibraryPatchesSubfolder);
        writeFile(scratch / "content" / "Lib" / patches / "Lib" / "prop.xml", data, size);
        writeFile(scratch / "content" / "Lib" / patches / "Lib" / "version.txt", data, size);
        XjDynArray records;
        readLibraryProperties(records, (scratch / "content").c_str(), patches.c_str(),
                              kLibrarySoundsourcesSubfolder, "Lib", true, false);
        break;
    }
    case 2:
    {
        // An input storing "../link.lnk" makes the link its own target, since the leading ".."
        // only steps out of the link file. That drives resolveSymlinks to its hop limit.
        writeFile(scratch / "links" / "a" / "link.lnk", data, size);
        XjString target, relative, resolved;
        readSymlink((scratch / "links" / "a" / "link.lnk").c_str(), &target, &relative);
        resolveSymlinks((scratch / "links" / "a" / "link.lnk").c_str(), resolved);
        break;
    }
    default:
    {
        // The fuzzer's block has no terminator; the copy supplies the one that c_str() needs.
        const std::string text(reinterpret_cast<const char*>(data), size);
        SearchNode root;
        XjString message;
        parseSearchExpression(&root, text.c_str(), message);
        break;
    }
    }
    return 0;
}
