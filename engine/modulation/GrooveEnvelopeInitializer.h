#pragma once

#include "engine/modulation/Stage8.h"

#include <cstdint>

class GrooveLoop;
class ModSource;

/** A point list that starts an envelope, with the groove it may follow. */
class GrooveEnvelopeInitializer : public Stage8
{
public:
    /** The groove loop to follow, null = none. */
    GrooveLoop* groove = nullptr;
    int16_t grooveVersion = 1;
    bool grooveFlag = false;
    /** Follower sensitivity 0..1. */
    float sensitivity = 0.0f;
    /** Set when the list was read from an archive. */
    int loaded = 0;

    explicit GrooveEnvelopeInitializer(int n = 8) : Stage8(n) {}

protected:
    /** A list made in room (see Stage8's constructor of that form). */
    GrooveEnvelopeInitializer(int n, unsigned char* room) : Stage8(n, room) {}
    void markLoaded() override { loaded = 1; }
};

/** An initializer that also chooses the multi-mode envelope's mode. */
class MultiModeEnvelopeInitializer : public GrooveEnvelopeInitializer
{
public:
    /** 0 normal, 1 external source, 2 groove. */
    int mode = 0;
    /** The source of mode 1, null = none. */
    ModSource* externalSource = nullptr;

    explicit MultiModeEnvelopeInitializer(int n = 8) : GrooveEnvelopeInitializer(n) {}

    using Stage8::copyFrom;
    /** Copies the points and every setting of another initializer. */
    void copyFrom(const MultiModeEnvelopeInitializer& other)
    {
        Stage8::copyFrom(other);
        groove = other.groove;
        grooveVersion = other.grooveVersion;
        grooveFlag = other.grooveFlag;
        sensitivity = other.sensitivity;
        loaded = other.loaded;
        mode = other.mode;
        externalSource = other.externalSource;
    }

protected:
    /** A list made in room (see Stage8's constructor of that form). */
    MultiModeEnvelopeInitializer(int n, unsigned char* room) : GrooveEnvelopeInitializer(n, room) {}
};

/** An envelope shape whose room for kMaxSegments segments lives inside it: making it or growing it up to
    that count never allocates, and its arrays never move. */
class FullRoomEnvelopeShape : private Stage8Room, public MultiModeEnvelopeInitializer
{
public:
    explicit FullRoomEnvelopeShape(int n = 8) : MultiModeEnvelopeInitializer(n, room) {}
    FullRoomEnvelopeShape(const FullRoomEnvelopeShape&) = delete;
    FullRoomEnvelopeShape& operator=(const FullRoomEnvelopeShape&) = delete;
};
