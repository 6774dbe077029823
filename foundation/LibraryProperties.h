#pragma once

#include <cstdint>

class XjDynArray;
struct PluginKind;

/**
    What an installed sound library says about itself: its name, version, size,
    abbreviation and the minimum instrument version it needs. Stored by value in
    an XjDynArray whose element size is the record's size.
*/
struct LibraryProperties
{
    int32_t minMajor;
    int32_t minMinor;
    int32_t minSubminor;
    /** The library's folder name (at most 31 bytes). */
    char name[32];
    /** The library's folder path (at most 8191 bytes). */
    char path[8192];
    /** The library's version text (at most 31 bytes). */
    char version[32];
    /** The version text of its soundsources (empty when not found). */
    char soundsourceVersion[32];
    int32_t size;
    /** At most 3 bytes. */
    char abbreviation[4];

    /** Versions and size 0, every text empty. */
    void clear();
};

/** The folder below a library that holds its factory patches and its property file. */
constexpr const char* kLibraryPatchesSubfolder = "Settings Library/Patches/Factory/";
/** The folder below a library that holds its factory soundsources. */
constexpr const char* kLibrarySoundsourcesSubfolder = "Soundsources/Factory/";

/** Whether the Ostrand add-on folder exists; decided on the first call and kept. */
bool isAddOnFolderPresent();

/**
    Fills records for the plug-in kind. Scopes: 0 the kind's own library; 1 every
    other library of its content folder; 2 the titles of the Ostrand folder; 3 as
    1, then the Ostrand titles. Returns whether the own library was found for
    scope 0, and 1 for the other scopes.
*/
int collectLibraryProperties(XjDynArray& records, const PluginKind& kind, int scope);

/**
    Reads the libraries below contentFolder into records (emptied first unless
    append): with ownOnly the folder named kindName only, else every other one.
    soundsourcesSubfolder may be null (no soundsource versions). Returns whether
    a record was appended with ownOnly, else 1.
*/
int readLibraryProperties(XjDynArray& records, const char* contentFolder, const char* patchesSubfolder,
                          const char* soundsourcesSubfolder, const char* kindName, bool ownOnly, bool append);
