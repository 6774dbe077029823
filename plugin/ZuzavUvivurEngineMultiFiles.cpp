// Multi files: saving and loading them, the default and initial multis, and
// emptying the multi.

#include "plugin/ZuzavUvivurEngine.h"

#include "engine/part/SynthEngine.h"

#include "foundation/DiagnosticsLog.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjFileOps.h"
#include "foundation/XjIFStream.h"
#include "foundation/XjPath.h"
#include "foundation/WellKnownFolders.h"

#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <sys/stat.h>
#include <ctime>
#include <unistd.h>
#include <utility>

namespace
{
/** Master id the editor watches to refresh every control after a multi file load. */
constexpr int kRefreshAllId = 294;

/** The whole file (links and archive members followed) into text; false when it cannot be read. */
bool readWholeText(const char* path, XjString& text)
{
    if (path == nullptr) return false;
    XjIFStream stream(path);
    return stream.isOpen() && stream.readAll(text);
}
/**
    The text of the starting multi's file: read once while the file stays as it was (the same file, size and
    modification time), then shared by every instance that starts with it. Null when it cannot be read.
*/
std::shared_ptr<const std::string> readStartingMultiText(const char* path)
{
    constexpr long kSettledSeconds = 2;
    struct Kept
    {
        std::string path;
        struct stat info = {};
        std::weak_ptr<const std::string> text;
    };
    static std::mutex lock;
    static Kept kept;
    if (path == nullptr) return nullptr;
    struct stat info = {};
    // A file written in the last moments may be written again within the same tick of the file clock, unseen
    // by its modification time: such a file is read every time.
    timespec now = {};
    clock_gettime(CLOCK_REALTIME, &now);
    const bool plainFile = ::stat(toSystemPath(path).c_str(), &info) == 0 && S_ISREG(info.st_mode) &&
                           now.tv_sec - info.st_mtim.tv_sec >= kSettledSeconds;
    const auto unchanged = [&info](const struct stat& was)
    {
        return was.st_dev == info.st_dev && was.st_ino == info.st_ino && was.st_size == info.st_size &&
               was.st_mtim.tv_sec == info.st_mtim.tv_sec && was.st_mtim.tv_nsec == info.st_mtim.tv_nsec;
    };
    std::lock_guard<std::mutex> guard(lock);
    if (plainFile && kept.path == path && unchanged(kept.info))
        if (std::shared_ptr<const std::string> text = kept.text.lock()) return text;
    XjString text("");
    if (!readWholeText(path, text)) return nullptr;
    auto shared = std::make_shared<const std::string>(text.getText(), text.getLength());
    // Kept from the look before the read: a file changed meanwhile differs from it next time, and is read again.
    if (plainFile) kept = {path, info, shared};
    return shared;
}

/**
    Whether this process may not write path: no write permission for anyone (root too keeps off), or none for
    this process. A path that does not exist is not protected.
*/
bool isWriteProtected(const std::string& path)
{
    std::error_code error;
    const auto status = std::filesystem::status(path, error);
    if (error || !std::filesystem::exists(status)) return false;
    using std::filesystem::perms;
    const perms writable = perms::owner_write | perms::group_write | perms::others_write;
    return (status.permissions() & writable) == perms::none || ::access(path.c_str(), W_OK) != 0;
}

/** The value of the first "vers" attribute within a document's first 512 bytes; npos start when absent. */
std::pair<size_t, size_t> versionValueSpan(const std::string& text)
{
    const size_t at = text.substr(0, 512).find("vers=\"");
    if (at == std::string::npos) return {std::string::npos, 0};
    const size_t start = at + 6;
    const size_t end = text.find('"', start);
    if (end == std::string::npos) return {std::string::npos, 0};
    return {start, end - start};
}
} // namespace

//==============================================================================
int ZuzavUvivurEngine::saveMultiToFile(const char* path, const char* attributes, bool storeSize)
{
    XjString extension("");
    getProductInfo(nullptr, nullptr, &extension, nullptr, nullptr, nullptr, nullptr);
    // The text written names the multi as saved; a save that fails leaves the multi as it was.
    const MultiEntryDescriptor before = multiDescriptor;
    if (path != nullptr && path[0] != 0)
    {
        std::unique_ptr<XjString> name(newFileNameWithoutExtension(path));
        std::unique_ptr<XjString> folder(newParentFolder(path));
        multiDescriptor.name = name != nullptr ? name->getText() : "";
        multiDescriptor.folder = folder != nullptr ? folder->getText() : "";
        if (multiDescriptor.folder.getLength() > 0 && !multiDescriptor.folder.endsWith("/"))
            multiDescriptor.folder.append("/");
    }
    if (multiDescriptor.name.getLength() == 0)
    {
        multiDescriptor = before;
        displayMessage("Must load a multi before trying to save it", 1);
        return 0;
    }
    XjString file(multiDescriptor.folder);
    file.append(multiDescriptor.name);
    file.append(".mlt_");
    file.append(extension);

    if (attributes != nullptr) multiDescriptor.attributes = attributes;
    // The parts cannot report their sample data size yet; storeSize leaves "size" as it is.
    (void)storeSize;

    if (multiDescriptor.folder.getLength() > 0)
    {
        std::error_code error;
        std::filesystem::create_directories(toSystemPath(multiDescriptor.folder.getText()), error);
    }
    XjString text("");
    getChunk(text);
    // Written beside the old file and renamed into place: a failed save leaves the old file intact.
    if (!writeFileAtomically(file.getText(), text.getText(), text.getLength()))
    {
        multiDescriptor = before;
        XjString message("");
        message.appendFormat("Error: Cannot write to Multi file %s", file.getText());
        displayMessage(message.getText(), 1);
        return 0;
    }
    XjString message("");
    std::unique_ptr<XjString> shown(newFileName(file.getText()));
    message.appendFormat("Multi %s has been saved to disk", shown != nullptr ? shown->getText() : "");
    displayMessage(message.getText(), 0);
    setModified(0);
    return 1;
}

int ZuzavUvivurEngine::loadMultiFromFile(const char* path, const char* library, int mode)
{
    XjString text("");
    if (!readWholeText(path, text))
    {
        XjString message("Cannot open Multi ");
        message.append(path != nullptr ? path : "");
        displayMessage(message.getText(), 1);
        return 0;
    }
    const bool fullReload = mode == 0 || mode == 1 || mode == 2 || mode == 5 || mode > 6;
    if (fullReload)
    {
        knownSourceLibrary = library != nullptr ? library : "";
        knownSourcePath = path;
        logMessage("-------- Loading Multi From File --------");
        logMessage("Multi Path: %s", path);
        logMessage("Multi Library: %s", knownSourceLibrary.getText());
    }
    // A full reload resets the multi first, but only once the text is known to hold one.
    const int result =
        readMultiText(text.getText(), static_cast<int>(text.getLength()) + 1, mode, fullReload, fullReload);
    if (result != 0)
    {
        loadSettings(false);
        XjEngine::setParameter(kRefreshAllId, 0.0f);
        notifyParameterListeners(kRefreshAllId, 0.0f, 1);
    }
    knownSourceLibrary = "";
    knownSourcePath = "";
    return result;
}

int ZuzavUvivurEngine::loadMultiFileByPath(const char* path)
{
    loadSettings(true);
    return loadMultiFromFile(path, "", 5);
}

//==============================================================================
bool ZuzavUvivurEngine::findDefaultMulti(XjString& user)
{
    XjString factory("");
    getDefaultMultiPath(user, 0);
    getDefaultMultiPath(factory, 2);
    if (!fileExists(user.getText()) && fileExists(factory.getText()))
        copyFile(factory.getText(), user.getText(), true);
    if (!fileExists(user.getText()))
    {
        XjString message("");
        message.appendFormat("Cannot find default multi %s", user.getText());
        displayMessage(message.getText(), 1);
        return false;
    }
    return true;
}

int ZuzavUvivurEngine::readDefaultMultiText(XjString& text)
{
    XjString user("");
    if (!findDefaultMulti(user)) return 0;
    return readWholeText(user.getText(), text) ? 1 : 0;
}

int ZuzavUvivurEngine::loadDefaultMulti(int force)
{
    if (force == 0 && multiState != 0) return 0;
    XjString user("");
    if (!findDefaultMulti(user)) return 0;
    std::shared_ptr<const std::string> text = readStartingMultiText(user.getText());
    if (text == nullptr) return 0;
    logMessage("-------- Loading Default Multi --------");
    // The notes its polyphonies ask for are made in the background: the instance is ready before them.
    const auto deferNoteMaking = [this](bool deferred)
    {
        for (int i = 0; i < partCount; ++i)
            if (auto* synth = dynamic_cast<SynthEngine*>(getPart(i))) synth->setNoteMakingDeferred(deferred);
    };
    deferNoteMaking(true);
    // Instances that start together read the same starting multi: its parsed document is shared.
    startingMultiText = text;
    const int read = readMultiText(text->c_str(), static_cast<int>(text->size()) + 1, 0, true, true, 0, true);
    deferNoteMaking(false);
    if (read == 0) return 0;
    // Loaded before audio starts: the parts play their first block with the whole multi applied, so
    // no block after their patch reads needs to be silent.
    finishSetChunk();
    for (int i = 0; i < partCount; ++i)
        if (XjEngine* part = getPart(i)) part->settlePatchRead();
    multiState = 1;
    return 1;
}

int ZuzavUvivurEngine::reloadDefaultMulti()
{
    XjString path("");
    getInitialMultiPath(path);
    return loadMultiFileByPath(path.getText());
}

void ZuzavUvivurEngine::clearMulti()
{
    reloadDefaultMulti();
    for (int i = 0; i < partCount; ++i)
        clearPart(i);
    multiDescriptor.name = "Empty";
    multiDescriptor.attributes = "";
    multiDescriptor.folder = "";
}

void ZuzavUvivurEngine::readMultiVersion(const char* path, XjString& text)
{
    text = "";
    if (path == nullptr) return;
    XjIFStream stream(path);
    char head[513] = {};
    const int64_t n = stream.isOpen() ? stream.read(head, 512) : 0;
    const std::string bytes(head, strnlen(head, static_cast<size_t>(n > 0 ? n : 0)));
    const size_t at = bytes.find("vers=\"");
    if (at != std::string::npos) text = bytes.substr(at).c_str();
}

bool ZuzavUvivurEngine::installDefaultMulti(int keepMask)
{
    // Only an instance that plays the user's default multi may stand for it: another multi read since
    // would be written over the user's file.
    if (multiState != 1) return false;
    XjString user(""), factory(""), factoryText("");
    getDefaultMultiPath(user, 0);
    getDefaultMultiPath(factory, 2);
    if (!readWholeText(factory.getText(), factoryText) || factoryText.getLength() == 0) return false;
    const std::string userPath = toSystemPath(user.getText());
    if (isWriteProtected(userPath)) return false;
    // The kept classes are not read; the base always is.
    const int mask = ~(keepMask & ~1);
    if (readMultiText(factoryText.getText(), static_cast<int>(factoryText.getLength()) + 1, 0, true, false, mask) == 0)
        return false;
    multiState = 1;
    XjEngine::setParameter(kRefreshAllId, 0.0f);
    notifyParameterListeners(kRefreshAllId, 0.0f, 1);

    XjString written("");
    getChunk(written);
    // The installed file carries the factory multi's version, so the next start finds nothing newer.
    std::string text(written.getText());
    const std::string factoryHead(factoryText.getText(), strnlen(factoryText.getText(), 512));
    const auto from = versionValueSpan(factoryHead);
    const auto to = versionValueSpan(text);
    if (from.first != std::string::npos && to.first != std::string::npos)
        text.replace(to.first, to.second, factoryHead.substr(from.first, from.second));
    return writeFileAtomically(user.getText(), text.data(), text.size());
}

bool ZuzavUvivurEngine::isHoardWritable()
{
    XjString hoard("");
    getHoardFolder(hoard);
    const std::string path = toSystemPath(hoard.getText());
    // A HOARD folder not made yet can be written when the folder that holds it can.
    std::error_code error;
    if (!std::filesystem::exists(path, error))
        return !isWriteProtected(std::filesystem::path(path).parent_path().string());
    return std::filesystem::is_directory(path, error) && !isWriteProtected(path);
}
