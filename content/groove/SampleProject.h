#pragma once

#include "content/groove/GrooveCategory.h"
#include "foundation/XjString.h"

#include <memory>
#include <mutex>
#include <string>
#include <vector>

class AudioClip;
class Loop;

/** An object that keeps suites or loops of a project in use and can say which. */
class SampleProjectUser
{
public:
    virtual ~SampleProjectUser() = default;
    /** Adds every object of the project that this user still holds. */
    virtual void reportObjectsInUse(std::vector<const void*>& inUse) = 0;
};

/**
    The root of a groove library: its category folders in groups (each with its
    loop categories and its kit-module categories, in the order its order file
    gives), and the categories loaded on first use.
*/
class SampleProject
{
public:
    /** One group of categories: its title and its category names. */
    struct CategoryGroup
    {
        std::string title;
        std::vector<std::string> names;
    };

    /** The four groups below root: the core library, the expansion and user libraries beside it, the favourites. */
    explicit SampleProject(const char* root);
    /** One group per folder name, with the title at the same place; each ordered by its "order.txt". */
    SampleProject(const char* root, const std::vector<std::string>& folders, const std::vector<std::string>& titles);
    virtual ~SampleProject();
    SampleProject(const SampleProject&) = delete;
    SampleProject& operator=(const SampleProject&) = delete;

    /**
        Creates a category folder: kind 0 in the core library, 1 in the favourites,
        2 in the user libraries beside the root (created when missing).
    */
    void addCategoryFolder(int kind, const char* name);
    /**
        The loaded category of that name, else a category made for every folder of
        that name (the last one made is answered); none when no folder has it.
    */
    GrooveCategory* getGrooveCategory(const char* name, bool lock = true);
    /** The category of the folder at index (loaded on first use); none outside. */
    GrooveCategory* getCategoryAt(int index);
    /** The first category folder whose last component is name, or -1. */
    int indexOfCategoryFolder(const char* name) const;
    void listCategoryNames(std::vector<std::string>& out) const;
    int getCategoryFolderCount() const { return static_cast<int>(categoryFolders.size()); }
    bool hasGrooveCategory(const char* name);
    /** The group's title and loop-category names (an empty title outside). */
    void getLoopCategoryGroup(int index, std::string& title, std::vector<std::string>& names) const;
    void getKitCategoryGroup(int index, std::string& title, std::vector<std::string>& names) const;
    int getGroupCount() const { return static_cast<int>(loopCategoryGroups.size()); }
    LoopSuite* findSuite(const char* category, const char* suite);
    Loop* findLoop(const char* category, const char* suite, const char* loop);
    /** Bytes of audio the loaded suites hold. */
    int memorySize();

    void addProjectUser(SampleProjectUser* user);
    void removeProjectUser(SampleProjectUser* user);
    /** Deletes the retired suites of every loaded category that no registered user still holds. */
    void purgeRetiredSuites();
    /** Deletes a clip; none is a no-op. */
    static void releaseClip(AudioClip* clip);

    /** The category folder name that divides a group's loop categories from its kit-module categories. */
    static constexpr const char* kKitDivider = "Kit Module Categories:";

private:
    void addGroup(const std::string& folder, const std::string& title, const std::vector<std::string>& entries,
                  bool onlyFilled);
    GrooveCategory* categoryAtLocked(int index);

    std::string projectRoot;
    std::vector<std::unique_ptr<GrooveCategory>> categories;
    std::vector<SampleProjectUser*> projectUsers;
    std::vector<std::string> categoryFolders;
    std::vector<CategoryGroup> loopCategoryGroups;
    std::vector<CategoryGroup> kitCategoryGroups;
    std::mutex projectMutex;
};
