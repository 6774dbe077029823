#pragma once

#include <atomic>
#include <condition_variable>
#include <cstddef>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class CBitmap;

/**
    Decodes images of the bitmap store on two threads of its own, ahead of their
    first use, so that an editor's first open does not decode them on the
    user-interface thread. Images marked as shown also get their copy at the
    editor's magnification (the one their first draw would make).

    The workers take the images in order, each image once; they only read the
    archive's bytes (shared, never changed) and build bitmaps that no one else
    sees until they are taken: take hands a finished bitmap over under the
    lock, waits while the image is being decoded, and answers null for an
    image whose decode has not started (the workers then skip it and the
    caller decodes it itself). Destruction stops the workers (a decode in
    progress gives up at once), waits for them and releases the bitmaps
    nobody took.
*/
class BitmapPreloader
{
public:
    /** One image to decode: its id, its PNG bytes (inside the shared archive bytes) and whether it is shown
        at the first open (then its copy at the magnification is made too). */
    struct Image
    {
        int id = 0;
        const char* png = nullptr;
        size_t size = 0;
        bool shown = false;
    };

    /**
        For a shown image that is still queued or being decoded: a bitmap of its size (read from the PNG
        header) that takes its pixels from the decode when they are first used (drawn or read), waiting
        for the decode then, on the thread that uses them. The bitmap keeps the preloader alive until
        then. Null for any other image (take it instead). One reference, the caller's.
    */
    static CBitmap* takeWhenUsed(const std::shared_ptr<BitmapPreloader>& preloader, int id);

    /** Starts the workers at once; the images are decoded in order. */
    BitmapPreloader(std::shared_ptr<const std::string> archiveBytes, std::vector<Image> images,
                    double magnification, int sourceScale);
    ~BitmapPreloader();
    BitmapPreloader(const BitmapPreloader&) = delete;
    BitmapPreloader& operator=(const BitmapPreloader&) = delete;

    /**
        The decoded bitmap of id (one reference, now the caller's), waiting while its decode runs. Null
        when id was not asked for, was taken already, failed to decode, or was not started yet (the
        workers leave it to the caller then).
    */
    CBitmap* take(int id);
    /** The decoded bitmap of an image promised by takeWhenUsed (null when its decode failed), waiting until
        the decode has run; for the promised bitmap itself. */
    CBitmap* waitAndTakePromised(int id);
    /** Whether waitAndTakePromised(id) would return without waiting for the decode. */
    bool isPromisedReady(int id) const;
    /** Whether some image was not taken yet (queued, being decoded, or decoded and waiting). */
    bool hasUntakenImages() const;
    /** Whether the workers have gone through every image. */
    bool isFinished() const;
    /** Blocks until the workers have gone through every image. */
    void waitUntilFinished() const;
    /** Images decoded by the workers so far. */
    int getDecodedCount() const;

private:
    enum class State
    {
        queued,
        decoding,
        done,
        taken
    };
    struct Entry
    {
        Image image;
        State state = State::queued;
        CBitmap* bitmap = nullptr;
        // A bitmap made by takeWhenUsed waits for this image: the workers decode it whatever comes.
        bool promised = false;
    };

    void run();

    std::shared_ptr<const std::string> bytes;
    const double magnification;
    const int sourceScale;
    mutable std::mutex lock;
    mutable std::condition_variable changed;
    std::vector<Entry> entries;
    bool finished = false;
    int decoded = 0;
    std::atomic<bool> cancel{false};
    static constexpr int kWorkers = 2;
    int running = 0;
    std::vector<std::thread> workers;
};
