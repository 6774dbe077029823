// Draws the editor's images from a manifest and packs them into Utility.db.
//
//   nimbra-editor-images MANIFEST WORK_FOLDER RESOURCES_FOLDER

#include "tools/editor-images/EditorImageArchive.h"

#include <cstdio>

int main(int argc, char** argv)
{
    if (argc != 4)
    {
        std::fprintf(stderr, "usage: %s MANIFEST WORK_FOLDER RESOURCES_FOLDER\n", argv[0]);
        return 2;
    }
    std::vector<ImageManifestEntry> entries;
    std::string error;
    if (!readImageManifest(argv[1], entries, error) ||
        !writeEditorImageArchive(entries, argv[2], argv[3], error))
    {
        std::fprintf(stderr, "nimbra-editor-images: %s\n", error.c_str());
        return 1;
    }
    std::printf("nimbra-editor-images: %zu images packed into %s/Utility.db\n", entries.size(), argv[3]);
    return 0;
}
