/*
 * Two worker threads walk one shared list of entries, and the thread that wants a picture collects
 * it by id. The lock guards an entry's state, bitmap and promised flag; the decoding itself runs
 * outside the lock. A picture leaves either through take, or through takeWhenUsed, whose
 * placeholder bitmap later calls waitAndTakePromised. The condition variable wakes waiters after a
 * finished decode and when a worker ends.
 */
#include "gui/toolkit/core/BitmapPreloader.h"

#include "platform/gui/CBitmap.h"

#include <algorithm>

namespace
{
/** A bitmap whose pixels come from the preloader's decode when they are first used. */
class PromisedPreloadBitmap : public CBitmap
{
public:
    PromisedPreloadBitmap(std::shared_ptr<BitmapPreloader> owner, int imageId, int width, int height, int scale)
        : preloader(std::move(owner)), id(imageId)
    {
        setResourceId(imageId);
        setPendingImage(width, height, scale);
    }

protected:
    bool pixelsReady() const override { return preloader->isPromisedReady(id); }
    // The reference that waitAndTakePromised hands over is released once the image is adopted.
    // Dropping the preloader afterwards may destroy it right here, if this was its last owner, and
    // its destructor then waits for the workers.
    void pixelsNeeded() const override
    {
        CBitmap* decoded = preloader->waitAndTakePromised(id);
        adoptImage(decoded);
        if (decoded != nullptr) decoded->forget();
        preloader.reset();
    }

private:
    mutable std::shared_ptr<BitmapPreloader> preloader;
    const int id;
};
} // namespace

// An image that is already decoded gives null, since take can deliver it without waiting. Of
// entries with the same id, those promised before are passed over, so a second call can promise
// the next one.
CBitmap* BitmapPreloader::takeWhenUsed(const std::shared_ptr<BitmapPreloader>& preloader, int id)
{
    if (preloader == nullptr) return nullptr;
    std::lock_guard<std::mutex> guard(preloader->lock);
    for (Entry& entry : preloader->entries)
    {
        if (entry.image.id != id || !entry.image.shown || entry.promised) continue;
        if (entry.state != State::queued && entry.state != State::decoding) return nullptr;
        uint32_t width = 0, height = 0;
        if (!CBitmap::readPngSize(entry.image.png, entry.image.size, width, height)) return nullptr;
        // From here on take skips this entry, so the decoded bitmap stays reserved for the
        // placeholder.
        entry.promised = true;
        return new PromisedPreloadBitmap(preloader, id, static_cast<int>(width), static_cast<int>(height),
                                         preloader->sourceScale);
    }
    return nullptr;
}

BitmapPreloader::BitmapPreloader(std::shared_ptr<const std::string> archiveBytes, std::vector<Image> images,
                                 double drawMagnification, int imageSourceScale)
    : bytes(std::move(archiveBytes)), magnification(drawMagnification), sourceScale(imageSourceScale)
{
    // The list is complete before a worker starts and never grows later, so references to its
    // entries stay valid while a waiter has released the lock.
    entries.reserve(images.size());
    for (const Image& image : images)
        entries.push_back({image, State::queued, nullptr});
    // Two workers: the large background decodes beside the smaller images shown with it.
    // Counted apart from running, which a worker that is through already lowers while the next one starts.
    const int workerCount = std::min<int>(kWorkers, static_cast<int>(entries.size()));
    running = workerCount;
    // Without images no worker would ever set this, and waitUntilFinished would block for good.
    finished = workerCount == 0;
    for (int i = 0; i < workerCount; ++i)
        workers.emplace_back([this] { run(); });
}

BitmapPreloader::~BitmapPreloader()
{
    cancel = true;
    // The workers must have ended before the bitmaps are released, as they still write into the
    // entries.
    for (std::thread& worker : workers)
        worker.join();
    for (Entry& entry : entries)
        if (entry.bitmap != nullptr) entry.bitmap->forget();
}

// Both workers go through the whole list from index 0. Whoever finds an entry queued marks it
// decoding under the lock, so the other passes over it.
void BitmapPreloader::run()
{
    // At normal priority: an editor opened at once shows these images as soon as they are decoded.
    for (size_t i = 0;; ++i)
    {
        Image image;
        {
            std::lock_guard<std::mutex> guard(lock);
            if (i >= entries.size() || cancel) break;
            if (entries[i].state != State::queued) continue;
            entries[i].state = State::decoding;
            image = entries[i].image;
        }
        CBitmap* bitmap = CBitmap::createFromPng(image.png, image.size, sourceScale, cancel);
        if (bitmap != nullptr)
        {
            bitmap->setResourceId(image.id);
            if (image.shown && !cancel) bitmap->prepareForMagnification(magnification);
        }
        {
            // A failed decode is also marked done, with a null bitmap, so that a waiter wakes up
            // and gets null.
            std::lock_guard<std::mutex> guard(lock);
            entries[i].bitmap = bitmap;
            entries[i].state = State::done;
            if (bitmap != nullptr) ++decoded;
        }
        changed.notify_all();
    }
    {
        std::lock_guard<std::mutex> guard(lock);
        finished = --running == 0;
    }
    // Wakes waiters for the finished flag, among them one whose promised image was left queued by
    // a cancel.
    changed.notify_all();
}

CBitmap* BitmapPreloader::waitAndTakePromised(int id)
{
    std::unique_lock<std::mutex> guard(lock);
    for (Entry& entry : entries)
    {
        if (entry.image.id != id || !entry.promised || entry.state == State::taken) continue;
        changed.wait(guard, [this, &entry] { return entry.state == State::done || finished; });
        entry.state = State::taken;
        CBitmap* bitmap = entry.bitmap;
        entry.bitmap = nullptr;
        return bitmap;
    }
    return nullptr;
}

// An unknown id counts as ready, because waitAndTakePromised returns null for it at once.
bool BitmapPreloader::isPromisedReady(int id) const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const Entry& entry : entries)
        if (entry.image.id == id && entry.promised)
            return finished || (entry.state != State::queued && entry.state != State::decoding);
    return true;
}

CBitmap* BitmapPreloader::take(int id)
{
    std::unique_lock<std::mutex> guard(lock);
    for (Entry& entry : entries)
    {
        if (entry.image.id != id || entry.state == State::taken || entry.promised) continue;
        if (entry.state == State::queued)
        {
            // Not started: decoding it here is quicker than waiting behind the others.
            entry.state = State::taken;
            return nullptr;
        }
        // A worker that claimed an entry marks it done even when cancelled, so this wait ends.
        changed.wait(guard, [&entry] { return entry.state == State::done; });
        entry.state = State::taken;
        CBitmap* bitmap = entry.bitmap;
        entry.bitmap = nullptr;
        return bitmap;
    }
    return nullptr;
}

// An image whose decode failed counts as untaken until someone asks for it.
bool BitmapPreloader::hasUntakenImages() const
{
    std::lock_guard<std::mutex> guard(lock);
    for (const Entry& entry : entries)
        if (entry.state != State::taken) return true;
    return false;
}

bool BitmapPreloader::isFinished() const
{
    std::lock_guard<std::mutex> guard(lock);
    return finished;
}

void BitmapPreloader::waitUntilFinished() const
{
    std::unique_lock<std::mutex> guard(lock);
    changed.wait(guard, [this] { return finished; });
}

int BitmapPreloader::getDecodedCount() const
{
    std::lock_guard<std::mutex> guard(lock);
    return decoded;
}
