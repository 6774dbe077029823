#pragma once

/**
    What an engine offers the effect units and similar clients it hosts: they
    report their own parameter changes and ask for the transport.
*/
class ProcessingClientCallback
{
public:
    virtual ~ProcessingClientCallback() = default;

    /** A client changed its parameter index; base is its first parameter id. */
    virtual void clientParameterChanged(int index, float value, int base) = 0;
    virtual void addClient(void* client) = 0;
    virtual void removeClient(void* client) = 0;
    /** The song position in samples. */
    virtual int getSongPositionSamples() = 0;
    virtual bool isPlaying() = 0;
};
