#pragma once

class XjIntArray;

/** The MIDI-learn side of a part: follows custom controls that moved to other slots. */
class LearnRemapListener
{
public:
    virtual ~LearnRemapListener() = default;
    /** Learned assignments of oldIds[i] move to newIds[i] (part-local ids, equal lengths). */
    virtual void remapLearnedIds(const XjIntArray& oldIds, const XjIntArray& newIds) = 0;
};
