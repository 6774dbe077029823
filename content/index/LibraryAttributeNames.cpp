/*
 * Reads and stores lists of attribute names per library, kept as numbered keys in a preferences
 * file in the library's folder. A lookup that finds nothing moves on towards the core library,
 * whose name, like the factory folder's, is process-wide and guarded by its own mutex. Writer and
 * reader depend on the same key scheme: ATTR0, ATTR1 and so on without a gap.
 */
#include "content/index/SimpleProjectObjectIndex.h"

#include "foundation/PreferencesStore.h"

#include <mutex>
#include <strings.h>

namespace
{
std::mutex libraryNamesLock;
// Hands out a reference to the shared string, so libraryNamesLock must be held for as long as it
// is used.
XjString& factoryFolderNameStore()
{
    static XjString name("Factory");
    return name;
}
XjString& coreLibraryNameStore()
{
    static XjString name("Core Library");
    return name;
}

constexpr int kMaxAttributeKeys = 1000;
constexpr const char* kLibraryPreferencesFile = "/Preferences.xml";

bool storeHasValues(const PreferencesStore& store)
{
    // A null scope ends the loop; scopes without pairs do not count as values.
    for (int i = 0; const PreferencesScope* scope = store.scopeAt(i); ++i)
        if (scope->pairs.count > 0) return true;
    return false;
}
} // namespace

XjString SimpleProjectObjectIndex::getFactoryFolderName()
{
    std::lock_guard<std::mutex> guard(libraryNamesLock);
    // The copy is made before the guard lets go, so callers get a string of their own.
    return factoryFolderNameStore();
}

void SimpleProjectObjectIndex::setFactoryFolderName(const char* name)
{
    std::lock_guard<std::mutex> guard(libraryNamesLock);
    factoryFolderNameStore() = name != nullptr ? name : "";
}

XjString SimpleProjectObjectIndex::getCoreLibraryName()
{
    std::lock_guard<std::mutex> guard(libraryNamesLock);
    return coreLibraryNameStore();
}

void SimpleProjectObjectIndex::setCoreLibraryName(const char* name)
{
    std::lock_guard<std::mutex> guard(libraryNamesLock);
    coreLibraryNameStore() = name != nullptr ? name : "";
}

int SimpleProjectObjectIndex::getLibraryKind(const char* libraryName) const
{
    std::lock_guard<std::recursive_mutex> guard(lock);
    const SimpleLibraryObjectIndex* member = memberNamed(libraryName, false);
    if (member == nullptr) return kUnknownLibrary;
    // This test comes first, so a library that passes both is not reported as a factory one.
    if (member->isOstrandLibrary()) return kOstrandLibrary;
    if (member->isFactoryLibrary()) return kFactoryLibrary;
    return kOtherLibrary;
}

bool SimpleProjectObjectIndex::getLibraryAttributeNames(const char* library, const char* scope, XjStringList& out)
{
    XjString name(library != nullptr ? library : "");
    // With the core library renamed to X, a library without names is tried first, then "Core
    // Library", then X: three passes cover the longest chain.
    const XjString core = getCoreLibraryName();
    // Each step falls back to a library nearer the core one; the loop ends at the core library.
    for (int fallback = 0; fallback < 3; ++fallback)
    {
        if (name.getLength() == 0 || name.compareNoCase("All") == 0 || name.compareNoCase("All Halcyra") == 0)
            name = getFactoryFolderName();

        XjString folder;
        if (findLibrary(name.getText(), &folder) && folder.getLength() > 1)
        {
            XjString path(folder);
            path.append(kLibraryPreferencesFile);
            PreferencesStore store;
            if (store.load(path.getText()) && storeHasValues(store))
            {
                out.removeAll();
                XjString key, value;
                for (int i = 0; i < kMaxAttributeKeys; ++i)
                {
                    key = "";
                    key.appendFormat("ATTR%d", i);
                    // The first missing number ends the list, so a gap hides the keys behind it.
                    if (store.get(scope != nullptr ? scope : "", key.getText(), value) == 0) break;
                    out.add(value.getText());
                }
                if (out.count > 0) return true;
            }
        }

        // Reached when no stored names were found, so a preferences file takes precedence over
        // these fixed ones.
        if (name.compare("Sharing") == 0)
        {
            out.removeAll();
            out.add("Author");
            out.add("Type");
            out.add("Genre");
            return true;
        }
        if (name.compareNoCase(core.getText()) == 0) return false;
        name = name.compareNoCase("Core Library") == 0 ? core : XjString("Core Library");
    }
    return false;
}

void SimpleProjectObjectIndex::setLibraryAttributeNames(const char* library, const char* scope,
                                                        const XjStringList& names)
{
    XjString folder;
    if (!findLibrary(library, &folder) || folder.getLength() <= 1) return;
    XjString path(folder);
    path.append(kLibraryPreferencesFile);
    PreferencesStore store;
    store.load(path.getText()); // an absent file gives an empty store; the path is kept for save
    const char* scopeName = scope != nullptr ? scope : "";
    // Old keys must go first: after five names, saving three would leave ATTR3 and ATTR4 behind,
    // and the lookup would read on into them.
    store.removeScope(scopeName);
    XjString key;
    for (int i = 0; i < names.count; ++i)
    {
        key = "";
        key.appendFormat("ATTR%d", i);
        store.set(scopeName, key.getText(), names.at(i)->getText(), false);
    }
    store.save();
}
