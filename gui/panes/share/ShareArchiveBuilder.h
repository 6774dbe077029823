#pragma once

#include <functional>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

class SimpleProjectObjectIndex;

/** Where the share builder finds what it packs. */
struct ShareSources
{
    SimpleProjectObjectIndex* multis = nullptr;
    SimpleProjectObjectIndex* patches = nullptr;
    /** The soundsource index; null: user soundsources are looked up below "Soundsources/User". */
    SimpleProjectObjectIndex* soundsources = nullptr;
    /** The product's data folder (no trailing "/"). */
    std::string productDataFolder;
};

/**
    Builds a share package: the multis and patches of a project (or of a user
    library, when publishing) with the user soundsources they play, gathered
    in a target folder that is then packed into "<target>.nimbra" beside it.

    The target must be a fresh folder of the caller's (absent or empty): the
    builder refuses any other, and deletes only that folder afterwards. Member
    names that come from index entries or object files are used only when they
    are plain file names. Editor thread; holds the process-wide sharing mutex.
*/
class ShareArchiveBuilder
{
public:
    enum Mode
    {
        kShareProject = 0,
        kPublishLibrary = 1
    };
    /** The package extension. */
    static constexpr const char* kPackageExtension = "nimbra";

    explicit ShareArchiveBuilder(ShareSources sources);

    /**
        Builds the package of name (a project, or a library when publishing) in targetFolder.
        quiet asks nothing and shows no final notice; quickShare marks a quick-share package.
        1 when "<targetFolder>.nimbra" was written, 0 otherwise (the reason shown as a "Notice").
    */
    int build(const char* name, const char* targetFolder, int mode, bool quiet, bool quickShare);

    /** The mutex that building and installing packages hold for their whole run. */
    static std::recursive_mutex& sharingMutex();

    /** The user soundsources of the last build: name and library, duplicates removed. */
    const std::vector<std::pair<std::string, std::string>>& getSoundsources() const { return soundsources; }

    /** The confirmation text for the counts (see build); exposed for its wording. */
    static std::string describeCounts(int mode, int multis, int patches, int soundsourceCount);

private:
    struct Copy
    {
        std::string source;
        std::string destination;
    };
    void collect(SimpleProjectObjectIndex* index, const char* category, const std::string& target,
                 std::vector<Copy>& copies, const std::string& name, int mode);
    void collectSoundsources(const std::string& name, int mode);
    void collectUserSoundsourcesOf(const std::string& objectFile);
    bool findSoundsourceFolder(const std::string& name, const std::string& library, std::string& folder);
    void copySoundsources(const std::string& target);
    void notice(const std::string& text);

    ShareSources sources;
    bool quietJob = false;
    std::vector<Copy> multiCopies;
    std::vector<Copy> patchCopies;
    std::vector<std::pair<std::string, std::string>> soundsources;
};

/** True when name may be used as one path component: not empty, no "/" or "\", not "." or "..". */
bool isPlainMemberName(const std::string& name);
