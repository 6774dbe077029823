#pragma once

#include "foundation/XjString.h"

class ProcessingClientCallback;

/**
    One effect unit of a rack slot: a type, up to 15 normalised parameters and an
    in-place stereo process. The effect models derive from it; the base passes
    audio through unchanged.
*/
class EffModule
{
public:
    /** Parameters a unit can have. */
    static constexpr int kMaxParameters = 15;

    explicit EffModule(int type);
    virtual ~EffModule() = default;
    EffModule(const EffModule&) = delete;
    EffModule& operator=(const EffModule&) = delete;

    /** The effect type id (1..121). */
    int getType() const { return type; }
    virtual int getParameterCount() const { return kMaxParameters; }
    /** Stores a normalised value; indexes outside the unit's count are ignored. */
    virtual void setParameter(int index, float value);
    /** The stored value, 0 outside the unit's count. */
    virtual float getParameter(int index) const;
    /** The unit's display name (the type's name in the base). */
    virtual void getName(XjString& text) const;
    /** The name of parameter k ("P%d" in the base). */
    virtual void getParameterName(int k, XjString& text) const;
    /** The value text of parameter k at value, with its label. */
    virtual void getParameterText(int k, float value, XjString& text) const;
    /** Processes two channels of frames in place. */
    virtual void process(float* const* channels, int frames);
    /** Clears the unit's running state. */
    virtual void reset() {}
    virtual void setSampleRate(float rate) { sampleRate = rate; }
    virtual void setTempo(float bpm) { tempo = bpm; }
    /** 0 no tail, 1 a short tail, 2 a long tail. */
    virtual int tailState() const { return 0; }
    /** For a flex learn: the parameter that now has the learned rank (the rank itself in the base). */
    virtual int parameterForRank(int rank) const { return rank; }

    /** Where the unit reports its own parameter changes: the engine's callback and the slot's first parameter
     * id. */
    void setProcessingClient(ProcessingClientCallback* callback, int base);
    ProcessingClientCallback* getProcessingClient() const { return client; }
    int getClientBase() const { return clientBase; }

protected:
    int type = 0;
    float parameters[kMaxParameters] = {};
    float sampleRate = 44100.0f;
    float tempo = 120.0f;
    ProcessingClientCallback* client = nullptr;
    int clientBase = 0;
};
