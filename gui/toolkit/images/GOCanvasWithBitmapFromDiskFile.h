#pragma once

#include "foundation/XjString.h"
#include "gui/toolkit/core/GOCanvas.h"

#include <atomic>
#include <memory>
#include <mutex>

class BitmapNotFromResourceFile;
class SimpleProjectObjectIndex;
class XjEngine;
struct SimpleEntryDescriptor;

/**
    A canvas showing a JPEG picture from disk (the pictures of patches, multis
    and libraries): it picks a size variant of the file, falls back to default
    and empty pictures, and loads in the background unless told otherwise.

    Background loads run on the thread pool's general-purpose sub-pool. A job
    holds no pointer to the canvas itself, only to a small shared record that
    the canvas's destructor empties under the load lock, so a load that ends
    after the canvas is gone finds nothing to write to. Drawing only starts a
    load (with try_lock, never waiting) and draws once the picture is loaded.
*/
class GOCanvasWithBitmapFromDiskFile : public GOCanvas
{
public:
    GOCanvasWithBitmapFromDiskFile(const CRect& rect, bool loadOnSet, bool loadInForeground, bool unusedFlag,
                                   const char* defaultImagePath, CBitmap* templateMask, CControlListener* listener,
                                   const char* libraryRoot, OnDropHandler* dropHandler, bool showEmptyNow);
    ~GOCanvasWithBitmapFromDiskFile() override;

    /** Shows the file at path (a size variant of it with useVariant); no path shows the empty picture. */
    void setImagePath(const char* path, bool useVariant);
    /** Shows the default picture found near path; false when it fell back to the default or empty picture. */
    bool loadImageFile(const char* path);
    /** Shows "Empty_300.jpg" (large views) or "Empty_125.jpg" (small) from the default picture's folder. */
    void showEmptyImage();
    /**
        Shows the picture of an entry of the object index: "<name>.jpg" in the entry's folder when the
        index holds the entry (a size variant of it with useVariant). Otherwise the empty picture with
        emptyOnMiss or when the entry has no name or is named "Empty" (any case), else the default
        picture near the entry's folder. The entry itself is not changed.
    */
    void showEntryImage(const SimpleEntryDescriptor& entry, SimpleProjectObjectIndex* index, bool emptyOnMiss = false,
                        bool useVariant = true);
    /**
        The picture of a part's patch: with an engine whose current patch has a library, the entry of
        that library named after the patch ("default" without a patch name; then a library whose name
        contains "Veskar" shows "default part image.jpg" from the engine's images folder, taken from the
        "Veskar" product's folders). Otherwise the picture of entry (showEntryImage).
    */
    void showPartImage(const SimpleEntryDescriptor& entry, SimpleProjectObjectIndex* index, bool emptyOnMiss,
                       bool useVariant, XjEngine* engine);
    /** Shows nothing until a path is set. */
    void clearImage();
    /** 0 to 2 for square, wide and high views over 200 pixels, 3 to 5 for smaller ones. */
    int getSizeVariant() const;

    void draw(CDrawContext* context) override;
    /** Dirty also when a background load finished since the last drawing. */
    bool isDirty() const override;
    void setDirty(bool dirty = true) override;

    const XjString& getImagePath() const { return imagePath; }
    bool hasImageSet() const { return hasImage; }
    bool isLoaded() const { return loaded; }
    int getJobsPending() const { return jobsPending; }
    /** The IPTC by-line and caption of the picture shown. */
    XjString getByLine() const;
    XjString getCaption() const;
    BitmapNotFromResourceFile* getPicture() const { return picture; }

    /** Shared between the canvas and its background jobs. */
    struct LoadRecord
    {
        std::recursive_mutex lock;
        GOCanvasWithBitmapFromDiskFile* canvas = nullptr;
    };

private:
    static void backgroundLoad(void* record);
    /** Reads imagePath into the picture (under the lock). */
    void loadPicture();
    /** Looks for "default.jpg" (or "default_thumb.jpg") in folder and above it; true when one was set. */
    bool findDefaultImage(const std::string& folder);

    BitmapNotFromResourceFile* picture = nullptr;
    XjString imagePath;
    XjString defaultImagePath;
    XjString libraryRoot;
    bool loadOnSet = false;
    bool loadInForeground = false;
    bool unusedFlag = false;
    std::atomic<bool> hasImage{false};
    std::atomic<bool> loaded{false};
    std::atomic<int> jobsPending{0};
    std::atomic<bool> redrawPending{false};
    XjString byLine;
    XjString caption;
    std::shared_ptr<LoadRecord> record;
};
