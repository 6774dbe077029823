#include "tools/factory-set/FactorySet.h"

#include "effects/composite/BuiltEffectUnits.h"
#include "engine/part/PartParamLayout.h"
#include "engine/part/SoundsourceLoadController.h"
#include "foundation/ChoiceValues.h"
#include "foundation/LibraryProperties.h"
#include "foundation/ObjectArchive.h"
#include "plugin/KestrinEngine.h"
#include "plugin/KestrinMasterEngine.h"
#include "tools/factory-set/FactoryImages.h"
#include "tools/factory-set/FactoryPatches.h"
#include "tools/factory-set/FactoryPresets.h"
#include "tools/factory-set/FactorySampleLibrary.h"

#include <algorithm>
#include <cstdio>
#include <iterator>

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
/**
    The product's own library record ("prop.xml" of its factory patches), asking for the product's own
    version, so that an installed factory set counts as the product's installed content.
*/
bool writeOwnLibraryRecord(const std::filesystem::path& folder, std::string& error)
{
    const char* name = KestrinEngine::kProductName;
    const char* version = KestrinEngine::kVersionText;
    const std::filesystem::path file = folder / kLibraryPatchesSubfolder / name / "prop.xml";
    if (!makeParentFolder(file, error)) return false;
    int major = 0, minor = 0, patch = 0;
    std::sscanf(version, "%d.%d.%d", &major, &minor, &patch);
    ObjectFileArchive archive(file.c_str());
    ArchiveElement element;
    bool written = archive.openForWrite(element);
    if (written)
    {
        element.writeStart("zuvazaz");
        element.writeAttribute("instr", name);
        element.writeInt("minInstrMajorVers", major);
        element.writeInt("minInstrMinorVers", minor);
        element.writeInt("minInstrSubminorVers", patch);
        element.writeAttribute("vers", version);
        element.endStartTag();
        element.writeEnd("zuvazaz");
    }
    written = archive.close() && written;
    if (!written) error = "cannot write " + file.string();
    return written;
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
    // The parts below are built as the plug-in builds them: every unit class known first.
    registerBuiltEffectUnits();
    // The sampled patch loads the factory library from the engine's own soundsource folder, which
    // the sample database scans when the master below registers with it.
    XjString data;
    KestrinEngine::getProductDataFolder(data);
    if (!writeFactorySampleLibrary(std::filesystem::path(data.getText()) / kSoundsourceSubfolder, error) ||
        !writeFactorySampleLibrary(folder / kSoundsourceSubfolder, error))
        return false;

    KestrinMasterEngine master(nullptr);
    master.initialize(nullptr);
    XjString extension;
    master.getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, nullptr, nullptr);
    XjString library;
    master.getProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &library);
    library.append(" Library");

    const std::filesystem::path patches = folder / factoryPatchFolder();
    // Makes patch i on part p and saves it as a patch file.
    const auto writePatch = [&](int i, int p)
    {
        auto* part = static_cast<KestrinEngine*>(master.getPart(p));
        applyFactoryPatch(i, *part);
        const std::filesystem::path file =
            patches / (std::string(factoryPatches()[size_t(i)].name) + ".prt_" + extension.getText());
        // A sampled patch whose multisample did not load would be saved naming no soundsource.
        SoundsourceLoadController* loader = part->getSoundsourceLoader();
        if (paramToInt(part->getParameter(kLayerBase)) == kSampledSoundsource &&
            (loader == nullptr || loader->getSlotMultisample(0, 0) == nullptr))
        {
            error = std::string("the multisample of ") + factoryPatches()[size_t(i)].name + " did not load";
            return false;
        }
        if (!makeParentFolder(file, error)) return false;
        if (part->savePatchFile(file.c_str(), library.getText()) == 1) return true;
        error = "cannot write " + file.string();
        return false;
    };
    // The presets come from a part as the master made it, before any patch is applied to it.
    bool written = writeFactoryPresets(folder, *static_cast<KestrinEngine*>(master.getPart(0)), error);
    // Patches the multi does not play are made on the last part first; each part then gets its own.
    for (int i = 0; i < kFactoryPatchCount && written; ++i)
        if (std::find(std::begin(kFactoryMultiPatches), std::end(kFactoryMultiPatches), i) ==
            std::end(kFactoryMultiPatches))
            written = writePatch(i, 7);
    for (int p = 0; p < 8 && written; ++p)
    {
        written = writePatch(kFactoryMultiPatches[p], p);
        master.setParameter(kPartChannelId + p, intToParam(p));
    }
    const std::filesystem::path multi = folder / factoryMultiPath();
    if (written) written = makeParentFolder(multi, error);
    if (written && master.saveMultiToFile(multi.c_str(), nullptr, false) != 1)
    {
        error = "cannot write " + multi.string();
        written = false;
    }
    master.cleanup();
    return written && writeOwnLibraryRecord(folder, error) && writeFactoryImages(folder, error);
}
