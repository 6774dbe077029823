/*
 * Finds numbered images in a packed archive and hands out one shared bitmap per number. A lookup
 * goes from the store's buckets to a running preload and then to the loader, which opens the
 * archive on demand and reads only an image's header. Pixels are decoded later from the archive's
 * bytes, which are shared by pointer so that closing the loader does not invalidate bitmaps still
 * waiting to decode. A failed load is stored as an empty bitmap, so callers test the size, not the
 * pointer.
 */
#include "gui/toolkit/core/GuiBitmapCache.h"

#include "gui/toolkit/core/BitmapPreloader.h"
#include "foundation/DiagnosticsLog.h"
#include "foundation/PackedArchive.h"
#include "foundation/WellKnownFolders.h"
#include "foundation/XjFileIO.h"
#include "foundation/XjPath.h"
#include "platform/gui/CBitmap.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace
{
// Indexes 0 to 14 map to themselves, 15 to 34 through kMiddle, 35 to 38 to 36 to 39, 39 to 62 to
// 41 to 64, and 63 to 90. The step from 39 to 41 skips 40, which index 15 already uses. No two
// indexes share an offset.
constexpr std::array<int, kBitmapVariantCount> makeVariantTable()
{
    // Holds exactly one entry for each index from 15 to 34; a change of that range must change
    // this size too.
    constexpr int kMiddle[20] = {40, 15, 16, 26, 31, 35, 17, 18, 34, 19,
                                 32, 20, 21, 22, 23, 29, 28, 25, 24, 33};
    std::array<int, kBitmapVariantCount> table{};
    for (int i = 0; i < kBitmapVariantCount; ++i)
    {
        if (i <= 14)
            table[size_t(i)] = i;
        else if (i <= 34)
            table[size_t(i)] = kMiddle[i - 15];
        else if (i <= 38)
            table[size_t(i)] = i + 1;
        else if (i <= 62)
            table[size_t(i)] = i + 2;
        else
            table[size_t(i)] = 90;
    }
    return table;
}

constexpr std::array<int, kBitmapVariantCount> kVariantTable = makeVariantTable();

/** Whether png's chunks (after the signature) lie whole inside its bytes, up to its end chunk: a cut image is
    refused before anything is decoded. */
bool pngChunksComplete(const char* png, size_t size)
{
    const auto* bytes = reinterpret_cast<const unsigned char*>(png);
    // Chunks start after the 8 signature bytes. Each takes 12 bytes besides its data: a 4-byte
    // big-endian length, a 4-byte type and a 4-byte checksum, which is not verified here.
    size_t at = 8;
    while (at + 12 <= size)
    {
        const uint32_t length = (uint32_t(bytes[at]) << 24) | (uint32_t(bytes[at + 1]) << 16) |
                                (uint32_t(bytes[at + 2]) << 8) | uint32_t(bytes[at + 3]);
        // Compared by subtraction, which the loop condition keeps from going below zero, so a huge
        // length cannot overflow a sum and pass.
        if (length > size - at - 12) return false;
        if (std::memcmp(bytes + at + 4, "IEND", 4) == 0) return true;
        at += 12 + size_t(length);
    }
    return false;
}

/**
    An archive image whose pixels are decoded when they are first drawn or read, on the thread that uses
    them: an editor opens with the image's size (read from its header) and decodes only what it draws. It
    keeps the archive's bytes (shared) until then. A body that does not decode leaves it empty at that first
    use, as a decode in the background does.
*/
class ArchiveImageBitmap : public CBitmap
{
public:
    // pngBytes must point into archiveBytes: the shared pointer held here is what keeps it valid.
    ArchiveImageBitmap(std::shared_ptr<const std::string> archiveBytes, const char* pngBytes, size_t pngSize,
                       int width, int height)
        : bytes(std::move(archiveBytes)), png(pngBytes), size(pngSize)
    {
        setPendingImage(width, height, ImageArchiveLoader::kImageSourceScale);
    }

protected:
    void pixelsNeeded() const override
    {
        CBitmap* decoded = CBitmap::createFromPng(png, size, ImageArchiveLoader::kImageSourceScale);
        // A failed decode passes null on here, which leaves the bitmap empty.
        adoptImage(decoded);
        if (decoded != nullptr) decoded->forget();
        // Must come after the decode, which reads png inside these bytes. From here on png may
        // dangle and must not be read again.
        bytes.reset();
    }

private:
    mutable std::shared_ptr<const std::string> bytes;
    const char* png;
    size_t size;
};

std::string defaultArchivePath()
{
    XjString folder("", XjString::kPathReserve);
    return getPluginFolder(folder) ? imageArchivePathFor(folder.getText()) : std::string();
}
} // namespace

//==============================================================================
std::string imageArchivePathFor(const char* binaryFolder)
{
    // The binary lies in Contents/<architecture>/; the resources in Contents/Resources/.
    std::unique_ptr<XjString> contents(newParentFolder(binaryFolder));
    if (contents == nullptr) return {};
    return std::string(contents->getText()) + "/Resources/Utility.db";
}

ImageArchiveLoader::ImageArchiveLoader() = default;
ImageArchiveLoader::~ImageArchiveLoader() = default;

void ImageArchiveLoader::setArchivePath(const std::string& path)
{
    // Closing first makes the next lookup read the new file. Bitmaps loaded earlier keep their own
    // hold on the old bytes.
    close();
    archivePath = path;
}

void ImageArchiveLoader::close()
{
    // The archive is dropped before the bytes it was opened over.
    archive.reset();
    data.reset();
}

bool ImageArchiveLoader::open()
{
    // The default path is worked out only while none is set, and is then kept for later attempts.
    if (archivePath.empty()) archivePath = defaultArchivePath();
    auto bytes = std::make_shared<std::string>();
    if (archivePath.empty() || !readWholeFile(archivePath.c_str(), *bytes))
    {
        logMessage("Image archive not readable: %s\n", archivePath.c_str());
        close();
        return false;
    }
    // From here on the text is const and shared: findImage returns pointers into it, so it must
    // never be altered or reallocated.
    data = std::move(bytes);
    archive.reset(openArchiveFromText(data->data(), data->size(), "Utility.db"));
    if (archive == nullptr)
    {
        logMessage("Image archive not a packed archive: %s\n", archivePath.c_str());
        close();
        return false;
    }
    return true;
}

bool ImageArchiveLoader::findImage(int n, const char*& png, size_t& size)
{
    if (!isOpen() && !open()) return false;
    char name[32];
    // Image 2035 is looked up as "bmp02035.png".
    std::snprintf(name, sizeof name, "bmp%05d.png", n);
    uint64_t offset = 0, length = 0;
    int isFolder = 0;
    // A member listed without an offset is a folder: its size is not checked against the archive.
    if (archive->findMember(name, &offset, &length, nullptr, false, &isFolder) != kArchiveFound || isFolder != 0)
        return false;
    // The pointer is valid only while someone holds the archive's bytes; a caller that keeps it
    // must also keep getArchiveBytes.
    png = data->data() + offset;
    size = static_cast<size_t>(length);
    return true;
}

CBitmap* ImageArchiveLoader::load(int n)
{
    ++loadCount;
    CBitmap* bitmap = nullptr;
    const char* png = nullptr;
    size_t size = 0;
    // The checks below run from cheap to costly, and the pixel count is multiplied in 64 bits
    // because 65536 x 65536 would wrap to 0 in 32.
    uint32_t width = 0, height = 0;
    // Only the size is read now; the pixels are decoded when first used.
    if (findImage(n, png, size) && CBitmap::readPngSize(png, size, width, height) && width > 0 && height > 0 &&
        width <= CBitmap::kMaxPixelSide && height <= CBitmap::kMaxPixelSide &&
        uint64_t(width) * height <= CBitmap::kMaxPixels && pngChunksComplete(png, size))
        bitmap = new ArchiveImageBitmap(data, png, size, int(width), int(height));
    // Every failure ends in this empty bitmap, which still carries the requested id.
    if (bitmap == nullptr) bitmap = new CBitmap();
    bitmap->setResourceId(n);
    return bitmap;
}

//==============================================================================
GuiBitmapCache::~GuiBitmapCache()
{
    clear();
}

GuiBitmapCache& GuiBitmapCache::instance()
{
    static GuiBitmapCache cache;
    return cache;
}

CBitmap* GuiBitmapCache::get(int id)
{
    Entry& entry = fetch(id);
    // The mark is never taken back before clear, so a later getOptional for the same id does not
    // hide a missing image.
    entry.required = true;
    return entry.bitmap;
}

CBitmap* GuiBitmapCache::getOptional(int id)
{
    return fetch(id).bitmap;
}

// The returned reference points into a bucket's vector and may dangle once another fetch adds to
// that bucket, so use it at once.
GuiBitmapCache::Entry& GuiBitmapCache::fetch(int id)
{
    // Must precede the modulo, since a negative id would give an invalid bucket index. The default
    // image 2035 lands in bucket 15.
    if (id < 0) id = kDefaultImage;
    std::vector<Entry>& bucket = buckets[size_t(id % kBuckets)];
    for (Entry& entry : bucket)
        if (entry.id == id) return entry;
    // A shown image still being decoded opens the editor at its size; its pixels are waited for when drawn.
    CBitmap* bitmap = BitmapPreloader::takeWhenUsed(preloader, id);
    if (bitmap == nullptr && preloader != nullptr) bitmap = preloader->take(id);
    // An empty result is stored like any other, so a missing image is not looked for again until
    // clear.
    if (bitmap == nullptr) bitmap = loader.load(id);
    // The bucket takes over the caller's reference to the bitmap; clear releases it.
    bucket.push_back({id, bitmap, false});
    return bucket.back();
}

void GuiBitmapCache::preload(const std::vector<int>& shownIds, const std::vector<int>& otherIds,
                             double magnification)
{
    // One preload serves every editor of the process: a later request waits until its images are taken.
    if (preloader != nullptr && preloader->hasUntakenImages()) return;
    std::vector<BitmapPreloader::Image> images;
    // The shown ids go first, so an id in both lists counts as shown. With shown 7 and -1 and
    // others 7 and 2035, the result is 7 and 2035, once each and both shown.
    for (const std::vector<int>* ids : {&shownIds, &otherIds})
        for (int id : *ids)
        {
            BitmapPreloader::Image image;
            image.id = id < 0 ? kDefaultImage : id;
            image.shown = ids == &shownIds;
            bool listed = isCached(image.id);
            for (const BitmapPreloader::Image& each : images)
                listed = listed || each.id == image.id;
            if (!listed && loader.findImage(image.id, image.png, image.size)) images.push_back(image);
        }
    // Reached only when the old preload has no untaken images, so dropping it loses none.
    preloader.reset();
    if (images.empty()) return;
    // The archive's bytes go along because each image's png points into them.
    preloader = std::make_shared<BitmapPreloader>(loader.getArchiveBytes(), std::move(images), magnification,
                                                  ImageArchiveLoader::kImageSourceScale);
}

bool GuiBitmapCache::isCached(int id) const
{
    for (const Entry& entry : buckets[size_t(id % kBuckets)])
        if (entry.id == id) return true;
    return false;
}

// The answer can grow after drawing: an image with a good header but a body that does not decode
// turns empty only at its first use.
std::vector<int> GuiBitmapCache::getMissingIds() const
{
    std::vector<int> missing;
    for (const std::vector<Entry>& bucket : buckets)
        for (const Entry& entry : bucket)
            if (entry.required && (entry.bitmap->getWidth() <= 0 || entry.bitmap->getHeight() <= 0))
                missing.push_back(entry.id);
    // Buckets group ids by their remainder modulo 20, so the collected order is not ascending.
    std::sort(missing.begin(), missing.end());
    return missing;
}

void GuiBitmapCache::clear()
{
    preloader.reset();
    for (std::vector<Entry>& bucket : buckets)
    {
        // This gives up the store's reference only. A pointer obtained from get must not be used
        // after this unless its holder took a reference.
        for (const Entry& entry : bucket)
            entry.bitmap->forget();
        bucket.clear();
    }
    loader.close();
}

//==============================================================================
CBitmap* getBitmap(int id)
{
    return GuiBitmapCache::instance().get(id);
}

CBitmap* getArchiveImage(int id)
{
    // Uses getOptional so that an image the caller can do without is not reported by
    // getMissingIds.
    CBitmap* bitmap = GuiBitmapCache::instance().getOptional(id);
    return bitmap->getWidth() > 0 && bitmap->getHeight() > 0 ? bitmap : nullptr;
}

CBitmap* getBitmapFromCache(int id)
{
    return GuiBitmapCache::instance().get(id);
}

int bitmapVariantOffset(int index)
{
    return index >= 0 && index < kBitmapVariantCount ? kVariantTable[size_t(index)] : -1;
}

// With baseId 3000, index 15 asks for 3040, while index 64 has no offset and goes straight to
// 3999. The fallback may itself be empty, but is not null.
CBitmap* getBitmapVariant(int baseId, int index)
{
    const int offset = bitmapVariantOffset(index);
    CBitmap* bitmap = offset >= 0 ? getBitmap(baseId + offset) : nullptr;
    if (bitmap != nullptr && bitmap->getWidth() != 0) return bitmap;
    logMessage("BI:gfxb   BZ5897  not found, using fallback; bm=%p width=%f\n", static_cast<void*>(bitmap),
               bitmap != nullptr ? bitmap->getWidth() : -1.0);
    return getBitmap(baseId + 999);
}
