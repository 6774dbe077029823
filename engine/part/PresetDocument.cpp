/*
 * Wraps the archive classes so that callers supply only a callback for the content of the root
 * element. Reading checks the root's name before the callback runs, and writing puts the root's
 * start and end around it. Files are read through the engine, texts directly through an archive.
 */
#include "engine/part/PresetDocument.h"

#include "engine/part/XjEngine.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"

#include <string>

namespace PresetDocument
{
namespace
{
class ReaderAdapter : public PresetReaderWriter
{
public:
    explicit ReaderAdapter(const Reader& r) : read(r) {}
    int readPreset(ArchiveElement& root, int) override { return read(root); }
    void writePreset(ArchiveElement&, int, const char*) override {}

private:
    // Only a reference, so the adapter must not outlive the reader; readFile uses it within a
    // single call.
    const Reader& read;
};
} // namespace

int readFile(XjEngine& engine, const char* path, const char* rootName, const Reader& read)
{
    ReaderAdapter adapter(read);
    return engine.readPresetFromFile(adapter, 0, path, rootName);
}

int readText(const char* text, const char* rootName, const Reader& read)
{
    if (text == nullptr || rootName == nullptr) return 0;
    // The archive takes a pointer to a modifiable string, so it works on a copy that lives until
    // it is closed.
    XjString copy(text);
    ObjectArchive archive(&copy);
    ArchiveElement document;
    if (!archive.openForRead(document)) return 0;
    ArchiveElement root;
    // A document without a root, or with another root name, gives 0 without calling read.
    const int answer = document.nextChild(root) && root.name.compare(rootName) == 0 ? read(root) : 0;
    archive.close();
    return answer;
}

void writeText(XjString& text, const char* rootName, const Writer& write)
{
    ObjectArchive archive(&text);
    ArchiveElement element;
    if (!archive.openForWrite(element)) return;
    element.writeStart(rootName);
    write(element);
    element.writeEnd(rootName);
    archive.close();
}

bool saveText(const char* path, const XjString& text)
{
    return path != nullptr && writeFileAtomically(path, text.getText(), text.getLength());
}
bool leavesFolder(const char* relativePath)
{
    const std::string text(relativePath != nullptr ? relativePath : "");
    size_t start = 0;
    // Compares whole components: "a/../b" yields "a", then ".." and answers true, while "a..b" is
    // one component and passes. The last component sets start to size + 1, which ends the loop.
    while (start <= text.size())
    {
        size_t end = text.find_first_of("/\\", start);
        if (end == std::string::npos) end = text.size();
        if (text.compare(start, end - start, "..") == 0) return true;
        start = end + 1;
    }
    return false;
}
} // namespace PresetDocument
