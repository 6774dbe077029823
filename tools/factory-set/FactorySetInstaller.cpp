/*
 * Installs a folder tree in two passes: the first lists its regular files as relative paths, the
 * second hands them one by one to a copy helper. The helper answers with an error text and a
 * present flag, which decide the report list each file joins. A file that fails does not stop
 * those after it.
 */
#include "tools/factory-set/FactorySetInstaller.h"

#include "plugin/KestrinEngine.h"

#include <algorithm>
#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <unistd.h>

namespace
{
namespace fs = std::filesystem;

/** Whether anything (a file, a folder, a link, even a dangling one) has this name. */
bool nameExists(const fs::path& path)
{
    std::error_code ignored;
    // Looks at the link itself; following a dangling one would give not_found and make a taken
    // name seem free.
    return fs::symlink_status(path, ignored).type() != fs::file_type::not_found;
}

/** Copies source to destination unless the name is taken; "" when copied, else why not. */
std::string copyIfMissing(const fs::path& source, const fs::path& destination, bool& present)
{
    present = nameExists(destination);
    if (present) return "";
    std::error_code failure;
    fs::create_directories(destination.parent_path(), failure);
    if (failure) return "cannot create " + destination.parent_path().string() + ": " + failure.message();
    // Staged in the destination's own folder because link() cannot cross file systems: a/b.xml
    // gets a/.b.xml.XXXXXX, whose X's mkstemp replaces with a unique ending.
    std::string pattern = (destination.parent_path() / ("." + destination.filename().string() + ".XXXXXX")).string();
    const int handle = ::mkstemp(pattern.data());
    if (handle < 0) return "cannot write in " + destination.parent_path().string() + ": " + std::strerror(errno);
    ::close(handle);
    const fs::path staging = pattern;
    if (!fs::copy_file(source, staging, fs::copy_options::overwrite_existing, failure))
    {
        const std::string result = "cannot write " + staging.string() + ": " + failure.message();
        fs::remove(staging, failure);
        return result;
    }
    // link() refuses an existing name, so a file that appeared meanwhile is kept as it is.
    std::string result;
    if (::link(staging.c_str(), destination.c_str()) != 0)
    {
        // EEXIST means the name was taken after the check above, which counts as present, not as
        // an error.
        present = errno == EEXIST;
        if (!present) result = "cannot install " + destination.string() + ": " + std::strerror(errno);
    }
    // After a successful link both names share one file, so this drops only the staging name.
    fs::remove(staging, failure);
    return result;
}
} // namespace

FactorySetInstallReport installFactorySet(const fs::path& set, const fs::path& dataFolder)
{
    FactorySetInstallReport report;
    std::error_code failure;
    std::vector<fs::path> files;
    for (fs::recursive_directory_iterator it(set, failure), end; !failure && it != end; it.increment(failure))
        if (it->is_regular_file()) files.push_back(it->path().lexically_relative(set));
    // Checked before the first copy, so a set that cannot be fully listed installs nothing.
    if (failure)
    {
        report.errors.push_back("cannot read the factory set in " + set.string() + ": " + failure.message());
        return report;
    }
    // Directory iteration order is unspecified; sorting keeps the report's order repeatable.
    std::sort(files.begin(), files.end());
    for (const fs::path& file : files)
    {
        bool present = false;
        const std::string error = copyIfMissing(set / file, dataFolder / file, present);
        if (!error.empty())
            report.errors.push_back(error);
        else
            (present ? report.present : report.installed).push_back(dataFolder / file);
    }
    return report;
}

fs::path productDataFolder()
{
    XjString folder;
    KestrinEngine::getProductDataFolder(folder);
    return folder.getText();
}
