/*
 * Loads records from document files into an owning list, saves them back, and collects what was
 * refused on the way. A load opens the document, asks a prototype for an empty record and lets
 * that record read the first matching element; the list methods then name it after its file or
 * folder and append it. A save checks the name, builds the path and clears the modified flag once
 * the archive has closed well. Refusals travel through two thread-local pointers, the current
 * report and the current document, so the reading helpers need neither as an argument.
 */
#include "content/samples/DatabaseRecord.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/ObjectArchive.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <atomic>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <memory>

namespace
{
// Kept per thread, so loads on different threads do not mix their refusals or document names.
// Neither pointer owns its target.
thread_local RecordLoadReport* currentReport = nullptr;
thread_local const char* currentDocument = nullptr;

/** The folder that holds path, or an empty string. */
XjString parentOf(const char* path)
{
    std::unique_ptr<XjString> parent(newParentFolder(path));
    return parent ? XjString(*parent) : XjString();
}

/** The search or target folder of the list operations: folder, or {folder}/{plural}s. */
XjString pluralFolderOf(const char* base, const char* plural)
{
    // With base "/lib" and plural "DrumKit" the result is "/lib/DrumKits"; a null plural gives
    // base itself.
    XjString result(base);
    if (plural == nullptr) return result;
    XjString sub(plural);
    sub.append("s");
    appendPathComponent(result, sub);
    return result;
}
/** The target folder of the savers, created with a plural name; false when it does not exist. */
bool prepareTarget(const char* base, const char* plural, XjString& folderPath)
{
    folderPath = pluralFolderOf(base, plural);
    // Only a plural folder is created; a plain target must already exist.
    if (plural != nullptr && !fileExists(folderPath.getText())) ensureFolderExists(folderPath.getText());
    return fileExists(folderPath.getText());
}
} // namespace

//==============================================================================
bool RecordLoadReport::mentions(const char* text) const
{
    for (int i = 0; i < refusals.count; ++i)
        if (refusals.at(i)->find(text) >= 0) return true;
    return false;
}

// The initializer saves the old pointer before the body replaces it, so scopes must close in
// reverse order on the thread that opened them. While an inner scope is open, the outer report
// receives nothing.
RecordLoadReport::Scope::Scope(RecordLoadReport& report) : previous(currentReport)
{
    currentReport = &report;
}

RecordLoadReport::Scope::~Scope()
{
    currentReport = previous;
}

void RecordLoadReport::refuse(const char* format, ...)
{
    // vsnprintf cuts the text at 1023 characters plus the terminator, so a long attribute value
    // shortens the line and does not overrun the buffer.
    char text[1024];
    va_list args;
    va_start(args, format);
    std::vsnprintf(text, sizeof(text), format, args);
    va_end(args);

    XjString line;
    if (currentDocument != nullptr) line.appendFormat("%s: ", currentDocument);
    line.append(text);
    // The line is passed as an argument and not as the format, since names and values from a
    // document may hold percent signs.
    logMessage("Sample record refused: %s\n", line.getText());
    if (currentReport != nullptr) currentReport->refusals.add(line.getText());
}

const char* RecordLoadReport::setDocument(const char* path)
{
    const char* before = currentDocument;
    // Only the pointer is kept, so path must stay alive until the caller puts the previous one
    // back.
    currentDocument = path;
    return before;
}

namespace
{
std::atomic<void (*)(const char*, const char*)> noticeHandler{nullptr};
}

void showRecordNotice(const char* text)
{
    // One load serves both the test and the call, so clearing the handler on another thread in
    // between cannot make this call go through null.
    if (auto* handler = noticeHandler.load()) handler("Notice", text);
    else logMessage("Notice: %s\n", text);
}

void setRecordNoticeHandler(void (*handler)(const char* title, const char* text))
{
    noticeHandler = handler;
}

bool isSafeRecordName(const char* name)
{
    if (name == nullptr || name[0] == '\0') return false;
    if (std::strcmp(name, ".") == 0 || std::strcmp(name, "..") == 0) return false;
    const size_t length = std::strlen(name);
    // The limit is in bytes: a UTF-8 name made of two-byte letters can hold 127 of them.
    if (length > 255) return false;
    for (size_t i = 0; i < length; ++i)
    {
        // Where char is signed, a UTF-8 byte such as 0xC3 would be negative and count as below
        // 0x20; the cast keeps such names allowed.
        const unsigned char c = static_cast<unsigned char>(name[i]);
        if (c == '/' || c == '\\' || c < 0x20 || c == 0x7f) return false;
    }
    return true;
}

bool checkNameForSaving(const char* name)
{
    if (isSafeRecordName(name)) return true;
    RecordLoadReport::refuse("not saved: unsafe name \"%s\"", name != nullptr ? name : "");
    return false;
}

//==============================================================================
DatabaseRecordArray::DatabaseRecordArray() : XjDynArray(static_cast<int>(sizeof(DatabaseRecord*))) {}

DatabaseRecordArray::~DatabaseRecordArray()
{
    // The base array holds plain pointers, so the records have to be deleted here, while the slots
    // still exist.
    deleteAll();
}

int DatabaseRecordArray::addRecord(DatabaseRecord* record, bool unique)
{
    if (record == nullptr) return 0;
    if (unique && findByName(record->name.getText()) != nullptr) return 0;
    // append gets the address of the pointer because the array's elements are pointers. After a 0
    // the record is not in the list and still belongs to the caller.
    return append(&record) != nullptr ? 1 : 0;
}

void DatabaseRecordArray::removeRecord(DatabaseRecord* record, bool deleteIt)
{
    // The index is found while the record exists, and the slot is then removed by index, so a
    // deleted pointer is never searched for.
    const int index = indexOfRecord(record);
    if (index < 0) return;
    if (deleteIt) delete record;
    removeAt(index);
}

DatabaseRecord* DatabaseRecordArray::recordAt(int index) const
{
    return static_cast<DatabaseRecord*>(pointerAt(index));
}

int DatabaseRecordArray::indexOfRecord(const DatabaseRecord* record) const
{
    if (record == nullptr) return -1;
    return indexOfPointer(record);
}

DatabaseRecord* DatabaseRecordArray::findByName(const char* recordName) const
{
    for (int i = 0; i < count; ++i)
        if (DatabaseRecord* r = recordAt(i); r->name.compare(recordName != nullptr ? recordName : "") == 0) return r;
    return nullptr;
}

void DatabaseRecordArray::deleteAll()
{
    for (int i = count - 1; i >= 0; --i)
        delete recordAt(i);
    // Until this call the slots hold the addresses of deleted records, and a second deleteAll
    // would delete them again.
    removeAll();
}

//==============================================================================
DatabaseRecord* DatabaseRecordArray::loadRecordFromFile(const char* path, const char* elementName,
                                                        const DatabaseRecord& prototype)
{
    if (path == nullptr || !fileExists(path) || isFolder(path)) return nullptr;
    ObjectFileArchive archive(path);
    ArchiveElement document;
    if (!archive.openForRead(document)) return nullptr;

    // Refusals raised while the record reads itself name this document. The earlier path is put
    // back afterwards, so a load started inside another one does not lose the outer name.
    const char* previousDocument = RecordLoadReport::setDocument(path);
    std::unique_ptr<DatabaseRecord> record;
    ArchiveElement top;
    while (document.nextChild(top))
    {
        // Other top-level elements are passed over. The first match decides the load: the break
        // below ends the search even when that element was refused.
        if (top.name.compare(elementName) != 0) continue;
        record.reset(prototype.create());
        if (record->read(top) == 0)
        {
            RecordLoadReport::refuse("<%s> refused", elementName);
            record.reset();
        }
        break;
    }
    RecordLoadReport::setDocument(previousDocument);
    archive.close();
    if (record && record->hasOwnDocument()) record->folder = parentOf(path);
    return record.release();
}

DatabaseRecord* DatabaseRecordArray::loadRecordNamedByFolder(const char* path, const char* elementName,
                                                             const DatabaseRecord& prototype)
{
    std::unique_ptr<DatabaseRecord> record(loadRecordFromFile(path, elementName, prototype));
    if (!record) return nullptr;
    const XjString holder = parentOf(path);
    if (holder.getLength() == 0) return nullptr;
    // For "/lib/Kits/Rock/DrumKit.xml" the name becomes "Rock". A record with its own document
    // then gets "/lib/Kits" as its folder, replacing the "/lib/Kits/Rock" that loadRecordFromFile
    // stored.
    getFileName(holder.getText(), record->name);
    if (record->hasOwnDocument())
    {
        const XjString above = parentOf(holder.getText());
        if (above.getLength() > 0) record->folder = above;
    }
    DatabaseRecord* added = record.release();
    addRecord(added, false);
    return added;
}

void DatabaseRecordArray::loadAllFromFolder(const char* searchIn, const char* elementName,
                                            const DatabaseRecord& prototype, bool pluralFolder, bool recursive,
                                            const char* extension)
{
    // Emptied before the folder is checked, so a missing folder leaves an empty list and not the
    // old records.
    deleteAll();
    const XjString search = pluralFolderOf(searchIn, pluralFolder ? elementName : nullptr);
    if (!fileExists(search.getText())) return;
    const char* wanted = extension != nullptr ? extension : "xml";

    XjStringList paths;
    if (recursive)
        collectFilesRecursive(search.getText(), paths, true, nullptr);
    else
    {
        XjStringList names;
        listFolderEntries(search.getText(), names, false);
        for (int i = 0; i < names.count; ++i)
        {
            XjString path(search);
            appendPathComponent(path, *names.at(i));
            paths.add(path.getText());
        }
    }

    for (int i = 0; i < paths.count; ++i)
    {
        const char* path = paths.at(i)->getText();
        const char* ext = getExtension(findFileNamePart(path, true));
        if (ext == nullptr || std::strcmp(ext, wanted) != 0) continue;
        DatabaseRecord* record = loadRecordFromFile(path, elementName, prototype);
        if (record == nullptr) continue;
        std::unique_ptr<XjString> base(newFileNameWithoutExtension(path));
        if (base) record->name = *base;
        addRecord(record, false);
    }
}

// Files are matched by name first and by holding folder second: with elementName "DrumKit" and
// wantedName "Rock", only a DrumKit.xml directly inside a folder "Rock" is loaded. Unlike
// loadAllFromFolder, this appends to what the list already holds.
DatabaseRecord* DatabaseRecordArray::findInFolder(const char* searchIn, const char* elementName,
                                                  const DatabaseRecord& prototype, bool pluralFolder,
                                                  const char* wantedName)
{
    const XjString search = pluralFolderOf(searchIn, pluralFolder ? elementName : nullptr);
    if (!fileExists(search.getText())) return nullptr;
    XjString documentName(elementName);
    documentName.append(".xml");

    XjStringList paths;
    collectFilesRecursive(search.getText(), paths, true, nullptr);
    for (int i = 0; i < paths.count; ++i)
    {
        const char* path = paths.at(i)->getText();
        if (documentName.compare(findFileNamePart(path, true)) != 0) continue;
        XjString holderName;
        getFileName(parentOf(path).getText(), holderName);
        if (wantedName != nullptr && holderName.compare(wantedName) != 0) continue;
        DatabaseRecord* record = loadRecordNamedByFolder(path, elementName, prototype);
        // The first folder of the wanted name settles the search, even when its document failed to
        // load and record is null.
        if (wantedName != nullptr) return record;
    }
    return nullptr;
}

int DatabaseRecordArray::saveAll(const char* target, const char* pluralName, int onlyIndex, bool useOwnFolder,
                                 bool onlyModified, const char* extension)
{
    XjString folderPath;
    if (count == 0) return 0;
    // Without a target folder the whole list counts as failed, including records that the filters
    // below would have skipped.
    if (!prepareTarget(target, pluralName, folderPath)) return count;

    int failures = 0;
    for (int i = 0; i < count; ++i)
    {
        DatabaseRecord* record = recordAt(i);
        if (onlyIndex >= 0 && onlyIndex != i) continue;
        if (onlyModified && record->isModified() == 0) continue;
        // A folder of one character, such as "/", does not count as the record's own; the record
        // then goes to the shared target.
        const bool own = useOwnFolder && record->hasOwnDocument() && record->folder.getLength() > 1;
        if (!saveRecordToFile(own ? record->folder.getText() : folderPath.getText(), record->name.getText(),
                              *record, extension))
            ++failures;
    }
    return failures;
}

int DatabaseRecordArray::saveAllInSubfolders(const char* target, const char* pluralName, bool onlyModified)
{
    XjString folderPath;
    if (count == 0) return 0;
    if (!prepareTarget(target, pluralName, folderPath)) return count;

    int failures = 0;
    for (int i = 0; i < count; ++i)
    {
        DatabaseRecord* record = recordAt(i);
        if (onlyModified && record->isModified() == 0) continue;
        // The name becomes a folder here, while saveRecordToFile checks only the element name it
        // gets as file name. This check therefore has to come before the path is built.
        if (!checkNameForSaving(record->name.getText()))
        {
            ++failures;
            continue;
        }
        XjString sub(folderPath);
        appendPathComponent(sub, record->name);
        ensureFolderExists(sub.getText());
        // isFolder catches both a failed creation and a plain file that already has this name.
        if (!isFolder(sub.getText()) || !saveRecordToFile(sub.getText(), record->elementName(), *record, nullptr))
            ++failures;
    }
    return failures;
}

//==============================================================================
void buildRecordFilePath(const char* folder, const char* baseName, XjString& out, const char* extension)
{
    XjString file(baseName);
    file.append(".");
    file.append(extension != nullptr ? extension : "xml");
    joinPathInto(folder, out, file.getText());
}

bool saveRecordToFile(const char* folder, const char* baseName, DatabaseRecord& record, const char* extension)
{
    if (!checkNameForSaving(baseName)) return false;
    XjString path;
    buildRecordFilePath(folder, baseName, path, extension);
    ObjectFileArchive archive(path.getText());
    ArchiveElement root;
    if (!archive.openForWrite(root)) return false;
    record.write(root);
    // The flag is cleared only after close reports success, so a record whose writing failed still
    // counts as modified for the next save.
    if (!archive.close()) return false;
    record.modified = 0;
    return true;
}

//==============================================================================
void readIntInRange(const ArchiveElement& element, const char* attribute, int32_t& field, int low, int high)
{
    // Reading into a local keeps field unchanged when the value is absent or refused. Both bounds
    // are allowed: with 0..20, 20 is stored and 21 is refused.
    int value = 0;
    if (!element.getInt(attribute, value)) return;
    if (value < low || value > high)
    {
        RecordLoadReport::refuse("<%s> %s=\"%d\" outside %d..%d", element.name.getText(), attribute, value, low,
                                 high);
        return;
    }
    field = value;
}

void readFiniteFloat(const ArchiveElement& element, const char* attribute, float& field)
{
    float value = 0.0f;
    if (element.getFloat(attribute, value))
    {
        field = value;
        return;
    }
    // The reader takes a NaN or an infinity for absent: an attribute that is there was refused.
    const char* text = nullptr;
    if (element.findAttribute(attribute, &text))
        RecordLoadReport::refuse("<%s> %s is not a finite number", element.name.getText(), attribute);
}

void readText(const ArchiveElement& element, const char* attribute, XjString& field)
{
    XjString value;
    if (element.getAttribute(attribute, value)) field = value;
}

void readNameAttribute(const ArchiveElement& element, const char* attribute, XjString& field)
{
    XjString value;
    if (!element.getAttribute(attribute, value)) return;
    // An empty value passes and clears the field. Anything else must be a single file name, so
    // "../Rock" is refused for its slash.
    if (value.getLength() > 0 && !isSafeRecordName(value.getText()))
    {
        RecordLoadReport::refuse("<%s> %s=\"%s\" refused", element.name.getText(), attribute, value.getText());
        return;
    }
    field = value;
}
