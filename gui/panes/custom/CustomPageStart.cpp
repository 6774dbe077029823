/*
 * Decides whether a freshly loaded patch opens on its Custom page. The engine's state is first
 * copied into plain facts, and the decision then works on those facts plus a lookup that turns
 * library names into folders. It classifies the patch's own library and its library of origin by
 * name and folder path, and finally checks the disk for the origin's graphics folder.
 */
#include "gui/panes/custom/CustomPageStart.h"

#include "gui/panes/common/PartPatchIndex.h"

#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/SynthEngine.h"
#include "foundation/XjString.h"

#include <filesystem>

namespace
{
/** A library of the index, as its name and folder tell what kind it is. */
struct Library
{
    bool exists = false;
    std::string name, folder;

    bool contains(const std::string& part) const { return folder.find(part) != std::string::npos; }
    bool isAddOn() const { return contains("/Ostrand/"); }
    // An add-on folder wins over a factory one, so a path holding both parts counts as add-on
    // only.
    bool isFactory() const { return contains("/Factory/") && !isAddOn(); }
    // Searching backwards from position 0 can match only there, which makes this a prefix test.
    bool isUser() const { return name.rfind("User", 0) == 0; }
    bool isOrdinary() const { return !isFactory() && !isAddOn() && !isUser() && name != "Sharing"; }
};

Library lookUp(const std::string& name, const SkinLibraryLookup& findLibrary)
{
    Library library;
    library.name = name;
    library.exists = !name.empty() && findLibrary && findLibrary(name, library.folder);
    return library;
}

std::string text(const XjString& s)
{
    return s.getText() != nullptr ? s.getText() : "";
}
} // namespace

bool CustomPageStart::opensOnCustomPage(const Facts& facts, const SkinLibraryLookup& findLibrary)
{
    // An older product's user library stands for that product's factory library.
    std::string origin = facts.originLibrary;
    if (origin.empty() && facts.library == "User Veskar") origin = "Veskar Library";
    const Library own = lookUp(facts.library, findLibrary);
    const Library first = lookUp(origin, findLibrary);
    // The slashes make the name match a whole path component: "Veskar" is found in "/x/Veskar/y"
    // but not in "/x/Veskar 2/y".
    const bool inProduct = !facts.productFolder.empty() && own.contains("/" + facts.productFolder + "/");
    // Every bit must be set: a mask of 0x3F00 fails because 0x20 is missing.
    if (!facts.hasControls || (facts.loadMask & kWholePatchMask) != kWholePatchMask || !own.exists) return false;
    // A user's copy of a patch from a library that is no add-on keeps to the user's start page.
    if (first.exists && !first.isAddOn() && ((own.isUser() && inProduct) || facts.arrivedWithMulti)) return false;
    if (own.isOrdinary()) return false;
    if (origin.empty()) return true;
    std::error_code error;
    // With the error code, an unreadable path gives false instead of throwing.
    return first.exists && std::filesystem::is_directory(std::filesystem::path(first.folder) / "Custom Graphics", error);
}

CustomPageStart::Facts CustomPageStart::factsOf(XjSynthEngine& part)
{
    Facts facts;
    facts.hasControls = part.hasCustomControls();
    facts.loadMask = part.getLoadMask();
    facts.arrivedWithMulti = part.patchArrivedWithMulti();
    XjString library, data;
    part.getLoadedLibraryName(library);
    facts.library = text(library);
    // Other engine types leave the origin empty, which the decision takes as no origin.
    if (auto* synth = dynamic_cast<SynthEngine*>(&part)) facts.originLibrary = text(synth->getOriginalLibraryName());
    part.getDataFolder(data);
    std::filesystem::path folder(text(data));
    // A path ending in a separator has no filename: "/a/Veskar/" first becomes "/a/Veskar", then
    // yields "Veskar".
    if (!folder.has_filename()) folder = folder.parent_path();
    facts.productFolder = folder.filename().string();
    return facts;
}

bool CustomPageStart::patchHasCustomPage(XjSynthEngine& part)
{
    return opensOnCustomPage(factsOf(part), findIndexedLibrary);
}

bool CustomPageStart::findIndexedLibrary(const std::string& library, std::string& folder)
{
    const std::shared_ptr<SimpleProjectObjectIndex> index = PartPatchIndex::find();
    XjString found;
    // On failure the caller's folder stays untouched.
    if (index == nullptr || !index->findLibrary(library.c_str(), &found) || found.getText() == nullptr) return false;
    folder = found.getText();
    return true;
}
