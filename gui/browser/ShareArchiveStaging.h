#pragma once

#include "foundation/XjString.h"

/**
    The folder a share archive is gathered in before it is packed. It is a fresh
    folder of its own below a new unique temporary folder, named after the
    archive's base name, so that the builder's clearing and deleting of the
    staging folder can never reach a folder of the user's: a share saved as
    "Music.nimbra" beside a "Music" folder leaves that folder alone. Everything
    below the temporary folder goes when the staging ends; nothing else is
    ever deleted.
*/
class ShareArchiveStaging
{
public:
    /** Creates the temporary folder and the staging folder baseName inside it; see isReady. */
    ShareArchiveStaging(const char* baseName, const char* suffix);
    /** Deletes the temporary folder with everything in it. */
    ~ShareArchiveStaging();

    ShareArchiveStaging(const ShareArchiveStaging&) = delete;
    ShareArchiveStaging& operator=(const ShareArchiveStaging&) = delete;

    /** True when the staging folder exists (empty) and may be handed to the builder. */
    bool isReady() const { return ready; }
    /** The staging folder: the builder fills it and packs it into packedPath. */
    const XjString& getFolder() const { return folder; }
    /** Where the builder leaves the archive: the staging folder's path, "." and the suffix. */
    const XjString& getPackedPath() const { return packedPath; }
    /**
        Moves the packed archive to archivePath (a file there is replaced only once the
        archive is complete). False when there is no packed archive or it cannot be stored.
    */
    bool moveArchiveTo(const char* archivePath) const;

private:
    XjString temporaryFolder;
    XjString folder;
    XjString packedPath;
    bool ready = false;
};

/**
    True when the text after the path's last "." equals suffix (exactly), that dot
    lying after the last "/" or "\"; a path without such a dot has no extension.
*/
bool hasShareArchiveSuffix(const char* path, const char* suffix);
