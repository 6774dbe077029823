/*
 * Holds preferences as scopes of name and value pairs in memory and moves them to and from an XML
 * file. load checks the document and hands its root to read, which rebuilds the content; save lets
 * write produce the text and then replaces the file. The free functions at the end work on one
 * process-wide store behind a mutex, creating and loading it on first use. A change reaches the
 * file only through a save, either asked for with saveNow or called separately.
 */
#include "foundation/PreferencesStore.h"

#include "foundation/ObjectArchive.h"
#include "foundation/UnloadRelease.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"

#include <mutex>

namespace
{
// Both root names are accepted on loading, but save writes this one, so a file with the other root
// changes its root name when saved.
const char* const kRootName = "HalcyraPreferences";
const char* const kGrooveRootName = "QuenfoldDVQProperties";
const char* const kScopeName = "PROPERTIES_SCOPE";
const char* const kPairName = "NVP";
} // namespace

PreferencesScope::~PreferencesScope()
{
    // The array holds bare pointers, so the pairs have to be deleted here.
    for (int i = 0; i < pairs.count; ++i)
        delete pairAt(i);
}

//==============================================================================
PreferencesStore::PreferencesStore() : XjDynArray(8), path("") {}

// The base class knows nothing of the scopes behind its elements, so they are deleted while this
// class is still intact.
PreferencesStore::~PreferencesStore()
{
    PreferencesStore::removeAll();
}

void PreferencesStore::removeAll()
{
    // The scopes go first: once the base has dropped the pointers, nothing could reach them.
    for (int i = 0; i < count; ++i)
        delete scopeAt(i);
    XjDynArray::removeAll();
}

bool PreferencesStore::load(const char* filePath)
{
    // Setting the path before any check lets a later save create a file that did not exist when it
    // was loaded.
    path = filePath != nullptr ? filePath : "";
    ObjectFileArchive archive(path.getText());
    ArchiveElement document;
    ArchiveElement root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    if (root.name.compare(kRootName) != 0 && root.name.compare(kGrooveRootName) != 0) return false;
    // The old content is given up only here, after the file has been parsed and its root name
    // accepted.
    read(root);
    return true;
}

void PreferencesStore::read(const ArchiveElement& root)
{
    removeAll();
    ArchiveElement scopeElement;
    while (root.nextChild(scopeElement))
    {
        // Elements with other names are skipped, and because write emits scopes and pairs only,
        // they are gone after the next save.
        if (scopeElement.name.compare(kScopeName) != 0) continue;
        auto* scope = new PreferencesScope();
        scopeElement.getAttribute("NAME", scope->name, "");
        ArchiveElement pairElement;
        while (scopeElement.nextChild(pairElement))
        {
            if (pairElement.name.compare(kPairName) != 0) continue;
            auto* pair = new PreferencesPair();
            // A pair needs both attributes; one without NAME or VALUE is dropped, whereas a scope
            // without NAME is kept under an empty name.
            if (pairElement.getAttribute("NAME", pair->name) &&
                pairElement.getAttribute("VALUE", pair->value))
                scope->pairs.append(&pair);
            else
                delete pair;
        }
        append(&scope);
    }
}

void PreferencesStore::write(ArchiveElement& element) const
{
    element.endStartTag();
    for (int i = 0; i < count; ++i)
    {
        const PreferencesScope* scope = scopeAt(i);
        element.writeStart(kScopeName);
        element.writeAttribute("NAME", scope->name.getText());
        // Attributes belong to the open start tag, so they are written before it is ended, and the
        // pairs after it.
        element.endStartTag();
        for (int k = 0; k < scope->pairs.count; ++k)
        {
            const PreferencesPair* pair = scope->pairAt(k);
            element.writeStart(kPairName);
            element.writeAttribute("NAME", pair->name.getText());
            element.writeAttribute("VALUE", pair->value.getText());
            element.endStartTag();
            element.writeEnd(kPairName);
        }
        element.writeEnd(kScopeName);
    }
}

bool PreferencesStore::save() const
{
    if (path.getLength() == 0) return false;
    // The whole document is built in memory first, so the file is touched only once the text is
    // complete.
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement root;
    archive.openForWrite(root);
    root.writeStart(kRootName);
    write(root);
    root.writeEnd(kRootName);
    archive.close();
    return writeFileAtomically(path.getText(), text.getText(), text.getLength());
}

PreferencesScope* PreferencesStore::findScope(const char* name) const
{
    for (int i = 0; i < count; ++i)
        if (PreferencesScope* scope = scopeAt(i); scope->name.compare(name) == 0) return scope;
    return nullptr;
}

int PreferencesStore::get(const char* scope, const char* name, XjString& out, const char* def) const
{
    if (const PreferencesScope* found = findScope(scope))
    {
        // A stored empty value counts as found and wins over def.
        for (int i = 0; i < found->pairs.count; ++i)
        {
            const PreferencesPair* pair = found->pairAt(i);
            if (pair->name.compare(name) == 0)
            {
                out = pair->value;
                return 1;
            }
        }
    }
    // The default is only handed out, not stored. A result of 1 therefore does not prove that the
    // pair exists.
    if (def == nullptr) return 0;
    out = def;
    return 1;
}

int PreferencesStore::set(const char* scope, const char* name, const char* value, bool saveNow)
{
    PreferencesScope* target = findScope(scope);
    if (target == nullptr)
    {
        target = new PreferencesScope();
        target->name = scope != nullptr ? scope : "";
        append(&target);
    }
    PreferencesPair* pair = nullptr;
    // Stops at the first match, the same pair that get reads; later duplicates keep their old
    // values.
    for (int i = 0; i < target->pairs.count && pair == nullptr; ++i)
        if (target->pairAt(i)->name.compare(name) == 0) pair = target->pairAt(i);
    if (pair == nullptr)
    {
        pair = new PreferencesPair();
        pair->name = name != nullptr ? name : "";
        target->pairs.append(&pair);
    }
    pair->value = value != nullptr ? value : "";
    // The result is 1 whatever save answers; savePreferences is the call that reports a failed
    // write.
    if (saveNow) save();
    return 1;
}

void PreferencesStore::removeScope(const char* name)
{
    for (int i = 0; i < count; ++i)
    {
        PreferencesScope* scope = scopeAt(i);
        if (scope->name.compare(name) == 0)
        {
            // The scope is deleted before its slot is removed, because the slot holds the only
            // pointer to it. Returning at once leaves later scopes of the same name in place.
            delete scope;
            XjDynArray::removeAt(i);
            return;
        }
    }
}

//==============================================================================
namespace
{
// The mutex and the store are never destroyed with the statics; both are freed at unload.
std::mutex& storeMutex()
{
    static std::mutex* m = UnloadRelease::make(m);
    return *m;
}

PreferencesStore*& storePointer()
{
    // The address of the pointer is registered, not its value, because no store exists yet at that
    // moment. Initialising a local static runs once, so there is a single registration.
    static PreferencesStore* store = nullptr;
    static const bool registered = (UnloadRelease::add(&UnloadRelease::deleteKept<PreferencesStore>, &store), true);
    (void)registered;
    return store;
}

/** Creates the store when missing and loads path into it; the caller holds the mutex. */
bool loadLocked(const char* path)
{
    // The store stays even if loading fails. Later reads then find it present and do not try the
    // file again.
    if (storePointer() == nullptr) storePointer() = new PreferencesStore();
    if (path != nullptr) return storePointer()->load(path);
    XjString file("", XjString::kPathReserve);
    getSharedDataPath(file, kMakerFolderName, true);
    appendPathComponent(file, "preferences.xml");
    return storePointer()->load(file.getText());
}
} // namespace

bool loadPreferences(const char* path)
{
    std::lock_guard<std::mutex> guard(storeMutex());
    return loadLocked(path);
}

int getPreference(const char* scope, const char* name, XjString& out, const char* def)
{
    std::lock_guard<std::mutex> guard(storeMutex());
    // Calls loadLocked and not loadPreferences, since std::mutex must not be locked twice by the
    // same thread.
    if (storePointer() == nullptr) loadLocked(nullptr);
    return storePointer()->get(scope, name, out, def);
}

int setPreference(const char* scope, const char* name, const char* value, bool saveNow)
{
    std::lock_guard<std::mutex> guard(storeMutex());
    if (storePointer() == nullptr) loadLocked(nullptr);
    return storePointer()->set(scope, name, value, saveNow);
}

bool savePreferences()
{
    std::lock_guard<std::mutex> guard(storeMutex());
    // Without a store there is nothing to write, so this answers false and does not create one.
    return storePointer() != nullptr && storePointer()->save();
}
