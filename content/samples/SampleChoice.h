#pragma once

#include <atomic>
#include <cstdint>
#include <mutex>

class SampleWaveform;
class VelocityWithStackOfSampleWaveforms;

/*
    The choice of the samples that sound for one note: within a velocity stack one
    waveform by the record's round-robin mode, the position remembered per
    requester. Runs on the audio thread: nothing here allocates, and the one lock
    is only tried.
*/

/** Round-robin modes: 0 first, 1 and 2 shuffled, 3 cycling, 1000 + n fixed at n (n at most 100). */
constexpr int kRoundRobinFirst = 0;
constexpr int kRoundRobinCycle = 3;
constexpr int kRoundRobinFixedBase = 1000;

/** One requester's remembered round-robin index in a stack. */
struct RoundRobinEntry
{
    const void* requester = nullptr;
    int32_t index = 0;
};

/**
    A stack's round-robin memory: one entry per requester, in fixed storage so that
    a new requester never allocates on the audio thread. It starts with one free
    entry; a requester beyond the capacity plays from a private entry that is not
    kept. The lock guards the entries and is only ever tried.
*/
class RoundRobinTable
{
public:
    /** Requesters remembered per stack (a requester is one layer's soundsource holder). */
    static constexpr int kCapacity = 16;

    RoundRobinEntry entries[kCapacity];
    int32_t count = 1;
    std::mutex lock;

    /** Forgets every requester. */
    void reset();
};

/** Times a round-robin table was busy and a note played from index 0 (read off the audio thread). */
std::atomic<uint32_t>& roundRobinCollisions();

/** Entry [row][column] of the process-wide shuffle table: 40 rows, each a permutation of 0..15. */
int shuffleTableAt(int row, int column);
/** Builds the shuffle table once per process (the first stack's constructor calls it). */
void buildShuffleTable();

/**
    The requester's entry of the stack's table, claimed or appended when new; null
    for a null requester, a busy table or a full table. index receives the stored
    index (the first entry's for a null requester; 0 otherwise when there is no entry).
    Locks the table on success: the caller calls unlockState after using the entry.
*/
RoundRobinEntry* lookupState(VelocityWithStackOfSampleWaveforms& stack, const void* requester, int& index,
                             bool& locked);
void unlockState(VelocityWithStackOfSampleWaveforms& stack, bool locked);

/** The first playable waveform at or after round-robin index (cycling over the stack's count); null when none. */
SampleWaveform* waveformFrom(const VelocityWithStackOfSampleWaveforms& stack, int index, bool needReversed);

/** One waveform of the stack chosen by mode for requester (null keeps no position); null when none plays. */
SampleWaveform* chooseWaveform(VelocityWithStackOfSampleWaveforms& stack, int mode, bool needReversed,
                               const void* requester);

/** A shuffled draw among the first sixteen loaded waveforms of the stack. */
SampleWaveform* nextFromShuffle(VelocityWithStackOfSampleWaveforms& stack, int loaded, bool needReversed);
