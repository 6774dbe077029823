#pragma once

#include <string>

/** What installing a package asks of the product. Editor thread. */
class SharePackageHost
{
public:
    virtual ~SharePackageHost() = default;
    /** The product's data folder (no trailing "/"). */
    virtual std::string getProductDataFolder() = 0;
    /**
        Content of kind ("Multis", "Patches" or "Soundsources") was installed into folder as
        library: the host registers the library with its index when missing, rebuilds it and
        refreshes the browser that shows that kind.
    */
    virtual void libraryInstalled(const char* /*kind*/, const char* /*library*/, const char* /*folder*/) {}
    /**
        After an install that brought patches: the library they are in ("Sharing" for a shared package,
        else the package's name) and the package's name; the host shows the library in a patch browser,
        in "Sharing" with the package's folder chosen.
    */
    virtual void patchesInstalled(const char* /*library*/, const char* /*packageName*/) {}
    /** Loads the multi file as the instance's multi (a quick-share package); false when it was not read. */
    virtual bool loadMultiFile(const char* /*path*/) { return false; }
};

/**
    Installs share packages: a package "<folder>/<base>.nimbra" is read as the
    folder "<folder>/<base>" and its "Multis", "Patches" and "Soundsources" are
    copied to their installed locations below the product's data folder.
    Member names of a package are used as paths only when they are plain names
    (no separators, not "." or ".."); others are skipped, so a package never
    writes outside those locations. Holds the sharing mutex while it copies.
*/
class SharePackageInstaller
{
public:
    /** The files of a package by kind. */
    struct Counts
    {
        int multis = 0;
        int patches = 0;
        int soundsources = 0;
        int presets = 0;
        int learnTemplates = 0;
        int total() const { return multis + patches + soundsources + presets + learnTemplates; }
    };

    explicit SharePackageInstaller(SharePackageHost& host);

    /** Installs the package file after asking; true when content was installed. */
    bool install(const char* packagePath);
    /** The main menu's "Install" command: a caution, the file chooser, then install. */
    bool addSounds();

    /** Counts the files below a package folder by extension (see install). */
    static Counts countFiles(const std::string& packageFolder);
    /** The question before installing: "This package (base) contains ...". */
    static std::string describe(const std::string& baseName, const Counts& counts);
    /** Member names skipped by the last install because they were no plain names. */
    int getSkippedMembers() const { return skipped; }

private:
    bool installFolder(const std::string& packageFolder, const char* kind, const std::string& baseName,
                       bool publishedLibrary);
    bool copyTree(const std::string& source, const std::string& destination, int depth);
    void packSoundsources(const std::string& installed);

    SharePackageHost& host;
    int skipped = 0;
};
