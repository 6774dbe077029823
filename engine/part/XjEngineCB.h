#pragma once

/** The host's transport as the host callback reports it. */
struct XjHostTransport
{
    float tempo = 120.0f;
    int samplesToNextBeat = 0;
    int samplesToNextBar = 0;
    int samplesPerBar = 0;
    bool playing = false;
};

/** The host callback of an engine: every query of the host goes through it. */
class XjEngineCB
{
public:
    virtual ~XjEngineCB() = default;

    virtual float getTempo() = 0;
    virtual void getTimeSignature(int& numerator, int& denominator) = 0;
    /** Fills the transport scaled by speed and answers the song position in beats. */
    virtual double getTransport(XjHostTransport& transport, float speed) = 0;
    virtual void paramTitlesChanged() = 0;
    virtual void latencyChanged() = 0;
    /** 1 while the host renders offline, else 0. */
    virtual int isOfflineRendering() { return 0; }
    /**
        An engine parameter (flat id) took a new value inside the engine (editor,
        learn, remote control, the engine's own logic); the shell records undo,
        updates the editor and tells the host when the id is bound to an
        automation slot. gesture wraps the host notification in begin and end
        of an edit.
    */
    virtual void engineParamChanged(int id, float value, int notifyHost, int gesture)
    {
        (void)id, (void)value, (void)notifyHost, (void)gesture;
    }
};
