/*
 * Passes work on to the library indexes in the members list, either to all of them in list order
 * or to the first one with a matching name. The first member also speaks for the group: its
 * extension, supplemental path and category setting are used wherever one value has to serve all
 * libraries. Loading fills the members first and then merges the supplemental index into them. A
 * change goes to a member and then to the listeners, who are called with the recursive lock held,
 * so they can call back on the same thread. XML elements obtained from members stay in the
 * members' documents and are used while the lock is held.
 */
#include "content/index/SimpleProjectObjectIndex.h"

#include "content/index/IndexFileRewrites.h"
#include "content/index/SupplementalSimpleLibraryObjectIndex.h"
#include "foundation/XjFileOps.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/XjPath.h"

#include <tinyxml.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

using Guard = std::lock_guard<std::recursive_mutex>;

SimpleProjectObjectIndex::SimpleProjectObjectIndex(LibraryList libraries, int minVersion)
    : members(std::move(libraries))
{
    // A constructor cannot return the result, so a caller learns of a failed load through
    // getFailedLibraryName. During construction the virtual createSupplementalIndex reached from
    // here is this class's own, even when a derived class overrides it.
    getAllIndexesIntoMemory(minVersion);
}

SimpleProjectObjectIndex::~SimpleProjectObjectIndex() = default;

// A failing library does not stop the loop, so the remaining ones are still loaded. If A and C of
// the libraries A, B, C fail, the answer is false and the remembered name is "C".
bool SimpleProjectObjectIndex::getAllIndexesIntoMemory(int minVersion)
{
    Guard guard(lock);
    logMessage("Index::getAllIndexesIntoMemory enter ");
    bool ok = true;
    // Cleared first, so that a successful reload does not keep reporting the failure of an earlier
    // one.
    failedLibraryName = "";
    for (auto& member : members)
        if (!member->load(minVersion))
        {
            failedLibraryName = member->getLibraryName();
            ok = false;
        }
    // Has to follow the loads, because the merge works on the entries the members hold in memory.
    // It also runs when a library failed, and its answer does not affect ok.
    mergeSupplementalIndex();
    logMessage("Index::getAllIndexesIntoMemory exit ");
    return ok;
}

// Having nothing to merge counts as success, so no path answers false. The lock is taken again
// here because the method is public as well as being a step of loading.
bool SimpleProjectObjectIndex::mergeSupplementalIndex()
{
    Guard guard(lock);
    if (members.empty() || members.front()->getSupplementalIndexPath().getLength() == 0) return true;
    // The supplemental index is needed only for the merge. The unique_ptr takes over the raw
    // pointer and frees it on return.
    std::unique_ptr<SupplementalSimpleLibraryObjectIndex> supplemental(
        createSupplementalIndex(members.front()->getSupplementalIndexPath().getText()));
    if (supplemental == nullptr) return true;
    // Lets the supplemental index find the target library by exact name; null tells it that no
    // member has that name.
    supplemental->mergeInto([this](const char* name) -> SimpleLibraryObjectIndex* {
        for (auto& member : members)
            if (std::strcmp(member->getLibraryName(), name) == 0) return member.get();
        return nullptr;
    });
    return true;
}

// The path names a file, but the index is opened on the folder containing it. The caller owns the
// returned object. At least one member is needed, since the extension comes from the first.
SupplementalSimpleLibraryObjectIndex* SimpleProjectObjectIndex::createSupplementalIndex(const char* path)
{
    std::unique_ptr<XjString> folder(newParentFolder(path));
    if (folder == nullptr || folder->getLength() == 0 || members.empty()) return nullptr;
    ensureFolderExists(folder->getText());
    auto* index = new SupplementalSimpleLibraryObjectIndex(folder->getText(), members.front()->getExtension().getText());
    index->load(-1);
    return index;
}

bool SimpleProjectObjectIndex::buildDiskIndexesFromLibraryData()
{
    logMessage("index::buildDiskIndexesFromLibraryData enter ");
    bool ok = true;
    {
        Guard guard(lock);
        // The call stands to the left of && so that an earlier failure cannot skip it: with ok
        // already false, the next member is still built.
        for (auto& member : members)
            ok = member->buildIndexFile() && ok;
    }
    // Listeners are told even after a failure, since other libraries may have been built by then.
    notifyListeners();
    logMessage("index::buildDiskIndexesFromLibraryData exit ");
    return ok;
}

// Tells no listeners, as it only writes out what is in memory. removeEntry calls it with the lock
// already held, which works because the lock is recursive.
bool SimpleProjectObjectIndex::writeMemoryIndexToDisk()
{
    logMessage("index::writeMemoryIndexToDisk enter ");
    bool ok = true;
    {
        Guard guard(lock);
        for (auto& member : members)
            ok = member->saveIndexFile(nullptr) && ok;
    }
    logMessage("index::writeMemoryIndexToDisk exit ");
    return ok;
}

// An unknown name returns early without telling anybody; for a known library the listeners are
// told whether or not the rebuild worked.
bool SimpleProjectObjectIndex::rebuildLibraryIndex(const char* libraryName)
{
    bool ok = false;
    {
        Guard guard(lock);
        SimpleLibraryObjectIndex* member = memberNamed(libraryName, false);
        if (member == nullptr) return false;
        // The reload runs only after a successful rebuild; otherwise load is not called for this
        // library.
        ok = member->rebuildIndexFile() && member->load(-1);
    }
    notifyListeners();
    return ok;
}

// The pointer is stored without ownership, so the listener must be removed before it is destroyed.
// Duplicates are not filtered: one added twice is told twice and needs two removals.
void SimpleProjectObjectIndex::addListener(IndexDataChangeListener* listener)
{
    Guard guard(lock);
    listeners.push_back(listener);
}

// Removes one registration and ignores an unknown pointer. Taking the lock makes it wait for a
// notification running on another thread.
void SimpleProjectObjectIndex::removeListener(IndexDataChangeListener* listener)
{
    Guard guard(lock);
    auto it = std::find(listeners.begin(), listeners.end(), listener);
    if (it != listeners.end()) listeners.erase(it);
}

void SimpleProjectObjectIndex::notifyListeners()
{
    // Told under the lock: a listener that removeListener has returned for is never called afterwards,
    // whatever thread changed the index.
    Guard guard(lock);
    // The loop runs over a copy because a listener may add or remove listeners from its callback,
    // which would invalidate iterators into the original vector.
    const std::vector<IndexDataChangeListener*> toTell = listeners;
    for (IndexDataChangeListener* listener : toTell)
        listener->indexDataChanged(this);
}

// Takes no lock, so callers must already hold it. When several libraries share a name, the first
// in the list wins. The result stays owned by the list.
SimpleLibraryObjectIndex* SimpleProjectObjectIndex::memberNamed(const char* libraryName,
                                                                bool ignoreCase) const
{
    if (libraryName == nullptr) return nullptr;
    for (const auto& member : members)
    {
        const char* name = member->getLibraryName();
        if (ignoreCase ? strcasecmp(name, libraryName) == 0 : std::strcmp(name, libraryName) == 0)
            return member.get();
    }
    return nullptr;
}

//==============================================================================
bool SimpleProjectObjectIndex::findLibrary(const char* libraryName, XjString* folderOut)
{
    Guard guard(lock);
    SimpleLibraryObjectIndex* member = memberNamed(libraryName, false);
    if (member == nullptr) return false;
    if (folderOut != nullptr) *folderOut = member->getLibraryFolder();
    return true;
}

bool SimpleProjectObjectIndex::getLibraryAt(int i, XjString& name, XjString& folder) const
{
    Guard guard(lock);
    // The size is cast to int so that the comparison is signed. With three members, 0 to 2 pass,
    // while -1 and 3 are refused and leave name and folder untouched.
    if (i < 0 || i >= static_cast<int>(members.size())) return false;
    name = members[size_t(i)]->getLibraryName();
    folder = members[size_t(i)]->getLibraryFolder();
    return true;
}

bool SimpleProjectObjectIndex::findEntry(SimpleEntryDescriptor& entry, bool substring,
                                         XjString* libraryNameOut)
{
    Guard guard(lock);
    // Has to be read before the loop, which writes entry.library itself: from the second member on
    // the field would no longer be empty. After a hit on a descriptor without library, it holds
    // the name of the member that was asked last, the one that answered.
    const bool noLibrary = entry.library.getLength() == 0;
    for (auto& member : members)
    {
        if (noLibrary) entry.library = member->getLibraryName();
        if (member->findEntry(entry, nullptr, nullptr, nullptr, substring, libraryNameOut)) return true;
    }
    return false;
}

bool SimpleProjectObjectIndex::findEntryPathInLibrary(const char* library, const char* name, XjString& folder)
{
    Guard guard(lock);
    SimpleLibraryObjectIndex* member = memberNamed(library, false);
    // This check also covers a null library, for which memberNamed answers null, so both
    // assignments below get real strings.
    if (member == nullptr || name == nullptr) return false;
    SimpleEntryDescriptor entry;
    entry.name = name;
    entry.library = library;
    return member->findEntry(entry, nullptr, nullptr, &folder, false, nullptr);
}

bool SimpleProjectObjectIndex::getEntryAttributeValues(SimpleEntryDescriptor& entry, const char* attribute,
                                                       XjStringList& out)
{
    Guard guard(lock);
    // Ignores case here, unlike findLibrary and addEntry. readEntry then fills the caller's
    // descriptor, and the loop below reads the pairs it put there.
    SimpleLibraryObjectIndex* member = memberNamed(entry.library.getText(), true);
    if (member == nullptr || !member->readEntry(entry)) return false;
    // Looks at every pair, since an attribute can occur more than once: asked for "type", the
    // pairs Type=Bass and TYPE=Lead give both values. The answer is true even when no pair
    // matches.
    for (int i = 0; i < entry.attributes.count(); ++i)
        if (entry.attributes.names.at(i)->compareNoCase(attribute) == 0)
            out.addUniqueText(entry.attributes.values.at(i)->getText(), false);
    return true;
}

// Once the library is found, the change is counted and the listeners are told whatever
// addOrReplaceEntry answers. An unknown library returns before either happens.
bool SimpleProjectObjectIndex::addEntry(const SimpleEntryDescriptor& entry)
{
    bool result = false;
    {
        Guard guard(lock);
        SimpleLibraryObjectIndex* member = memberNamed(entry.library.getText(), false);
        if (member == nullptr) return false;
        // Supplemental files are rewritten in place: keep a copy of the state before this session's changes.
        if (!backupDone && member->isReadOnly(nullptr))
        {
            // Set before the file is looked for, so the check is made only once, even when there
            // is no file to copy.
            backupDone = true;
            const char* supplemental = member->getSupplementalIndexPath().getText();
            if (member->getSupplementalIndexPath().getLength() > 0 && fileExists(supplemental))
                makeNumberedBackup(supplemental, nullptr);
        }
        result = member->addOrReplaceEntry(entry);
        ++changeCount;
    }
    notifyListeners();
    return result;
}

// Takes the lock only to work out the path and the read-only state; the object file is then
// written without it.
bool SimpleProjectObjectIndex::updateEntryAttributes(const SimpleEntryDescriptor& entry, bool alsoIndex)
{
    XjString file;
    bool readOnly = false;
    {
        Guard guard(lock);
        if (members.empty()) return false;
        entry.getFilePath(members.front()->getExtension().getText(), file);
        SimpleLibraryObjectIndex* member = memberNamed(entry.library.getText(), false);
        // An unknown library counts as not read-only, so the change is then tried on the object
        // file.
        readOnly = member != nullptr && member->isReadOnly(nullptr);
    }
    if (readOnly) return addEntry(entry);
    // Both checks come before any write, so a refusal here leaves file and index as they were.
    if (!fileExists(file.getText()) || !isPathWritable(file.getText())) return false;
    XjString text;
    entry.attributes.toText(text, false);
    if (!replaceAttributeTextInFile(file.getText(), text.getText())) return false;
    // addEntry tells the listeners itself, so returning here keeps them from being told twice; the
    // call below serves the case where only the file changed. If addEntry fails, the file already
    // holds the new attributes.
    if (alsoIndex) return addEntry(entry);
    notifyListeners();
    return true;
}

void SimpleProjectObjectIndex::addLibraryFolder(const char* folder)
{
    Guard guard(lock);
    // The first member is the template for the new library, so nothing can be added to an empty
    // index.
    if (members.empty() || folder == nullptr) return;
    std::unique_ptr<XjString> name(newFileNameWithoutExtension(folder));
    if (name == nullptr || name->getLength() == 0) return;
    const SimpleLibraryObjectIndex& first = *members.front();
    LibraryIndexOptions options;
    options.libraryName = name->getText();
    options.recursive = true;
    options.checkLibrary = true;
    options.pathSensitive = false;
    options.categoriesFromFolders = first.hasCategoriesFromFolders();
    options.writable = true;
    if (first.getSupplementalIndexPath().getLength() > 0)
        options.supplementalIndexPath = first.getSupplementalIndexPath().getText();
    members.push_back(std::make_unique<SimpleLibraryObjectIndex>(folder, first.getExtension().getText(), options));
}

// The returned pointer stays valid when the list grows, because the vector moves only the
// unique_ptrs and not the objects. A name already in use is not refused, but lookups by name keep
// finding the earlier library.
SimpleLibraryObjectIndex* SimpleProjectObjectIndex::addLibraryIndex(std::unique_ptr<SimpleLibraryObjectIndex> library)
{
    if (library == nullptr) return nullptr;
    Guard guard(lock);
    members.push_back(std::move(library));
    return members.back().get();
}

void SimpleProjectObjectIndex::getEntryNamesOfLibrary(const char* libraryName, XjStringList& out)
{
    Guard guard(lock);
    SimpleLibraryObjectIndex* member = memberNamed(libraryName, true);
    if (member == nullptr) return;
    // The document has two levels: sibling INDEX elements, each with ENTRY children. Entries
    // without a NAME are passed over.
    for (TiXmlElement* index = member->firstIndexElement(); index != nullptr; index = index->NextSiblingElement("INDEX"))
        for (TiXmlElement* entry = index->FirstChildElement("ENTRY"); entry != nullptr;
             entry = entry->NextSiblingElement("ENTRY"))
            if (const char* name = entry->Attribute("NAME")) out.addUniqueText(name, false);
}

bool SimpleProjectObjectIndex::makeFolderInLibrary(const char* subFolder, const char* libraryName, XjString& out)
{
    Guard guard(lock);
    SimpleLibraryObjectIndex* member = memberNamed(libraryName, false);
    if (member == nullptr || subFolder == nullptr) return false;
    joinPathInto(member->getLibraryFolder().getText(), out, subFolder);
    ensureFolderExists(out.getText());
    return true;
}

// Changes only the file on disk: the members in memory stay as they are and no listener is told,
// so the new values show up here only after a load.
bool SimpleProjectObjectIndex::rewriteAttributeInFile(const char* indexPath, const char* attribute,
                                                      const XjStringList& oldValues, const char* newValue)
{
    Guard guard(lock);
    if (members.empty()) return false;
    // The copy must be made before the rewrite below, or it would already contain the new values.
    if (!backupDone)
    {
        backupDone = true;
        if (fileExists(indexPath)) makeNumberedBackup(indexPath, nullptr);
    }
    return rewriteAttributeLines(indexPath, attribute, oldValues, newValue);
}

// Since no lock is held, the caller must make sure that no other thread adds a library meanwhile,
// as that can move the vector under the loop.
void SimpleProjectObjectIndex::walkAllEntries(ObjectIndexCallback& callback, bool includeReadOnly)
{
    for (auto& member : members)
        if (includeReadOnly || !member->isReadOnly(nullptr)) member->walk(nullptr, nullptr, callback, nullptr);
}

int SimpleProjectObjectIndex::lowestIndexVersion()
{
    Guard guard(lock);
    if (members.empty()) return 1;
    // Starts from a real version and not from the 1 used for an empty index: versions 5 and 4 give
    // 4, where a start at 1 would give 1.
    int lowest = members.front()->indexVersion();
    for (auto& member : members)
        lowest = std::min(lowest, member->indexVersion());
    return lowest;
}

// Reaches only the members present now; a library added later needs another call.
void SimpleProjectObjectIndex::setAttributeSourceOfMembers(IndexAttributeSourceCallback* source)
{
    Guard guard(lock);
    for (auto& member : members)
        member->setAttributeSource(source);
}

// The members serve only as a limit on the number of lists: with two members and three lists the
// third is ignored. Null lists are skipped. No lock is taken here.
void SimpleProjectObjectIndex::appendMemberLists(const std::vector<XjStringList*>& lists, XjStringList& out) const
{
    for (size_t m = 0; m < members.size() && m < lists.size(); ++m)
        if (lists[m] != nullptr)
            for (int i = 0; i < lists[m]->count; ++i)
                out.addUniqueText(lists[m]->at(i)->getText(), false);
}

const char* SimpleProjectObjectIndex::getExtension() const
{
    return members.empty() ? "" : members.front()->getExtension().getText();
}

// Stops at the first member that removes the entry, so a match in a later library stays.
bool SimpleProjectObjectIndex::removeEntry(const SimpleEntryDescriptor& entry, bool save)
{
    bool removed = false;
    {
        Guard guard(lock);
        for (auto& member : members)
            if (member->removeEntry(entry, false))
            {
                removed = true;
                break;
            }
        // Saves all libraries, not just the changed one, and takes the recursive lock a second
        // time.
        if (removed && save) removed = writeMemoryIndexToDisk();
    }
    if (removed) notifyListeners();
    return removed;
}

void SimpleProjectObjectIndex::collectEntries(std::vector<std::unique_ptr<SimpleEntryDescriptor>>& out,
                                              XjStringList* names, const char* folderFilter)
{
    Guard guard(lock);
    for (auto& member : members)
    {
        TiXmlElement* index = member->firstIndexElement();
        for (; index != nullptr; index = index->NextSiblingElement("INDEX"))
            for (TiXmlElement* element = index->FirstChildElement("ENTRY"); element != nullptr;
                 element = element->NextSiblingElement("ENTRY"))
            {
                auto entry = std::make_unique<SimpleEntryDescriptor>();
                const char* name = element->Attribute("NAME");
                const char* path = element->Attribute("PATH");
                // A missing attribute becomes an empty string, so the entry is still collected.
                entry->name = name != nullptr ? name : "";
                entry->folderPath = path != nullptr ? path : "";
                for (TiXmlElement* attr = element->FirstChildElement("ATTR"); attr != nullptr;
                     attr = attr->NextSiblingElement("ATTR"))
                {
                    const char* attrName = attr->Attribute("NAME");
                    const char* value = attr->Attribute("VALUE");
                    if (attrName == nullptr || value == nullptr) continue;
                    if (strcasecmp(attrName, SimpleLibraryObjectIndex::kLibraryAttribute) == 0)
                    {
                        // Must happen before the pair is added below, so that both get the same
                        // value: in a single-library member named "New", a stored "Old" becomes
                        // "New" in entry->library and in the attribute list. Without this
                        // attribute, entry->library is not set here.
                        if (member->isSingleLibrary()) value = member->getLibraryName();
                        entry->library = value;
                    }
                    entry->attributes.add(attrName, value, true);
                    // Gathered before the folder filter is applied, so names also covers entries
                    // that are then left out.
                    if (names != nullptr) names->addUniqueText(attrName, false);
                }
                // An entry that fails the filter is freed by its unique_ptr at the end of this
                // pass.
                if (folderFilter == nullptr || pathStartsWith(entry->folderPath.getText(), folderFilter))
                    out.push_back(std::move(entry));
            }
    }
}

//==============================================================================
void SimpleProjectObjectIndex::getAttributeNames(XjStringList& out, const XjStringList* filterNames,
                                                 const XjStringList* filterValues)
{
    Guard guard(lock);
    XjStringList collected;
    for (auto& member : members)
        member->getAttributeNames(collected, filterNames, filterValues);
    // Emptied only after the last member has read the filters, so a caller may pass the same list
    // as out and as a filter.
    out.removeAll();
    for (int i = 0; i < collected.count; ++i)
        out.addUniqueText(collected.at(i)->getText(), false);
}

void SimpleProjectObjectIndex::getAttributeValues(const char* attribute, XjStringList& out,
                                                  const XjStringList* filterNames,
                                                  const XjStringList* filterValues,
                                                  const AttributeValueCounts& counts)
{
    Guard guard(lock);
    // Unlike getAttributeNames, this does not empty out first; a caller who wants only this result
    // must pass an empty list.
    for (auto& member : members)
        member->getAttributeValues(attribute, out, filterNames, filterValues, counts);
}

void SimpleProjectObjectIndex::query(const XjStringList* filterNames, const XjStringList* filterValues,
                                     ObjectIndexCallback& callback, const char* text, int mode)
{
    Guard guard(lock);
    // These pointers lead into the members' documents, so the lock must be held until delivery has
    // finished.
    std::vector<TiXmlElement*> passing;
    for (auto& member : members)
        member->collectPassing(filterNames, filterValues, text, passing);
    // Sorting happens once over all libraries, so entries of different libraries can be mixed in
    // the delivered order.
    deliverSorted(passing, callback, mode);
}

void SimpleProjectObjectIndex::walk(const XjStringList* filterNames, const XjStringList* filterValues,
                                    ObjectIndexCallback& callback, const char* text)
{
    Guard guard(lock);
    // The callback must not add a library, because this loop holds iterators into members.
    for (auto& member : members)
        member->walk(filterNames, filterValues, callback, text);
}

bool SimpleProjectObjectIndex::isReadOnly(const SimpleEntryDescriptor* entry)
{
    if (entry == nullptr) return false;
    Guard guard(lock);
    SimpleLibraryObjectIndex* member = memberNamed(entry->library.getText(), false);
    // Passes the entry on, whereas updateEntryAttributes passes null to ask about the library as a
    // whole.
    return member != nullptr && member->isReadOnly(entry);
}

bool SimpleProjectObjectIndex::isPathSensitive()
{
    Guard guard(lock);
    // The first library answers for all; an empty index counts as path sensitive.
    return members.empty() || members.front()->isPathSensitive();
}

// Returns a copy made under the lock, so a later load cannot change the caller's string.
XjString SimpleProjectObjectIndex::getFailedLibraryName() const
{
    Guard guard(lock);
    return failedLibraryName;
}

// addEntry raises this count, while removeEntry and rebuildLibraryIndex do not.
int SimpleProjectObjectIndex::getChangeCount() const
{
    Guard guard(lock);
    return changeCount;
}

// The lock is released on return, so another thread may add a library before the number is used;
// getLibraryAt checks its index again.
int SimpleProjectObjectIndex::getLibraryCount() const
{
    Guard guard(lock);
    return static_cast<int>(members.size());
}
