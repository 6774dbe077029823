#pragma once

#include "foundation/XjArray.h"
#include "foundation/XjString.h"

class ArchiveElement;

/** One named value of a preferences scope. */
struct PreferencesPair
{
    XjString name;
    XjString value;
};

/** A named group of pairs; it owns its pairs. */
struct PreferencesScope
{
    XjString name;
    /** PreferencesPair pointers, in the order read or added. */
    XjPointerArray pairs;

    PreferencesScope() = default;
    PreferencesScope(const PreferencesScope&) = delete;
    PreferencesScope& operator=(const PreferencesScope&) = delete;
    ~PreferencesScope();

    PreferencesPair* pairAt(int i) const { return static_cast<PreferencesPair*>(pairs.get(i)); }
};

/**
    Text values under a scope name and a value name, and their XML file:
    root "HalcyraPreferences", one "PROPERTIES_SCOPE" (NAME) per scope, one "NVP"
    (NAME, VALUE) per pair. Names compare byte for byte; the first match wins.
    Not locked: the process-wide store below is.
*/
class PreferencesStore : public XjDynArray
{
public:
    /** The file last loaded, to which save writes. */
    XjString path;

    PreferencesStore();
    ~PreferencesStore() override;

    PreferencesStore(const PreferencesStore&) = delete;
    PreferencesStore& operator=(const PreferencesStore&) = delete;

    /** Deletes every scope and pair. */
    void removeAll() override;

    /**
        Remembers path (even when loading fails), then reads the file. False, with
        the content unchanged, when it cannot be read or parsed or its root is
        neither "HalcyraPreferences" nor "QuenfoldDVQProperties".
    */
    bool load(const char* filePath);
    /** Replaces the content by the scopes and pairs below root. */
    void read(const ArchiveElement& root);
    /** On a root whose start tag is open: ends it and writes the scopes and pairs. */
    void write(ArchiveElement& element) const;
    /** Writes the store to path (replaced only once the whole file is written); false when that fails. */
    bool save() const;

    /** 1 with the value of the first matching pair; else 1 with def when given, or 0 with out unchanged. */
    int get(const char* scope, const char* name, XjString& out, const char* def = nullptr) const;
    /** Sets the value, appending the scope and the pair when missing; with saveNow saves. Returns 1. */
    int set(const char* scope, const char* name, const char* value, bool saveNow);
    /** Deletes the first scope of that name with its pairs. */
    void removeScope(const char* name);

    /** Scope i, or null. */
    PreferencesScope* scopeAt(int i) const { return static_cast<PreferencesScope*>(pointerAt(i)); }
    /** The first scope of that name, or null. */
    PreferencesScope* findScope(const char* name) const;
};

//==============================================================================
/**
    Loads path into the process-wide store (created on first use); without a
    path "preferences.xml" in the maker's shared data folder.
*/
bool loadPreferences(const char* path = nullptr);
/** get on the process-wide store (loaded first when it does not exist yet). */
int getPreference(const char* scope, const char* name, XjString& out, const char* def = nullptr);
/** set on the process-wide store (loaded first when it does not exist yet). Returns 1. */
int setPreference(const char* scope, const char* name, const char* value, bool saveNow);
/** save of the process-wide store. */
bool savePreferences();
