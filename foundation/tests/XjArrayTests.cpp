/*
 * Exercises the growable, fixed-storage and typed arrays through their public fields as well as
 * their methods, so capacity, storage moves and retired blocks are checked along with the
 * contents. Small helpers turn an array into a standard vector or string, which lets a test state
 * its whole expected content in one line. Out-of-range indexes and mismatched element sizes are
 * tried beside valid calls, and the array must then stay as it was. The sorting tests use seeded
 * random data, so a failure repeats on the next run.
 */
#include "foundation/XjArray.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <random>
#include <string>
#include <vector>

namespace
{
std::vector<int> valuesOf(const XjIntArray& a)
{
    std::vector<int> v;
    for (int i = 0; i < a.count; ++i)
        v.push_back(a.get(i));
    return v;
}

// append takes the address of an element and copies the bytes behind it, so passing the address of
// the loop variable is fine.
XjIntArray intsOf(std::initializer_list<int> values)
{
    XjIntArray a;
    for (int v : values)
        a.append(&v);
    return a;
}

std::string charsOf(const XjArray& a)
{
    std::string s;
    for (int i = 0; i < a.count; ++i)
        s += *static_cast<const char*>(a.at(i));
    return s;
}

// The terminating zero is not stored; readers must go by count and not treat data as a C string.
XjDynArray charArray(const char* text)
{
    XjDynArray a(1);
    for (const char* p = text; *p != 0; ++p)
        a.append(p);
    return a;
}

// Comparing twice instead of subtracting avoids signed overflow for values far apart. For 3 and 5
// the result is 0 - 1 = -1; for equal values it is 0.
int compareInts(const void* a, const void* b)
{
    const int x = *static_cast<const int*>(a);
    const int y = *static_cast<const int*>(b);
    return (x > y) - (x < y);
}
} // namespace

TEST(XjDynArrayTest, GrowsOneElementEarly)
{
    XjIntArray a;
    EXPECT_EQ(a.capacity, 0);
    // Stops at 31 because that is the most the first block of 32 takes before growing.
    for (int i = 0; i < 31; ++i)
        a.append(&i);
    EXPECT_EQ(a.capacity, 32);
    EXPECT_EQ(a.count, 31);
    EXPECT_EQ(a.retired, nullptr) << "the first growth had no storage to retire";

    const uint8_t* before = a.data;
    const int v = 31;
    // The 32nd element would still fit in the last free slot, yet the array grows to 64 first: one
    // slot is kept spare. Code that relies on count reaching capacity would therefore never see it
    // here.
    a.append(&v);
    EXPECT_EQ(a.capacity, 64);
    EXPECT_EQ(a.count, 32);
    // The outgrown storage is still readable until the next call that needs room.
    ASSERT_EQ(a.retired, before);
    EXPECT_EQ(reinterpret_cast<const int*>(a.retired)[30], 30);
    // There is plenty of room for this element, but the call still releases the retired block. A
    // pointer into old storage thus survives one append after the growth that retired it, not two.
    a.append(&v);
    EXPECT_EQ(a.retired, nullptr);
    for (int i = 0; i < 32; ++i)
        EXPECT_EQ(a.get(i), i);
}

TEST(XjDynArrayTest, ReserveMakesRoomOnceAndKeepsTheElements)
{
    XjIntArray a;
    for (int i = 0; i < 5; ++i)
        a.append(&i);
    // One growth up front covers all 200 elements, so pointers taken after it stay valid during
    // the appends that follow.
    ASSERT_TRUE(a.reserve(200));
    const uint8_t* storage = a.data;
    for (int i = 5; i < 200; ++i)
        a.append(&i);
    EXPECT_EQ(a.data, storage) << "appending within the reserve never moves the storage";
    for (int i = 0; i < 200; ++i)
        EXPECT_EQ(a.get(i), i);
    EXPECT_TRUE(a.reserve(10)) << "a smaller reserve keeps what is there";
    EXPECT_EQ(a.data, storage);
    // A negative size is refused with false rather than treated as nothing to do.
    EXPECT_FALSE(a.reserve(-1));
}

TEST(XjDynArrayTest, GrowthFollowsGrowByAndFactor)
{
    XjDynArray a(2);
    // Zero would mean never growing, so it is raised to 1.
    a.setGrowBy(0);
    EXPECT_EQ(a.growBy, 1);
    a.setGrowBy(4);
    // The step is multiplied after each growth. Starting at 4 with factor 2, capacity goes 0 + 4 =
    // 4, then + 8 = 12, then + 16 = 28, and the next step is left at 32. With one slot kept spare,
    // those growths happen at the 1st, 4th and 12th element, and 28 is enough for the remaining
    // ones up to 20.
    a.setGrowFactor(2);
    std::vector<int> capacities;
    for (int16_t i = 0; i < 20; ++i)
    {
        a.append(&i);
        if (capacities.empty() || capacities.back() != a.capacity) capacities.push_back(a.capacity);
    }
    EXPECT_EQ(capacities, (std::vector<int>{4, 12, 28}));
    EXPECT_EQ(a.growBy, 32);
}

TEST(XjDynArrayTest, AppendFromItselfSurvivesGrowth)
{
    XjIntArray a = intsOf({7});
    for (int i = 0; i < 100; ++i)
        a.append(a.at(a.count - 1)); // the element lives in the storage that grows
    EXPECT_EQ(a.count, 101);
    for (int i = 0; i < a.count; ++i)
        ASSERT_EQ(a.get(i), 7);

    // Indexes 101 to 300 do not exist yet, so each is filled with the value of element 0. The
    // source pointer refers to storage that is replaced on the way, so the value has to outlive
    // that block.
    a.setAt(a.at(0), 300); // many growths while copying an element of the array
    EXPECT_EQ(a.count, 301);
    EXPECT_EQ(a.get(300), 7);

    XjIntArray b = intsOf({1, 2, 3});
    // The number of elements to copy has to be the count before the call. A loop that compared
    // against the growing count would keep finding new elements to append.
    b.appendAll(b);
    EXPECT_EQ(valuesOf(b), (std::vector<int>{1, 2, 3, 1, 2, 3}));
}

TEST(XjDynArrayTest, SetAtFillsTheGap)
{
    XjIntArray a;
    const int x = 9;
    // Setting past the end of an empty array creates indexes 0 to 5, and the skipped ones get the
    // same value rather than zero.
    a.setAt(&x, 5);
    EXPECT_EQ(valuesOf(a), std::vector<int>(6, 9));
    const int y = 1;
    a.setAt(&y, 2);
    // A negative index is ignored, while index 2 above overwrites just that one element.
    a.setAt(&y, -1);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{9, 9, 1, 9, 9, 9}));
}

TEST(XjDynArrayTest, InsertRemoveAndRanges)
{
    XjIntArray a = intsOf({1, 2, 3});
    const int x = 0;
    a.insertBefore(&x, 3); // i == count: nothing
    a.insertBefore(&x, -1);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{1, 2, 3}));
    a.insertAfter(&x, 2); // after the last: appends
    EXPECT_EQ(valuesOf(a), (std::vector<int>{1, 2, 3, 0}));
    const int y = 5;
    a.insertBefore(&y, 0);
    // After the insert at 0 the array is 5, 1, 2, 3, 0, so index 2 holds the 2 and the new 5 lands
    // between it and the 3.
    a.insertAfter(&y, 2);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{5, 1, 2, 5, 3, 0}));
    // Element 4 is a 3, but opening the gap at index 1 shifts it to index 5 and leaves the old 5
    // at index 4. The value must be taken before the shift, or a 5 would be inserted.
    a.insertBefore(a.at(4), 1); // an element of the array itself
    EXPECT_EQ(valuesOf(a), (std::vector<int>{5, 3, 1, 2, 5, 3, 0}));

    a.removeAt(7);
    a.removeAt(-1);
    a.removeAt(0);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{3, 1, 2, 5, 3, 0}));
    // The arguments are a start and a length. Six elements remain, so 4 + 3 = 7 runs past the end
    // and the whole call is dropped instead of being cut to fit.
    a.removeRange(4, 3); // past the end: nothing
    a.removeRange(-1, 1);
    a.removeRange(1, 2);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{3, 5, 3, 0}));

    // The search compares the bytes of the element, not the address that is passed in, so a local
    // variable can be looked up.
    EXPECT_EQ(a.indexOf(&y), 1);
    EXPECT_EQ(a.indexOf(nullptr), -1);
    EXPECT_TRUE(a.contains(3));
    EXPECT_FALSE(a.contains(4));
    a.appendUnique(&y);
    EXPECT_EQ(a.count, 4);

    XjIntArray b;
    b.appendRange(a, 1, 2);
    b.appendRange(a, 2, 9); // beyond other's elements: nothing
    b.appendRange(a, -1, 0);
    EXPECT_EQ(valuesOf(b), (std::vector<int>{5, 3}));
    XjDynArray bytes(1);
    bytes.appendAll(a); // other element size: nothing
    EXPECT_EQ(bytes.count, 0);
}

TEST(XjDynArrayTest, MoveReverseSwap)
{
    XjDynArray a = charArray("abcde");
    // The moved element is lifted out and those between the two positions close up: moving e from
    // 4 to 1 pushes b, c and d one place right. In the opposite direction, from 1 to 4, they slide
    // left.
    a.move(4, 1);
    EXPECT_EQ(charsOf(a), "aebcd");
    XjDynArray b = charArray("abcde");
    b.move(1, 4);
    EXPECT_EQ(charsOf(b), "acdeb");
    b.move(2, 2);
    // Index 5 is one past the last of five elements, so nothing moves.
    b.move(0, 5);
    EXPECT_EQ(charsOf(b), "acdeb");
    b.reverse();
    EXPECT_EQ(charsOf(b), "bedca");
    b.swap(0, 4);
    b.swap(1, 9);
    EXPECT_EQ(charsOf(b), "aedcb");

    // Large elements swap in 64-byte pieces.
    struct Big
    {
        // 150 bytes make two full pieces of 64 and a rest of 22, so the partial last piece is
        // covered too.
        char bytes[150];
    };
    XjDynArray big(static_cast<int>(sizeof(Big)));
    Big x, y;
    std::memset(x.bytes, 'x', sizeof(x.bytes));
    std::memset(y.bytes, 'y', sizeof(y.bytes));
    big.append(&x);
    big.append(&y);
    big.swap(0, 1);
    EXPECT_EQ(std::memcmp(big.at(0), &y, sizeof(Big)), 0);
    EXPECT_EQ(std::memcmp(big.at(1), &x, sizeof(Big)), 0);
    big.move(1, 0);
    EXPECT_EQ(std::memcmp(big.at(0), &x, sizeof(Big)), 0);
}

TEST(XjDynArrayTest, CopyAndLifecycle)
{
    XjIntArray a = intsOf({1, 2, 3});
    a.setGrowBy(7);
    XjIntArray b;
    // Assignment takes over capacity and growth step along with the elements, but into storage of
    // its own.
    b = a;
    EXPECT_EQ(valuesOf(b), valuesOf(a));
    EXPECT_EQ(b.capacity, a.capacity);
    EXPECT_EQ(b.growBy, 7);
    EXPECT_NE(b.data, a.data);
    const XjIntArray& self = b;
    // Assigning an array to itself must not free the storage before reading from it.
    b = self;
    EXPECT_EQ(b.count, 3);

    XjDynArray copy(a);
    EXPECT_EQ(copy.elementSize, 4);
    EXPECT_EQ(copy.count, 3);

    XjDynArray empty;
    // Copying an array that has no storage releases the target's block as well, rather than just
    // setting its count to 0.
    b.copyFrom(empty);
    EXPECT_EQ(b.count, 0);
    EXPECT_EQ(b.data, nullptr);

    uint8_t* storage = a.data;
    a.clearKeepingStorage();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.data, storage);
    // Setting the size it already has keeps the block. A different size, as below, drops the
    // storage, since the old bytes could not be indexed with the new stride.
    a.setElementSize(4);
    EXPECT_EQ(a.data, storage);
    a.setElementSize(8);
    EXPECT_EQ(a.data, nullptr);
    EXPECT_EQ(a.elementSize, 8);

    EXPECT_EQ(a.pointerAt(0), nullptr);
    XjPointerArray p;
    int target = 0;
    // Setting index 0 of an empty array adds the element, so no append is needed first.
    p.set(0, &target);
    EXPECT_EQ(p.pointerAt(0), &target);
    EXPECT_EQ(p.indexOfPointer(&target), 0);
    EXPECT_EQ(p.indexOfPointer(nullptr), -1);
}

TEST(XjArrayTest, FixedStorageNeverGrows)
{
    int storage[3] = {};
    // The array borrows the caller's buffer: elements of 4 bytes, room for 3, none in use. It must
    // not outlive that buffer.
    XjArray a(storage, 4, 3, 0);
    for (int i = 1; i <= 3; ++i)
        EXPECT_NE(a.append(&i), nullptr);
    const int four = 4;
    EXPECT_EQ(a.append(&four), nullptr);
    // A full array refuses the insert but returns the start of the storage, not null, so unlike
    // with append the result does not tell whether the element went in.
    EXPECT_EQ(a.insertBefore(&four, 0), storage);
    EXPECT_EQ(storage[0], 1);
    EXPECT_EQ(a.count, 3);

    XjDynArray bytes = charArray("ab");
    a.copyFrom(bytes); // other element size: unchanged
    EXPECT_EQ(a.count, 3);
    XjIntArray four_ = intsOf({5, 6, 7, 8});
    // Four elements exceed the room for three, and nothing is copied rather than the first three.
    a.copyFrom(four_); // does not fit: unchanged
    EXPECT_EQ(storage[0], 1);
    XjIntArray two = intsOf({5, 6});
    a.copyFrom(two);
    EXPECT_EQ(a.count, 2);
    EXPECT_EQ(storage[1], 6);

    // The count drops to 0 while the borrowed buffer stays attached, so the array can be filled
    // again.
    a.removeAll();
    EXPECT_EQ(a.count, 0);
    EXPECT_EQ(a.data, reinterpret_cast<uint8_t*>(storage));
    // Access is limited by count, not capacity: the buffer still holds old numbers, but no element
    // exists.
    EXPECT_EQ(a.at(0), nullptr);
}

TEST(XjTypedArrayTest, GetSetAndIndexing)
{
    XjIntArray ints;
    EXPECT_EQ(ints.get(3), 0);
    EXPECT_EQ(ints.get(-1), 0);
    // Indexing past the end extends the array and sets the new elements before it to zero. Even a
    // read through [] can do this, so get is the one to use where the array must not grow.
    ints[2] = 5;
    EXPECT_EQ(valuesOf(ints), (std::vector<int>{0, 0, 5}));
    ints.set(0, 4);
    ints[-1] = 99; // no element there: written nowhere
    EXPECT_EQ(valuesOf(ints), (std::vector<int>{4, 0, 5}));

    XjFloatArray floats;
    EXPECT_EQ(floats.get(0), 0.0f);
    floats[1] = 2.5f;
    EXPECT_EQ(floats.count, 2);
    EXPECT_EQ(floats.get(0), 0.0f);
    EXPECT_EQ(floats.get(1), 2.5f);
    floats.set(0, -1.0f);
    EXPECT_EQ(floats[0], -1.0f);

    XjPointerArray pointers;
    int target = 0;
    EXPECT_EQ(pointers.get(0), nullptr);
    pointers[1] = &target;
    EXPECT_EQ(pointers.get(0), nullptr);
    EXPECT_EQ(pointers.get(1), &target);
}

TEST(XjIntArrayTest, SortedAndValueQueries)
{
    XjIntArray a = intsOf({10, 20});
    // The second argument is a minimum distance. 12 lies 2 from 10 and 18 lies 2 from 20, so both
    // are rejected, while 15 is 5 away from each. With a distance of 0 only an equal value is
    // rejected.
    EXPECT_EQ(a.insertSorted(12, 2), 0);
    EXPECT_EQ(a.insertSorted(18, 2), 0);
    EXPECT_EQ(a.insertSorted(15, 2), 1);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{10, 15, 20}));
    EXPECT_EQ(a.insertSorted(15, 0), 0);
    EXPECT_EQ(a.insertSorted(1, 0), 1);
    EXPECT_EQ(a.insertSorted(30, 0), 1);
    EXPECT_EQ(a.insertSorted(11, 0), 1);
    EXPECT_EQ(valuesOf(a), (std::vector<int>{1, 10, 11, 15, 20, 30}));
    XjIntArray empty;
    // With no neighbours to be too close to, the first value goes in whatever the distance.
    EXPECT_EQ(empty.insertSorted(3, 5), 1);
    EXPECT_EQ(valuesOf(empty), (std::vector<int>{3}));

    EXPECT_EQ(XjIntArray().max(), -23662);
    // The same value as for an empty array comes back even though an element exists, so the result
    // cannot tell the two cases apart and elements below -23662 are not reported.
    EXPECT_EQ(intsOf({INT32_MIN}).max(), -23662);
    EXPECT_EQ(intsOf({-5, 3, -1}).max(), 3);
    EXPECT_EQ(intsOf({7, 9}).floorValue(5), -23662);
    EXPECT_EQ(intsOf({7, 2, 9, 4}).floorValue(5), 4); // scanned from the last element down

    // 10 is already there and 12 is not, so six elements become seven.
    a.addUnique(10);
    a.addUnique(12);
    EXPECT_EQ(a.count, 7);

    // Sorting against the standard library's order, with many equal values.
    std::mt19937 random(7);
    XjIntArray r;
    std::vector<int> expected;
    for (int i = 0; i < 500; ++i)
    {
        // The cast comes before the subtraction because the generator is unsigned: 3 - 10 has to
        // give -7, not wrap around. The values run from -10 to 9, about 25 copies of each.
        const int v = static_cast<int>(random() % 20) - 10;
        r.append(&v);
        expected.push_back(v);
    }
    std::sort(expected.begin(), expected.end());
    r.sort(true);
    EXPECT_EQ(valuesOf(r), expected);
    r.sort(false);
    std::reverse(expected.begin(), expected.end());
    EXPECT_EQ(valuesOf(r), expected);
}

TEST(XjPointerArrayTest, InsertSortedByAddress)
{
    // The cells belong to one array, which gives their addresses a defined order. Inserting 2, 0,
    // 3, 1 then covers an empty array, the front, the end and the middle.
    int cells[4] = {};
    XjPointerArray p;
    EXPECT_EQ(p.insertSorted(&cells[2]), 1);
    EXPECT_EQ(p.insertSorted(&cells[0]), 1);
    EXPECT_EQ(p.insertSorted(&cells[3]), 1);
    EXPECT_EQ(p.insertSorted(&cells[1]), 1);
    EXPECT_EQ(p.insertSorted(&cells[1]), 0);
    ASSERT_EQ(p.count, 4);
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(p.get(i), &cells[i]);
}

TEST(AssociativeArrayTest, FindsFirstPairOfAKey)
{
    AssociativeArray a;
    for (AssociativePair pair : {AssociativePair{3, 30}, AssociativePair{5, 50}, AssociativePair{3, 31}})
        a.append(&pair);
    EXPECT_EQ(a.elementSize, 8);
    EXPECT_EQ(a.indexOfKey(3), 0);
    EXPECT_EQ(a.indexOfKey(5), 1);
    EXPECT_EQ(a.indexOfKey(4), -1);
    ASSERT_NE(a.find(5), nullptr);
    EXPECT_EQ(a.find(5)->value, 50);
    EXPECT_EQ(a.find(9), nullptr);
    int value = -1;
    // Key 3 is stored twice, and the earlier pair wins with 30. On a missing key the output
    // variable keeps its previous value, so callers can preset a default.
    EXPECT_TRUE(a.getValue(3, value));
    EXPECT_EQ(value, 30);
    value = -1;
    EXPECT_FALSE(a.getValue(4, value));
    EXPECT_EQ(value, -1);
}

TEST(XjDynArrayTest, SortWithCompanionsKeepsPairsTogether)
{
    // Keys with many repeats; the companions are a permutation of 0..n-1, so
    // after the sort each must still be unique and sit beside its own key.
    std::mt19937 random(11);
    const int n = 200;
    XjIntArray keys;
    XjIntArray ids;
    XjDynArray names(16);
    std::vector<int> keyOfId(n);
    std::vector<int> permutation(n);
    for (int i = 0; i < n; ++i)
        permutation[i] = i;
    std::shuffle(permutation.begin(), permutation.end(), random);
    for (int i = 0; i < n; ++i)
    {
        const int key = static_cast<int>(random() % 7);
        const int id = permutation[i];
        keys.append(&key);
        ids.append(&id);
        // Zero-filling matters because append copies all 16 bytes, including those behind the
        // short text.
        char name[16] = {};
        std::snprintf(name, sizeof(name), "id%d", id);
        names.append(name);
        // Records the pairing before the sort, indexed by id, so it can be checked afterwards
        // wherever the id ends up.
        keyOfId[id] = key;
    }
    XjIntArray shortCompanion = intsOf({1, 2, 3});

    XjArray* companions[] = {&ids, &names, &shortCompanion};
    // Each swap of two keys has to be repeated in every companion. The order among equal keys is
    // left open: the checks below demand ascending keys and intact pairs, not a stable sort.
    keys.sortWithCompanions(companions, 3, compareInts);

    std::vector<bool> seen(n, false);
    for (int j = 0; j < n; ++j)
    {
        if (j > 0)
        {
            ASSERT_LE(keys.get(j - 1), keys.get(j));
        }
        const int id = ids.get(j);
        ASSERT_FALSE(seen[id]) << "companion " << id << " duplicated";
        seen[id] = true;
        EXPECT_EQ(keyOfId[id], keys.get(j));
        EXPECT_EQ(std::string(static_cast<const char*>(names.at(j))), "id" + std::to_string(id));
    }
    EXPECT_EQ(valuesOf(shortCompanion), (std::vector<int>{1, 2, 3})); // too short: left alone
}
