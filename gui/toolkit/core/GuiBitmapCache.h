#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

class BitmapPreloader;
class CBitmap;
struct MemoryArchive;

/** The image archive of a bundle whose binary lies in binaryFolder: ../Resources/Utility.db; "" without a
 * parent. */
std::string imageArchivePathFor(const char* binaryFolder);

/**
    Loads the editor's images from the image archive "Utility.db": image n is
    the member "bmp%05d.png", stored at twice the size at which it is drawn.
    The archive is read into memory and opened on the first load; when that
    fails, the next load tries again.
*/
class ImageArchiveLoader
{
public:
    ImageArchiveLoader();
    ~ImageArchiveLoader();

    /** The archive file to open; by default Resources/Utility.db beside the plug-in's binary folder. */
    void setArchivePath(const std::string& path);
    const std::string& getArchivePath() const { return archivePath; }

    /** True once the archive was opened. */
    bool isOpen() const { return archive != nullptr; }

    /**
        A new bitmap of image n (one reference, owned by the caller): half the
        image's pixel size, resource id n. Only the image's header is read here;
        its pixels are decoded when the bitmap is first drawn or its pixels read.
        Never null: an empty bitmap (0 x 0) when there is no archive, no such
        member, or the image is no PNG or is cut short; a body that does not
        decode empties the bitmap at that first use.
    */
    CBitmap* load(int n);

    /** Number of load calls so far. */
    int getLoadCount() const { return loadCount; }

    /** The PNG bytes of image n inside the archive (opening it first); false when there is no such image. */
    bool findImage(int n, const char*& png, size_t& size);
    /** The archive's bytes (shared: they stay valid for a holder after the archive closes); null while closed. */
    std::shared_ptr<const std::string> getArchiveBytes() const { return data; }
    /** The factor between an archive image's pixels and its drawn size. */
    static constexpr int kImageSourceScale = 2;

    /** Closes the archive and frees its bytes. */
    void close();

private:
    bool open();

    std::string archivePath;
    std::shared_ptr<const std::string> data;
    std::unique_ptr<MemoryArchive> archive;
    int loadCount = 0;
};

/**
    The process-wide bitmap store: one shared bitmap per image number, loaded
    on first use and kept until the store is cleared (at unload). Used from the
    user-interface thread only; images asked for ahead of time (preload) are
    decoded on threads of the store's own and handed over on first use.
*/
class GuiBitmapCache
{
public:
    /** The image handed out for negative ids. */
    static constexpr int kDefaultImage = 2035;

    GuiBitmapCache() = default;
    ~GuiBitmapCache();
    GuiBitmapCache(const GuiBitmapCache&) = delete;
    GuiBitmapCache& operator=(const GuiBitmapCache&) = delete;

    /** The store of the process. */
    static GuiBitmapCache& instance();

    /** The shared bitmap of id (never null; empty when loading failed). */
    CBitmap* get(int id);
    /**
        The shared bitmap of id like get, for a caller that draws a stand-in of its own when the archive lacks
        the image: such an id is not listed by getMissingIds unless get asks for it too.
    */
    CBitmap* getOptional(int id);

    ImageArchiveLoader& getLoader() { return loader; }

    /**
        Starts decoding images on a background thread: shownIds first (with their copy at the
        magnification at which the editor draws them), then otherIds. Ids the store holds already or
        the archive lacks are left out; nothing happens while an earlier preload holds images not yet
        taken. get() takes a preloaded image when it is done; a shown image still queued or being
        decoded comes as a bitmap of its size whose pixels are waited for when first drawn or read
        (a window's draw leaves it out until they are there instead); get() waits for any other image
        being decoded and decodes one not started itself.
    */
    void preload(const std::vector<int>& shownIds, const std::vector<int>& otherIds, double magnification);
    /** The running preload, null when none (for tests and benchmarks). */
    BitmapPreloader* getPreloader() const { return preloader.get(); }

    /** Stops a preload, releases every cached bitmap and closes the archive. */
    void clear();

    /** The ids asked for with get since the last clear whose image the archive lacks, in ascending order. */
    std::vector<int> getMissingIds() const;

private:
    struct Entry
    {
        int32_t id;
        CBitmap* bitmap;
        /** Asked for with get: the caller has no stand-in of its own. */
        bool required;
    };
    static constexpr int kBuckets = 20;

    /** The entry of id, loaded on first use. */
    Entry& fetch(int id);
    /** Whether the store holds id (0 or above). */
    bool isCached(int id) const;

    std::array<std::vector<Entry>, kBuckets> buckets;
    ImageArchiveLoader loader;
    std::shared_ptr<BitmapPreloader> preloader;
};

/** The shared bitmap of id from the process's store; never null, never to be released by the caller. */
CBitmap* getBitmap(int id);

/** The shared bitmap of id when the image archive holds it, else null (the editor then draws a stand-in). */
CBitmap* getArchiveImage(int id);

/** The same lookup as getBitmap. */
CBitmap* getBitmapFromCache(int id);

/** Number of entries of the variant table. */
constexpr int kBitmapVariantCount = 64;

/** The id offset of variant index (0 to 63); -1 outside that range. */
int bitmapVariantOffset(int index);

/**
    The bitmap baseId + offset of variant index when it exists and is not empty;
    otherwise (also for an index outside 0..63) the miss is logged and the
    bitmap baseId + 999 is the answer.
*/
CBitmap* getBitmapVariant(int baseId, int index);
