// Writes the factory set with the engine's own document code, and installs it into the user's
// data folder without touching any file that is already there.

#include "tools/factory-set/FactorySet.h"
#include "tools/factory-set/FactorySetInstaller.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace
{
int usage()
{
    std::fprintf(stderr, "usage: nimbra-factory-set write FOLDER\n"
                         "       nimbra-factory-set install FOLDER\n"
                         "write: writes the factory set into FOLDER, laid out like the product data folder\n"
                         "install: copies the set in FOLDER into the product data folder where no file of\n"
                         "         that name exists ($XDG_DATA_HOME, else ~/.local/share, then Halcyra/HOARD/Nimbra)\n");
    return 2;
}

int write(const std::filesystem::path& folder)
{
    // The engine that writes the set keeps its preferences, log and folders in a scratch folder,
    // so the user's own data folder is never touched.
    std::string pattern = (std::filesystem::temp_directory_path() / "nimbra-factory-set.XXXXXX").string();
    if (mkdtemp(pattern.data()) == nullptr)
    {
        std::perror("nimbra-factory-set: scratch folder");
        return 1;
    }
    setenv("XDG_DATA_HOME", pattern.c_str(), 1);
    setenv("XDG_CACHE_HOME", pattern.c_str(), 1);
    std::string error;
    const bool written = writeFactorySet(folder, error);
    std::error_code ignored;
    std::filesystem::remove_all(pattern, ignored);
    if (!written)
    {
        std::fprintf(stderr, "nimbra-factory-set: %s\n", error.c_str());
        return 1;
    }
    std::printf("wrote the factory set into %s\n", folder.c_str());
    return 0;
}

int install(const std::filesystem::path& set)
{
    const std::filesystem::path data = productDataFolder();
    const FactorySetInstallReport report = installFactorySet(set, data);
    for (const auto& file : report.installed)
        std::printf("installed %s\n", file.c_str());
    for (const std::string& error : report.errors)
        std::fprintf(stderr, "nimbra-factory-set: %s\n", error.c_str());
    std::printf("factory set: %zu files installed, %zu already in %s left as they are\n", report.installed.size(),
                report.present.size(), data.c_str());
    return report.errors.empty() ? 0 : 1;
}
} // namespace

int main(int argc, char** argv)
{
    if (argc != 3) return usage();
    const std::string command = argv[1];
    if (command == "write") return write(argv[2]);
    if (command == "install") return install(argv[2]);
    return usage();
}
