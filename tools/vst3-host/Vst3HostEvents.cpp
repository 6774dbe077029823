/*
 * Stores the events and parameter points of a processing block in plain vectors and serves them
 * through the VST 3 interfaces. Host code writes with the add and set helpers; the plug-in reads
 * by index and may append through the same interfaces. Entries keep the order in which they were
 * added, with no sorting by frame, so the caller decides the order.
 */
#include "tools/vst3-host/Vst3HostEvents.h"

using namespace Steinberg;
using namespace Steinberg::Vst;

namespace
{

// Shared lookup for the three classes. self must already be cast to the interface named by own,
// because a void pointer can't be adjusted afterwards. No reference is added, since these objects
// aren't counted.
tresult answer(const TUID iid, const TUID own, void* self, void** obj)
{
    if (FUnknownPrivate::iidEqual(iid, FUnknown::iid) || FUnknownPrivate::iidEqual(iid, own))
    {
        *obj = self;
        return kResultOk;
    }
    *obj = nullptr;
    return kNoInterface;
}

} // namespace

void Vst3HostEventList::addNoteOn(int frame, int channel, int pitch, float velocity)
{
    // Value initialisation zeroes the fields not set below, such as the bus index.
    Event event{};
    event.type = Event::kNoteOnEvent;
    event.sampleOffset = frame;
    event.flags = Event::kIsLive;
    // Order: channel, pitch, tuning, velocity, length, note id. The id -1 means that none is
    // given, so a note-off is matched by channel and pitch.
    event.noteOn = {static_cast<int16>(channel), static_cast<int16>(pitch), 0.0f, velocity, 0, -1};
    events.push_back(event);
}

void Vst3HostEventList::addNoteOff(int frame, int channel, int pitch, float velocity)
{
    Event event{};
    event.type = Event::kNoteOffEvent;
    event.sampleOffset = frame;
    event.flags = Event::kIsLive;
    // The order differs from noteOn: velocity comes third, then the note id, and tuning is last.
    event.noteOff = {static_cast<int16>(channel), static_cast<int16>(pitch), velocity, -1, 0.0f};
    events.push_back(event);
}

tresult PLUGIN_API Vst3HostEventList::getEvent(int32 index, Event& e)
{
    // e is left untouched when the index is out of range.
    if (index < 0 || index >= getEventCount()) return kInvalidArgument;
    e = events[static_cast<size_t>(index)];
    return kResultOk;
}

tresult PLUGIN_API Vst3HostEventList::addEvent(Event& e)
{
    events.push_back(e);
    return kResultOk;
}

tresult PLUGIN_API Vst3HostEventList::queryInterface(const TUID iid, void** obj)
{
    return answer(iid, IEventList::iid, static_cast<IEventList*>(this), obj);
}

//==============================================================================
tresult PLUGIN_API Vst3HostParamQueue::getPoint(int32 index, int32& sampleOffset, ParamValue& value)
{
    if (index < 0 || index >= getPointCount()) return kInvalidArgument;
    sampleOffset = points[static_cast<size_t>(index)].offset;
    value = points[static_cast<size_t>(index)].value;
    return kResultOk;
}

tresult PLUGIN_API Vst3HostParamQueue::addPoint(int32 sampleOffset, ParamValue value, int32& index)
{
    points.push_back({sampleOffset, value});
    // Reports where the point was stored: 0 for the first, 1 for the second.
    index = getPointCount() - 1;
    return kResultOk;
}

tresult PLUGIN_API Vst3HostParamQueue::queryInterface(const TUID iid, void** obj)
{
    return answer(iid, IParamValueQueue::iid, static_cast<IParamValueQueue*>(this), obj);
}

//==============================================================================
void Vst3HostParameterChanges::set(ParamID id, int frame, double value)
{
    int32 index = 0;
    // Finds or creates the queue for id, so this is never null. The pointer is used at once,
    // before another new id can make the vector move its queues.
    IParamValueQueue* queue = addParameterData(id, index);
    int32 pointIndex = 0;
    queue->addPoint(frame, value, pointIndex);
}

int32 PLUGIN_API Vst3HostParameterChanges::getParameterCount()
{
    return static_cast<int32>(queues.size());
}

IParamValueQueue* PLUGIN_API Vst3HostParameterChanges::getParameterData(int32 index)
{
    if (index < 0 || index >= getParameterCount()) return nullptr;
    return &queues[static_cast<size_t>(index)];
}

// Keeps one queue per parameter: adding ids 7, 9 and 7 again gives indices 0, 1 and 0, with two
// queues in total. The search is linear.
IParamValueQueue* PLUGIN_API Vst3HostParameterChanges::addParameterData(const ParamID& id, int32& index)
{
    for (size_t i = 0; i < queues.size(); ++i)
    {
        if (queues[i].getParameterId() == id)
        {
            index = static_cast<int32>(i);
            return &queues[i];
        }
    }
    queues.emplace_back(id);
    index = static_cast<int32>(queues.size() - 1);
    return &queues.back();
}

tresult PLUGIN_API Vst3HostParameterChanges::queryInterface(const TUID iid, void** obj)
{
    return answer(iid, IParameterChanges::iid, static_cast<IParameterChanges*>(this), obj);
}
