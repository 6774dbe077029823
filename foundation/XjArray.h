#pragma once

#include <cstdint>

/**
    An array of fixed-size elements over storage that the caller supplies; it never grows.

    Elements are plain bytes: they are copied, compared and moved with memory
    copies and byte comparisons, never constructed or destroyed.
*/
class XjArray
{
public:
    /** Elements in use. */
    int32_t count = 0;
    /** Elements the storage can hold. */
    int32_t capacity = 0;
    /** The storage: capacity elements of elementSize bytes. */
    uint8_t* data = nullptr;
    /** Bytes per element. */
    int32_t elementSize = 8;
    /** Storage replaced by the last growth, released later (growing arrays only). */
    uint8_t* retired = nullptr;
    /** Elements added at the next growth. */
    int32_t growBy = 32;
    /** Factor applied to growBy after each growth. */
    int32_t growFactor = 1;

    XjArray() = default;
    /** An array over caller storage. */
    XjArray(void* storage, int elementSize, int capacity, int count);
    XjArray(const XjArray&) = default;
    /** Forgets the storage without freeing it. */
    virtual ~XjArray();

    /** copyFrom, unless assigning to itself. */
    XjArray& operator=(const XjArray& other);

    //==============================================================================
    /** Empties the array. */
    virtual void removeAll();
    /** Copies other's elements when the element sizes match and they fit. */
    virtual void copyFrom(const XjArray& other);
    /** Copies the element behind the last; returns data, or null when there is no room. */
    virtual void* append(const void* element);
    /** Returns data when a byte-equal element exists, else appends. */
    virtual void* appendUnique(const void* element);
    virtual void appendAll(const XjArray& other);
    /** Appends other's elements from to to, inclusive. */
    virtual void appendRange(const XjArray& other, int from, int to);
    /** Overwrites element i, or appends copies of element until count > i. */
    virtual void setAt(const void* element, int i);
    /** Index of the first byte-equal element; -1 when none or for null. */
    virtual int indexOf(const void* element) const;
    virtual bool contains(const void* element) const;
    /** Inserts at i for 0 <= i < count; returns data. */
    virtual void* insertBefore(const void* element, int i);
    /** Inserts at i + 1 for 0 <= i < count; returns data. */
    virtual void* insertAfter(const void* element, int i);
    virtual void removeAt(int i);
    /** Removes n elements from i on; nothing when they do not all exist. */
    virtual void removeRange(int i, int n);
    /** Element i read as a pointer; null when out of range. */
    virtual void* pointerAt(int i) const;
    /** Index of the first element whose pointer value equals p, or -1. */
    virtual int indexOfPointer(const void* p) const;
    virtual void reverse();
    virtual void swap(int i, int j);
    /** Moves element from to index to. */
    virtual void move(int from, int to);
    /** Back to the empty default state without freeing anything. */
    virtual void reset();
    /** True when one more element fits. */
    virtual bool ensureRoom();

    //==============================================================================
    /** Address of element i; null when out of range. */
    void* at(int i) const;
    /** When the size changes, removeAll first. */
    void setElementSize(int size);
    /** Values of 0 or below become 1. */
    void setGrowBy(int n);
    void setGrowFactor(int n);
};

/**
    An array that owns and grows its storage (C-library heap).

    It grows one element early and never fills its last slot; the storage
    replaced by a growth stays readable until the next call that needs room.
*/
class XjDynArray : public XjArray
{
public:
    /** Element size 8. */
    XjDynArray();
    explicit XjDynArray(int elementSize);
    XjDynArray(const XjDynArray& other);
    ~XjDynArray() override;

    XjDynArray& operator=(const XjDynArray& other);

    void removeAll() override;
    /** Takes other's elements, sizes and growth into storage of its own. */
    void copyFrom(const XjArray& other) override;
    /** Grows when needed; false only when the storage cannot be allocated. */
    bool ensureRoom() override;
    /** Makes room for n elements at once, so that appending up to n never allocates; false when
        the storage cannot be allocated. */
    bool reserve(int n);

    /** Count 0, storage kept. */
    virtual void clearKeepingStorage();
    /** Sorts with qsort and compare, reordering each companion array alike. */
    virtual void sortWithCompanions(XjArray** companions, int companionCount,
                                    int (*compare)(const void*, const void*));
};

/** Array of 32-bit floats. */
class XjFloatArray : public XjDynArray
{
public:
    XjFloatArray();

    /** Element i, or 0 when out of range. */
    float get(int i) const;
    /** Element i; grows with zeros when i >= count. */
    float& operator[](int i);
    void set(int i, float v);
};

/** Array of signed 32-bit integers. */
class XjIntArray : public XjDynArray
{
public:
    /** Returned by max and floorValue when there is no value. */
    static constexpr int kNoValue = -23662;

    XjIntArray();

    /** Element i, or 0 when out of range. */
    int get(int i) const;
    /** Element i; grows with zeros when i >= count. */
    int& operator[](int i);
    void set(int i, int v);

    using XjDynArray::contains;
    bool contains(int v) const;
    /** Appends v unless present. */
    void addUnique(int v);
    /** Inserts into an ascending array; 1 when inserted, 0 when present or too close to a neighbour. */
    int insertSorted(int v, int tolerance);
    /** Largest value, or kNoValue when empty. */
    int max() const;
    /** From the last element down, the first value <= v, or kNoValue. */
    int floorValue(int v) const;
    void sort(bool ascending);
};

/** Array of pointers; it does not own what they point to. */
class XjPointerArray : public XjDynArray
{
public:
    XjPointerArray();

    /** Element i, or null when out of range. */
    void* get(int i) const;
    /** Element i; grows with nulls when i >= count. */
    void*& operator[](int i);
    void set(int i, void* v);
    /** Inserts into an array ascending by pointer value; 1 when inserted, 0 when present. */
    int insertSorted(void* p);
};

/** One key and value of an AssociativeArray. */
struct AssociativePair
{
    int32_t key;
    int32_t value;
};

/** Array of key and value pairs; keys are not kept unique. */
class AssociativeArray : public XjDynArray
{
public:
    AssociativeArray();

    /** The first pair with that key, or null. */
    AssociativePair* find(int key) const;
    /** Index of the first pair with that key, or -1. */
    int indexOfKey(int key) const;
    /** Writes the value and returns true, or false when the key is absent. */
    bool getValue(int key, int& out) const;
};
