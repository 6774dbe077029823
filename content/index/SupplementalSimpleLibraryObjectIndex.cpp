/*
 * Keeps the pairs a user adds to entries of read-only libraries in an index file of its own and
 * hands them back to those libraries. storeDifference writes one entry and saves the file, while
 * mergeInto walks the parsed document and passes each usable entry to the library it names. Both
 * work on the document that load reads, and do nothing when there is none. Paths in the file are
 * relative to a library's folder, so each operation needs that folder to convert them.
 */
#include "content/index/SupplementalSimpleLibraryObjectIndex.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <tinyxml.h>

#include <cstring>
#include <memory>

namespace
{
LibraryIndexOptions supplementalOptions()
{
    LibraryIndexOptions options;
    options.recursive = false;
    options.checkLibrary = false; // it serves every read-only library of its kind
    options.pathSensitive = false;
    options.categoriesFromFolders = false;
    options.writable = true;
    return options;
}
} // namespace

SupplementalSimpleLibraryObjectIndex::SupplementalSimpleLibraryObjectIndex(const char* folder, const char* baseName)
    : SimpleLibraryObjectIndex(folder, baseName, supplementalOptions())
{
}

SupplementalSimpleLibraryObjectIndex* SupplementalSimpleLibraryObjectIndex::open(const char* indexPath)
{
    // Both helpers return new strings, which the unique_ptrs free on every way out.
    std::unique_ptr<XjString> folder(newParentFolder(indexPath));
    std::unique_ptr<XjString> baseName(newFileNameWithoutExtension(indexPath));
    // Without a folder or a base name there is no file to open, and the caller gets null.
    if (folder == nullptr || baseName == nullptr || baseName->getLength() == 0) return nullptr;
    ensureFolderExists(folder->getText());
    // The file name is rebuilt from folder and base name, so the extension in indexPath is not
    // passed on.
    auto* index = new SupplementalSimpleLibraryObjectIndex(folder->getText(), baseName->getText());
    index->load(-1);
    return index;
}

// The version argument is ignored and the result is true even when nothing could be read;
// hasDocument tells the other methods whether there is a document.
bool SupplementalSimpleLibraryObjectIndex::load(int)
{
    readIndexFile(-1);
    return true;
}

bool SupplementalSimpleLibraryObjectIndex::storeDifference(const SimpleEntryDescriptor& entry, const char* mainFolder)
{
    if (!hasDocument()) return false;
    // The copy is what writeEntry works on, so the caller's descriptor stays as it was.
    SimpleEntryDescriptor written(entry);
    writeEntry(written, false, nullptr);
    return saveIndexFile(mainFolder);
}

void SupplementalSimpleLibraryObjectIndex::mergeInto(const LibraryFinder& libraryNamed)
{
    if (!hasDocument()) return;
    // Set once a path in the document was changed, so the file is saved at most once, after the
    // loops.
    bool normalised = false;
    for (TiXmlElement* index = firstIndexElement(); index != nullptr; index = index->NextSiblingElement("INDEX"))
        for (TiXmlElement* element = index->FirstChildElement("ENTRY"); element != nullptr;
             element = element->NextSiblingElement("ENTRY"))
        {
            const char* name = IndexEntryText::attributeAmongFirst(element, "NAME", 3);
            const char* path = IndexEntryText::attributeAmongFirst(element, "PATH", 3);
            if (name == nullptr || name[0] == 0) continue;
            SimpleEntryDescriptor entry;
            entry.name = name;
            for (TiXmlElement* attr = element->FirstChildElement("ATTR"); attr != nullptr;
                 attr = attr->NextSiblingElement("ATTR"))
            {
                const char* attrName = attr->Attribute("NAME");
                const char* value = attr->Attribute("VALUE");
                entry.attributes.add(attrName, value, true);
                // The library pair stays among the attributes and also names the library to look
                // up.
                if (attrName != nullptr && std::strcmp(attrName, kLibraryAttribute) == 0 && value != nullptr)
                    entry.library = value;
            }
            // An entry that names no library, or one the finder does not know, is skipped and
            // stays in the file.
            if (entry.library.getLength() == 0) continue;
            SimpleLibraryObjectIndex* library = libraryNamed(entry.library.getText());
            if (library == nullptr) continue;

            const char* base = library->getLibraryFolder().getText();
            XjString folder(path != nullptr ? path : ""), converted;
            // The library receives an absolute path just as it was stored; the relative form goes
            // only into the document. A failed conversion leaves the document untouched.
            if (isAbsolutePath(folder.getText()))
            {
                if (convertPathRelativeTo(folder.getText(), false, base, &converted, false) != 0)
                {
                    element->SetAttribute("PATH", converted.getText());
                    normalised = true;
                }
            }
            else if (convertPathRelativeTo(folder.getText(), true, base, &converted, false) != 0)
            {
                // A relative path is converted against the library's folder before it is handed
                // over. If that fails, it is passed on as stored.
                folder = converted;
            }
            entry.folderPath = folder;
            library->addSupplementalAttributes(entry);
        }
    if (normalised) saveIndexFile(nullptr);
}
