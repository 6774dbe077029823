#pragma once

// Reference counting for views and bitmaps. An object starts with one
// reference, held by whoever created it; forget() releases one and deletes the
// object at zero.

#include <cstdint>

class CBaseObject
{
public:
    CBaseObject() = default;
    CBaseObject (const CBaseObject&) = delete;
    CBaseObject& operator= (const CBaseObject&) = delete;
    virtual ~CBaseObject() = default;

    /** Adds a reference. */
    void remember() { ++references; }

    /** Releases a reference; deletes the object when none is left. */
    void forget()
    {
        if (--references <= 0)
            delete this;
    }

    /** The number of references held. */
    int32_t getNbReference() const { return references; }

private:
    int32_t references = 1;
};
