/*
 * Keeps one velocity per key in a private copy and copies the whole set out only when a read has
 * asked for it.
 */
#include "engine/part/HeldNoteSnapshot.h"

bool HeldNoteSnapshot::isVelocityHeld(int velocity) const
{
    // Velocity 0 marks a key that is up, so it must not match.
    if (velocity <= 0 || velocity >= kKeys) return false;
    for (uint8_t v : velocities)
        if (v == velocity) return true;
    return false;
}

void HeldNoteRecorder::note(int key, int velocity)
{
    if (key < 0 || key >= HeldNoteSnapshot::kKeys) return;
    held.velocities[size_t(key)] = uint8_t(velocity < 0 ? 0 : (velocity > 127 ? 127 : velocity));
}

void HeldNoteRecorder::publishIfAsked()
{
    if (!exchange.takeRequest()) return;
    exchange.beginWrite() = held;
    exchange.publish();
}
