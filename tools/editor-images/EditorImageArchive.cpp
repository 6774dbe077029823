/*
 * Turns manifest entries into PNG files in a staging folder, then hands the whole folder to the
 * packer. Packing starts only after the last image is written, so a drawing or write failure
 * returns before the packer touches resourcesFolder.
 */
#include "tools/editor-images/EditorImageArchive.h"

#include "content/groove/LibraryPacking.h"
#include "tools/editor-images/EditorImagePainter.h"

#include <filesystem>

bool writeEditorImageArchive(const std::vector<ImageManifestEntry>& entries, const std::string& workFolder,
                             const std::string& resourcesFolder, std::string& error)
{
    namespace fs = std::filesystem;
    const fs::path staging = fs::path(workFolder) / "Utility";
    std::error_code ec;
    fs::remove_all(staging, ec);
    fs::create_directories(staging, ec);
    if (ec)
    {
        error = "cannot make " + staging.string() + ": " + ec.message();
        return false;
    }
    for (const ImageManifestEntry& entry : entries)
    {
        // The painter passes ownership of the surface to this loop; on nullptr it has already
        // filled in error, so the message goes up unchanged.
        cairo_surface_t* image = EditorImagePainter::paint(entry, error);
        if (image == nullptr) return false;
        const std::string path = (staging / entry.memberName()).string();
        const cairo_status_t status = cairo_surface_write_to_png(image, path.c_str());
        // Released before the status check so that the failure return below doesn't leak the
        // surface.
        cairo_surface_destroy(image);
        if (status != CAIRO_STATUS_SUCCESS)
        {
            error = "cannot write " + path + ": " + cairo_status_to_string(status);
            return false;
        }
    }
    XjString packError("");
    if (packFolder(staging.string().c_str(), kPackAudioAsIs, kPackIntoFolder, resourcesFolder.c_str(), false,
                   &packError, true) != 0)
    {
        error = std::string("packing failed: ") + packError.getText();
        return false;
    }
    return true;
}
