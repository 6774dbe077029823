#pragma once

#include "gui/panes/SharePackageInstaller.h"

#include <string>
#include <vector>

class MultiBrowserServices;

/**
    The master pane's side of installing packages: the data folder, the multi and
    patch indexes that learn of an installed library, and the multi a quick-share
    package loads. Editor thread.
*/
class MasterShareHost : public SharePackageHost
{
public:
    explicit MasterShareHost(MultiBrowserServices& services);
    std::string getProductDataFolder() override;
    void libraryInstalled(const char* kind, const char* library, const char* folder) override;
    bool loadMultiFile(const char* path) override;

private:
    MultiBrowserServices& services;
};

/**
    Files dropped on the editor where no pane took them: each file (folders are
    ignored) whose extension is exactly the package extension, or names one of
    the product family's plug-in kinds (any case), is installed. When none was,
    the notice tells which files this location takes. True when files were dropped.
*/
bool installDroppedPackages(const std::vector<std::string>& files, SharePackageHost& host);
