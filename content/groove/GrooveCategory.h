#pragma once

#include "content/groove/LoopSuite.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

/**
    One category folder of the groove library: its suite folders by name, the
    suites loaded so far (each read from its "data.xml" on first use and kept),
    and the creation, renaming and deletion of suite folders. Suites replaced by a
    reload or deleted stay allocated until the category goes.
*/
class GrooveCategory
{
public:
    explicit GrooveCategory(const char* folder);
    virtual ~GrooveCategory() = default;
    GrooveCategory(const GrooveCategory&) = delete;
    GrooveCategory& operator=(const GrooveCategory&) = delete;

    /** The category folder's last component. */
    void getCategoryName(XjString& out) const;
    /** The suite folder names, sorted ignoring case. */
    int countSuites();
    const std::string* getSuiteName(int index);
    int indexOfSuiteName(const char* name);
    /** The suite of a cached name, loaded on first use; none outside. */
    LoopSuite* getSuite(int index);
    /**
        The loaded suite of that name, or the suite read now from its folder's
        "data.xml"; none without the document or its "LOOPSUITE". Reloading only
        ever applies to the suite "Edit Buffer" (the old one is retired).
    */
    LoopSuite* findOrLoadSuite(const char* name, bool reload);
    /** Creates the suite folder with a stub document unless it already has one. */
    void createSuiteFolder(const char* name);
    /** "base 1" .. "base 999", the first free one; false when all are taken or base is 200 bytes or more. */
    bool makeUniqueSuiteName(const char* base, XjString& out);
    /**
        Renames a loaded suite and its folder: name is cut to 31 bytes and cleaned
        (other than "-", "_", digits and letters become blanks, "_" first) and
        written back. 1 when renamed or unchanged; 0 when the name is taken, the
        suite is not one of this category's or its folder could not be renamed.
    */
    int renameSuite(LoopSuite* suite, XjString& name);
    /** Deletes the suite's folder when this category loaded it; 0 otherwise. */
    int deleteSuite(LoopSuite* suite);
    /** Copies the suite's folder tree to a folder of the new name in this category. */
    bool copySuiteFolder(const LoopSuite* suite, const char* newName);
    /**
        Deletes the retired suites of which nothing is in use (neither the suite
        nor one of its loops or clips); the others stay retired.
    */
    void dropRetiredSuites(const std::vector<const void*>& inUse);
    /** Bytes of audio the loaded suites hold. */
    int memorySize();
    /** The category folder's path. */
    std::string getFolder() const { return categoryFolder.getText(); }

private:
    void buildNameCache();
    std::string suitePath(const char* name) const;

    XjString categoryFolder;
    std::vector<std::string> suiteNames;
    bool namesCached = false;
    std::vector<std::unique_ptr<LoopSuite>> loadedSuites;
    std::vector<std::unique_ptr<LoopSuite>> retiredSuites;
    std::mutex categoryMutex;
};
