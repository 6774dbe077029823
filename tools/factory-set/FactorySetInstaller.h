#pragma once

#include <filesystem>
#include <string>
#include <vector>

/** What an installation did: files copied, files left because one of that name was there, failures. */
struct FactorySetInstallReport
{
    std::vector<std::filesystem::path> installed;
    std::vector<std::filesystem::path> present;
    std::vector<std::string> errors;
};

/**
    Copies every file below set to the same place below dataFolder, but only where nothing of that
    name exists yet: an existing file (or link, or folder) is never replaced, changed or removed,
    also when it appears while the copy runs. Each copy is written beside its destination and
    linked into place, so a failed copy leaves no partial file under the final name.
*/
FactorySetInstallReport installFactorySet(const std::filesystem::path& set,
                                          const std::filesystem::path& dataFolder);

/** The product data folder the plug-in uses (the maker's shared data folder, HOARD, Nimbra). */
std::filesystem::path productDataFolder();
