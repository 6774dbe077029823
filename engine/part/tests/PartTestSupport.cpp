#include "engine/part/tests/PartTestSupport.h"

#include "engine/part/PartParamLayout.h"
#include "engine/part/SynthEngine.h"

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

bool readPatchText(SynthEngine& part, const std::string& text, int mask)
{
    XjString source(text.c_str());
    ObjectArchive archive(&source);
    ArchiveElement document, root;
    if (!archive.openForRead(document) || !document.nextChild(root)) return false;
    part.setLoadMask(mask);
    part.readArchiveLocked(root, 0, nullptr);
    archive.close();
    for (int i = 0; i <= kPartParameterCount / XjEngine::kMaxAppliedPerDrain + 1; ++i)
        part.applyDeferredParameters();
    return true;
}

std::string firstDifference(const std::string& a, const std::string& b)
{
    size_t at = 0;
    while (at < a.size() && at < b.size() && a[at] == b[at])
        ++at;
    if (at == a.size() && at == b.size()) return {};
    const size_t from = at > 60 ? at - 60 : 0;
    return a.substr(from, 120) + "\n  vs\n" + b.substr(from, 120);
}
