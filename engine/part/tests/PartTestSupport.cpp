#include "engine/part/tests/PartTestSupport.h"

#include <cstdlib>
#include <string>
#include <sys/stat.h>

namespace
{
// Every test of this executable sees fresh well-known folders, set before any code asks for them.
struct TempXdgFolders
{
    std::string root;
    TempXdgFolders()
    {
        char pattern[] = "/tmp/nimbra-part-tests-XXXXXX";
        const char* made = mkdtemp(pattern);
        root = made != nullptr ? made : "/tmp";
        const std::string data = root + "/data", cache = root + "/cache";
        mkdir(data.c_str(), 0755);
        mkdir(cache.c_str(), 0755);
        setenv("XDG_DATA_HOME", data.c_str(), 1);
        setenv("XDG_CACHE_HOME", cache.c_str(), 1);
    }
};

TempXdgFolders& folders()
{
    static TempXdgFolders f;
    return f;
}

const bool kFoldersReady = (folders(), true);
} // namespace

std::string makeTempFolder(const char* name)
{
    const std::string path = folders().root + "/" + name;
    mkdir(path.c_str(), 0755);
    return path;
}
