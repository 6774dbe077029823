/*
 * Byte-wise arrays: a base class works on storage it is given, and a growing subclass owns heap
 * storage that floats, ints, pointers and key/value pairs build on. Most insertions end in append
 * or insertBefore, which ask the virtual ensureRoom for a slot; the base only checks capacity,
 * while the growing class may replace its storage. A growth parks the old block in retired, and
 * the next ensureRoom call frees it, so addresses of elements must not be held across insertions.
 * Searches compare raw bytes, except where the typed classes compare values or keys. Failed
 * allocations leave the existing elements in place and show up as a null, a false or an unchanged
 * count.
 */
#include "foundation/XjArray.h"
#include "foundation/HotPath.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <vector>

namespace
{
/**
    The element to write, copied aside when it lies in the array's own storage,
    so that it survives the shifts and growths of the operation that writes it.
    Elements from elsewhere are used in place (no copy, no allocation).
*/
class ElementCopy
{
public:
    // The range test spans the whole capacity rather than just count, so any address inside the
    // storage counts as the array's own. Elements of up to 64 bytes are copied into local and
    // larger ones onto the heap. If that allocation fails, get() returns null, and the callers
    // give up before changing anything.
    ElementCopy(const void* element, const XjArray& array)
    {
        auto* p = static_cast<const uint8_t*>(element);
        const size_t size = static_cast<size_t>(array.elementSize);
        const uint8_t* begin = array.data;
        const uint8_t* end = begin + static_cast<size_t>(array.capacity) * size;
        if (p == nullptr || begin == nullptr || p < begin || p >= end)
        {
            bytes = p;
            return;
        }
        owned = size <= sizeof(local) ? local : static_cast<uint8_t*>(std::malloc(size));
        if (owned != nullptr) std::memcpy(owned, p, size);
        bytes = owned;
    }
    ~ElementCopy()
    {
        // Covers three cases: local must not be freed, a heap copy must be, and null (element used
        // in place, or allocation failed) is harmless to free.
        if (owned != local) std::free(owned);
    }
    ElementCopy(const ElementCopy&) = delete;
    ElementCopy& operator=(const ElementCopy&) = delete;

    const uint8_t* get() const { return bytes; }

private:
    uint8_t local[64];
    uint8_t* owned = nullptr;
    const uint8_t* bytes = nullptr;
};
} // namespace

//==============================================================================
XjArray::XjArray(void* storage, int elementSize_, int capacity_, int count_)
    : count(count_), capacity(capacity_), data(static_cast<uint8_t*>(storage)), elementSize(elementSize_)
{
}

XjArray::~XjArray()
{
    count = 0;
    capacity = 0;
    data = nullptr;
}

XjArray& XjArray::operator=(const XjArray& other)
{
    // copyFrom is virtual, so assigning through a base reference to a growing array still uses the
    // version that allocates.
    if (this != &other) copyFrom(other);
    return *this;
}

void XjArray::removeAll()
{
    count = 0;
}

void XjArray::copyFrom(const XjArray& other)
{
    // A mismatch leaves this array as it was: nothing is truncated or converted. For example, 10
    // elements do not go into a capacity of 8, and the old contents stay.
    if (this == &other || other.elementSize != elementSize || capacity < other.count) return;
    if (other.count > 0)
        std::memcpy(data, other.data, static_cast<size_t>(other.count) * static_cast<size_t>(elementSize));
    count = other.count;
}

void* XjArray::append(const void* element)
{
    // An element inside the storage stays readable through a growth: the old storage is retired, not freed.
    if (element == nullptr || !ensureRoom() || count >= capacity) return nullptr;
    std::memcpy(data + static_cast<size_t>(count) * static_cast<size_t>(elementSize), element,
                static_cast<size_t>(elementSize));
    ++count;
    return data;
}

void* XjArray::appendUnique(const void* element)
{
    if (indexOf(element) >= 0) return data;
    return append(element);
}

void XjArray::appendAll(const XjArray& other)
{
    // The last index is computed before anything is appended, so appending an array of 3 to itself
    // gives 6 elements and then stops. An empty other gives the range 0 to -1, which appendRange
    // rejects.
    appendRange(other, 0, other.count - 1);
}

void XjArray::appendRange(const XjArray& other, int from, int to)
{
    if (other.count <= 0 || other.elementSize != elementSize) return;
    if (from < 0 || to >= other.count || from > to) return;
    // Read each element afresh: other may be this array, whose storage moves as it grows.
    const int last = to;
    // Stops at the first element that finds no room; those appended before it remain.
    for (int i = from; i <= last; ++i)
        if (append(other.at(i)) == nullptr) return;
}

void XjArray::setAt(const void* element, int i)
{
    if (i < 0 || element == nullptr) return;
    // The copy is needed because the loop below may append several times: the first growth only
    // retires the block holding element, but the next call to ensureRoom frees it.
    ElementCopy copy(element, *this);
    if (copy.get() == nullptr) return;
    if (i < count)
    {
        std::memcpy(at(i), copy.get(), static_cast<size_t>(elementSize));
        return;
    }
    // The gap is filled with the element itself, not with zeros: with count 2, setting index 5
    // appends four copies, at 2, 3, 4 and 5.
    while (count <= i)
        if (append(copy.get()) == nullptr) return;
}

int XjArray::indexOf(const void* element) const
{
    if (element == nullptr) return -1;
    for (int i = 0; i < count; ++i)
        if (std::memcmp(at(i), element, static_cast<size_t>(elementSize)) == 0) return i;
    return -1;
}

bool XjArray::contains(const void* element) const
{
    return indexOf(element) >= 0;
}

void* XjArray::insertBefore(const void* element, int i)
{
    // Index count is refused, so nothing can be inserted into an empty array this way; callers
    // append instead. Since data is returned whether or not the insertion happened, a caller that
    // must know compares count before and after.
    if (i < 0 || i >= count || element == nullptr) return data;
    ElementCopy copy(element, *this);
    if (copy.get() == nullptr || !ensureRoom() || count >= capacity) return data;
    const auto size = static_cast<size_t>(elementSize);
    // The ranges overlap, hence memmove. With count 5 and i 2, three elements shift from 2..4 to
    // 3..5. This shift may overwrite the caller's element if it lies in the storage, which is why
    // copy was taken first.
    std::memmove(data + (i + 1) * size, data + i * size, (count - i) * size);
    std::memcpy(data + i * size, copy.get(), size);
    ++count;
    return data;
}

void* XjArray::insertAfter(const void* element, int i)
{
    if (i < 0 || i >= count || element == nullptr) return data;
    // Behind the last element there is no index that insertBefore accepts, so this case has to
    // append.
    if (i == count - 1)
    {
        append(element);
        return data;
    }
    return insertBefore(element, i + 1);
}

void XjArray::removeAt(int i)
{
    removeRange(i, 1);
}

void XjArray::removeRange(int i, int n)
{
    // Written as count - n so that a large i and n cannot overflow in a sum. With count 5,
    // removing 2 from index 3 passes (3 > 3 is false), while index 4 is refused and nothing is
    // removed.
    if (i < 0 || n <= 0 || i > count - n) return;
    const auto size = static_cast<size_t>(elementSize);
    std::memmove(data + i * size, data + (i + n) * size, (count - i - n) * size);
    count -= n;
}

void* XjArray::pointerAt(int i) const
{
    const void* element = at(i);
    if (element == nullptr) return nullptr;
    void* p = nullptr;
    // Elements narrower than a pointer fill only its first bytes and the rest stay zero; wider
    // elements contribute only their leading bytes.
    std::memcpy(&p, element, std::min(sizeof(p), static_cast<size_t>(elementSize)));
    return p;
}

int XjArray::indexOfPointer(const void* p) const
{
    for (int i = 0; i < count; ++i)
        if (pointerAt(i) == p) return i;
    return -1;
}

void XjArray::reverse()
{
    for (int i = 0, j = count - 1; i < j; ++i, --j)
        swap(i, j);
}

void XjArray::swap(int i, int j)
{
    if (count < 2 || i == j || i < 0 || j < 0 || i >= count || j >= count) return;
    uint8_t buffer[64];
    uint8_t* a = static_cast<uint8_t*>(at(i));
    uint8_t* b = static_cast<uint8_t*>(at(j));
    // Exchanges the elements in pieces of at most 64 bytes, so no size needs an allocation: 100
    // bytes go as 64 and then 36.
    for (int done = 0; done < elementSize; done += static_cast<int>(sizeof(buffer)))
    {
        const auto piece = static_cast<size_t>(std::min<int>(sizeof(buffer), elementSize - done));
        std::memcpy(buffer, a + done, piece);
        std::memcpy(a + done, b + done, piece);
        std::memcpy(b + done, buffer, piece);
    }
}

void XjArray::move(int from, int to)
{
    if (from == to || from < 0 || to < 0 || from >= count || to >= count) return;
    // Inserts a copy at the target before removing the original, so one spare slot is needed for a
    // moment. The count checks below skip the removal when the insertion found no room, which
    // would otherwise lose the element.
    ElementCopy copy(at(from), *this);
    if (copy.get() == nullptr) return;
    const int before = count;
    if (from < to)
    {
        // Moving 1 to 3 in A B C D gives A B C D B, then removing index 1 leaves A C D B. The
        // original lies before the insertion, so its index has not changed.
        insertAfter(copy.get(), to);
        if (count > before) removeAt(from);
    }
    else
    {
        // Moving 3 to 1 in A B C D gives A D B C D. The insertion pushed the original up by one,
        // so index 4 is removed, leaving A D B C.
        insertBefore(copy.get(), to);
        if (count > before) removeAt(from + 1);
    }
}

void XjArray::reset()
{
    growBy = 32;
    growFactor = 1;
    elementSize = 8;
    count = 0;
    capacity = 0;
    data = nullptr;
    retired = nullptr;
}

bool XjArray::ensureRoom()
{
    return count < capacity;
}

NIMBRA_HOT_PATH void* XjArray::at(int i) const
{
    if (i < 0 || i >= count) return nullptr;
    return data + static_cast<size_t>(i) * static_cast<size_t>(elementSize);
}

void XjArray::setElementSize(int size)
{
    // Existing elements cannot be reinterpreted at another size. In a growing array the virtual
    // removeAll also releases the storage, whose capacity was counted in elements of the old size.
    if (size != elementSize) removeAll();
    elementSize = size;
}

void XjArray::setGrowBy(int n)
{
    growBy = n > 0 ? n : 1;
}

void XjArray::setGrowFactor(int n)
{
    growFactor = n > 0 ? n : 1;
}

//==============================================================================
XjDynArray::XjDynArray() : XjDynArray(8) {}

XjDynArray::XjDynArray(int elementSize_)
{
    XjDynArray::reset();
    elementSize = elementSize_;
}

XjDynArray::XjDynArray(const XjDynArray& other) : XjArray()
{
    XjArray::reset();
    XjDynArray::copyFrom(other);
}

XjDynArray::~XjDynArray()
{
    std::free(data);
    std::free(retired);
    data = nullptr;
    retired = nullptr;
}

XjDynArray& XjDynArray::operator=(const XjDynArray& other)
{
    if (this != &other) copyFrom(other);
    return *this;
}

void XjDynArray::removeAll()
{
    std::free(data);
    std::free(retired);
    data = nullptr;
    retired = nullptr;
    count = 0;
    capacity = 0;
}

void XjDynArray::copyFrom(const XjArray& other)
{
    // Copying from itself must stop here, because removeAll would free the source. The copy takes
    // over the other's capacity as well as its count, and its element size replaces the current
    // one. If the allocation fails, the array is left empty.
    if (this == &other) return;
    removeAll();
    elementSize = other.elementSize;
    growBy = other.growBy;
    growFactor = other.growFactor;
    if (other.data == nullptr || other.capacity <= 0) return;

    const size_t bytes = static_cast<size_t>(other.capacity) * static_cast<size_t>(other.elementSize);
    data = static_cast<uint8_t*>(std::malloc(bytes));
    if (data == nullptr) return;
    capacity = other.capacity;
    count = other.count;
    std::memcpy(data, other.data, static_cast<size_t>(count) * static_cast<size_t>(elementSize));
}

bool XjDynArray::reserve(int n)
{
    // ensureRoom keeps the last slot free, so n elements need n + 1 places.
    if (n < 0 || n + 1 <= capacity) return n >= 0;
    // The count covers elements already present: reserve(10) gives capacity 11, and the tenth
    // append sees count 9, where 10 <= 10 holds, so it does not grow. The replaced block goes to
    // retired just as in a growth, and growBy is left alone.
    auto* storage = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(n + 1) * static_cast<size_t>(elementSize)));
    if (storage == nullptr) return false;
    if (count > 0) std::memcpy(storage, data, static_cast<size_t>(count) * static_cast<size_t>(elementSize));
    std::free(retired);
    retired = data;
    data = storage;
    capacity = n + 1;
    return true;
}

bool XjDynArray::ensureRoom()
{
    // The block from the previous growth goes on each call, even when no growth follows, so at
    // most one old block is kept.
    if (retired != nullptr)
    {
        std::free(retired);
        retired = nullptr;
    }
    // Grows one element early: the last slot is never filled.
    if (count + 1 <= capacity - 1) return true;

    // With the defaults, an empty array gets capacity 32 and grows to 64 when the append at count
    // 31 finds 32 <= 31 false. With growFactor 2 the step doubles after each growth, giving
    // capacities 32, 96 and 224.
    const int newCapacity = capacity + (growBy > 0 ? growBy : 1);
    auto* storage = static_cast<uint8_t*>(
        std::malloc(static_cast<size_t>(newCapacity) * static_cast<size_t>(elementSize)));
    if (storage == nullptr) return false;
    if (count > 0) std::memcpy(storage, data, static_cast<size_t>(count) * static_cast<size_t>(elementSize));
    // The old storage stays readable until the next call that needs room.
    retired = data;
    data = storage;
    capacity = newCapacity;
    growBy *= growFactor;
    return true;
}

void XjDynArray::clearKeepingStorage()
{
    // Unlike removeAll, this lets the array be refilled up to its former capacity without
    // allocating.
    count = 0;
}

void XjDynArray::sortWithCompanions(XjArray** companions, int companionCount,
                                    int (*compare)(const void*, const void*))
{
    // Sorts the elements first, then works out which old position each one came from and applies
    // the same permutation to the companions. The byte order used for the lookup need not agree
    // with compare; it only has to bring identical elements together.
    if (count < 2 || compare == nullptr) return;
    const auto size = static_cast<size_t>(elementSize);
    const std::vector<uint8_t> unsorted(data, data + static_cast<size_t>(count) * size);
    std::qsort(data, static_cast<size_t>(count), size, compare);

    // Unsorted positions ordered by their bytes, position breaking ties, so that
    // every run of byte-equal elements is found by one binary search and handed
    // out in turn: each element keeps its own companion, even among equals.
    std::vector<int> byBytes(static_cast<size_t>(count));
    for (int i = 0; i < count; ++i)
        byBytes[static_cast<size_t>(i)] = i;
    auto bytesOf = [&](int k) { return unsorted.data() + static_cast<size_t>(k) * size; };
    std::sort(byBytes.begin(), byBytes.end(),
              [&](int a, int b)
              {
                  const int c = std::memcmp(bytesOf(a), bytesOf(b), size);
                  return c != 0 ? c < 0 : a < b;
              });

    std::vector<int> origin(static_cast<size_t>(count));
    std::vector<int> taken(static_cast<size_t>(count), 0);
    for (int j = 0; j < count; ++j)
    {
        const auto* element = static_cast<const uint8_t*>(at(j));
        auto first =
            std::lower_bound(byBytes.begin(), byBytes.end(), element,
                             [&](int k, const uint8_t* e) { return std::memcmp(bytesOf(k), e, size) < 0; });
        const auto run = static_cast<size_t>(first - byBytes.begin());
        // taken[run] counts how many of a run of equals have been handed out. For 3, 1, 3 byBytes
        // is 1, 0, 2; the sorted 1, 3, 3 get origins 1, 0, 2, so companions a, b, c become b, a,
        // c.
        origin[static_cast<size_t>(j)] = byBytes[run + static_cast<size_t>(taken[run]++)];
    }

    for (int c = 0; c < companionCount; ++c)
    {
        XjArray* companion = companions != nullptr ? companions[c] : nullptr;
        // A companion with fewer elements than this array is left untouched; in a longer one the
        // elements from count on keep their places.
        if (companion == nullptr || companion->count < count) continue;
        const auto companionSize = static_cast<size_t>(companion->elementSize);
        // The reordering writes over the companion in place, so it has to read from a snapshot.
        const std::vector<uint8_t> before(
            companion->data, companion->data + static_cast<size_t>(companion->count) * companionSize);
        for (int j = 0; j < count; ++j)
            std::memcpy(companion->data + static_cast<size_t>(j) * companionSize,
                        before.data() + static_cast<size_t>(origin[static_cast<size_t>(j)]) * companionSize,
                        companionSize);
    }
}

//==============================================================================
namespace
{
template <typename T> T& elementForWriting(XjDynArray& array, int i)
{
    // One scratch value per type and thread, zeroed each time it is handed out so that an earlier
    // stray write is not read back. The same scratch also serves when the array cannot grow.
    static thread_local T scratch{};
    if (i < 0)
    {
        // No element can live at a negative index; writes land in scratch space.
        scratch = T{};
        return scratch;
    }
    if (i >= array.count)
    {
        const T zero{};
        // Storing a zero first makes setAt fill the gap with zeros, whereas set fills it with the
        // new value. With count 2, writing [5] = 7 leaves zeros at 2 to 4, but set(5, 7) puts 7 in
        // all of 2 to 5.
        array.setAt(&zero, i);
        if (i >= array.count)
        {
            scratch = T{};
            return scratch;
        }
    }
    // The reference points into the current storage, so it must not be used after a later
    // insertion, which may replace that storage.
    return *static_cast<T*>(array.at(i));
}

template <typename T> T elementForReading(const XjArray& array, int i)
{
    // Needs an elementSize of at least sizeof(T), which the typed constructors set up.
    const void* element = array.at(i);
    if (element == nullptr) return T{};
    T value;
    std::memcpy(&value, element, sizeof(T));
    return value;
}
} // namespace

XjFloatArray::XjFloatArray() : XjDynArray(4) {}

float XjFloatArray::get(int i) const
{
    return elementForReading<float>(*this, i);
}

float& XjFloatArray::operator[](int i)
{
    return elementForWriting<float>(*this, i);
}

void XjFloatArray::set(int i, float v)
{
    setAt(&v, i);
}

//==============================================================================
XjIntArray::XjIntArray() : XjDynArray(4) {}

int XjIntArray::get(int i) const
{
    return elementForReading<int32_t>(*this, i);
}

int& XjIntArray::operator[](int i)
{
    return elementForWriting<int32_t>(*this, i);
}

void XjIntArray::set(int i, int v)
{
    setAt(&v, i);
}

bool XjIntArray::contains(int v) const
{
    return indexOf(&v) >= 0;
}

void XjIntArray::addUnique(int v)
{
    if (!contains(v)) append(&v);
}

int XjIntArray::insertSorted(int v, int tolerance)
{
    // insertBefore and insertAfter both refuse an empty array, so the first value is appended.
    if (count == 0)
    {
        append(&v);
        return 1;
    }
    const auto* values = reinterpret_cast<const int32_t*>(data);
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        if (values[mid] == v) return 0;
        if (values[mid] < v)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    // After the search hi is the last smaller value and lo = hi + 1 the first larger one, so only
    // these two can be too close. In 10, 20, 30 with tolerance 2, 22 is refused (22 - 20 <= 2) and
    // 23 goes in after 20. The 64-bit differences cannot overflow.
    if (tolerance > 0)
    {
        if (hi >= 0 && static_cast<int64_t>(v) - values[hi] <= tolerance) return 0;
        if (lo < count && static_cast<int64_t>(values[lo]) - v <= tolerance) return 0;
    }
    if (hi < 0)
        insertBefore(&v, 0);
    else
        insertAfter(&v, hi);
    return 1;
}

int XjIntArray::max() const
{
    int largest = INT32_MIN;
    for (int i = 0; i < count; ++i)
        largest = std::max(largest, get(i));
    return largest == INT32_MIN ? kNoValue : largest;
}

int XjIntArray::floorValue(int v) const
{
    // In an ascending array this is the largest value not above v: in 10, 20, 30, asking for 25
    // gives 20 and asking for 5 gives kNoValue.
    for (int i = count - 1; i >= 0; --i)
        if (get(i) <= v) return get(i);
    return kNoValue;
}

void XjIntArray::sort(bool ascending)
{
    auto up = [](const void* a, const void* b)
    {
        const int32_t x = *static_cast<const int32_t*>(a);
        const int32_t y = *static_cast<const int32_t*>(b);
        // Comparing instead of subtracting keeps the sign right for values far apart, where a
        // difference would overflow.
        return (x > y) - (x < y);
    };
    auto down = [](const void* a, const void* b)
    {
        const int32_t x = *static_cast<const int32_t*>(a);
        const int32_t y = *static_cast<const int32_t*>(b);
        return (x < y) - (x > y);
    };
    // The unary plus turns both lambdas into plain function pointers, giving the conditional one
    // common type that qsort accepts.
    if (count > 1) std::qsort(data, static_cast<size_t>(count), sizeof(int32_t), ascending ? +up : +down);
}

//==============================================================================
XjPointerArray::XjPointerArray() : XjDynArray(8) {}

NIMBRA_HOT_PATH void* XjPointerArray::get(int i) const
{
    return elementForReading<void*>(*this, i);
}

void*& XjPointerArray::operator[](int i)
{
    return elementForWriting<void*>(*this, i);
}

void XjPointerArray::set(int i, void* v)
{
    setAt(&v, i);
}

int XjPointerArray::insertSorted(void* p)
{
    if (count == 0)
    {
        append(&p);
        return 1;
    }
    // Pointers are ordered as integers, because comparing unrelated pointers with < has no
    // guaranteed result. The binary search relies on the array already being in this order.
    const auto key = reinterpret_cast<uintptr_t>(p);
    int lo = 0;
    int hi = count - 1;
    while (lo <= hi)
    {
        const int mid = lo + (hi - lo) / 2;
        const auto value = reinterpret_cast<uintptr_t>(get(mid));
        if (value == key) return 0;
        if (value < key)
            lo = mid + 1;
        else
            hi = mid - 1;
    }
    if (hi < 0)
        insertBefore(&p, 0);
    else
        insertAfter(&p, hi);
    return 1;
}

//==============================================================================
AssociativeArray::AssociativeArray() : XjDynArray(static_cast<int>(sizeof(AssociativePair))) {}

AssociativePair* AssociativeArray::find(int key) const
{
    // With duplicate keys the lowest index wins. The returned pair lies in the array's storage, so
    // its value can be changed in place, but the pointer must not be kept across insertions or
    // removals.
    const int i = indexOfKey(key);
    return i >= 0 ? static_cast<AssociativePair*>(at(i)) : nullptr;
}

int AssociativeArray::indexOfKey(int key) const
{
    for (int i = 0; i < count; ++i)
        if (static_cast<const AssociativePair*>(at(i))->key == key) return i;
    return -1;
}

bool AssociativeArray::getValue(int key, int& out) const
{
    const AssociativePair* pair = find(key);
    // out keeps its former value when the key is absent, so a caller can preset a default.
    if (pair == nullptr) return false;
    out = pair->value;
    return true;
}
