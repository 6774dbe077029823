#pragma once

/**
    A fixed pool of up to 65 objects that a part fills once when it is built and
    lends out while it renders: acquire takes the lowest free object, release
    gives it back. The pool never owns its objects and never allocates after
    construction; it has no lock (the audio thread uses it under the part's
    render lock).
*/
class Pool
{
public:
    static constexpr int kCapacity = 65;

    Pool();
    virtual ~Pool() = default;
    Pool(const Pool&) = delete;
    Pool& operator=(const Pool&) = delete;

    /** From index pos on, the first free object; pos becomes its index + 1. Null when none below count. */
    virtual void* nextFree(int& pos);
    /** The same for the first object in use. */
    virtual void* nextUsed(int& pos);
    /** Puts the object into the first empty item, free; 1, or 0 when all 65 are filled. */
    virtual int add(void* object);
    /** The first free object, marked in use; null when all are in use. */
    virtual void* acquire();
    /** Marks the object free; 1, or 0 when it is not in the pool. */
    virtual int release(void* object);

    int getCount() const { return count; }
    /** The pool index of an object, -1 when absent. */
    int indexOf(const void* object) const;

protected:
    void* items[kCapacity];
    int inUse[kCapacity];
    int count = 0;
};

/** What a pooled note offers its pool; the voices' note class implements it. */
class PoolableNote
{
public:
    virtual ~PoolableNote() = default;
    /** Resets the note with its pool index and the pool size. */
    virtual void reset(int index, int count) = 0;
    /** Gives the note's oscillators back to their pools. */
    virtual void releaseOscillators() = 0;
};

/** The part's notes. */
class NotePool : public Pool
{
public:
    /** Adds a note. */
    int addNote(PoolableNote* note) { return add(note); }
    /** acquire, then the note's reset with its pool index and the pool count; null when none is free. */
    PoolableNote* acquireAndReset();
    /** The note gives back its oscillators, then release. */
    int releaseNote(PoolableNote* note);
};

/** The sampled-wave oscillators of a part. */
class SampledWaveOscPool : public Pool
{
};

class SlicedLoopOsc;

/** The sliced-loop oscillators of a part. */
class SlicedLoopOscPool : public Pool
{
public:
    /** The first free oscillator, marked in use, with its frequency and output rate set; null when none is free. */
    SlicedLoopOsc* acquireLoopOsc(float frequency, float sampleRate);
};

/** Two oscillator pools behind one release operation. */
class OscPoolBundle : public Pool
{
public:
    OscPoolBundle(Pool* first, Pool* second) : pools{first, second} {}
    /** Releases the object through both member pools; 1 when either held it. */
    int release(void* object) override;

private:
    Pool* pools[2];
};
