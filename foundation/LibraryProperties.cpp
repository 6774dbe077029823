/*
 * Builds a list of fixed-size records describing the sound libraries installed for a plugin kind.
 * collectLibraryProperties turns a scope into folders and flags, and readLibraryProperties walks
 * the library folders there, filling one record from each property file and version file.
 * appendSubLibraries then derives further records from that one for the folders beside the
 * library's patches. A library whose property file is unreadable or unsuitable is passed over
 * together with its sub-libraries.
 */
#include "foundation/LibraryProperties.h"

#include "foundation/ObjectArchive.h"
#include "foundation/PluginKinds.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjArray.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "foundation/XjStringList.h"

#include <cstring>
#include <mutex>

void LibraryProperties::clear()
{
    // Zeroes the raw bytes, so the record must stay plain data: a member with a constructor or
    // virtual functions would be corrupted here.
    std::memset(this, 0, sizeof(*this));
}

namespace
{
const char* const kLibrarySuffix = " Library";

void copyText(char* field, size_t room, const char* text)
{
    // strncpy leaves no terminator when the text fills the room, hence the forced zero in the last
    // byte. A 32-byte field keeps at most 31 bytes, and null becomes an empty text.
    std::strncpy(field, text != nullptr ? text : "", room - 1);
    field[room - 1] = 0;
}

template <size_t N> void copyText(char (&field)[N], const char* text)
{
    copyText(field, N, text);
}

XjString joined(const char* base, const char* name)
{
    XjString path(base, XjString::kPathReserve);
    appendPathComponent(path, name);
    return path;
}

// base joined with subfolder and name, or with name + " Library" when the first does not exist.
XjString libraryFolder(const char* base, const char* subfolder, const char* name)
{
    XjString folder = joined(base, subfolder);
    appendPathComponent(folder, name);
    if (isFolder(folder.getText())) return folder;
    // This second path is returned unchecked; if it is missing too, opening the files inside it
    // fails and the callers handle that.
    folder.append(kLibrarySuffix);
    return folder;
}

// "prop.xml" in the folder, or "properties.xml" when "prop.xml" does not exist.
XjString propertyFile(const char* folder)
{
    XjString file = joined(folder, "prop.xml");
    if (!fileExists(file)) file = joined(folder, "properties.xml");
    return file;
}

bool hasPropertyFile(const char* folder)
{
    XjString prop = joined(folder, "prop.xml");
    XjString properties = joined(folder, "properties.xml");
    return fileExists(prop) || fileExists(properties);
}

// The first line of a version file: at most 255 bytes read, 31 kept.
bool readFirstLine(const char* path, char (&out)[32])
{
    XjIFStream in(path);
    if (!in.isOpen()) return false;
    char buffer[256] = {};
    // Reading 255 of 256 bytes leaves room for the terminator at buffer[got]. An empty file counts
    // as success with an empty line, while a failed open or read leaves out untouched.
    const int64_t got = in.read(buffer, 255);
    if (got < 0) return false;
    buffer[got] = 0;
    // Cuts at whichever line-end character comes first, so "1.2\r\nnotes" gives "1.2" with either
    // line-end style.
    buffer[std::strcspn(buffer, "\r\n")] = 0;
    copyText(out, buffer);
    return true;
}

// The soundsource version of a library: its version file, with "Core Library" as fallback for the own
// library.
void readSoundsourceVersion(LibraryProperties& record, const char* libraryPath,
                            const char* soundsourcesSubfolder, const char* name, bool ownOnly)
{
    XjString folder = libraryFolder(libraryPath, soundsourcesSubfolder, name);
    XjString file = joined(folder.getText(), "version.txt");
    // Sub-libraries are read with ownOnly false, so they get no fallback and keep an empty version
    // when their file is missing.
    if (readFirstLine(file.getText(), record.soundsourceVersion) || !ownOnly) return;
    XjString core = joined(libraryPath, soundsourcesSubfolder);
    appendPathComponent(core, "Core Library");
    appendPathComponent(core, "version.txt");
    readFirstLine(core.getText(), record.soundsourceVersion);
}

// Reads the library's property file into record; false when the library is to be skipped.
bool readPropertyFile(LibraryProperties& record, const char* file, const char* kindName, bool ownOnly)
{
    ObjectFileArchive archive(file);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root) || root.name.compare("zuvazaz") != 0)
        return false;
    XjString instrument(nullptr);
    // The attribute must be present in both modes, but its value has to match the kind just for
    // the own library.
    if (!root.getAttribute("instr", instrument)) return false;
    if (ownOnly && instrument.compare(kindName != nullptr ? kindName : "") != 0) return false;

    // The prefix and each part form the attribute name: minInstrMajorVers for the own library,
    // minMasterMajorVers for others. parts and fields are paired by index, so their order must
    // stay the same.
    const char* prefix = ownOnly ? "minInstr" : "minMaster";
    XjString attribute(nullptr);
    const char* parts[] = {"MajorVers", "MinorVers", "SubminorVers"};
    int32_t* fields[] = {&record.minMajor, &record.minMinor, &record.minSubminor};
    for (int i = 0; i < 3; ++i)
    {
        attribute = prefix;
        attribute.append(parts[i]);
        root.getInt(attribute, *fields[i], 0);
    }
    root.getInt("size", record.size, 0);
    XjString text(nullptr);
    if (root.getAttribute("vers", text)) copyText(record.version, text.getText());
    if (root.getAttribute("abbr", text)) copyText(record.abbreviation, text.getText());
    return true;
}

// The name without a trailing " Library".
XjString baseName(const char* name)
{
    XjString base(name);
    if (base.endsWith(kLibrarySuffix)) base.truncateAtLast(kLibrarySuffix);
    return base;
}

// Sub-libraries: folders beside the library's own patch folder that carry a version file.
bool appendSubLibraries(XjDynArray& records, const LibraryProperties& library, const char* patchesSubfolder,
                        const char* soundsourcesSubfolder, bool ownOnly)
{
    bool appended = false;
    XjString patches = joined(library.path, patchesSubfolder);
    XjStringList subfolders;
    listFolderEntries(patches.getText(), subfolders, true);
    for (int i = 0; i < subfolders.count; ++i)
    {
        const char* name = subfolders.stringAt(i)->getText();
        const XjString base = baseName(name);
        // Skips the library's own patch folder under either spelling: for a library "Foo", both
        // "Foo" and "Foo Library" reduce to "Foo".
        if (base.compare(library.name) == 0) continue;
        XjString folder = joined(patches.getText(), name);
        // In own-library mode a folder with its own property file is not treated as a sub-library.
        if (ownOnly && hasPropertyFile(folder.getText())) continue;

        // The copy passes on the parent's path, size, abbreviation and minimum versions. The name
        // and version are replaced below, and the soundsource version is blanked first so that the
        // parent's value does not remain when the sub-library has none.
        LibraryProperties record = library;
        copyText(record.name, name);
        record.soundsourceVersion[0] = 0;
        XjString versionFile = joined(folder.getText(), "version.txt");
        if (!readFirstLine(versionFile.getText(), record.version)) continue;
        if (soundsourcesSubfolder != nullptr)
            readSoundsourceVersion(record, library.path, soundsourcesSubfolder, base.getText(), false);
        records.append(&record);
        appended = true;
    }
    return appended;
}

// The HOARD folder (or TESSEL for kinds outside it), shortcut resolved.
XjString contentFolderOf(const PluginKind& kind)
{
    XjString folder(nullptr);
    getSharedDataPath(folder, kMakerFolderName, true);
    appendPathComponent(folder, kind.usesHoardFolder != 0 ? "HOARD" : "TESSEL");
    resolveShortcutInPlace(folder);
    return folder;
}

XjString addOnFolder()
{
    XjString folder(nullptr);
    getSharedDataPath(folder, kMakerFolderName, true);
    appendPathComponent(folder, "HOARD");
    // The shortcut is resolved before the last component is added, so that component is looked up
    // inside the shortcut's target.
    resolveShortcutInPlace(folder);
    appendPathComponent(folder, "Ostrand");
    return folder;
}
} // namespace

bool isAddOnFolderPresent()
{
    static std::once_flag decided;
    static bool present = false;
    // Checked once per process and thread-safe through call_once; a folder installed later is not
    // noticed until a restart.
    std::call_once(decided, [] { present = isFolder(addOnFolder().getText()); });
    return present;
}

int readLibraryProperties(XjDynArray& records, const char* contentFolder, const char* patchesSubfolder,
                          const char* soundsourcesSubfolder, const char* kindName, bool ownOnly, bool append)
{
    if (!append) records.removeAll();
    records.setElementSize(static_cast<int>(sizeof(LibraryProperties)));
    // With no folder to search, the own library counts as not found (0), while an empty set of
    // other libraries is a valid answer (1).
    if (contentFolder == nullptr || patchesSubfolder == nullptr) return ownOnly ? 0 : 1;
    const char* kind = kindName != nullptr ? kindName : "";

    bool appended = false;
    XjStringList libraries;
    listFolderEntries(contentFolder, libraries, true);
    for (int i = 0; i < libraries.count; ++i)
    {
        const char* name = libraries.stringAt(i)->getText();
        // With ownOnly set, just the folder named exactly like the kind passes; without it, every
        // folder except that one does.
        if ((std::strcmp(name, kind) == 0) != ownOnly) continue;

        XjString libraryPath = joined(contentFolder, name);
        XjString patchFolder = libraryFolder(libraryPath.getText(), patchesSubfolder, name);
        XjString file = propertyFile(patchFolder.getText());

        LibraryProperties record;
        record.clear();
        // A failure here also skips the sub-library scan below, which needs a filled parent
        // record.
        if (!readPropertyFile(record, file.getText(), kind, ownOnly)) continue;
        copyText(record.name, name);
        copyText(record.path, libraryPath.getText());
        if (soundsourcesSubfolder != nullptr)
            readSoundsourceVersion(record, libraryPath.getText(), soundsourcesSubfolder, name, ownOnly);
        records.append(&record);
        appended = true;

        appended |= appendSubLibraries(records, record, patchesSubfolder, soundsourcesSubfolder, ownOnly);
    }
    // The result tells whether the own library was found; for other libraries it is 1 even when
    // nothing was appended.
    return ownOnly ? (appended ? 1 : 0) : 1;
}

int collectLibraryProperties(XjDynArray& records, const PluginKind& kind, int scope)
{
    const XjString content = contentFolderOf(kind);
    const char* name = kind.name.getText();
    // Scope 0 is the kind's own library, 1 the other libraries in the content folder, 2 those in
    // the add-on folder, and 3 is 1 and 2 together.
    switch (scope)
    {
    case 0:
        return readLibraryProperties(records, content.getText(), kLibraryPatchesSubfolder,
                                     kLibrarySoundsourcesSubfolder, name, true, false);
    case 2:
        if (!isAddOnFolderPresent())
        {
            // An empty answer, so that callers never report an earlier scope's records as add-on titles.
            records.removeAll();
            records.setElementSize(static_cast<int>(sizeof(LibraryProperties)));
            return 1;
        }
        return readLibraryProperties(records, addOnFolder().getText(), kLibraryPatchesSubfolder,
                                     kLibrarySoundsourcesSubfolder, name, false, false);
    case 1:
    case 3:
        readLibraryProperties(records, content.getText(), kLibraryPatchesSubfolder,
                              kLibrarySoundsourcesSubfolder, name, false, false);
        // Appending keeps the records just read from the content folder. Without the add-on
        // folder, scope 3 gives the same list as scope 1.
        if (scope == 3 && isAddOnFolderPresent())
            readLibraryProperties(records, addOnFolder().getText(), kLibraryPatchesSubfolder,
                                  kLibrarySoundsourcesSubfolder, name, false, true);
        return 1;
    default:
        // An unknown scope leaves records as the caller passed them.
        return 1;
    }
}
