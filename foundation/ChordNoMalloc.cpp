/*
 * Keeps notes in fixed storage inside the list object and offers free functions that sort, search,
 * invert, reorder, octave-expand and archive such lists. The functions work on the untyped base
 * array, so they check its element size before casting and otherwise leave the list alone.
 * Reorderings that refill a list first take a stack copy of its entries, then write back from that
 * copy. Where a refill can outgrow the capacity, a null from append ends it early and the entries
 * already placed remain.
 */
#include "foundation/ChordNoMalloc.h"

#include "foundation/ObjectArchive.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

Chord_NoMalloc::Chord_NoMalloc() : XjArray(inlineStorage, sizeof(NoteEntry), kCapacity, 0) {}

// Delegating first points the data at this object's own storage before any entries are copied in.
Chord_NoMalloc::Chord_NoMalloc(const Chord_NoMalloc& other) : Chord_NoMalloc()
{
    copyFrom(other);
}

Chord_NoMalloc& Chord_NoMalloc::operator=(const Chord_NoMalloc& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

Chord_NoMalloc::~Chord_NoMalloc() = default;

NoteEntry* Chord_NoMalloc::at(int i) const
{
    return static_cast<NoteEntry*>(XjArray::at(i));
}

bool Chord_NoMalloc::add(int pitch, int velocity, int extra)
{
    const NoteEntry e{pitch, velocity, extra};
    return append(&e) != nullptr;
}

// Entries held so far are dropped, not moved. The storage is borrowed, so it must outlive its use
// here and have room for storageCapacity entries.
void Chord_NoMalloc::useStorage(NoteEntry* storage, int storageCapacity)
{
    data = reinterpret_cast<uint8_t*>(storage);
    capacity = storageCapacity;
    count = 0;
}

PitchAndVelocityListNoMalloc::PitchAndVelocityListNoMalloc()
{
    // The base constructor has already selected its own inline array; this switches to the larger
    // one, before the copy constructor fills the list.
    useStorage(largeStorage, kCapacity);
}

PitchAndVelocityListNoMalloc::PitchAndVelocityListNoMalloc(const PitchAndVelocityListNoMalloc& other)
    : PitchAndVelocityListNoMalloc()
{
    copyFrom(other);
}

PitchAndVelocityListNoMalloc&
PitchAndVelocityListNoMalloc::operator=(const PitchAndVelocityListNoMalloc& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

PitchAndVelocityListNoMalloc::~PitchAndVelocityListNoMalloc() = default;

//==============================================================================
namespace
{
bool isNoteList(const XjArray& list)
{
    // Element size is the only evidence of the stored type, so every cast to NoteEntry relies on
    // this test.
    return list.elementSize == static_cast<int>(sizeof(NoteEntry));
}

// Lists that the reordering operations can copy aside (the largest fixed note list).
bool isReorderable(const XjArray& list)
{
    // A longer list is refused because NoteCopy would cut it short and the refill would lose
    // notes.
    return isNoteList(list) && list.count <= PitchAndVelocityListNoMalloc::kCapacity;
}

NoteEntry* entryAt(const XjArray& list, int i)
{
    return static_cast<NoteEntry*>(list.XjArray::at(i));
}

int comparePitch(const void* a, const void* b)
{
    const int pa = static_cast<const NoteEntry*>(a)->pitch;
    const int pb = static_cast<const NoteEntry*>(b)->pitch;
    // Comparing instead of subtracting avoids integer overflow for pitches far apart.
    return (pa > pb) - (pa < pb);
}

int comparePitchDescending(const void* a, const void* b)
{
    return comparePitch(b, a);
}

// A copy of at most 321 entries of a note list, so it can be refilled in a new order.
struct NoteCopy
{
    NoteEntry entries[PitchAndVelocityListNoMalloc::kCapacity];
    int count = 0;

    explicit NoteCopy(const XjArray& list)
    {
        count = std::min(list.count, PitchAndVelocityListNoMalloc::kCapacity);
        for (int i = 0; i < count; ++i)
            entries[i] = *entryAt(list, i);
    }
};
} // namespace

int extraOf(const XjArray& list, int i)
{
    const NoteEntry* e = isNoteList(list) ? entryAt(list, i) : nullptr;
    return e != nullptr ? e->extra : 0;
}

void sortByPitch(XjArray& list)
{
    if (isNoteList(list) && list.count > 1)
        std::qsort(list.data, static_cast<size_t>(list.count), sizeof(NoteEntry), comparePitch);
}

void sortByPitchDescending(XjArray& list)
{
    if (isNoteList(list) && list.count > 1)
        std::qsort(list.data, static_cast<size_t>(list.count), sizeof(NoteEntry), comparePitchDescending);
}

bool containsInRange(const XjArray& list, int lowPitch, int highPitch, int lowVelocity, int highVelocity)
{
    if (!isNoteList(list)) return false;
    for (int i = 0; i < list.count; ++i)
    {
        const NoteEntry& e = *entryAt(list, i);
        if (e.pitch >= lowPitch && e.pitch <= highPitch && e.velocity >= lowVelocity &&
            e.velocity <= highVelocity)
            return true;
    }
    return false;
}

// Each step moves one note, in sorted order and wrapping round, by whole octaves until it passes
// the note before it in the cycle. With 60, 64, 67 and two steps up, 60 becomes 72, then 64
// becomes 76. The result is not sorted again, so the list reads 72, 76, 67.
void invertChord(XjArray& list, int steps)
{
    if (steps == 0 || !isNoteList(list) || list.count == 0) return;
    if (steps > 0)
        sortByPitch(list);
    else
        sortByPitchDescending(list);

    const int n = list.count;
    const int stepCount = std::abs(steps);
    for (int i = 0; i < stepCount; ++i)
    {
        NoteEntry& e = *entryAt(list, i % n);
        const int previous = entryAt(list, (i % n + n - 1) % n)->pitch;
        // Whole octaves in the gap are added first, then one more, so the note lands strictly
        // above: 48 with previous 67 rises by 24 to 72.
        if (steps > 0)
            e.pitch += ((previous - e.pitch) / 12) * 12 + 12;
        else
            e.pitch -= ((e.pitch - previous) / 12) * 12 + 12;
    }
}

void orderOutsideIn(XjArray& list)
{
    // Takes entries alternately from the front and the back of the current order, so 1, 2, 3, 4
    // becomes 1, 4, 2, 3; sorting beforehand is up to the caller.
    if (!isReorderable(list) || list.count < 3) return;
    const NoteCopy copy(list);
    int low = 0, high = copy.count - 1;
    for (int i = 0; low <= high; ++i)
        *entryAt(list, i) = (i % 2 == 0) ? copy.entries[low++] : copy.entries[high--];
}

void orderThirds(XjArray& list, bool upward)
{
    if (!isReorderable(list) || list.count < 2) return;
    const NoteCopy copy(list);
    const int n = copy.count;
    if (n == 2)
    {
        if (!upward) list.swap(0, 1);
        return;
    }

    // The walk goes two forward, one back, and these lengths keep every index inside the copy.
    // Four notes give 0, 2, 1, 3; five give 0, 2, 1, 3, 2, 4, 3.
    const int steps = (n % 2 == 0) ? 2 * n - 4 : 2 * n - 3;
    list.count = 0;
    int index = upward ? 0 : n - 1;
    for (int s = 0; s < steps; ++s)
    {
        // A fixed list that is full keeps what fits.
        if (list.append(&copy.entries[index]) == nullptr) break;
        const int move = (s % 2 == 0) ? 2 : -1;
        index += upward ? move : -move;
    }
}

// A count above 1 appends whole transposed copies, so 60, 64 with 2 gives 60, 64, 72, 76. Below -1
// each note is followed by its own octaves, so -2 gives 60, 72, 64, 76. Counts from -1 to 1 change
// nothing. The result is the extra value at index, which for generated entries is their octave
// number.
int expandOctaves(XjArray& list, int count, int index)
{
    if (!isReorderable(list) || list.count == 0) return 0;
    if (count > 1)
    {
        const NoteCopy copy(list);
        for (int k = 1; k < count; ++k)
            for (int i = 0; i < copy.count; ++i)
            {
                const NoteEntry e{copy.entries[i].pitch + 12 * k, copy.entries[i].velocity, k};
                if (list.append(&e) == nullptr) return extraOf(list, index);
            }
    }
    else if (count < -1)
    {
        const NoteCopy copy(list);
        list.count = 0;
        for (int i = 0; i < copy.count; ++i)
            for (int k = 0; k < -count; ++k)
            {
                const NoteEntry e{copy.entries[i].pitch + 12 * k, copy.entries[i].velocity, k};
                if (list.append(&e) == nullptr) return extraOf(list, index);
            }
    }
    return extraOf(list, index);
}

void archivePairs(XjArray& list, ArchiveElement& element, bool writing)
{
    if (list.elementSize != static_cast<int>(sizeof(PitchVelocityPair))) return;
    if (writing)
    {
        for (int i = 0; i < list.count; ++i)
        {
            const auto* pair = static_cast<const PitchVelocityPair*>(list.XjArray::at(i));
            element.writeStart("PV");
            element.writeInt("P", pair->pitch);
            element.writeInt("V", pair->velocity);
            element.endStartTag();
            element.writeEnd("PV");
        }
        return;
    }

    // Reading replaces the old contents, even when the element holds no pairs.
    list.removeAll();
    ArchiveElement child;
    while (element.nextChild(child))
    {
        if (child.name.compare("PV") != 0) continue;
        PitchVelocityPair pair{};
        // A missing attribute reads as -1, and the pair is still added.
        child.getInt("P", pair.pitch, -1);
        child.getInt("V", pair.velocity, -1);
        list.append(&pair);
    }
}
