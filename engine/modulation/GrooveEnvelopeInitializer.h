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
};
