#include "tools/factory-set/FactorySet.h"

#include "foundation/ChoiceValues.h"
#include "foundation/LibraryProperties.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "tools/factory-set/FactoryPatches.h"

namespace
{
/** First flat id of the master's per-part MIDI channel parameters (choice 0..15, 16 for all). */
constexpr int kPartChannelId = 237;

/** path below the engine's data folder, as a relative path. */
std::filesystem::path belowDataFolder(XjEngine& engine, const XjString& path)
{
    XjString data;
    engine.getDataFolder(data);
    return std::filesystem::path(path.getText()).lexically_relative(data.getText());
}

/** Creates the folder that will hold file; false with error when it cannot be made. */
bool makeParentFolder(const std::filesystem::path& file, std::string& error)
{
    std::error_code failure;
    std::filesystem::create_directories(file.parent_path(), failure);
    if (failure) error = "cannot create " + file.parent_path().string() + ": " + failure.message();
    return !failure;
}
} // namespace

std::filesystem::path factoryMultiPath()
{
    KestrinEngine part(nullptr, 0);
    XjString path;
    part.getDefaultMultiPath(path, 2);
    return belowDataFolder(part, path);
}

std::filesystem::path factoryPatchFolder()
{
    KestrinEngine part(nullptr, 0);
    XjString library;
    part.getProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &library);
    return std::filesystem::path(kLibraryPatchesSubfolder) / (std::string(library.getText()) + " Library");
}

bool writeFactorySet(const std::filesystem::path& folder, std::string& error)
{
    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    XjString extension;
    master.getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, nullptr, nullptr);
    XjString library;
    master.getProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &library);
    library.append(" Library");

    bool written = true;
    const std::filesystem::path patches = folder / factoryPatchFolder();
    for (int i = 0; i < kFactoryPatchCount && written; ++i)
    {
        auto* part = static_cast<KestrinEngine*>(master.getPart(i));
        const FactoryPatch& patch = factoryPatches()[i];
        applyFactoryPatch(i, *part);
        master.setParameter(kPartChannelId + i, intToParam(i));
        const std::filesystem::path file = patches / (std::string(patch.name) + ".prt_" + extension.getText());
        written = makeParentFolder(file, error);
        if (written && part->savePatchFile(file.c_str(), library.getText()) != 1)
        {
            error = "cannot write " + file.string();
            written = false;
        }
    }
    const std::filesystem::path multi = folder / factoryMultiPath();
    if (written) written = makeParentFolder(multi, error);
    if (written && master.saveMultiToFile(multi.c_str(), nullptr, false) != 1)
    {
        error = "cannot write " + multi.string();
        written = false;
    }
    master.cleanup();
    return written;
}
