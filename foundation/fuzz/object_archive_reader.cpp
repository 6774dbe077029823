// libFuzzer target: the XML archive reader on arbitrary text.

#include "foundation/ObjectArchive.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace
{
/** Visits every element and reads every attribute in each of the ways callers do. */
void visit(const ArchiveElement& element, int depth)
{
    XjString name;
    XjString value;
    for (int i = 0; element.getAttributeAt(i, name, value); ++i)
    {
        float f = 0.0f;
        int n = 0;
        element.getFloat(name, f, 0.0f);
        element.getInt(name, n, 0);
    }
    element.countChildren("a");
    int counter = 0;
    ArchiveElement found;
    element.findElement("a", counter, 3, 2, 0, found);
    ArchiveElement child;
    while (element.nextChild(child))
        visit(child, depth + 1);
}
} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::string text(reinterpret_cast<const char*>(data), size);
    XjString memory(text.c_str());
    ObjectArchive archive(&memory);
    ArchiveElement document;
    if (archive.openForRead(document)) visit(document, 0);
    archive.close();
    return 0;
}
