#pragma once

#include "engine/part/SnapshotExchange.h"

#include <array>
#include <cstdint>

/** The keys held at the instrument's input, as the audio thread last saw them. */
struct HeldNoteSnapshot
{
    static constexpr int kKeys = 128;
    /** Per key: the velocity (1..127) it was struck with while it is held, 0 when it is up. */
    std::array<uint8_t, kKeys> velocities{};

    bool isHeld(int key) const { return key >= 0 && key < kKeys && velocities[size_t(key)] != 0; }
    /** Whether some held key was struck with velocity (0..127). */
    bool isVelocityHeld(int velocity) const;
};

/**
    Keeps the held keys on the audio thread and hands them to the editor through a
    SnapshotExchange: notes are recorded as they arrive, a snapshot is copied out at most once
    per block and only after a reader asked. No lock and no allocation on the audio side.
*/
class HeldNoteRecorder
{
public:
    /** A note-on (velocity above 0) or note-off (velocity 0) of key; keys outside 0..127 are ignored (audio thread). */
    void note(int key, int velocity);
    /** Every key up (audio thread). */
    void allNotesOff() { held.velocities.fill(0); }
    /** Publishes the held keys when a reader asked since the last publish (audio thread). */
    void publishIfAsked();

    /** The latest published keys into out; asks for the next. False, nothing held, before the first publish. */
    bool read(HeldNoteSnapshot& out) { return exchange.read(out); }

private:
    HeldNoteSnapshot held;
    SnapshotExchange<HeldNoteSnapshot> exchange;
};
