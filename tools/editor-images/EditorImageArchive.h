#pragma once

#include "tools/editor-images/ImageManifest.h"

#include <string>
#include <vector>

/**
    Draws every image of the manifest as "bmp%05d.png" into the folder
    workFolder/Utility (emptied first) and packs that folder into
    resourcesFolder/Utility.db with the library packer. Returns false with a
    message on the first failure; an earlier Utility.db is then left as it was.
*/
bool writeEditorImageArchive(const std::vector<ImageManifestEntry>& entries, const std::string& workFolder,
                             const std::string& resourcesFolder, std::string& error);
