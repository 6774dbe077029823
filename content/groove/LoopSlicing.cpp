/*
 * Rebuilds a loop's slices from the points a Slicer finds, gathered over all channels and the
 * borders of locked slices, then sorted and made unique. Locked slices are carried over first, new
 * ones fill the places they leave free, and ends are set last, once the order is known. The result
 * is built aside and replaces the slices only at the end, so the early returns change nothing.
 */
#include "content/groove/Loop.h"

#include "content/groove/AudioClip.h"

#include <algorithm>

int Loop::sliceAutomatically(const float parameters[5], float analysisValue, int analysisSetting,
                             SlicerRegistry& registry)
{
    Slicer* slicer = registry.findSlicer(SlicerRegistry::kAutomaticSlicerId, true);
    if (slicer == nullptr || clip == nullptr || parameters == nullptr) return 0;
    const int frames = clip->getFrameCount();
    const int from = std::clamp(start, 0, frames);
    const int to = std::clamp(stop, from, frames);
    if (to <= from) return 0;

    SlicerSettings settings = slicerSettings;
    settings.P1 = parameters[0];
    settings.P2 = parameters[1];
    settings.P3 = parameters[2];
    settings.P4 = parameters[3];
    settings.P5 = parameters[4];

    // Points outside the loop would make slices of no audio: only those inside count.
    std::vector<int> points;
    auto keep = [&](int64_t p)
    {
        if (p >= from && p < to) points.push_back(static_cast<int>(p));
    };
    std::vector<int> found;
    for (int ch = 0; ch < clip->getChannelCount(); ++ch)
    {
        const float* data = clip->getChannel(ch);
        if (data == nullptr) return 0;
        const float* channel = data + from;
        found.clear();
        // The slicer sees only the audio from the loop's start, so its points are relative to
        // that: point 500 with a start of 1000 is kept as frame 1500.
        slicer->slice(1, clip->getSampleRate(), analysisValue, analysisSetting, settings, &channel, to - from, found);
        for (int p : found)
            keep(static_cast<int64_t>(p) + from);
    }
    std::vector<LoopSlice> rebuilt;
    for (const LoopSlice& s : slices)
    {
        if (s.locked == 0) continue;
        rebuilt.push_back(s);
        keep(s.begin);
        keep(s.end);
    }
    // Channels that share an onset give one slice, not one per channel.
    std::sort(points.begin(), points.end());
    points.erase(std::unique(points.begin(), points.end()), points.end());
    if (points.empty()) return 0;

    // Only the locked slices at the front of rebuilt may cover a point; the new ones appended
    // below have no end yet.
    const size_t lockedCount = rebuilt.size();
    const int newClass = slices.empty() ? 0 : slices.front().sliceClass;
    for (int p : points)
    {
        // The last 10 frames of a locked slice do not count as covered: for 1000 to 2000, a point
        // at 1989 is dropped but one at 1990 starts a new slice.
        const bool covered = std::any_of(rebuilt.begin(), rebuilt.begin() + static_cast<std::ptrdiff_t>(lockedCount),
                                         [p](const LoopSlice& s) { return s.begin <= p && p < s.end - 10; });
        if (covered) continue;
        LoopSlice s;
        s.begin = p;
        s.sliceClass = newClass;
        s.modClass = newClass;
        rebuilt.push_back(s);
    }
    std::stable_sort(rebuilt.begin(), rebuilt.end(), [](const LoopSlice& a, const LoopSlice& b) { return a.begin < b.begin; });
    // A locked slice keeps its end, so that slicing again never shortens it.
    for (size_t i = 0; i < rebuilt.size(); ++i)
    {
        LoopSlice& s = rebuilt[i];
        if (s.locked != 0) continue;
        // With the next slice at 5000, a slice from 1000 ends at 4999. If the next begins at 1001,
        // the end is still 1001, so that a slice spans at least one frame.
        s.end = i + 1 < rebuilt.size() ? std::max(rebuilt[i + 1].begin - 1, s.begin + 1) : to;
    }
    slices = std::move(rebuilt);
    return 1;
}
