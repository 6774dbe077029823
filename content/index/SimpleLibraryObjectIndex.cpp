/*
 * Keeps a list of one kind of object file in a library folder, with name, folder and attribute
 * pairs, so that objects can be looked up without opening their files. Building scans the folder
 * and writes an XML file; reading parses that file into a document in memory, which the lookups
 * and edits then work on. PATH values are relative in the file and absolute in memory, so load
 * converts them before anything compares folders, and saving converts them back for the time of
 * the write. A damaged or outdated file is rebuilt from the object files where the library is
 * writable. For a read-only library, edits change the document in memory and the user's additions
 * go to a supplemental index, if one is set up.
 */
#include "content/index/SimpleLibraryObjectIndex.h"
#include "content/index/SupplementalSimpleLibraryObjectIndex.h"

#include "content/index/AttributeValueGroup.h"
#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"

#include <tinyxml.h>

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <set>
#include <string>

namespace
{
// TinyXML answers a missing attribute with null, which neither strcmp nor std::string accepts, so
// such text passes through here first.
const char* textOr(const char* text)
{
    return text != nullptr ? text : "";
}

// Compares whole components, so "Factory" is found in "/data/Factory/Piano" but not in
// "/data/FactoryOld/Piano".
bool hasComponent(const char* path, const char* component)
{
    XjString part;
    for (int i = 0; getPathComponent(path, i, &part, nullptr); ++i)
        if (part.compare(component) == 0) return true;
    // The last component of a path that is not (yet) a folder is not listed by getPathComponent.
    XjString last;
    getFileName(path, last);
    return last.compare(component) == 0;
}

void removeTrailingSeparators(XjString& path)
{
    std::string text = path.getText();
    // One character is kept, so a bare root "/" survives while "/a/b//" becomes "/a/b".
    while (text.size() > 1 && isPathSeparator(text.back()))
        text.pop_back();
    path = text.c_str();
}

/** The last component of a folder path; a trailing separator belongs to it. */
std::string lastComponent(const char* path)
{
    std::string text = textOr(path);
    size_t end = text.size();
    if (end > 0 && isPathSeparator(text[end - 1])) --end;
    size_t start = end;
    while (start > 0 && !isPathSeparator(text[start - 1]))
        --start;
    // The trailing separator is skipped when looking for the start but stays in the result: "a/b"
    // gives "b" and "a/b/" gives "b/". Two folders therefore match only when both or neither end
    // in a separator.
    return text.substr(start);
}

void addAttr(TiXmlElement& entry, const char* name, const char* value, bool supplemental)
{
    TiXmlElement attr("ATTR");
    attr.SetAttribute("NAME", name);
    attr.SetAttribute("VALUE", value);
    // The readers in this class test whether SUPL is present, not what it says; an unmarked pair
    // must therefore have no such attribute at all, not one set to "No".
    if (supplemental) attr.SetAttribute("SUPL", "Yes");
    // TinyXML inserts a copy, so the local element may go out of scope, but its attributes have to
    // be set before this call.
    entry.InsertEndChild(attr);
}

/** The pairs grouped by name in order of first appearance, each name's distinct values in order. */
template <typename Emit>
void forEachGroupedPair(const AttributeValueGroup& pairs, Emit&& emit)
{
    // Two passes: first the distinct names, then for each name its distinct values. The pairs A=1,
    // B=2, A=3, A=1 are emitted as A=1, A=3, B=2.
    XjStringList names;
    for (int i = 0; i < pairs.count(); ++i)
        names.addUniqueText(pairs.names.at(i)->getText(), false);
    for (int n = 0; n < names.count; ++n)
    {
        // A fresh list per name, so that the same value may still appear under two different
        // names.
        XjStringList values;
        for (int i = 0; i < pairs.count(); ++i)
            if (pairs.names.at(i)->compare(*names.at(n)) == 0)
                values.addUniqueText(pairs.values.at(i)->getText(), false);
        for (int v = 0; v < values.count; ++v)
            emit(names.at(n)->getText(), values.at(v)->getText());
    }
}

void writeGroupedPairs(ArchiveElement& writer, const AttributeValueGroup& pairs)
{
    forEachGroupedPair(pairs,
                       [&writer](const char* name, const char* value)
                       {
                           writer.writeStart("ATTR");
                           writer.writeAttribute("NAME", name);
                           writer.writeAttribute("VALUE", value);
                           writer.endStartTag();
                           writer.writeEnd("ATTR");
                       });
}

/** A folder and a name as one comparable key: '/' separators, no "." or "..", no trailing separator. */
std::string entryKey(const char* folder, const char* name)
{
    // Works on the text alone and does not touch the disk: "/a/./b/../c/" becomes "/a/c". Links
    // are not followed, so two routes to one folder give two keys.
    std::string text = std::filesystem::path(textOr(folder)).lexically_normal().generic_string();
    while (text.size() > 1 && text.back() == '/')
        text.pop_back();
    // The line feed keeps folder and name apart; joined with a slash, folder "a" with name "b/c"
    // would give the same key as folder "a/b" with name "c".
    return text + '\n' + textOr(name);
}

/** Depth-first search for the first element carrying the attribute text, down to three levels below the root.
 */
bool findAttributeText(const ArchiveElement& element, int depth, XjString& text)
{
    // The element itself is tested before its children, and the root counts as depth 0. An element
    // at depth 3 is still tested, but its children are not visited.
    if (element.getAttribute("ATTRIB_VALUE_DATA", text)) return true;
    if (depth >= 3) return false;
    ArchiveElement child;
    while (element.nextChild(child))
        if (findAttributeText(child, depth + 1, text)) return true;
    return false;
}
} // namespace

//==============================================================================
SimpleLibraryObjectIndex::SimpleLibraryObjectIndex(const char* folder, const char* ext,
                                                   const LibraryIndexOptions& options)
    : checkLibrary(options.checkLibrary), extension(textOr(ext)), libraryFolder(textOr(folder)),
      libraryName(options.libraryName != nullptr ? options.libraryName : "noNickname"),
      recursive(options.recursive), pathSensitive(options.pathSensitive),
      singleLibrary(options.singleLibrary), categoriesFromFolders(options.categoriesFromFolders),
      attributeSource(options.attributeSource), supplementalIndexPath(options.supplementalIndexPath),
      cancel(options.cancel)
{
    // Separators are unified before any path is derived, because later searches such as the one
    // for "/Factory/" expect forward slashes.
    toForwardSlashes(libraryFolder);
    removeTrailingSeparators(libraryFolder);
    XjString fileName(extension);
    fileName.append(".index");
    joinPathInto(libraryFolder.getText(), indexFilePath, fileName.getText());

    // Inside an archive an existing index can be read but not replaced, and a missing one is built
    // in a temporary place. The writable and forceTempIndex options count for ordinary folders
    // only.
    if (isArchivePath(libraryFolder.getText()))
    {
        if (fileExists(indexFilePath.getText()))
            readOnly = true;
        else
            tempIndex = true;
    }
    else
    {
        std::error_code error;
        // The error_code overload reports failure without throwing. The folder is created for
        // read-only libraries as well, since this runs before that flag is worked out.
        std::filesystem::create_directories(toSystemPath(libraryFolder.getText()), error);
        // A "Factory" component anywhere in the path makes the library read-only even when the
        // options call it writable.
        readOnly = hasComponent(libraryFolder.getText(), "Factory") || !options.writable;
        tempIndex = options.forceTempIndex;
    }

    if (tempIndex)
    {
        XjString folderPath;
        getLocalAppDataPath(folderPath, nullptr);
        do
        {
            // The path is reset in each round because the component is appended in place;
            // otherwise a second try would extend the first name. For "prt_nbr" a try looks like
            // "1234prt_nbr.index".
            indexFilePath = folderPath;
            XjString name;
            name.appendFormat("%d%s", std::rand() % 32768, fileName.getText());
            appendPathComponent(indexFilePath, name.getText());
        } while (fileExists(indexFilePath.getText()));
    }
}

SimpleLibraryObjectIndex::~SimpleLibraryObjectIndex() = default;

//==============================================================================
bool SimpleLibraryObjectIndex::buildIndexFile()
{
    // Without a supplemental index an existing file is kept; the caller removes it to force a build.
    if (fileExists(indexFilePath.getText())) return true;
    // A read-only library gets here too when its index is missing: the flag holds back rebuilding
    // and saving, not this first build.
    return writeIndexFromFiles();
}

// Changes the file alone. A document already loaded stays as it is until readIndexFile or load is
// called again.
bool SimpleLibraryObjectIndex::rebuildIndexFile()
{
    return !readOnly && writeIndexFromFiles();
}

// With a source set, the source gets the file's whole text; without one, the first
// ATTRIB_VALUE_DATA near the root is used. A file that cannot be read adds no pairs, but the
// callers still give it an entry.
void SimpleLibraryObjectIndex::collectAttributes(const char* path, AttributeValueGroup& out) const
{
    if (attributeSource != nullptr)
    {
        std::unique_ptr<XjString> text(newStringFromFile(path));
        if (text != nullptr) attributeSource->getAttributes(text->getText(), out);
        return;
    }
    ObjectFileArchive archive(path);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return;
    XjString text;
    if (findAttributeText(root, 0, text)) out.fromText(text.getText(), true);
}

void SimpleLibraryObjectIndex::listCandidateFiles(XjStringList& candidates) const
{
    if (recursive)
    {
        collectFilesRecursive(libraryFolder.getText(), candidates, false, nullptr);
        return;
    }
    // This listing yields bare names, so they are joined to the folder; the callers need full
    // paths to derive parent folders and open the files.
    XjStringList names;
    listFolderEntries(libraryFolder.getText(), names, false);
    for (int i = 0; i < names.count; ++i)
    {
        XjString path;
        joinPathInto(libraryFolder.getText(), path, names.at(i)->getText());
        candidates.add(path.getText());
    }
}

void SimpleLibraryObjectIndex::collectLocationPairs(const char* path, AttributeValueGroup& out) const
{
    out.add(kLibraryAttribute, libraryName.getText(), true);
    if (!categoriesFromFolders) return;
    XjStringList values, names;
    // The depth minus one is the level of the library folder itself. For a library ".../User" and
    // a file in ".../User/Bass/Deep" the values are User, Bass, Deep. The loop starts at 1 because
    // the library pair was already added from libraryName, which may differ from the folder's
    // name; what remains is Category=Bass and SubCategory=Deep.
    categoryAttributesFromPath(path, getPathDepth(libraryFolder.getText()) - 1, values, names);
    for (int k = 1; k < values.count; ++k)
        out.add(names.at(k)->getText(), values.at(k)->getText(), true);
}

bool SimpleLibraryObjectIndex::writeIndexFromFiles()
{
    XjStringList candidates;
    listCandidateFiles(candidates);

    // Built in memory, then printed in the parser's layout (one "ATTR" element per line), which the
    // in-place line rewrites of index files rely on.
    XjString built;
    ObjectArchive archive(&built);
    ArchiveElement writer;
    if (!archive.openForWrite(writer))
    {
        logMessage("Cannot create index file %s", indexFilePath.getText());
        return false;
    }
    writer.writeStart("INDEX");
    writer.writeInt("VERSION", 2);
    writer.endStartTag();
    for (int i = 0; i < candidates.count; ++i)
    {
        // A stopped build leaves the file as it was: a part-written index would pass for a whole one.
        if (isCancelled()) return false;
        const char* path = candidates.at(i)->getText();
        // The leading :: selects the free function, which the class's own getExtension() would
        // otherwise hide. Candidates may have any extension, so this is where other kinds of file
        // drop out.
        const char* fileExtension = ::getExtension(path);
        if (fileExtension == nullptr || extension.compare(fileExtension) != 0 || !fileExists(path)) continue;

        AttributeValueGroup pairs;
        collectAttributes(path, pairs);
        std::unique_ptr<XjString> name(newFileNameWithoutExtension(path));
        std::unique_ptr<XjString> parent(newParentFolder(path));
        XjString folder(parent != nullptr ? parent->getText() : "");
        toForwardSlashes(folder);
        // PATH takes one of three forms: empty for an object directly in the library folder, the
        // part below it for deeper ones, and the full folder when no such part can be determined.
        const char* below = pathRemainderBelow(folder.getText(), libraryFolder.getText());
        const bool isLibraryFolder = pathsDiffer(folder.getText(), libraryFolder.getText()) == 0;

        writer.writeStart("ENTRY");
        writer.writeAttribute("NAME", name != nullptr ? name->getText() : "");
        writer.writeAttribute("PATH", isLibraryFolder ? "" : below != nullptr ? below : folder.getText());
        writer.endStartTag();
        writeGroupedPairs(writer, pairs);
        AttributeValueGroup location;
        // Grouped apart from the object's own pairs so that these stay behind them. In one common
        // group, a Library pair among the object's own would pull the location's value forward to
        // its place.
        collectLocationPairs(path, location);
        writeGroupedPairs(writer, location);
        writer.writeEnd("ENTRY");
    }
    writer.writeEnd("INDEX");
    // The archive writes into built, so it is closed before that text is parsed.
    archive.close();
    // This local document hides the member of the same name; the loaded index is not affected by a
    // build.
    TiXmlDocument document;
    document.Parse(built.getText());
    TiXmlPrinter printer;
    document.Accept(&printer);
    // The parse result is tested first, so text that does not parse never reaches the existing
    // index file.
    if (document.Error() || !writeFileAtomically(indexFilePath.getText(), printer.CStr(), printer.Size()))
    {
        logMessage("Cannot write index file %s", indexFilePath.getText());
        return false;
    }
    return true;
}

bool SimpleLibraryObjectIndex::readAndParse(XjString& error)
{
    XjIFStream stream(indexFilePath.getText());
    std::string content;
    if (!stream.isOpen() || !stream.readAllBytes(content))
    {
        error = "cannot read the file";
        // Without this, an earlier document would remain and lookups would answer from it although
        // the read failed.
        dropDocument();
        return false;
    }
    return parseDocument(content.data(), content.size(), error);
}

bool SimpleLibraryObjectIndex::readIndexFile(int minVersion)
{
    if (!fileExists(indexFilePath.getText())) buildIndexFile();
    // The file's presence decides here, not the result of the build, which may have failed or been
    // cancelled.
    if (!fileExists(indexFilePath.getText())) return false;
    logMessage("Reading index file %s", indexFilePath.getText());

    XjString error;
    damageReport = "";
    if (!readAndParse(error))
    {
        // A damaged index is never used in part: it is built anew from the library's own files.
        damageReport = error;
        logMessage("Index file %s is damaged (%s)", indexFilePath.getText(), error.getText());
        // The tests run in order: a read-only library stops at once, and the new file is parsed
        // only if it could be written. The second read may overwrite error, which is why
        // damageReport took its copy beforehand.
        if (readOnly || !writeIndexFromFiles() || !readAndParse(error))
        {
            logMessage("Index file %s cannot be rebuilt", indexFilePath.getText());
            return false;
        }
        logMessage("Index file %s rebuilt from the library's files", indexFilePath.getText());
        return true;
    }
    if (minVersion < 0 || indexVersion() >= minVersion) return true;
    // Reached for a sound but outdated file, such as version 1 when 2 is asked for. The second
    // call passes -1 and so accepts any version, which limits the recursion to one step. A
    // read-only library, or one whose rewrite failed, thus goes on with its old index.
    dropDocument();
    if (!readOnly) writeIndexFromFiles();
    return readIndexFile(-1);
}

bool SimpleLibraryObjectIndex::load(int minVersion)
{
    if (!readIndexFile(minVersion)) return false;
    // Has to come before the search for unlisted files, which compares the folders of entries with
    // absolute folders from the disk; with relative paths, listed files in sub-folders would look
    // new.
    convertPaths(true, nullptr);
    // Files copied into the library since its index was written are found without a rebuild, which
    // would drop what was changed in the index alone.
    if (addUnlistedObjectFiles() > 0) saveIndexFile(nullptr);
    // Checked last, so on false the document is still loaded and newly found files may already
    // have been saved.
    return checkLibraryAttribute();
}

int SimpleLibraryObjectIndex::addUnlistedObjectFiles()
{
    TiXmlElement* index = firstIndexElement();
    if (readOnly || tempIndex || index == nullptr) return 0;
    std::set<std::string> listed;
    for (const TiXmlElement* entry = index->FirstChildElement("ENTRY"); entry != nullptr;
         entry = entry->NextSiblingElement("ENTRY"))
    {
        const char* path = IndexEntryText::attributeAmongFirst(entry, "PATH", 3);
        // An absent or empty PATH stands for the library folder itself, so that folder goes into
        // the key.
        const bool inLibraryFolder = path == nullptr || path[0] == 0;
        listed.insert(entryKey(inLibraryFolder ? libraryFolder.getText() : path,
                               IndexEntryText::attributeAmongFirst(entry, "NAME", 3)));
    }

    XjStringList candidates;
    listCandidateFiles(candidates);
    int added = 0;
    // Cancelling here keeps the entries added so far, unlike in a full build. Each of them is
    // complete, and a later load finds the files still missing.
    for (int i = 0; i < candidates.count && !isCancelled(); ++i)
    {
        const char* path = candidates.at(i)->getText();
        const char* fileExtension = ::getExtension(path);
        if (fileExtension == nullptr || extension.compare(fileExtension) != 0) continue;
        std::unique_ptr<XjString> name(newFileNameWithoutExtension(path));
        std::unique_ptr<XjString> parent(newParentFolder(path));
        if (name == nullptr || parent == nullptr) continue;
        XjString folder(*parent);
        toForwardSlashes(folder);
        // The key would drop a trailing separator by itself; this is for the PATH attribute,
        // because lastComponent tells "Bass" from "Bass/".
        removeTrailingSeparators(folder);
        // Tested before the attributes are collected, so files already listed are not opened.
        if (listed.count(entryKey(folder.getText(), name->getText())) != 0) continue;

        AttributeValueGroup own, location;
        collectAttributes(path, own);
        collectLocationPairs(path, location);
        TiXmlElement entry("ENTRY");
        entry.SetAttribute("NAME", name->getText());
        // Absolute, like the other paths of a loaded document; saving turns it into the relative
        // form.
        entry.SetAttribute("PATH", folder.getText());
        auto append = [&entry](const char* n, const char* v) { addAttr(entry, n, v, false); };
        forEachGroupedPair(own, append);
        forEachGroupedPair(location, append);
        // Inserts a copy, so all pairs have to be in the entry by now.
        index->InsertEndChild(entry);
        logMessage("Index %s: added %s", indexFilePath.getText(), path);
        ++added;
    }
    return added;
}

bool SimpleLibraryObjectIndex::saveIndexFile(const char* baseFolder)
{
    if (readOnly || tempIndex) return true;
    if (!hasDocument()) return false;
    // The live document itself is switched to relative paths for printing. Lookups made between
    // the two conversions would compare against the wrong form.
    convertPaths(false, baseFolder);
    TiXmlPrinter printer;
    document->Accept(&printer);
    const bool written = writeFileAtomically(indexFilePath.getText(), printer.CStr(), printer.Size());
    // Done before the result is looked at, so the paths in memory are absolute again even when
    // writing failed.
    convertPaths(true, baseFolder);
    if (!written) logMessage("Cannot write index file %s", indexFilePath.getText());
    return written;
}

void SimpleLibraryObjectIndex::convertPaths(bool toAbsolute, const char* baseFolder)
{
    // If the library folder is a shortcut, its target replaces it for good, even when no document
    // is loaded. Slashes are unified again because the target may use other separators.
    resolveShortcutInPlace(libraryFolder);
    toForwardSlashes(libraryFolder);
    // This may point into libraryFolder's own text, so it is taken after the folder has been
    // changed.
    const char* base = baseFolder != nullptr ? baseFolder : libraryFolder.getText();
    if (document == nullptr) return;
    for (TiXmlElement* index = document->FirstChildElement("INDEX"); index != nullptr;
         index = index->NextSiblingElement("INDEX"))
        for (TiXmlElement* entry = index->FirstChildElement("ENTRY"); entry != nullptr;
             entry = entry->NextSiblingElement("ENTRY"))
        {
            const char* stored = IndexEntryText::attributeAmongFirst(entry, "PATH", 4);
            if (stored == nullptr) continue;
            // A copy is needed because SetAttribute below replaces the text that stored points to.
            XjString path(stored), converted;
            toForwardSlashes(path);
            // The library folder itself is stored as an empty path.
            if (!toAbsolute && pathsDiffer(path.getText(), base) == 0)
                converted = "";
            else if (convertPathRelativeTo(path.getText(), toAbsolute, base, &converted, false) == 0)
                continue;
            // On saving with base "/L/User", the path "/L/User" is stored as empty and
            // "/L/User/Bass" as "Bass". Paths the conversion declines keep their present form.
            entry->SetAttribute("PATH", converted.getText());
        }
}

bool SimpleLibraryObjectIndex::checkLibraryAttribute() const
{
    if (singleLibrary) return true;
    // The first library pair met ends all three loops and speaks for the whole document. An index
    // without such a pair, an empty one included, passes.
    TiXmlElement* first = firstIndexElement();
    for (TiXmlElement* index = first; index != nullptr; index = index->NextSiblingElement("INDEX"))
        for (TiXmlElement* entry = index->FirstChildElement("ENTRY"); entry != nullptr;
             entry = entry->NextSiblingElement("ENTRY"))
            for (TiXmlElement* attr = entry->FirstChildElement("ATTR"); attr != nullptr;
                 attr = attr->NextSiblingElement("ATTR"))
                if (std::strcmp(textOr(attr->Attribute("NAME")), kLibraryAttribute) == 0)
                    return libraryName.compare(textOr(attr->Attribute("VALUE"))) == 0;
    return true;
}

//==============================================================================
bool SimpleLibraryObjectIndex::findEntry(SimpleEntryDescriptor& entry, ArchiveElement* entryOut,
                                         ArchiveElement* indexOut, XjString* folderOut, bool substring,
                                         XjString* libraryNameOut)
{
    if (document == nullptr) return false;
    if (libraryNameOut != nullptr) *libraryNameOut = libraryName;
    const char* wanted = entry.name.getText();
    // The folder is ignored only in this mode. A substring search compares folders even when the
    // index is not path-sensitive.
    const bool byName = !substring && !pathSensitive;
    const std::string wantedFolder = lastComponent(entry.folderPath.getText());
    for (TiXmlElement* index = document->FirstChildElement("INDEX"); index != nullptr;
         index = index->NextSiblingElement("INDEX"))
        for (TiXmlElement* candidate = index->FirstChildElement("ENTRY"); candidate != nullptr;
             candidate = candidate->NextSiblingElement("ENTRY"))
        {
            const char* name = IndexEntryText::attributeAmongFirst(candidate, "NAME", 3);
            if (name == nullptr) continue;
            // The wanted text is sought inside the entry's name: "Pad" finds "Warm Pad", not the
            // other way round, and an empty text is contained in any name.
            if (substring ? std::strstr(name, wanted) == nullptr : std::strcmp(name, wanted) != 0) continue;
            const char* path = IndexEntryText::attributeAmongFirst(candidate, "PATH", 3);
            bool pathMatches = false;
            if (path != nullptr)
                pathMatches = isAbsolutePath(path) ? pathsDiffer(path, entry.folderPath.getText()) == 0
                                                   : lastComponent(path) == wantedFolder;
            if (!byName && !pathMatches) continue;

            bool libraryMatches = false;
            // For a single library the descriptor is held against the library's own name.
            // Otherwise one of the entry's Library pairs must match, so an entry without any is
            // not found.
            if (singleLibrary)
                libraryMatches = entry.library.compare(libraryName) == 0;
            else
                for (TiXmlElement* attr = candidate->FirstChildElement("ATTR");
                     attr != nullptr && !libraryMatches; attr = attr->NextSiblingElement("ATTR"))
                    libraryMatches = std::strcmp(textOr(attr->Attribute("NAME")), kLibraryAttribute) == 0 &&
                                     entry.library.compare(textOr(attr->Attribute("VALUE"))) == 0;
            if (!libraryMatches) continue;

            if (path != nullptr)
            {
                if (folderOut != nullptr) *folderOut = path;
                // Changes the caller's descriptor. In the other modes the folder was part of the
                // question and is left as given.
                if (byName) entry.folderPath = path;
            }
            if (entryOut != nullptr)
            {
                // The cursor refers to the document's own node, not to a copy. writeEntry and
                // removeEntry rely on this to edit in place, and it becomes invalid once the node
                // is removed.
                entryOut->setNode(candidate);
                entryOut->name = "ENTRY";
            }
            if (indexOut != nullptr)
            {
                indexOut->setNode(index);
                indexOut->name = "INDEX";
            }
            return true;
        }
    return false;
}

bool SimpleLibraryObjectIndex::readEntry(SimpleEntryDescriptor& entry, bool includeSupplemental)
{
    ArchiveElement found;
    XjString folder;
    if (!findEntry(entry, &found, nullptr, &folder, false, nullptr)) return false;
    entry.folderPath = folder;
    // Cleared only after the entry was found, so a failed lookup leaves the caller's pairs alone.
    entry.attributes.clear();
    auto* element = static_cast<TiXmlElement*>(found.node);
    for (TiXmlElement* attr = element->FirstChildElement("ATTR"); attr != nullptr;
         attr = attr->NextSiblingElement("ATTR"))
        if (includeSupplemental || attr->Attribute("SUPL") == nullptr)
            entry.attributes.add(attr->Attribute("NAME"), attr->Attribute("VALUE"), true);
    return true;
}

bool SimpleLibraryObjectIndex::writeEntry(SimpleEntryDescriptor& entry, bool categories,
                                          SimpleEntryDescriptor* stored)
{
    TiXmlElement* index = firstIndexElement();
    if (index == nullptr) return false;
    // The search runs on a separate descriptor because a lookup by name overwrites the folder. The
    // caller's folder must survive, since it becomes the entry's new PATH below.
    SimpleEntryDescriptor probe;
    probe.name = entry.name;
    probe.library = entry.library;
    probe.folderPath = entry.folderPath;
    ArchiveElement found;
    const bool existed = findEntry(probe, &found, nullptr, nullptr, false, nullptr);

    // A read-only library's own pairs stay unmarked; what the user added is marked.
    SimpleEntryDescriptor own;
    own.name = entry.name;
    own.library = entry.library;
    own.folderPath = entry.folderPath;
    TiXmlElement* element = existed ? static_cast<TiXmlElement*>(found.node) : nullptr;
    if (element != nullptr)
    {
        for (TiXmlElement* attr = element->FirstChildElement("ATTR"); attr != nullptr;
             attr = attr->NextSiblingElement("ATTR"))
            if (readOnly && attr->Attribute("SUPL") == nullptr)
                own.attributes.add(attr->Attribute("NAME"), attr->Attribute("VALUE"), true);
        // Starts again from the first child each time, because RemoveChild deletes the node and
        // its sibling link with it. The library's own pairs have to be gathered before this point.
        while (TiXmlElement* attr = element->FirstChildElement("ATTR"))
            element->RemoveChild(attr);
    }
    else
    {
        // InsertEndChild returns the inserted copy, which is the node to fill; the temporary
        // passed in is gone after this statement.
        element = index->InsertEndChild(TiXmlElement("ENTRY"))->ToElement();
    }
    element->SetAttribute("NAME", entry.name.getText());
    element->SetAttribute("PATH", entry.folderPath.getText());

    addAttr(*element, kLibraryAttribute, entry.library.getText(), false);
    if (categories)
    {
        XjStringList values, names;
        categoryAttributesFromPath(entry.folderPath.getText(), getPathDepth(libraryFolder.getText()) - 1,
                                   values, names);
        for (int k = 1; k < values.count; ++k)
            addAttr(*element, names.at(k)->getText(), values.at(k)->getText(), false);
    }
    for (int i = 0; i < entry.attributes.count(); ++i)
    {
        const char* name = entry.attributes.names.at(i)->getText();
        const char* value = entry.attributes.values.at(i)->getText();
        // Location pairs were written above from the library and folder. Taking the descriptor's
        // as well would bring back old ones after a move.
        if (AttributeValueGroup::isLocationAttribute(name)) continue;
        // If a read-only entry has A=1 of its own and the descriptor brings A=1 and B=2, only B=2
        // is marked. For a new entry nothing counts as its own, so the remaining pairs are all
        // marked; in a writable library none are.
        addAttr(*element, name, value, readOnly && own.attributes.indexOf(name, value) < 0);
    }
    if (stored != nullptr) *stored = own;
    return existed;
}

bool SimpleLibraryObjectIndex::addOrReplaceEntry(const SimpleEntryDescriptor& entry)
{
    if (document == nullptr) return false;
    if (checkLibrary && entry.library.compare(libraryName) != 0) return false;
    // writeEntry takes a descriptor it may change, so it gets a copy; stored receives the
    // library's own pairs to compare with.
    SimpleEntryDescriptor written(entry), stored;
    const bool existed = writeEntry(written, categoriesFromFolders, &stored);
    if (!readOnly) return saveIndexFile(nullptr);

    // A read-only library keeps what the user added in the supplemental index, or in memory only.
    std::unique_ptr<SupplementalSimpleLibraryObjectIndex> supplemental(openSupplementalIndex());
    // Without a supplemental index the change lives in the loaded document alone, and that counts
    // as success.
    if (supplemental == nullptr) return true;
    if (!existed) return false;
    SimpleEntryDescriptor difference;
    attributeDifference(entry, stored, difference);
    if (difference.attributes.count() == 0)
    {
        // Nothing is left that differs from the library, so an earlier supplemental entry has to
        // go or its pairs would return. Its absence is no error, so the result is not used.
        supplemental->removeEntry(difference, false);
        // The library folder is passed as the base, so that paths are stored relative to the
        // library they belong to.
        return supplemental->saveIndexFile(libraryFolder.getText());
    }
    return supplemental->storeDifference(difference, libraryFolder.getText());
}

void SimpleLibraryObjectIndex::attributeDifference(const SimpleEntryDescriptor& entry,
                                                   const SimpleEntryDescriptor& stored,
                                                   SimpleEntryDescriptor& difference)
{
    difference.name = entry.name;
    difference.library = entry.library;
    difference.folderPath = entry.folderPath;
    difference.attributes.clear();
    // Compares name and value together and in one direction: with Type=Bass stored, an entry with
    // Type=Bass and Type=Lead yields Type=Lead. Pairs that entry has lost are not reported.
    for (int i = 0; i < entry.attributes.count(); ++i)
    {
        const char* name = entry.attributes.names.at(i)->getText();
        const char* value = entry.attributes.values.at(i)->getText();
        if (stored.attributes.indexOf(name, value) < 0) difference.attributes.add(name, value, true);
    }
}

SupplementalSimpleLibraryObjectIndex* SimpleLibraryObjectIndex::openSupplementalIndex()
{
    if (supplementalIndexPath.getLength() == 0) return nullptr;
    return SupplementalSimpleLibraryObjectIndex::open(supplementalIndexPath.getText());
}

// Changes memory only and appends without looking for equal pairs, so a second call with the same
// descriptor adds them again.
void SimpleLibraryObjectIndex::addSupplementalAttributes(const SimpleEntryDescriptor& entry)
{
    SimpleEntryDescriptor probe(entry);
    ArchiveElement found;
    if (!findEntry(probe, &found, nullptr, nullptr, false, nullptr)) return;
    auto* element = static_cast<TiXmlElement*>(found.node);
    for (int i = 0; i < entry.attributes.count(); ++i)
    {
        TiXmlElement attr("ATTR");
        attr.SetAttribute("NAME", entry.attributes.names.at(i)->getText());
        attr.SetAttribute("VALUE", entry.attributes.values.at(i)->getText());
        attr.SetAttribute("SUPL", "yes");
        element->InsertEndChild(attr);
    }
}

bool SimpleLibraryObjectIndex::removeEntry(const SimpleEntryDescriptor& entry, bool save)
{
    SimpleEntryDescriptor probe(entry);
    ArchiveElement found, index;
    if (!findEntry(probe, &found, &index, nullptr, false, nullptr)) return false;
    // RemoveChild works on the direct parent, which is why the lookup also fetches the INDEX node.
    // It deletes the entry, so found must not be used afterwards.
    index.node->RemoveChild(found.node);
    return !save || saveIndexFile(nullptr);
}

//==============================================================================
bool SimpleLibraryObjectIndex::isFactoryLibrary() const
{
    // Needs a folder below "Factory": "/data/Factory/Piano" qualifies, "/data/Factory" does not,
    // although the constructor makes both read-only.
    return libraryFolder.find("/Factory/") >= 0 && !isOstrandLibrary();
}

bool SimpleLibraryObjectIndex::isOstrandLibrary() const
{
    return libraryFolder.find("/Ostrand/") >= 0;
}

bool SimpleLibraryObjectIndex::isUserLibrary() const
{
    return libraryName.startsWith("User");
}

int SimpleLibraryObjectIndex::categoryAttributesFromPath(const char* path, int firstLevel,
                                                         XjStringList& values, XjStringList& names)
{
    int found = 0;
    XjString attribute("Library");
    XjString component;
    // A negative level, as results from a depth of 0 minus one, starts at the first component.
    for (int level = firstLevel < 0 ? 0 : firstLevel; getPathComponent(path, level, &component, nullptr);
         ++level)
    {
        values.add(component.getText());
        names.add(attribute.getText());
        // The name for the next level is prepared here, giving Library, Category, SubCategory,
        // SubSubCategory and so on. The lists are appended to, not cleared, and stay equal in
        // length if they were so before.
        if (found == 0)
            attribute = "Category";
        else
            attribute.prepend("Sub");
        ++found;
    }
    return found;
}

void SimpleLibraryObjectIndex::listLibraryFolders(const char* kindFolder, const char* excluded,
                                                  XjStringList& folders)
{
    if (kindFolder == nullptr || !isFolder(kindFolder)) return;
    XjStringList names;
    listFolderEntries(kindFolder, names, true);
    for (int i = 0; i < names.count; ++i)
    {
        const char* name = names.at(i)->getText();
        // An exact comparison that respects case. The excluded folder is neither listed nor given
        // a category folder.
        if (excluded != nullptr && std::strcmp(name, excluded) == 0) continue;
        XjString folder;
        joinPathInto(kindFolder, folder, name);
        // Listing thus also writes to the disk: a library folder without sub-folders gets one,
        // which supplies the level that category pairs are taken from.
        if (countSubfolders(folder.getText()) == 0)
        {
            XjString category;
            joinPathInto(folder.getText(), category, "My Category");
            ensureFolderExists(category.getText());
        }
        folders.add(folder.getText());
    }
}
