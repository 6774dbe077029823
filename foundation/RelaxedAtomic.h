#pragma once

#include <atomic>

/**
    A plain value that more than one thread may write and read, each access a relaxed atomic load or store: it
    orders nothing else, and reads and writes like the plain value (no lock, no fence on common hardware).
*/
template <typename T>
class RelaxedAtomic
{
public:
    constexpr RelaxedAtomic(T initial = T{}) noexcept : value(initial) {}
    /** Copies take the value (a copy is a new plain value, shared with no one yet). */
    RelaxedAtomic(const RelaxedAtomic& other) noexcept : value(other.load()) {}
    RelaxedAtomic& operator=(const RelaxedAtomic& other) noexcept
    {
        value.store(other.load(), std::memory_order_relaxed);
        return *this;
    }

    /** Stores a new value; answers it. */
    T operator=(T newValue) noexcept
    {
        value.store(newValue, std::memory_order_relaxed);
        return newValue;
    }
    /** The value last stored. */
    operator T() const noexcept { return value.load(std::memory_order_relaxed); }
    T load() const noexcept { return value.load(std::memory_order_relaxed); }

private:
    std::atomic<T> value;
};
