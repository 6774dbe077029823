/*
 * Writes and reads the part document, and loads patch files through the same reading path.
 * getChunk writes the root tags around archiveContents, which nests the product block and the
 * patch element inside them. setChunk and loadPatchFromFile both go through readDocument, which
 * checks the root before the part is touched. While archiveContents reads, readingPatch is set,
 * and processEvent refuses events until it is cleared.
 */
#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinEngineParamBlock.h"

#include <cstring>
#include <memory>

namespace
{
/** Names of the patch element, the current one first. */
bool isPatchElementName(const XjString& name)
{
    return name.compare("SynthEngine") == 0 || name.compare("SynthEngin2") == 0 ||
           name.compare("SynthEngine2") == 0;
}

/** Message slot of errors. */
constexpr int kErrorSlot = 1;
} // namespace

bool KestrinEngine::isAcceptedRoot(const char* name)
{
    if (name == nullptr) return false;
    for (const char* root : {kRootName, "TolmerePart", "PellamPart", "CorrinPart"})
        if (std::strcmp(name, root) == 0) return true;
    return false;
}

int KestrinEngine::getChunk(XjString& text)
{
    // Written straight into the caller's text: every engine has its own buffer.
    ObjectArchive archive(&text);
    ArchiveElement element;
    archive.openForWrite(element);
    element.writeStart(kRootName);
    archiveContents(element, 0, true, nullptr);
    element.writeEnd(kRootName);
    archive.close();
    // The extra 1 counts the terminating zero, so an empty text would give 1.
    return static_cast<int>(text.getLength()) + 1;
}

int KestrinEngine::setChunk(const char* text, int length)
{
    if (text != nullptr && length > 0) readDocument(text, length);
    return 1;
}

int KestrinEngine::readDocument(const char* text, int length)
{
    // The copy takes just length characters, and it is declared before the archive because the
    // archive works on it by pointer and must not outlive it.
    XjString copy;
    copy.appendN(text, length);
    ObjectArchive archive(&copy);
    ArchiveElement document;
    ArchiveElement root;
    // The tests run in order, opening, first child, root name, and any failure returns before the
    // part's state is changed.
    if (!archive.openForRead(document) || !document.nextChild(root) || !isAcceptedRoot(root.name.getText()))
        return 0;
    readArchiveLocked(root, 0, nullptr);
    return 1;
}

void KestrinEngine::archiveContents(ArchiveElement& element, int, bool writing, void*)
{
    if (writing)
    {
        element.endStartTag();
        productBlock->archive(element, true, *this, "KestrinEngineParamBlock");
        element.writeStart("SynthEngine");
        ZadizEriru::archiveContents(element, 0, true, nullptr);
        element.writeEnd("SynthEngine");
        return;
    }

    readingPatch.store(1, std::memory_order_relaxed);
    ArchiveElement child;
    // Children are recognised by name, not by position, and unknown ones are passed over. Older
    // patch element names are read like the current one, though writing uses just "SynthEngine".
    while (element.nextChild(child))
    {
        if (child.name.compare("KestrinEngineParamBlock") == 0)
            productBlock->archive(child, false, *this, "KestrinEngineParamBlock");
        else if (isPatchElementName(child.name))
            ZadizEriru::archiveContents(child, 0, false, nullptr);
    }
    // Envelope hold and sustain trims are performance offsets: every read starts them neutral.
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        // This has to follow the child loop, or values read from the document would replace the
        // neutral ones. The flag is cleared after it, so events stay refused until the trims are
        // set.
        const int b = kLayerBaseId(layer);
        setParameter(b + 295, 0.0f);
        setParameter(b + 191, 0.0f);
        setParameter(b + 297, 1.0f);
        setParameter(b + 193, 1.0f);
    }
    readingPatch.store(0, std::memory_order_relaxed);
}

//==============================================================================
int KestrinEngine::loadPatchFromFile(const char* path, const char* library, int mask)
{
    setLoadMask(mask);
    XjString text;
    XjIFStream stream(path != nullptr ? path : "", XjIFStream::kResolveLinks);
    // The whole file is in memory before the reset below, which is why an unreadable file leaves
    // the sounding part as it was.
    if (path == nullptr || !stream.readAll(text))
    {
        setKnownSource(nullptr, nullptr);
        XjString message("Cannot open Patch ");
        message.append(path != nullptr ? path : "");
        displayMessage(message.getText(), kErrorSlot);
        return 0;
    }
    stream.close();

    // The part stays silent from its reset to the end of the read.
    LoadScope scope(*this);
    // Without the whole-patch bit the part is not reset and no known source is set; the document
    // is still read under the mask set above.
    if (testLoadMaskBase())
    {
        resetPart();
        setKnownSource(library, path);
        logMessage("-------- Loading Patch From File --------");
        logMessage("Patch Path: %s", path);
        logMessage("Patch Library: %s", library != nullptr ? library : "");
    }
    setFactoryRelativeNames(path, false);
    const int read = readDocument(text.getText(), static_cast<int>(text.getLength()));
    setFactoryRelativeNames(nullptr, false);
    setKnownSource(nullptr, nullptr);
    // The patch read is the file's: its identity lies in the file's folder, so that it can be reloaded.
    std::unique_ptr<XjString> fileName(newFileNameWithoutExtension(path));
    // The folder changes just when the document was read and the entry's name equals the file's.
    // For "/a/b/Lead.prt_nbr" and an entry named "Lead", the name part starts at index 5, so the
    // folder becomes "/a/b/", which getPatchSavePath then offers.
    if (read != 0 && fileName != nullptr && std::strcmp(fileName->getText(), entryDescriptor.name.getText()) == 0)
    {
        const char* namePart = findFileNamePart(path, false);
        entryDescriptor.folder = "";
        if (namePart != nullptr) entryDescriptor.folder.appendN(path, static_cast<int>(namePart - path));
    }
    return read;
}

