#pragma once

class XjEngine;

/** Told of every change made through setParameterAndNotify. */
class XjEngineParamListener
{
public:
    virtual ~XjEngineParamListener() = default;
    virtual void parameterChanged(int id, float value, XjEngine* engine, int flag) = 0;
    /** Engine-local id a became a modulation target, id b stopped being one (-1: none). */
    virtual void modulationTargetsChanged(int /*a*/, int /*b*/) {}
};

/** Told of every change of the one parameter it observes. */
class XjEngineParamObserver
{
public:
    virtual ~XjEngineParamObserver() = default;
    virtual void parameterChanged(int id, float value, void* data, int flag) = 0;
    /** The controller-assignment notification of observers of parameter 0. */
    virtual void controllerAssignmentChanged(int, int) {}
};

class ArchiveElement;

/**
    Writes or reads attributes of its own beside each parameter of a document,
    in the parameter's element and named after its key (the MIDI learns of a
    multi's parameters).
*/
class XjParameterAttributeHook
{
public:
    virtual ~XjParameterAttributeHook() = default;
    virtual void parameterAttributes(ArchiveElement& element, const char* key, int id, bool writing) = 0;
};

/** Told of every parameter that an archive writes or reads, under the key used. */
class XjArchiveListener
{
public:
    virtual ~XjArchiveListener() = default;
    virtual void parameterArchived(const char* key, int id, bool writing) = 0;
};
