/*
 * Moves an engine's state between its parameters and keyed archives, files and preferences, and
 * works out the folders and names that go with them. The archive methods serve both directions: a
 * writing flag picks the side, and numeric parameters meet in archiveKeyed, where loadMask decides
 * on reading whether a key is looked up. readArchiveLocked and readPresetFromFile read inside a
 * LoadScope, which holds stateLock and renderLock and marks loadingState. Methods such as
 * archiveContents, getChunk and setChunk do nothing here, so what is stored depends on the engine
 * that supplies them.
 */
#include "engine/part/XjEngine.h"

#include "effects/rack/EffModule.h"
#include "effects/rack/EffRack.h"
#include "effects/rack/EffectTypeRegistry.h"
#include "engine/part/CLocaleFormat.h"
#include "foundation/CLocaleNumbers.h"
#include "foundation/ChoiceValues.h"
#include "foundation/LibraryProperties.h"
#include "foundation/XjArray.h"
#include "foundation/ObjectArchive.h"
#include "foundation/PreferencesStore.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjPath.h"

#include <cstring>
#include <string>
#include <sys/stat.h>

namespace
{
bool folderExists(const XjString& path)
{
    struct stat info;
    return stat(toSystemPath(path.getText()).c_str(), &info) == 0 && S_ISDIR(info.st_mode);
}
} // namespace

//==============================================================================
XjEngine::LoadScope::LoadScope(XjEngine& e)
    : engine(e), state(e.stateLock), previous(e.loadingState.exchange(1)), render(e.renderLock)
{
}

XjEngine::LoadScope::~LoadScope()
{
    // An inner scope leaves the state to the outer one; a patch read inside sets 2 itself.
    int expected = 1;
    // The exchange writes only where loadingState still holds 1: with 0 before the scope and 2
    // stored inside it, the comparison fails and 2 stays.
    if (previous != 1) engine.loadingState.compare_exchange_strong(expected, previous);
}

void XjEngine::readArchiveLocked(ArchiveElement& archive, int flags, void* extra)
{
    LoadScope scope(*this);
    // Kept and put back rather than zeroed, so a nested read leaves loading at 1 for the outer
    // one. afterArchiveRead then runs with loading restored but the locks still held.
    const int wasLoading = loading.exchange(1, std::memory_order_relaxed);
    clearArchivedName();
    beforeArchiveRead(flags);
    archiveContents(archive, flags, false, extra);
    loading.store(wasLoading, std::memory_order_relaxed);
    afterArchiveRead(flags);
}

// Answers -1 when writing or when the mask skips the parameter, 0 when no key was found, 1 for key
// and 2 for alternateKey. Unless apply is 1, a value read is not set.
int XjEngine::archiveParameter(ArchiveElement& archive, const char* key, int id, float def, bool writing,
                               const char* alternateKey, int apply)
{
    return archiveKeyed(archive, key, id, writing, alternateKey, false, def, apply);
}

int XjEngine::archiveSteppedParameter(ArchiveElement& archive, const char* key, int id, int def, bool writing,
                                      const char* alternateKey)
{
    return archiveKeyed(archive, key, id, writing, alternateKey, true, static_cast<float>(def), 1);
}

// Common path of the float and stepped forms. Writing uses one key, reading tries both. Listener
// and hook are also called when the mask skipped the parameter, so a call does not prove that a
// value was read.
int XjEngine::archiveKeyed(ArchiveElement& archive, const char* key, int id, bool writing,
                           const char* alternateKey, bool stepped, float def, int apply)
{
    if (writing)
    {
        const char* used = alternateKey != nullptr && preferAlternateKeys != 0 ? alternateKey : key;
        if (stepped)
            writeSteppedParameter(archive, used, id);
        else
            writeFloatParameter(archive, used, id);
        if (archiveListener != nullptr) archiveListener->parameterArchived(used, id, true);
        if (attributeHook != nullptr) attributeHook->parameterAttributes(archive, used, id, true);
        archiveCustomControlKeys(archive, key, id, true, 0,
                                 archiveListener != nullptr || customControlArchiving != 0);
        afterParameterArchived();
        return -1;
    }
    int answer = -1;
    const char* used = key;
    // A skipped parameter keeps its current value, unlike a missing key, which sets the default
    // when apply is 1.
    if (testLoadMaskBase())
    {
        answer = stepped ? readSteppedParameter(archive, key, id, static_cast<int>(def), alternateKey)
                         : readFloatParameter(archive, key, id, def, alternateKey, apply);
        if (answer == 2) used = alternateKey;
    }
    if (archiveListener != nullptr) archiveListener->parameterArchived(used, id, false);
    if (attributeHook != nullptr) attributeHook->parameterAttributes(archive, used, id, false);
    // These keys have their own mask bits, tested apart from testLoadMaskBase, so they can be read
    // although the parameter itself was skipped.
    if (testLoadMask(0x10000000 | 0x20000000)) archiveCustomControlKeys(archive, key, id, false, 0, 1);
    afterParameterArchived();
    return answer;
}

int XjEngine::readFloatParameter(ArchiveElement& archive, const char* key, int id, float def,
                                 const char* alternateKey, int apply)
{
    float value = def;
    const int answer = readKeyed(archive, key, alternateKey, false, &value, nullptr, def);
    // A missing key still sets the parameter, to def, so no value from before the read is left
    // over.
    if (apply == 1) setParameter(id, limitToParameterRange(id, answer != 0 ? value : def));
    return answer;
}

int XjEngine::readSteppedParameter(ArchiveElement& archive, const char* key, int id, int def,
                                   const char* alternateKey)
{
    int value = def;
    const int answer = readKeyed(archive, key, alternateKey, true, nullptr, &value, static_cast<float>(def));
    // intToParam comes before the limit because the range is in parameter units, not steps.
    setParameter(id, limitToParameterRange(id, intToParam(answer != 0 ? value : def)));
    return answer;
}

void XjEngine::getParameterRange(int, float& low, float& high) const
{
    low = 0.0f;
    high = 1.0f;
}

// With the range 0 to 1, -0.2 gives 0, 0.4 stays and 1.7 gives 1. Written as value < low, the
// first test would let a NaN through, since comparisons with NaN are false.
float XjEngine::limitToParameterRange(int id, float value) const
{
    float low = 0.0f, high = 1.0f;
    getParameterRange(id, low, high);
    if (!(value >= low)) return low; // also a NaN
    return value > high ? high : value;
}

// Tries the preferred key, then the other, and answers 0 if neither is found. Only the value
// pointer that matches stepped is used; the other may be null.
int XjEngine::readKeyed(ArchiveElement& archive, const char* key, const char* alternateKey, bool stepped,
                        float* floatValue, int* intValue, float def)
{
    // With alternate keys preferred, the two keys swap roles.
    const bool swapped = preferAlternateKeys != 0 && alternateKey != nullptr;
    const char* keys[2] = {swapped ? alternateKey : key, swapped ? key : alternateKey};
    for (int k = 0; k < 2; ++k)
    {
        if (keys[k] == nullptr) continue;
        const bool found = stepped ? archive.getInt(keys[k], *intValue, static_cast<int>(def))
                                   : archive.getFloat(keys[k], *floatValue, def);
        // With swapped set, a hit at k 0 compares true with true and gives 2, since keys[0] is
        // alternateKey; a hit at k 1 gives 1.
        if (found) return (k == 0) != swapped ? 1 : 2; // answered in the caller's terms: 2 means alternateKey
    }
    return 0;
}

void XjEngine::writeFloatParameter(ArchiveElement& archive, const char* key, int id)
{
    archive.writeFloat(key, getParameter(id));
}

void XjEngine::writeSteppedParameter(ArchiveElement& archive, const char* key, int id)
{
    archive.writeInt(key, paramToInt(getParameter(id)));
}

int XjEngine::archiveTextParameter(ArchiveElement& archive, const char* key, int id, bool writing,
                                   const char* alternateKey)
{
    // The final 0 is apply: reading looks the key up and tells listener and hook, but leaves
    // parameter id alone.
    return archiveParameter(archive, key, id, 0.0f, writing, alternateKey, 0);
}

void XjEngine::archiveCustomControlKeys(ArchiveElement&, const char*, int, bool, int, int) {}

// A negative id keeps the listener out of it. When the mask bars reading, text keeps its content.
void XjEngine::archiveStringParameter(ArchiveElement& archive, const char* key, XjString& text, bool writing,
                                      const char* defaultText, int id)
{
    if (writing)
        archive.writeAttribute(key, text.getText());
    else if (testLoadMaskBase())
        archive.getAttribute(key, text, defaultText != nullptr ? defaultText : "");
    if (id >= 0 && archiveListener != nullptr) archiveListener->parameterArchived(key, id, writing);
}

// The caller must put the returned mask back, or later reads would stay limited to mask 1.
int XjEngine::beginSubPresetLoad()
{
    const int old = loadMask;
    loadMask = 1;
    return old;
}

void XjEngine::archiveContents(ArchiveElement&, int, bool, void*) {}

int XjEngine::beforeArchiveRead(int)
{
    return 1;
}

int XjEngine::afterArchiveRead(int)
{
    return 1;
}

int XjEngine::getChunk(XjString&)
{
    return 0;
}

int XjEngine::setChunk(const char*, int)
{
    return 0;
}

int XjEngine::getArchivedName(XjString& text) const
{
    text = archivedName;
    return archivedNameFlag;
}

void XjEngine::setArchivedNameText(const char* text)
{
    setArchivedName(XjString(text != nullptr ? text : ""));
}

void XjEngine::setArchivedName(const XjString& text)
{
    archivedNameFlag = 1;
    archivedName = text;
}

int XjEngine::readArchiveText(const char* text, int mask)
{
    // Set before setChunk so that the parse sees it, and kept afterwards.
    loadMask = mask;
    return setChunk(text != nullptr ? text : "", text != nullptr ? static_cast<int>(std::strlen(text)) : 0);
}

int XjEngine::writeArchiveText(XjString& text)
{
    XjString chunk;
    // An answer of 0 or less leaves the caller's text in place, and the length returned is then
    // that text's.
    if (getChunk(chunk) > 0) text = chunk;
    return static_cast<int>(text.getLength());
}

int XjEngine::readArchiveFile(const char* path, int mask)
{
    std::string bytes;
    if (path == nullptr || !readWholeFile(path, bytes)) return 0;
    return readArchiveText(bytes.c_str(), mask);
}

int XjEngine::writeArchiveFile(const char* path)
{
    XjString text;
    writeArchiveText(text);
    if (path == nullptr) return 0;
    return writeFileAtomically(path, text.getText(), text.getLength()) ? 1 : 0;
}

//==============================================================================
void XjEngine::archiveEffectUnit(ArchiveElement& archive, int base, bool writing, bool keepHeaderValue, int)
{
    // A unit is 17 consecutive parameters: type at base, Active at base + 1, P0 to P14 at base + 2
    // to base + 16. The type is stored by display name, so renumbering the types does not change
    // what a stored unit means.
    static const char* const kUltraChorus = "Ultra Chorus";
    int type = paramToInt(getParameter(base));
    int chorusVersion = 2;
    float savedHeader = 0.0f;
    bool restoreHeader = false;
    if (writing)
    {
        const char* name = getEffectTypeDisplayName(type);
        archive.writeAttribute("Type", name);
        if (std::strcmp(name, kUltraChorus) == 0) archive.writeInt("UltraChorusVersion", 2);
    }
    else
    {
        XjString name;
        archive.getAttribute("Type", name, "");
        // Two stored names are translated before the lookup, and a name it cannot find becomes
        // type 0. When the mask bars reading, the type already at base stays.
        if (testLoadMaskBase())
        {
            if (name.compare("BPMDelay") == 0)
                name = "BPM Delay";
            else if (name.compare("Ruruv Avo Simulator") == 0)
                name = "Ruruv Avo";
            // A unit without this key counts as version 1, while those written above carry 2; the
            // step after the loop relies on the difference.
            chorusVersion = archive.getIntOr("UltraChorusVersion", 1);
            type = findEffectTypeByName(name.getText());
            if (type < 0) type = 0;
        }
        if (keepHeaderValue && effectTypeHasHeaderSlider(type))
        {
            // Saved before the loop overwrites base + 2 with P0, and put back at the end.
            savedHeader = getParameter(base + 2);
            restoreHeader = true;
        }
        setParameter(base, intToParam(type));
    }
    static const char* const kParameterKeys[15] = {"P0", "P1", "P2",  "P3",  "P4",  "P5",  "P6", "P7",
                                                   "P8", "P9", "P10", "P11", "P12", "P13", "P14"};
    for (int p = 0; p < 15; ++p)
        archiveParameter(archive, kParameterKeys[p], base + 2 + p, 0.0f, writing, nullptr, 1);
    if (!writing)
    {
        // A version 1 unit with P4 at step 1 moves to step 2; a version 2 unit keeps step 1. This
        // must follow the loop, which fills P4 at base + 6.
        if (testLoadMaskBase() && chorusVersion == 1 &&
            std::strcmp(getEffectTypeDisplayName(type), kUltraChorus) == 0 &&
            paramToInt(getParameter(base + 2 + 4)) == 1)
            setParameter(base + 2 + 4, intToParam(2));
        if (restoreHeader) setParameter(base + 2, savedHeader);
    }
    archiveParameter(archive, "Active", base + 1, 0.0f, writing, nullptr, 1);
}

// Applies one bound control to a rack slot. which is the offset inside the unit: 0 is the type, 1
// has no effect here, 2 and up is unit parameter which - 2. id belongs to that same parameter, so
// id - which is the unit's base. A recognised text overrides value, and the caller sees the result
// through the reference.
void XjEngine::bindEffectUnit(EffRack& rack, int slot, const char* text, int id, float& value, int which)
{
    if (which == 1) return;
    if (which == 0)
    {
        const int type = text != nullptr ? findEffectTypeByName(text) : -1;
        if (type >= 0)
        {
            value = intToParam(type);
            // Choosing the type already set stops here; going on would load the defaults over the
            // unit's current settings.
            if (value == getParameter(id)) return;
            setParameterAndNotify(id, value, 1);
            loadEffectTypeDefaults(type, id);
        }
        rack.setUnitType(slot, paramToInt(value));
        if (EffModule* unit = rack.getUnit(slot)) unit->setEngineCallback(this, id + 2);
        return;
    }
    if (text != nullptr)
    {
        // The text names a preset of the unit's current type, so the type is fetched first; for
        // which 5 it sits at id - 5. Without a match, value is applied as passed.
        const int type = paramToInt(getParameter(id - which));
        const int index = presetIndexByName(getEffectTypeDisplayName(type), text);
        if (index >= 0)
        {
            value = intToParam(index);
            setParameterAndNotify(id, value, 1);
        }
    }
    rack.setUnitParameter(slot, which - 2, value);
}

void XjEngine::loadEffectTypeDefaults(int type, int id)
{
    loadDefaultEffectPreset(type, id);
    // Each parameter is set to the value it already has, so that what the load changed is also
    // notified.
    for (int k = 0; k < EffRack::kSlotParameterCount; ++k)
        setParameterAndNotify(id + k, getParameter(id + k), 1);
}

void XjEngine::archiveEffectRack(ArchiveElement&, int, bool, int) {}

// An engine without racks reads and writes no rack or effect presets.
int XjEngine::loadEffectRackPresetFile(const char*, int, int)
{
    return 0;
}

int XjEngine::saveEffectRackPresetFile(const char*, int)
{
    return 0;
}

int XjEngine::loadEffectPresetFile(const char*, int, int, int)
{
    return 0;
}

int XjEngine::saveEffectPresetFile(const char*, int)
{
    return 0;
}

// Takes the first of three folders that exists, the last one unchecked. path stays the common root
// until the end, so each try starts from a fresh copy. The preset file itself is not tested for.
void XjEngine::getDefaultEffectPresetPath(int effectType, XjString& path)
{
    getDataFolder(path);
    XjString folder(path);
    appendPathComponent(folder, "Settings Library/Presets/Factory/Effects");
    if (!folderExists(folder))
    {
        folder = path;
        appendPathComponent(folder, "Patches/Effects");
        if (!folderExists(folder))
        {
            folder = path;
            appendPathComponent(folder, "Factory/Core Library/Presets/Effects");
        }
    }
    appendPathComponent(folder, getEffectTypeDisplayName(effectType));
    appendPathComponent(folder, "00. Default Preset.fxp_dvq");
    path = folder;
}

int XjEngine::loadDefaultEffectPreset(int effectType, int base)
{
    XjString path;
    getDefaultEffectPresetPath(effectType, path);
    loadEffectPresetFile(path.getText(), base, 0, 1);
    return 1;
}

//==============================================================================
void XjEngine::getDataFolder(XjString& path)
{
    getSharedDataPath(path, kMakerFolderName, false);
    appendPathComponent(path, "TESSEL");
    // Resolved before the next folder is added, so a shortcut standing in for this folder is
    // followed.
    resolveShortcutInPlace(path);
    appendPathComponent(path, "Shared Data");
    path.append("/");
}

void XjEngine::getImagesFolder(XjString& path)
{
    getDataFolder(path);
    appendPathComponent(path, "Defaults");
    appendPathComponent(path, "images");
}

// Fills nothing in, so strings passed by callers stay as they were. Any pointer may be null:
// callers here pass null for the parts they do not want.
int XjEngine::getProductInfo(XjString*, XjString*, XjString*, XjString*, int*, XjString*, XjString*)
{
    return 1;
}

bool XjEngine::getInstalledContent(int, XjDynArray& records)
{
    records.removeAll();
    records.setElementSize(static_cast<int>(sizeof(LibraryProperties)));
    return true;
}

// With the multi word "Multi" and the extension "abc", kind 1 ends in
// Defaults/initialMulti.mlt_abc and kind 2 in Defaults/Factory/default factory.mlt_abc. Kinds
// other than 1 and 2 give the default multi.
void XjEngine::getDefaultMultiPath(XjString& path, int kind)
{
    XjString multiWord, extension;
    getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, &multiWord, nullptr);
    getDataFolder(path);
    appendPathComponent(path, "Defaults");
    XjString file;
    if (kind == 2)
    {
        appendPathComponent(path, "Factory");
        file = "default factory";
    }
    else
    {
        file = kind == 1 ? "initial" : "default";
        file.append(multiWord);
    }
    file.append(".mlt_");
    file.append(extension);
    appendPathComponent(path, file);
}

void XjEngine::getDefaultMidiLearnPath(XjString& path, bool withFile)
{
    getDataFolder(path);
    appendPathComponent(path, "Settings Library");
    appendPathComponent(path, "Presets");
    appendPathComponent(path, "MIDI Learn");
    path.append("/");
    if (withFile) path.append("Default.midiLrn");
}

void XjEngine::setFactoryRelativeNames(const char* path, bool isMulti)
{
    // Cleared first, so a null path or one outside the factory folder does not keep the previous
    // preset's names.
    factoryFolder = "";
    factoryFileName = "";
    if (path == nullptr) return;
    XjString normal(path);
    normal.replaceChar('\\', '/');
    const char* marker = isMulti ? "Settings Library/Multis/Factory/" : "Settings Library/Patches/Factory/";
    const int at = normal.find(marker);
    if (at < 0) return;
    const std::string rest(normal.getText() + at + std::strlen(marker));
    const size_t slash = rest.rfind('/');
    // What follows the marker, such as Bass/Deep/Sub.x, gives Bass/Deep; a file directly in the
    // factory folder has no slash left and gives an empty folder.
    factoryFolder = slash == std::string::npos ? "" : rest.substr(0, slash).c_str();
    getFileName(normal.getText(), factoryFileName);
}

void XjEngine::getPresetTitle(XjString& text, bool markModified)
{
    getProgramNameIndexed(0, currentProgram, text);
    if (markModified && modified != 0) text.append("*");
}

// The source names change when a patch or state is read and are read by the editor and the remote
// control's thread: both sides hold the state lock.
void XjEngine::setSourceNames(const char* library, const char* patch)
{
    const std::lock_guard<std::recursive_mutex> lock(stateLock);
    sourceLibraryName = library != nullptr ? library : "";
    sourcePatchName = patch != nullptr ? patch : "";
}

void XjEngine::getSourcePatchName(XjString& text)
{
    const std::lock_guard<std::recursive_mutex> lock(stateLock);
    text = sourcePatchName;
}

void XjEngine::getLoadedLibraryName(XjString& text)
{
    const std::lock_guard<std::recursive_mutex> lock(stateLock);
    text = loadedLibraryName;
}

// A name given to setSourceNames wins. Otherwise the product's library decides which user library
// name to expect, and the fixed text is given only if that one is loaded.
void XjEngine::getPatchLibraryName(XjString& text)
{
    const std::lock_guard<std::recursive_mutex> lock(stateLock);
    if (sourceLibraryName.getLength() > 0)
    {
        text = sourceLibraryName;
        return;
    }
    XjString library;
    getProductInfo(nullptr, nullptr, nullptr, nullptr, nullptr, nullptr, &library);
    XjString userLibrary;
    if (library.compare("Veskar") == 0)
        userLibrary = "User";
    else if (library.compare("Nimbra") == 0)
        userLibrary = "User Veskar";
    // The length test keeps an empty loadedLibraryName from matching when no user library name was
    // chosen.
    if (userLibrary.getLength() > 0 && userLibrary.equals(loadedLibraryName))
        text = "Veskar Library";
    else
        text = "";
}

// Nine decimals bring a float between 0.1 and 1 back unchanged: 0.1f is stored as 0.100000001.
// Formatting and parsing both use the C locale helpers, so a decimal comma in the user's locale
// does not break the stored text.
void XjEngine::syncParameterPreference(const char* name, int id, float def, bool writing)
{
    if (writing)
    {
        XjString text;
        appendFormatC(text, "%.9f", static_cast<double>(getParameter(id)));
        setPreference("XjEngine", name, text.getText(), true);
        return;
    }
    XjString text;
    if (getPreference("XjEngine", name, text) != 0)
        setParameter(id, static_cast<float>(parseDoubleC(text.getText())));
    else
        setParameter(id, def);
}

void XjEngine::syncTextPreference(const char* name, XjString& text, bool writing)
{
    if (writing)
    {
        setPreference("XjEngine", name, text.getText(), true);
        return;
    }
    XjString stored;
    // An absent preference leaves text alone, whereas the parameter form falls back to def.
    if (getPreference("XjEngine", name, stored) != 0) text = stored;
}

int XjEngine::readPresetFromFile(PresetReaderWriter& reader, int id, const char* path, const char* rootName)
{
    if (path == nullptr || rootName == nullptr) return 0;
    ObjectFileArchive archive(path);
    ArchiveElement document;
    if (!archive.openForRead(document)) return 0;
    ArchiveElement root;
    int answer = 0;
    // The root name is checked before the locks are taken, so a file of another kind does not hold
    // up rendering.
    if (document.nextChild(root) && root.name.compare(rootName) == 0)
    {
        LoadScope scope(*this);
        const int savedMask = loadMask;
        beginSubPresetLoad();
        answer = reader.readPreset(root, id);
        // Restored while the scope is alive, so a thread waiting for stateLock does not meet the
        // narrowed mask.
        loadMask = savedMask;
    }
    archive.close();
    return answer;
}

int XjEngine::writePresetToFile(PresetReaderWriter& writer, int id, const char* path, const char* rootName)
{
    if (path == nullptr || rootName == nullptr) return 0;
    // The text is built in memory and the archive closed before the disk is touched, so a failed
    // open leaves an existing file as it was.
    XjString text;
    ObjectArchive archive(&text);
    ArchiveElement element;
    if (!archive.openForWrite(element)) return 0;
    writer.writePreset(element, id, rootName);
    archive.close();
    return writeFileAtomically(path, text.getText(), text.getLength()) ? 1 : 0;
}
