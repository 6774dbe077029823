#pragma once

/**
    Process-wide objects that are never destroyed with the statics (a static
    destructor or a late thread may still use them) are released here when the
    library that holds them is unloaded: without it, a host that loads and
    unloads the library again and again would lose them at every unload.

    Registration takes no heap memory; the registry holds a fixed number of
    entries (a registration beyond it is dropped, and that object is lost at
    unload as before).
*/
namespace UnloadRelease
{
/** A function that frees one kept object, given the pointer registered with it. */
using Function = void (*)(void* object);

/** Registers release(object) to run at unload. Thread-safe; call it once per object, when the object is made. */
void add(Function release, void* object);

/**
    Runs the registered functions, the last registered first, and forgets them. Called by the library's
    unload after its static destructors ran; nothing of the library may run afterwards.
*/
void runAll();

/** Deletes the object a kept pointer points to and clears the pointer. */
template <typename T>
void deleteKept(void* slot)
{
    T*& kept = *static_cast<T**>(slot);
    delete kept;
    kept = nullptr;
}

/** Makes a T for a static pointer that keeps it and registers its deletion: `static T* p = UnloadRelease::make(p);`. */
template <typename T>
T* make(T*& slot)
{
    add(&deleteKept<T>, &slot);
    return new T();
}
} // namespace UnloadRelease
