#pragma once

#include <atomic>
#include <cstdint>
#include <memory>

class ArchiveElement;

/**
    The editable shape of an envelope: break points (level and normalised time)
    joined by segments, each with a shape id and a curve amount, plus the
    editor's horizontal view (pan and zoom).

    A list of n segments has n + 1 points numbered 0 to n. The five arrays are
    owned by the list; the public pointers always address their current storage.
    Getters given an index beyond the list return 0, setters ignore it.

    A list that one thread rewrites while others read it (a part's envelope shapes, which
    the audio thread rewrites while the editor shows them) has its full room reserved, so
    its arrays never move, and is rewritten through copyFrom or the setters. Readers use
    copyFrom, the getters or readSteady: each value is read whole, and a read that a
    rewrite overlapped is made again.
*/
class Stage8
{
public:
    /** Largest segment count a list accepts; larger counts (from files or edits) are refused. */
    static constexpr int kMaxSegments = 64;

    /** 1 = the envelope loops back to point 0, 0 = one-shot. */
    int loop = 0;
    /** Number of segments n (at least 3 once set). */
    int segmentCount = 0;
    /** Level of each point, 0..1 (n + 1 entries). */
    float* levels = nullptr;
    /** Shape id of the segment starting at each point. */
    int* shapes = nullptr;
    /** Curve amount of each segment (0.5 neutral). */
    float* curves = nullptr;
    /** Normalised time of each point, non-decreasing, times[0] = 0. */
    float* times = nullptr;
    /** Length of each segment in samples (or ticks), written by the owner. */
    int* lengths = nullptr;
    /** Editor's horizontal scroll position in time units. */
    float pan = 0.0f;
    /** Editor's horizontal zoom, 0..1. */
    float zoom = 0.0f;

    /** Creates the arrays and resets the list to n segments. */
    explicit Stage8(int n = 8);
    Stage8(const Stage8& other);
    Stage8& operator=(const Stage8& other);
    virtual ~Stage8() = default;

    /** A list of 8 segments as made by Stage8(8), shared and only read: what default envelopes load. */
    static const Stage8& defaultList();

    /** Levels 1 (last 0), times 0.01 apart, lengths 10 apart, linear shapes, no loop, view reset. */
    void reset(int n);
    /** Changes the number of segments; counts below 3 or above kMaxSegments are refused. */
    virtual void setPointCount(int n);
    /** Makes room for kMaxSegments segments now, so that the arrays never move later (another thread may
        read them, and no later change of the count allocates). */
    void reserveFullRoom();
    /** Takes over every point, loop flag and view of another list, which another thread may be rewriting. */
    void copyFrom(const Stage8& other);
    /** Calls read (which reads this list through copyFrom, the getters or getSegmentCount) again while a
        rewrite by another thread overlapped it. Other threads read until a read was steady, yielding
        between tries; the audio thread never waits: after a few tries it keeps the last read, whose
        values are each whole and within the list. */
    template <typename Read>
    void readSteady(Read&& read) const
    {
        for (int attempt = 0;; ++attempt)
        {
            const uint32_t before = rewrites.load(std::memory_order_acquire);
            read();
            if ((before & 1) == 0 && rewrites.load(std::memory_order_acquire) == before) return;
            if (!mayWaitForRewrite(attempt)) return;
        }
    }

    /** The segment count, read whole while another thread may change it. */
    int getSegmentCount() const;

    float getLevel(int i) const;
    float getTime(int i) const;
    int getShape(int i) const;
    float getCurve(int i) const;
    int getLength(int i) const;

    /** Stores x clamped to 0..1. */
    void setLevel(int i, float x);
    /** Stores x kept between the neighbouring points' times (point 0 stays at 0, the last point at most 1).
     */
    void setTime(int i, float x);
    void setShape(int i, int id);
    /** Stores max(x, 0.01). */
    void setCurve(int i, float x);
    void setLength(int i, int samples);

    /** Inserts a point after point i; see the editor's insert command. */
    void insertPoint(int i, int keepSpan, float fraction, float levelFraction);
    /** Removes point i (i > 0, only while more than 3 segments remain). */
    void removePoint(int i);
    /** times[i] = i x step. */
    void spaceTimesEvenly(float step);
    /** Sets attack, decay, hold and release spans (each clamped to 0..1). */
    void setSegmentTimes(float a, float b, float c, float d);
    /** One drag step of the envelope editor: kind 0 one point, 1 all, 2 tail, 3 stretch, 4 tail times with
     * one level. */
    void applyEdit(int kind, const Stage8& dragStart, int i, float level, float time);
    /** Builds a random shape from the shared random generator. */
    void randomize(int rebuild, float density, int randomLevels, float levelChance, int randomShapes,
                   float shapeChance);
    /** Sets pan and the smallest zoom whose visible span still covers the list. */
    void fitZoom();

    /** Writes the list's attributes and "p" children into an opened element, or reads them back. */
    void serialize(ArchiveElement& element, bool writing);

protected:
    /** Called after the list was read from an archive. */
    virtual void markLoaded() {}

private:
    /** Reads of a list another thread rewrites are made again at most this often on the audio thread. */
    static constexpr int kAudioReadAttempts = 16;
    /** Whether a read overlapped by a rewrite is made again; off the audio thread, yields after a few tries. */
    static bool mayWaitForRewrite(int attempt);
    /** Odd while a rewrite runs; moves on with each rewrite (a read that saw it move is made again). */
    std::atomic<uint32_t> rewrites{0};

    /**
        One block holds the five arrays (levels, times, lengths, curves, shapes), each with room
        for capacity entries: a list costs one allocation. The point arrays have pointRoom entries
        filled, the segment arrays segmentRoom; entries past them are filled when a growth reaches them.
    */
    std::unique_ptr<unsigned char[]> storage;
    int capacity = 0;
    int pointRoom = 0;
    int segmentRoom = 0;

    /** Fills the point arrays by points more entries and the segment arrays by segments more. */
    void growRoom(int points, int segments);
    /** One pass of copyFrom. */
    void copyValuesOf(const Stage8& other);

    /** A value of the arrays or fields another thread may rewrite, read whole (with the order readSteady
        needs: a value written after a rewrite began is seen with that rewrite's mark). */
    template <typename T>
    static T loadShared(const T& value)
    {
        return std::atomic_ref<T>(const_cast<T&>(value)).load(std::memory_order_acquire);
    }
    /** Writes a value that another thread may read (after the rewrite's mark). */
    template <typename T>
    static void storeShared(T& value, T x)
    {
        std::atomic_ref<T>(value).store(x, std::memory_order_release);
    }
};

/** Speed factor of an envelope speed knob: 0.1 at 0, 1 at 0.5, 10 at 1. */
float knobToEnvelopeSpeed(float x);
/** The knob position of a speed factor. */
float envelopeSpeedToKnob(float s);
