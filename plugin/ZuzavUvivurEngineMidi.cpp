/*
 * Takes a block of host MIDI events, lets the learn table act on them and hands them to the parts.
 * The events are copied into a list of the engine's own, walked once for controllers, learns and
 * monitoring, then split by time: the first slice goes out at once and later events wait in
 * pendingEvents, which forwardEvents drains slice by slice. SysEx can re-enter the same dispatch
 * with converted events. Both delivery paths build their list in forwardScratch.
 */
#include "plugin/ZuzavUvivurEngine.h"

#include "foundation/DiagnosticsLog.h"
#include "control/MidiLearnRecord.h"
#include "control/MidiLearnTable.h"

#include <algorithm>
#include <cstring>

namespace
{
/** The last monitored controller, shared by every instance (written without a lock). */
using MonitorRecord = MidiLearnEvent;
MonitorRecord monitorRecord;
/** The control of the last learn that acted, for the editor's learn-activity note (written without a lock). */
MonitorRecord learnActivityRecord;

// Monitoring, learn activity and the standalone command each have their own slot, so a message
// waiting in one does not hold back the others.
constexpr int kLearnActivitySlot = 4;
constexpr int kMonitorSlot = 5;
constexpr int kStandaloneSlot = 6;
} // namespace

int ZuzavUvivurEngine::processEvents(const Vst2::VstEvents* events)
{
    const AudioThreadLogScope audioThread;
    if (events == nullptr) return 1;
    // Copy into the preallocated list: the dispatch may neutralise consumed note-ons.
    MasterEventList& list = sliceEvents;
    list.clear();
    // A full list ends the copy, so the remaining events of the block are dropped.
    for (int i = 0; i < events->numEvents; ++i)
        if (Vst2::eventSlots(*events)[i] != nullptr && !list.add(*Vst2::eventSlots(*events)[i])) break;
    // Must come before the dispatch, which fills this list anew; events left from the previous
    // block are discarded here.
    pendingEvents.clear();
    processMidiEvents(list.asVstEvents());
    return 1;
}

// Works in two passes. A continue in the first pass ends only the learn handling of that event;
// the second pass still forwards it to the parts.
void ZuzavUvivurEngine::processMidiEvents(Vst2::VstEvents* list)
{
    if (list == nullptr) return;
    for (int e = 0; e < list->numEvents; ++e)
    {
        Vst2::VstEvent* event = Vst2::eventSlots(*list)[e];
        if (event == nullptr) continue;
        if (event->type == Vst2::kVstSysExType)
        {
            handleSysEx(*reinterpret_cast<const Vst2::VstMidiSysexEvent*>(event));
            continue;
        }
        if (event->type != Vst2::kVstMidiType) continue;
        auto& midi = *reinterpret_cast<Vst2::VstMidiEvent*>(event);
        // Skips 0 when the counter wraps, so no message carries serial 0.
        if (++midiMessageSerial == 0) midiMessageSerial = 1;
        const int status = static_cast<unsigned char>(midi.midiData[0]);
        const int kind = status & 0xF0;
        const int channel = status & 0x0F;
        int d1 = static_cast<unsigned char>(midi.midiData[1]);
        int d2 = static_cast<unsigned char>(midi.midiData[2]);
        onMidiEvent(kind, d1, d2, channel);
        if (kind == 0xF0) continue;
        // A note-on with velocity 0 is recorded like a note-off, since both pass 0.
        if (kind == 0x80 || kind == 0x90) inputNotes.note(d1, kind == 0x90 ? d2 : 0);
        if (kind == 0xB0 && d1 == 123) inputNotes.allNotesOff();

        bool fourteenBit = false;
        int nrpn = -1;
        if (kind == 0xB0 && learnTable != nullptr)
        {
            LearnControllerParse parse;
            parse.number = d1;
            parse.value = d2;
            learnTable->parseController(channel, d1, d2, isMpeEnabled(), parse);
            if (parse.message != nullptr && parse.message[0] != 0) displayMessage(parse.message, 1);
            logMessage("MIDI CC event:  v1=%d (NRPN -> %d) v2=%d ProcessIt=%d", d1, parse.number, parse.value,
                       parse.processIt ? 1 : 0);
            if (!parse.processIt) continue;
            if (isMpeEnabled() && parse.mpeConfiguration)
            {
                // Number 0 sets the channel's bend range, held to 2..96. Number 6 sizes a zone,
                // held to 0..15: channel 0 addresses zone 0 and channel 15 addresses zone 1.
                logMessage("MPE event: ch=%d  v1=%d v2=%d", channel, parse.number, parse.value);
                if (parse.number == 0)
                    mpe.channels[channel].pitchBendRange = std::clamp(parse.value, 2, 96);
                else if (parse.number == 6)
                    mpe.dZone(channel > 8 ? 1 : 0, std::clamp(parse.value, 0, 15));
                continue;
            }
            d1 = parse.number;
            d2 = parse.value;
            fourteenBit = parse.fourteenBit;
            nrpn = parse.nrpn;
        }
        // The mapper receives the parsed number and value, not the raw bytes, hence the range
        // check on d1.
        if (kind == 0xB0 && inputMapper && d1 >= 0 && d1 <= 127) inputMapper->setControllerValue(d1, d2);
        if (learnTable == nullptr) continue;

        // From here on a parsed NRPN stands in for the controller value, in capture, monitoring
        // and learns alike.
        const int value = nrpn >= 0 ? nrpn : d2;
        // The message that completes a learn stops here, so it neither gets monitored nor moves
        // the control just learned.
        if (learnTable->capture(channel, d1, kind, value, fourteenBit))
        {
            displayMessage("Learn done", 0);
            continue;
        }
        const int mode = monitorMode.load(std::memory_order_relaxed);
        if (mode == 1 || mode == 2)
        {
            // The request holds a pointer to the shared record, so the record is left alone while
            // an earlier request from this instance is pending.
            if (!isMessagePending(kMonitorSlot))
            {
                // Controllers 32 to 63 are the low halves of 0 to 31, so with an NRPN, 38 is
                // recorded as 6.
                monitorRecord.number = nrpn >= 0 && d1 >= 32 && d1 <= 63 ? d1 - 32 : d1;
                monitorRecord.fourteenBit = fourteenBit;
                monitorRecord.kind = kind;
                monitorRecord.channel = channel;
                if (mode == 1)
                    postRequest(&monitorRecord, kMonitorSlot, value);
                else
                {
                    // A busy table leaves the mode on: the next touch clears the link.
                    if (learnTable->resetLearnValues(kind, channel, monitorRecord.number, fourteenBit))
                        monitorMode.store(0);
                }
            }
        }
        const bool consumed =
            learnTable->applyParsedControllerInput(channel, d1, value, kind, fourteenBit, nrpn >= 0);
        if (consumed && monitorMode.load(std::memory_order_relaxed) == 0)
        {
            // The editor shows which learn acted; a note still waiting there is not overwritten.
            if (!isMessagePending(kLearnActivitySlot))
            {
                learnActivityRecord = {kind, channel, d1, fourteenBit};
                postRequest(&learnActivityRecord, kLearnActivitySlot, value);
            }
        }
        // Status 0 keeps the parts from playing a note that a learn used. The velocity is read
        // from the raw byte; note-offs and velocity 0 still pass, so sounding notes can end.
        if (consumed && kind == 0x90 && static_cast<unsigned char>(midi.midiData[2]) > 0)
            midi.midiData[0] = 0;
    }

    // Every part gets the same list; events beyond the first slice wait for their slice.
    MasterEventList& now = forwardScratch;
    // Converted SysEx fills this same list in a nested call, but that call has finished by now
    // because it runs inside the loop above.
    now.clear();
    for (int e = 0; e < list->numEvents; ++e)
    {
        Vst2::VstEvent* event = Vst2::eventSlots(*list)[e];
        if (event == nullptr) continue;
        if (event->deltaFrames >= kMaxSliceFrames)
            pendingEvents.add(*event);
        else
            now.add(*event);
    }
    for (Part& part : parts)
        if (part.engine) part.engine->processEvents(now.asVstEvents());
}

// Delivers the waiting events that fall before the end of this slice, with times made relative to
// its start. For a slice at 512 of 256 frames, an event at 600 goes out at 88, while one at 800
// has offset 288 and stays. sliceFrames must be at least 1 for the clamp to be valid.
void ZuzavUvivurEngine::forwardEvents(int sliceStart, int sliceFrames, bool last)
{
    if (pendingEvents.size() == 0) return;
    MasterEventList& now = forwardScratch;
    now.clear();
    int kept = 0;
    for (int e = 0; e < pendingEvents.size(); ++e)
    {
        Vst2::VstEvent* event = pendingEvents.at(e);
        const int offset = event->deltaFrames - sliceStart;
        if (offset < sliceFrames || last)
        {
            now.add(*event);
            Vst2::VstEvent* copy = now.at(now.size() - 1);
            // An overdue event moves to frame 0; in the last slice, one beyond the end moves to
            // the final frame.
            copy->deltaFrames = std::clamp(offset, 0, sliceFrames - 1);
        }
        else
        {
            // Closes the gaps in place and keeps the order. kept never passes e, so no unread
            // event is overwritten; the SysEx size is copied whatever the event's type.
            if (kept != e) std::memcpy(pendingEvents.at(kept), event, sizeof(Vst2::VstMidiSysexEvent));
            ++kept;
        }
    }
    pendingEvents.truncate(kept);
    if (now.size() == 0) return;
    for (Part& part : parts)
        if (part.engine) part.engine->processEvents(now.asVstEvents());
}

void ZuzavUvivurEngine::handleSysEx(const Vst2::VstMidiSysexEvent& event)
{
    if (handleStandaloneCommand(event)) return;
    // Messages of a profile's synthesizer become events that go through the whole dispatch.
    // A converted message is not converted again.
    if (!hardwareProfileActive.load(std::memory_order_relaxed) || dispatchingConverted) return;
    converterEvents.clear();
    const auto* bytes = reinterpret_cast<const unsigned char*>(event.sysexDump);
    if (!hardwareDevice.convert(bytes, event.dumpBytes, event.deltaFrames, converterEvents)) return;
    if (converterEvents.size() == 0) return;
    // While set, SysEx inside the converted list is not converted, which would clear
    // converterEvents as it is being walked.
    dispatchingConverted = true;
    processMidiEvents(converterEvents.asVstEvents());
    dispatchingConverted = false;
}

bool ZuzavUvivurEngine::handleStandaloneCommand(const Vst2::VstMidiSysexEvent& event)
{
    // The length check comes first, as it makes the byte reads below valid.
    if (event.dumpBytes != 10 || event.sysexDump == nullptr) return false;
    const auto* bytes = reinterpret_cast<const unsigned char*>(event.sysexDump);
    if (bytes[1] != 0x00 || bytes[2] != 0x96 || bytes[3] != 0x97 || bytes[4] != 0x01) return false;
    // Other values in these two bytes post nothing, yet the message still counts as handled and is
    // not offered for conversion.
    if (bytes[5] == 0 && bytes[6] == 0) postRequest(nullptr, kStandaloneSlot, 0);
    return true;
}

int ZuzavUvivurEngine::getParamForHostAutomationId(int slot)
{
    return learnTable != nullptr ? learnTable->getParamForHostAutomationId(slot) : -1;
}

int ZuzavUvivurEngine::getHostAutomationIdForParam(int id)
{
    return learnTable != nullptr ? learnTable->getHostAutomationIdForParam(id) : -1;
}

// Rewrites value in place only when the parameter has a slot; with -1 returned, value is
// unchanged.
int ZuzavUvivurEngine::hostAutomationSlotFor(int id, float& value)
{
    const int slot = getHostAutomationIdForParam(id);
    if (slot >= 0 && learnTable != nullptr) value = learnTable->choiceToNormalized(id, value);
    return slot;
}
