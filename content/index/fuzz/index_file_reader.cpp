// libFuzzer target: index files on arbitrary bytes, read the way a library loads
// them (damaged files rebuilt from the library's files) and then queried.

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleLibraryObjectIndex.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

namespace
{
class Counter : public ObjectIndexCallback
{
public:
    void entryFound(ArchiveElement& entry) override
    {
        XjString name;
        entry.getAttribute("NAME", name, "");
        ++found;
    }
    int found = 0;
};

/** A library folder of this process's own, holding one object of the kind. */
const std::string& libraryFolder()
{
    static const std::string folder = []
    {
        char pattern[] = "/tmp/nimbra-fuzz-index-XXXXXX";
        const std::string made = mkdtemp(pattern) != nullptr ? pattern : "/tmp/nimbra-fuzz-index";
        setenv("XDG_CACHE_HOME", made.c_str(), 1);
        const std::string library = made + "/Lib";
        std::filesystem::create_directories(library + "/Bass");
        std::ofstream(library + "/Bass/Thick.mlt_nbr")
            << "<ZuzavUvivur><ENTRYDESCR name=\"Thick\" "
               "ATTRIB_VALUE_DATA=\"Type=Pad;\"></ENTRYDESCR></ZuzavUvivur>";
        return library;
    }();
    return folder;
}

void query(ObjectIndex& index)
{
    XjStringList names, values[2];
    names.add("Type");
    names.add("library");
    values[0].add("Pad");
    values[1].add("Lib");
    for (const char* text : {"", "a", "Th"})
        for (int mode : {ObjectIndex::kSortByName, ObjectIndex::kSortShuffled, ObjectIndex::kSortStreamed})
        {
            Counter counter;
            index.query(&names, values, counter, text, mode);
            index.query(nullptr, nullptr, counter, text, mode);
        }
    XjStringList attributeNames, attributeValues;
    index.getAttributeNames(attributeNames);
    std::vector<int> counts1, counts2;
    AttributeValueCounts counts{"Type", "Pad", &counts1, "Library", "Lib", &counts2};
    index.getAttributeValues("Type", attributeValues, nullptr, nullptr, counts);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // The parsed document as it is, queried directly.
    ObjectIndexImp parsed;
    XjString error;
    if (parsed.parseDocument(reinterpret_cast<const char*>(data), size, error)) query(parsed);

    // The same bytes as a library's index file: loaded, looked up, saved.
    const std::string& folder = libraryFolder();
    std::ofstream(folder + "/mlt_nbr.index", std::ios::binary)
        .write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    LibraryIndexOptions options;
    options.libraryName = "Lib";
    SimpleLibraryObjectIndex library(folder.c_str(), "mlt_nbr", options);
    library.load(-1);
    query(library);
    SimpleEntryDescriptor entry;
    entry.name = "Thick";
    entry.library = "Lib";
    library.readEntry(entry);
    entry.attributes.add("Mood", "Dark", true);
    library.addOrReplaceEntry(entry);
    library.removeEntry(entry, false);
    return 0;
}
