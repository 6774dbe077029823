/*
 * Host-side containers for what a VST 3 plug-in receives with a processing block: note events and
 * parameter changes. Parameter changes are nested, with one queue per parameter id and a list of
 * offset and value points in each queue. The host empties the containers with clear, fills them
 * and passes them to the plug-in, and it owns them throughout, as addRef and release count
 * nothing.
 */
#pragma once

#include "pluginterfaces/vst/ivstevents.h"
#include "pluginterfaces/vst/ivstparameterchanges.h"

#include <vector>

/** The event list of one block, filled by the host before process. */
class Vst3HostEventList : public Steinberg::Vst::IEventList
{
public:
    Vst3HostEventList() = default;
    virtual ~Vst3HostEventList() = default;

    /* Call it between blocks; otherwise the old events are delivered again with their old offsets. */
    void clear() { events.clear(); }
    /* Takes an event as it is, for kinds or fields the note helpers don't cover. */
    void add(const Steinberg::Vst::Event& event) { events.push_back(event); }
    /** A note-on (velocity 0..1) on channel at a frame of the block. */
    void addNoteOn(int frame, int channel, int pitch, float velocity);
    /* The velocity is the release velocity; pitch and channel must equal those of the note-on,
       since no note id is sent. */
    void addNoteOff(int frame, int channel, int pitch, float velocity = 0.0f);

    Steinberg::int32 PLUGIN_API getEventCount() SMTG_OVERRIDE
    {
        return static_cast<Steinberg::int32>(events.size());
    }
    Steinberg::tresult PLUGIN_API getEvent(Steinberg::int32 index, Steinberg::Vst::Event& e) SMTG_OVERRIDE;
    /* The interface's own way to append, which lets a plug-in write into the list as well; it
       takes any event and doesn't check it. */
    Steinberg::tresult PLUGIN_API addEvent(Steinberg::Vst::Event& e) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    std::vector<Steinberg::Vst::Event> events;
};

/** The value points of one parameter in a block. */
class Vst3HostParamQueue : public Steinberg::Vst::IParamValueQueue
{
public:
    /* The id is fixed for the queue's life, which lets addParameterData find the queue by it. */
    explicit Vst3HostParamQueue(Steinberg::Vst::ParamID id) : id(id) {}
    virtual ~Vst3HostParamQueue() = default;

    Steinberg::Vst::ParamID PLUGIN_API getParameterId() SMTG_OVERRIDE { return id; }
    Steinberg::int32 PLUGIN_API getPointCount() SMTG_OVERRIDE
    {
        return static_cast<Steinberg::int32>(points.size());
    }
    Steinberg::tresult PLUGIN_API getPoint(Steinberg::int32 index, Steinberg::int32& sampleOffset,
                                           Steinberg::Vst::ParamValue& value) SMTG_OVERRIDE;
    /* Appends even when a point at the same offset exists; index receives the new point's
       position. */
    Steinberg::tresult PLUGIN_API addPoint(Steinberg::int32 sampleOffset, Steinberg::Vst::ParamValue value,
                                           Steinberg::int32& index) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    struct Point
    {
        /* Frame within the block, counted from its start. */
        Steinberg::int32 offset;
        Steinberg::Vst::ParamValue value;
    };
    Steinberg::Vst::ParamID id;
    std::vector<Point> points;
};

/** The parameter changes of one block. */
class Vst3HostParameterChanges : public Steinberg::Vst::IParameterChanges
{
public:
    Vst3HostParameterChanges() = default;
    virtual ~Vst3HostParameterChanges() = default;

    /* Drops the queues along with their points, so pointers obtained from getParameterData or
       addParameterData end here. */
    void clear() { queues.clear(); }
    /** Adds a point for id at a frame of the block. */
    void set(Steinberg::Vst::ParamID id, int frame, double value);

    Steinberg::int32 PLUGIN_API getParameterCount() SMTG_OVERRIDE;
    /* Null when index is outside 0 to getParameterCount() - 1. */
    Steinberg::Vst::IParamValueQueue* PLUGIN_API getParameterData(Steinberg::int32 index) SMTG_OVERRIDE;
    Steinberg::Vst::IParamValueQueue* PLUGIN_API addParameterData(const Steinberg::Vst::ParamID& id,
                                                                  Steinberg::int32& index) SMTG_OVERRIDE;

    Steinberg::tresult PLUGIN_API queryInterface(const Steinberg::TUID iid, void** obj) SMTG_OVERRIDE;
    Steinberg::uint32 PLUGIN_API addRef() SMTG_OVERRIDE { return 1; }
    Steinberg::uint32 PLUGIN_API release() SMTG_OVERRIDE { return 1; }

private:
    /* Held by value in order of first use; the position is the index the interface reports. */
    std::vector<Vst3HostParamQueue> queues;
};
