/*
 * Picks the samples that sound when a note starts. collectPlayInfo walks the layers of one sound,
 * ranks each layer's velocity stacks by distance from the played velocity and keeps waveforms from
 * the nearest two. The first stack that answers goes through chooseWaveform, which reads and
 * updates the requester's round-robin entry under the stack's lock; later stacks reuse that number
 * through waveformFrom and leave the memory alone. Shuffled modes draw from a process-wide table
 * that has to be built before the first draw. An entry from lookupState may be used only until
 * unlockState.
 */
#include "content/samples/SampleChoice.h"

#include "content/samples/SampledInstrument.h"

#include <cmath>
#include <cstdint>
#include <mutex>

namespace
{
constexpr int kShuffleRows = 40;
constexpr int kShuffleColumns = 16;
// Limit for the number in a fixed mode: mode 1005 asks for 5, mode 1250 for 100, which
// waveformFrom then wraps by the stack's count.
constexpr int kMaxFixedIndex = 100;
constexpr int kMaxShuffleDraws = 17;
constexpr float kNoDistance = 99999.0f;

int shuffleTable[kShuffleRows][kShuffleColumns];
std::once_flag shuffleTableBuilt;

/** The shared pseudo-random generator of the choice: lock-free, never allocates. */
std::atomic<uint32_t> randomState{12345u};

// Answers 0 to 32767. The compare-exchange loop lets each caller advance the state by its own
// step, so two threads drawing at once do not consume the same state.
int nextRandom()
{
    uint32_t state = randomState.load(std::memory_order_relaxed);
    uint32_t next = 0;
    do
        next = state * 1103515245u + 12345u;
    while (!randomState.compare_exchange_weak(state, next, std::memory_order_relaxed));
    return static_cast<int>((next >> 16) & 0x7fff);
}

/** The stack's waveform whose round-robin number is wanted and that plays; null otherwise. */
SampleWaveform* playableWithNumber(const VelocityWithStackOfSampleWaveforms& stack, int64_t wanted,
                                   bool needReversed)
{
    // Compares numbers, not positions, since a waveform's place in the stack need not equal its
    // round-robin number. A match that cannot play is passed over.
    for (int j = 0; j < stack.waveformCount(); ++j)
    {
        SampleWaveform* w = stack.waveformAt(j);
        if (w->roundRobinSequenceNum == wanted && w->isPlayable(needReversed)) return w;
    }
    return nullptr;
}

PlayInfo playInfoOf(SampleWaveform* w, VelocityWithStackOfSampleWaveforms* stack, LayerWithStackOfVelocities* layer)
{
    PlayInfo info;
    info.waveform = w;
    info.stack = stack;
    info.layer = layer;
    info.roundRobinIndex = w->roundRobinSequenceNum;
    return info;
}

/** The index that mode picks after previous; -1 when nothing can play. */
int nextIndexForMode(VelocityWithStackOfSampleWaveforms& stack, int mode, bool needReversed, int previous)
{
    if (mode == 1 || mode == 2)
    {
        // One loaded sample needs no draw and two alternate by counting on. From three up, draws
        // repeat until the number differs from the previous one, so a take is not heard twice
        // running; the draw limit ends the loop when no other number turns up.
        int loaded = 0;
        for (int j = 0; j < stack.waveformCount(); ++j)
            if (stack.waveformAt(j)->spigot != nullptr) ++loaded;
        if (loaded == 0) return -1;
        if (loaded == 1) return 0;
        if (loaded == 2) return previous + 1;
        int index = previous;
        for (int draw = 0; draw < kMaxShuffleDraws && index == previous; ++draw)
        {
            const SampleWaveform* w = nextFromShuffle(stack, loaded, needReversed);
            index = w != nullptr ? w->roundRobinSequenceNum : 0;
        }
        return index;
    }
    // The result may lie past the stack: with four waveforms 3 becomes 4, and waveformFrom wraps
    // it to 0.
    if (mode == kRoundRobinCycle) return previous + 1;
    if (mode >= kRoundRobinFixedBase) return mode - kRoundRobinFixedBase < kMaxFixedIndex
                                                 ? mode - kRoundRobinFixedBase
                                                 : kMaxFixedIndex;
    return 0;
}
} // namespace

void RoundRobinTable::reset()
{
    // Waits for the lock, unlike lookupState, so no entry is cleared while a chooser still holds a
    // pointer to it.
    std::lock_guard<std::mutex> guard(lock);
    for (auto& entry : entries)
        entry = RoundRobinEntry();
    count = 1;
}

std::atomic<uint32_t>& roundRobinCollisions()
{
    static std::atomic<uint32_t> collisions{0};
    return collisions;
}

void buildShuffleTable()
{
    std::call_once(shuffleTableBuilt, [] {
        for (auto& row : shuffleTable)
        {
            bool taken[kShuffleColumns] = {};
            int written = 0;
            for (int n = kShuffleColumns; n >= 1; --n)
            {
                // Takes the r-th value not yet used in this row, so a row never repeats one. If r
                // is 3 in the first two rounds, the first takes 3 and the second skips it and
                // takes 4.
                int r = nextRandom() % n;
                for (int value = 0; value < kShuffleColumns; ++value)
                {
                    if (taken[value]) continue;
                    if (r-- > 0) continue;
                    taken[value] = true;
                    row[written++] = value;
                    break;
                }
            }
        }
    });
}

int shuffleTableAt(int row, int column)
{
    buildShuffleTable();
    if (row < 0 || row >= kShuffleRows || column < 0 || column >= kShuffleColumns) return 0;
    return shuffleTable[row][column];
}

//==============================================================================
RoundRobinEntry* lookupState(VelocityWithStackOfSampleWaveforms& stack, const void* requester, int& index,
                             bool& locked)
{
    RoundRobinTable& table = stack.roundRobinStates;
    index = 0;
    // The flag, not the returned entry, tells whether the lock is held: a null requester or a full
    // table also answers null, but with the table locked.
    locked = table.lock.try_lock();
    if (!locked)
    {
        roundRobinCollisions().fetch_add(1, std::memory_order_relaxed);
        return nullptr;
    }
    if (requester == nullptr)
    {
        index = table.count > 0 ? table.entries[0].index : 0;
        return nullptr;
    }
    for (int i = 0; i < table.count; ++i)
    {
        RoundRobinEntry& entry = table.entries[i];
        if (entry.requester != requester && entry.requester != nullptr) continue;
        entry.requester = requester;
        index = entry.index;
        return &entry;
    }
    if (table.count >= RoundRobinTable::kCapacity) return nullptr;
    RoundRobinEntry& entry = table.entries[table.count++];
    entry.requester = requester;
    entry.index = 0;
    return &entry;
}

void unlockState(VelocityWithStackOfSampleWaveforms& stack, bool locked)
{
    if (locked) stack.roundRobinStates.lock.unlock();
}

SampleWaveform* waveformFrom(const VelocityWithStackOfSampleWaveforms& stack, int index, bool needReversed)
{
    const int count = stack.waveformCount();
    // Tries each number once, starting at index: index 5 in a stack of four tries 1, 2, 3, 0. The
    // 64-bit sum cannot overflow, and an empty stack never reaches the division.
    for (int i = 0; i < count; ++i)
        if (SampleWaveform* w = playableWithNumber(stack, (static_cast<int64_t>(index) + i) % count, needReversed))
            return w;
    return nullptr;
}

SampleWaveform* nextFromShuffle(VelocityWithStackOfSampleWaveforms& stack, int loaded, bool needReversed)
{
    const int limit = loaded < kShuffleColumns ? loaded : kShuffleColumns;
    if (limit <= 0) return nullptr;
    int v = 0;
    for (;;)
    {
        // Walks along a row and skips values at or above the limit; at the row's end a random row
        // follows. Each row holds all of 0 to 15, so a usable value comes up within one full row.
        // The table is read without building it here.
        const int position = stack.shufflePosition.load(std::memory_order_relaxed) + 1;
        if (position >= kShuffleColumns)
        {
            stack.shuffleRow.store(nextRandom() % kShuffleRows, std::memory_order_relaxed);
            stack.shufflePosition.store(-1, std::memory_order_relaxed);
            continue;
        }
        stack.shufflePosition.store(position, std::memory_order_relaxed);
        int row = stack.shuffleRow.load(std::memory_order_relaxed);
        if (row < 0 || row >= kShuffleRows) row = 0;
        v = shuffleTable[row][position];
        if (v < limit) break;
    }
    // The drawn value counts loaded waveforms only: 3 means the fourth one with a stream. Its
    // round-robin number is what waveformFrom expects.
    int target = 0;
    for (int j = 0, seen = 0; j < stack.waveformCount(); ++j)
    {
        const SampleWaveform* w = stack.waveformAt(j);
        if (w->spigot == nullptr) continue;
        if (seen++ == v)
        {
            target = w->roundRobinSequenceNum;
            break;
        }
    }
    return waveformFrom(stack, target, needReversed);
}

SampleWaveform* chooseWaveform(VelocityWithStackOfSampleWaveforms& stack, int mode, bool needReversed,
                               const void* requester)
{
    if (stack.waveformCount() == 0) return nullptr;
    int previous = 0;
    bool locked = false;
    RoundRobinEntry* entry = lookupState(stack, requester, previous, locked);
    // A null requester, a busy or a full table: a private entry that is not kept.
    if (entry == nullptr) previous = 0;

    SampleWaveform* w = nullptr;
    const int index = nextIndexForMode(stack, mode, needReversed, previous);
    if (index >= 0)
    {
        w = waveformFrom(stack, index, needReversed);
        // Stores the number that really plays. If 2 cannot play and 3 sounds instead, the next
        // cycling note goes on from 3 and does not repeat it.
        if (entry != nullptr) entry->index = w != nullptr ? w->roundRobinSequenceNum : index;
    }
    unlockState(stack, locked);
    return w;
}

//==============================================================================
void SoundGroup::collectPlayInfo(int roundRobinMode, int velocity, int soundNumber, int variant,
                                 PlayInfoCrossfadePairsPerLayer& out, int fixedVelocity, bool needReversed,
                                 const void* requester)
{
    SingleSound* sound = soundNumber == -1 ? soundAt(0) : findSound(soundNumber, variant);
    if (sound == nullptr) return;

    // The first stack that chooses fixes the round-robin position for every later
    // stack and layer of the note, so that they all sound the same take.
    int sharedIndex = -1;
    for (int l = 0; l < sound->layerCount(); ++l)
    {
        LayerWithStackOfVelocities* layer = sound->layerAt(l);
        PlayInfoCrossfadePair pair;
        float best = kNoDistance, second = kNoDistance;
        bool fixedHit = false;
        for (int k = 0; k < layer->stackCount(); ++k)
        {
            VelocityWithStackOfSampleWaveforms* stack = layer->stackAt(k);
            // Integer middle of the stack's range: 0..63 gives 31 and 64..127 gives 95. Velocity
            // 70 is then 39 and 25 away, so the second stack becomes primary and the first moves
            // to secondary.
            const int center = (stack->minimum + stack->maximum) / 2;
            const float distance = std::fabs(static_cast<float>(velocity - center));
            const bool fixedStack = fixedVelocity >= 0 && stack->containsVelocity(fixedVelocity);
            bool primary = false;
            // The stack holding the fixed velocity wins at any distance, and fixedHit then keeps
            // nearer stacks from replacing it; they can still become secondary.
            if (fixedStack)
                primary = true;
            else if (!fixedHit && distance < best)
                primary = true;
            else if (!(distance < second))
                continue;

            SampleWaveform* w = sharedIndex == -1 ? chooseWaveform(*stack, roundRobinMode, needReversed, requester)
                                                  : waveformFrom(*stack, sharedIndex, needReversed);
            // Leaves the distances untouched, so a stack without a usable sample does not block
            // one farther away.
            if (w == nullptr || w->spigot == nullptr) continue;
            if (sharedIndex == -1) sharedIndex = w->roundRobinSequenceNum;

            if (primary)
            {
                pair.secondary = pair.primary;
                second = best;
                best = distance;
                pair.primary = playInfoOf(w, stack, layer);
                fixedHit = fixedHit || fixedStack;
            }
            else
            {
                second = distance;
                pair.secondary = playInfoOf(w, stack, layer);
            }
        }
        // No stack answered. The empty pair is still appended, which keeps pair i matched to layer
        // i.
        if (std::fabs(best - kNoDistance) < 0.1f) pair = PlayInfoCrossfadePair();
        if (!out.append(pair)) break;
    }
}
