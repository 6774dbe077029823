#pragma once

#include "gui/panes/share/SharePackageInstaller.h"

#include <string>
#include <vector>

class KestrinMasterPane;
class MultiBrowserServices;

/**
    The master pane's side of installing packages: the data folder, the multi and
    patch indexes that learn of an installed library, the patch browser that then
    shows it, and the multi a quick-share package loads. Editor thread.
*/
class MasterShareHost : public SharePackageHost
{
public:
    /** top: the master pane whose part editors show installed patches (may be null). */
    MasterShareHost(MultiBrowserServices& services, KestrinMasterPane* top = nullptr);
    std::string getProductDataFolder() override;
    void libraryInstalled(const char* kind, const char* library, const char* folder) override;
    /** The part on screen (part 1 from the Multi and System pages) shows the library (in "Sharing": the
        package's folder) in its patch browser. */
    void patchesInstalled(const char* library, const char* packageName) override;
    bool loadMultiFile(const char* path) override;

private:
    MultiBrowserServices& services;
    KestrinMasterPane* top;
};

/**
    Files dropped on the editor where no pane took them: each file (folders are
    ignored) whose extension is exactly the package extension, or names one of
    the product family's plug-in kinds (any case), is installed. When none was,
    the notice tells which files this location takes. True when files were dropped.
*/
bool installDroppedPackages(const std::vector<std::string>& files, SharePackageHost& host);
