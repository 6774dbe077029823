/*
 * Turns a path, an index entry or a part's patch into one JPEG on a canvas, falling back to
 * default and empty pictures when a file is missing. showPartImage leads to showEntryImage, and
 * from there to setImagePath, loadImageFile or showEmptyImage, which call one another until a file
 * is found or the choices run out. setImagePath either decodes at once or leaves that to draw,
 * which runs loadPicture in place or queues backgroundLoad. These steps share the lock in
 * LoadRecord, which is recursive because they nest while holding it; the flags that draw tests
 * without the lock are atomics.
 */
#include "gui/toolkit/images/GOCanvasWithBitmapFromDiskFile.h"

#include "content/index/SimpleEntryDescriptor.h"
#include "content/index/SimpleProjectObjectIndex.h"
#include "engine/part/XjEngine.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/ThreadPool.h"
#include "gui/toolkit/core/BitmapNotFromResourceFile.h"
#include "gui/toolkit/images/Image.h"

#include <chrono>
#include <filesystem>
#include <string>
#include <thread>

namespace
{
namespace fs = std::filesystem;

// The error_code form makes a file system error count as "no file" instead of throwing. Folders
// and empty paths give false too.
bool isFile(const std::string& path)
{
    std::error_code error;
    return !path.empty() && fs::is_regular_file(path, error);
}

/** The sub-pool that runs the editor's background jobs ("General Purpose"). */
constexpr int kGeneralPurposeSubPool = 0;
/** The pause after a background load, spacing out the loads of many pictures. */
constexpr auto kPauseAfterLoad = std::chrono::milliseconds(100);

// Indexed by getSizeVariant: square, wide and high for large views, then the same three shapes for
// small ones.
const char* const kVariantSuffixes[6] = {"", "_land", "_port", "_thumb", "_land_thumb", "_port_thumb"};
} // namespace

GOCanvasWithBitmapFromDiskFile::GOCanvasWithBitmapFromDiskFile(const CRect& rect, bool loadOnSetIn,
                                                               bool loadInForegroundIn, bool unusedFlagIn,
                                                               const char* defaultPath, CBitmap* templateMask,
                                                               CControlListener* listener, const char* root,
                                                               OnDropHandler* drop, bool showEmptyNow)
    : GOCanvas(rect, nullptr, false, listener, -1),
      defaultImagePath(defaultPath),
      libraryRoot(root),
      loadOnSet(loadOnSetIn),
      loadInForeground(loadInForegroundIn),
      unusedFlag(unusedFlagIn),
      record(std::make_shared<LoadRecord>())
{
    dropHandler = drop;
    record->canvas = this;
    picture = new BitmapNotFromResourceFile((int) rect.width(), (int) rect.height(), templateMask);
    // The canvas always shows its picture, once it is loaded.
    bitmap = picture;
    // Comes last because showing a picture takes the record's lock and may already decode into
    // picture.
    if (showEmptyNow) showEmptyImage();
}

GOCanvasWithBitmapFromDiskFile::~GOCanvasWithBitmapFromDiskFile()
{
    {
        // Waits for a load in progress; queued jobs then find no canvas.
        std::lock_guard<std::recursive_mutex> guard(record->lock);
        record->canvas = nullptr;
    }
    // bitmap points to the same object as picture, so it is cleared before the release; the base
    // destructor, which runs next, then finds no stale pointer.
    bitmap = nullptr;
    picture->forget();
}

// The longer side decides between large and small, and exactly 200 is still small: 300 x 150 gives
// 1, 150 x 100 gives 4, 200 x 200 gives 3.
int GOCanvasWithBitmapFromDiskFile::getSizeVariant() const
{
    const CCoord w = getWidth(), h = getHeight();
    if (w == h) return w > 200 ? 0 : 3;
    if (w > h) return w > 200 ? 1 : 4;
    return h > 200 ? 2 : 5;
}

// Returns a copy made under the lock, since a background load may be replacing the text.
XjString GOCanvasWithBitmapFromDiskFile::getByLine() const
{
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    return byLine;
}

XjString GOCanvasWithBitmapFromDiskFile::getCaption() const
{
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    return caption;
}

bool GOCanvasWithBitmapFromDiskFile::isDirty() const
{
    return redrawPending || GOCanvas::isDirty();
}

// Setting the mark touches only the atomic, while clearing also resets the base class's own mark,
// which isDirty takes into account.
void GOCanvasWithBitmapFromDiskFile::setDirty(bool dirty)
{
    // Background loads mark the canvas too: the mark is an atomic the frame reads on its thread.
    if (dirty)
        redrawPending = true;
    else
    {
        redrawPending = false;
        GOCanvas::setDirty(false);
    }
}

void GOCanvasWithBitmapFromDiskFile::setImagePath(const char* path, bool useVariant)
{
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    if (path == nullptr || path[0] == 0)
    {
        showEmptyImage();
        return;
    }
    const std::string file = path;
    const int variant = getSizeVariant();
    // For "piano.jpg" in a 150 x 100 view (variant 4) this tries "piano_land_thumb.jpg", then
    // "piano_thumb.jpg", and otherwise keeps "piano.jpg". Large wide or high views have no second
    // candidate, because an empty suffix yields no path.
    if (useVariant && variant != 0)
    {
        const fs::path p(file);
        const std::string stem = p.stem().string();
        auto candidateWith = [&](const std::string& suffix) -> std::string
        {
            // A name that already carries the suffix is not given it twice.
            if (suffix.empty() || stem.find(suffix) != std::string::npos) return {};
            return (p.parent_path() / (stem + suffix + p.extension().string())).string();
        };
        std::string candidate = candidateWith(kVariantSuffixes[variant]);
        if (!isFile(candidate)) candidate = candidateWith(variant == 1 || variant == 2 ? "" : "_thumb");
        if (isFile(candidate))
        {
            setImagePath(candidate.c_str(), false);
            return;
        }
    }
    // The fallbacks call back into this method only with files they have found to exist, so the
    // two do not call each other endlessly.
    if (!isFile(file))
    {
        loadImageFile(file.c_str());
        return;
    }
    // Set before the comparison, so that giving the same path again after clearImage brings the
    // picture back without decoding it anew.
    hasImage = true;
    if (imagePath.compare(file.c_str()) == 0) return;
    imagePath = file.c_str();
    if (loadOnSet)
        loadPicture();
    else
    {
        // Clearing loaded makes the next draw start the load. By-line and caption are read right
        // away, so they are available before the pixels.
        loaded = false;
        setDirty();
        Image::readInfo(file.c_str(), &byLine, &caption, nullptr, nullptr);
    }
}

bool GOCanvasWithBitmapFromDiskFile::findDefaultImage(const std::string& folder)
{
    const char* name = getSizeVariant() <= 2 ? "default.jpg" : "default_thumb.jpg";
    fs::path current(folder);
    for (;;)
    {
        const fs::path candidate = current / name;
        if (isFile(candidate.string()))
        {
            setImagePath(candidate.string().c_str(), true);
            return true;
        }
        // Upwards only from folders at least three levels deep.
        const fs::path relative = current.relative_path();
        // The starting folder is tried at any depth. From /a/b/c the search tries /a/b/c and /a/b,
        // then stops, as /a/b has only two parts; /a and the root are left out.
        if (std::distance(relative.begin(), relative.end()) < 3) return false;
        current = current.parent_path();
    }
}

bool GOCanvasWithBitmapFromDiskFile::loadImageFile(const char* path)
{
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    const std::string file = path != nullptr ? path : "";
    if (!file.empty())
    {
        std::error_code error;
        const std::string folder = fs::is_directory(file, error) ? file : fs::path(file).parent_path().string();
        if (findDefaultImage(folder)) return true;

        // Under the library root, the factory library's default for the same place.
        const std::string root = libraryRoot.getText();
        // rfind with position 0 is a prefix test. Paths that contain "Factory" skip this step.
        if (!root.empty() && folder.rfind(root, 0) == 0 && file.find("Factory") == std::string::npos)
        {
            fs::path below = fs::path(folder.substr(root.size())).relative_path();
            fs::path rest;
            bool first = true;
            // Drops the first folder below the root: with root /lib, the folder
            // /lib/User/Pianos/Grand leads to /lib/Factory/Core Library/Pianos/Grand.
            for (const auto& part : below)
            {
                if (!first) rest /= part;
                first = false;
            }
            const fs::path factory = fs::path(root) / "Factory" / "Core Library" / rest;
            if (findDefaultImage(factory.lexically_normal().string())) return true;
        }
    }
    if (isFile(defaultImagePath.getText()))
        setImagePath(defaultImagePath.getText(), true);
    else
        showEmptyImage();
    return false;
}

// If the file does not exist nothing changes, and the picture shown before stays. The name is
// already chosen by size, so no variant is looked for.
void GOCanvasWithBitmapFromDiskFile::showEmptyImage()
{
    std::lock_guard<std::recursive_mutex> guard(record->lock);
    const fs::path folder = fs::path(defaultImagePath.getText()).parent_path();
    const fs::path empty = folder / (getSizeVariant() <= 2 ? "Empty_300.jpg" : "Empty_125.jpg");
    if (defaultImagePath.getLength() > 0 && isFile(empty.string())) setImagePath(empty.string().c_str(), false);
}

void GOCanvasWithBitmapFromDiskFile::showEntryImage(const SimpleEntryDescriptor& entry, SimpleProjectObjectIndex* index,
                                                    bool emptyOnMiss, bool useVariant)
{
    // The index fills the folder of an entry found by name: a copy keeps the caller's entry as it was.
    SimpleEntryDescriptor found(entry);
    if (index != nullptr && found.name.getLength() > 0 && index->findEntry(found, false, nullptr))
    {
        XjString path;
        found.getFilePath("jpg", path);
        setImagePath(path.getText(), useVariant);
        return;
    }
    if (emptyOnMiss || found.name.getLength() == 0 || found.name.compareNoCase("Empty") == 0)
        showEmptyImage();
    else
        loadImageFile(found.folderPath.getText());
}

void GOCanvasWithBitmapFromDiskFile::showPartImage(const SimpleEntryDescriptor& entry, SimpleProjectObjectIndex* index,
                                                   bool emptyOnMiss, bool useVariant, XjEngine* engine)
{
    SimpleEntryDescriptor shown(entry);
    if (engine != nullptr)
    {
        XjString library;
        engine->getPatchLibraryName(library);
        if (library.getLength() > 0)
        {
            XjString patch;
            engine->getSourcePatchName(patch);
            shown.library = library;
            // With a library but no patch name, the lookup goes for the library's entry called
            // "default".
            shown.name = patch.getLength() > 0 ? patch.getText() : "default";
            if (patch.getLength() == 0 && library.find("Veskar") >= 0)
            {
                XjString folder;
                engine->getImagesFolder(folder);
                folder.replaceAll("Nimbra", "Veskar");
                setImagePath((fs::path(folder.getText()) / "default part image.jpg").string().c_str(), useVariant);
                return;
            }
        }
    }
    showEntryImage(shown, index, emptyOnMiss, useVariant);
}

// Only hides the picture: path and pixels are kept.
void GOCanvasWithBitmapFromDiskFile::clearImage()
{
    hasImage = false;
    setDirty();
}

// The caller must hold the record's lock, as this replaces the texts and pixels and may go on to
// set another path.
void GOCanvasWithBitmapFromDiskFile::loadPicture()
{
    Image image(imagePath.getText());
    if (image.isValid() && image.width > 0 && image.height > 0)
    {
        logMessage("Calling cPIP: Loading %dx%d Image: %s", image.width, image.height, imagePath.getText());
        caption = image.caption;
        byLine = image.byline;
        picture->copyPixelsInto(image.getPixels(), image.width, image.height);
        // Set after the pixels are copied, because draw tests this flag without the lock and
        // paints as soon as it is true.
        loaded = true;
        hasImage = true;
        setDirty();
        return;
    }
    loaded = false;
    // Stops draw from trying the same broken file at every repaint.
    hasImage = false;
    caption = "";
    byLine = "";
    const std::string name = fs::path(imagePath.getText()).filename().string();
    // A null path skips the folder search and goes to the configured default picture. A broken
    // file with "default" in its name ends the chain here instead of falling back on itself.
    if (name.find("default") == std::string::npos) loadImageFile(nullptr);
}

void GOCanvasWithBitmapFromDiskFile::backgroundLoad(void* argument)
{
    // Takes over the heap-allocated shared_ptr from draw and frees it on return. Holding it keeps
    // the record and its lock alive even if the canvas is destroyed meanwhile.
    std::unique_ptr<std::shared_ptr<LoadRecord>> holder(static_cast<std::shared_ptr<LoadRecord>*>(argument));
    LoadRecord& load = **holder;
    bool didLoad = false;
    {
        std::lock_guard<std::recursive_mutex> guard(load.lock);
        if (load.canvas != nullptr)
        {
            load.canvas->loadPicture();
            didLoad = load.canvas->loaded;
            --load.canvas->jobsPending;
        }
    }
    // Sleeps after the lock is released, so the destructor and setImagePath do not wait for the
    // pause.
    if (didLoad) std::this_thread::sleep_for(kPauseAfterLoad);
}

void GOCanvasWithBitmapFromDiskFile::draw(CDrawContext* context)
{
    if (hasImage && !loaded)
    {
        if (loadInForeground)
        {
            std::lock_guard<std::recursive_mutex> guard(record->lock);
            loadPicture();
        }
        else
        {
            // Only starts a load: a load in progress holds the lock, and drawing never waits for it.
            std::unique_lock<std::recursive_mutex> guard(record->lock, std::try_to_lock);
            // The count keeps repeated draws from queueing a second job while one is waiting. If
            // the lock is taken, this draw just goes on without starting a load.
            if (guard.owns_lock() && jobsPending == 0)
            {
                jobsPending = 1;
                auto* argument = new std::shared_ptr<LoadRecord>(record);
                // A result of 1 means the job was queued and now owns argument. Otherwise it is
                // freed here, the count is reset and the picture is decoded on the drawing thread,
                // with the lock still held.
                if (ThreadPool::addJob(argument, &GOCanvasWithBitmapFromDiskFile::backgroundLoad, 0,
                                       kGeneralPurposeSubPool, false, true, 0)
                    != 1)
                {
                    delete argument;
                    jobsPending = 0;
                    loadPicture();
                }
            }
        }
    }
    // Tested again because an in-place load above may have finished or failed; while a job is
    // pending nothing is painted.
    if (hasImage && loaded) GOCanvas::draw(context);
    setDirty(false);
}
