#pragma once

#include <atomic>
#include <cstdint>

class GOPane;

/**
    The editor's side of the update table: what draining the table calls.
    The editor implements it; every call comes on the user-interface thread.
*/
class ParameterUpdateTarget
{
public:
    virtual ~ParameterUpdateTarget() = default;

    /** One engine parameter to its controls. */
    virtual void updateControl (int tag, float value) = 0;
    /**
        Refreshes controls from the engine: part -1 means every part and the master
        parameters; withFirstSix includes the first six parameters of each part block.
        With a continuation, one slice of one part from *continuation on; the next
        start, or -1 when the part is done, is written back.
    */
    virtual void updateAll_PC (int part, int withFirstSix, int extra, int* continuation) = 0;
    /** Tells the host that parameter titles changed. */
    virtual void paramTitlesChanged() = 0;
    /** Re-reads every parameter control of the pane from the engine. */
    virtual void refreshPaneControls (GOPane* pane) = 0;
};

/**
    Engine-to-editor parameter updates: a fixed table of pending updates keyed by
    parameter id (0 and above) or by a refresh request (negative keys), applied on
    the editor's tick. Many changes of one key between two ticks cost one update:
    the last value wins.

    Any number of threads may post at once, the audio thread among them: posting
    never takes a lock and never waits. Each entry is one 64-bit word holding the
    key and a 32-bit value, written and taken with single atomic operations, so a
    drain never sees a key with another post's value. The panes of refresh
    requests are kept in a pool of their own and the word carries the pool index.
    Draining runs on the user-interface thread only.
*/
class ParameterUpdateQueue
{
public:
    /** Number of entries. */
    static constexpr int kEntryCount = 380;
    /** The key of an empty entry. */
    static constexpr int kEmptyKey = -23597;

    /** Keys of refresh requests. */
    enum RequestKey : int
    {
        kRefreshPart = -2,          ///< int value: the part
        kRefreshPartExtra = -3,     ///< int value: extra x 40000 + part
        kRefreshAll = -5,           ///< no value
        kRefreshPane = -12,         ///< the pane to re-read
        kRefreshPartSlice = -18     ///< int value: part x 40000 + start; several may wait
    };

    /** Splits the int value of kRefreshPartExtra and kRefreshPartSlice. */
    static constexpr int kPartFactor = 40000;

    ParameterUpdateQueue();

    ParameterUpdateQueue (const ParameterUpdateQueue&) = delete;
    ParameterUpdateQueue& operator= (const ParameterUpdateQueue&) = delete;

    /**
        Whether updates are taken and drained: the editor enables the table while it
        has a top pane. Disabled, posts are dropped and drains do nothing.
    */
    void setEnabled (bool enabled);
    bool isEnabled() const;

    /**
        Enters an update. Its value is pointer for kRefreshPane, else intValue when it
        is 0 or above, else value. A key already waiting is overwritten wherever it
        waits, otherwise the first empty entry is taken; kRefreshPartSlice always
        takes an empty entry. When no entry is free
        the overflow flag is set and the update dropped; the next drain then
        refreshes everything. Never blocks; safe from any thread.
    */
    void postUpdate (int key, float value, GOPane* pointer, int intValue);

    /**
        Key 0 empties every entry; any other key empties the entries of that key
        whose value, read as an int, lies between low and high inclusive.
    */
    void clearUpdates (int key, int low, int high);

    /**
        Applies and empties the table in entry order (the overflow's full refresh
        first). A part slice that is not finished is posted again and so runs one
        slice per drain. User-interface thread only.
    */
    void drainUpdates (ParameterUpdateTarget& target);

    /** True when an update found no entry since the last drain. */
    bool hasOverflowed() const;
    /** The number of waiting entries (for tests and diagnostics). */
    int countPending() const;

private:
    static uint64_t pack (int key, uint32_t value);
    static int keyOf (uint64_t word);
    static uint32_t valueOf (uint64_t word);

    /** Overwrites the waiting entry of the key; false when none waits. */
    bool replaceWaiting (int key, uint64_t word);
    /** Puts the word into the first empty entry; false when none is empty. */
    bool takeEmptyEntry (uint64_t word);
    /** Frees the pane slot that a word taken out of the table refers to. */
    GOPane* releasePane (uint64_t word);
    /** Claims a pane slot for pane; kNoPane when the pane is null or the pool is full. */
    uint32_t claimPane (GOPane* pane);
    void apply (ParameterUpdateTarget& target, int key, uint32_t value, GOPane* pane);

    static constexpr uint32_t kNoPane = 0xffffffffu;

    std::atomic<uint64_t> entries[kEntryCount];
    std::atomic<GOPane*> panes[kEntryCount];
    std::atomic<bool> overflow { false };
    std::atomic<bool> enabled { false };
};
