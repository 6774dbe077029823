/*
 * Decides which events reach the part and how loud the input mapper lets a starting note be.
 * processEvent filters by source tag, mapper or channel and hands what passes to pe. The gain is
 * fetched separately: applyNoteVelocity calls getNoteGain, which asks the mapper again, since
 * processEvent does not keep its answer.
 */
#include "plugin/InputMapperWithoutGUI.h"
#include "plugin/KestrinEngine.h"

namespace
{
/** Source tag of a flourish restart the part queued itself. */
constexpr int kFlourishRestartTag = 53;
} // namespace

int KestrinEngine::processEvent(const Vst2::VstEvent& event, int)
{
    // While a patch element is read the part takes no event and falls silent at the next render.
    if (readingPatch.load(std::memory_order_relaxed) != 0)
    {
        SynthEngine::stopNotes(2);
        return 0;
    }
    if (event.type != Vst2::kVstMidiType) return pe(event, 0, 1);

    const auto& midi = reinterpret_cast<const Vst2::VstMidiEvent&>(event);
    // The bytes are made unsigned first, since a status byte has its top bit set and could come
    // out negative: 0x93 gives kind 0x90 and channel 3.
    const int status = static_cast<unsigned char>(midi.midiData[0]);
    const int channel = status & 0x0F;
    const int kind = status & 0xF0;
    const int d1 = static_cast<unsigned char>(midi.midiData[1]);
    const int d2 = static_cast<unsigned char>(midi.midiData[2]);
    const int tag = static_cast<unsigned char>(midi.reserved2);
    const bool isNote = kind == 0x80 || kind == 0x90;
    const bool channelPasses = receiveChannel == -1 || channel == sendChannel;

    bool passes = channelPasses;
    int pedal = 1;
    if (tag == kFlourishRestartTag)
    {
        // Flourish restarts of notes belong to the layered engine's flourishes; the entry takes none.
        if (isNote) return 0;
    }
    else if (tag != 0)
        passes = isNote || channelPasses;
    else if (mapperLiveMode() != 0)
    {
        MapperAnswer answer;
        routeThroughMapper(kind, d1, velocityCurveValue(d2), channel, answer);
        // In live mode the mapper's answer replaces the channel filter. A note-on with velocity 0
        // is a release, so it goes with the note-offs by channelFlag; testing accept instead could
        // leave a note hanging when the mapper refuses its key.
        if (kind == 0x90 && d2 > 0)
            passes = answer.accept != 0;
        else if (isNote)
            passes = answer.channelFlag != 0;
        else if (kind == 0xB0 && d1 == 64)
        {
            // The sustain pedal passes by channelFlag even when accept is 0; accept travels on as
            // pe's third argument.
            passes = answer.channelFlag != 0;
            pedal = answer.accept;
        }
        else
            passes = answer.accept != 0;
    }
    return passes ? pe(event, 0, pedal) : 0;
}

float KestrinEngine::getNoteGain(int key, int velocity)
{
    const int mode = mapperLiveMode();
    // Mode 2 asks the mapper regardless of the part's switch, mode 1 just when that switch is on.
    // Mode 1 with the switch off therefore gives 1, while a refusal in mode 2 gives 0.
    if (mode != 2 && !(mode == 1 && mapperPartEnabled())) return 1.0f;
    MapperAnswer answer;
    routeThroughMapper(0x90, key, velocity, -1, answer);
    return answer.accept != 0 ? answer.gain : 0.0f;
}

void KestrinEngine::applyNoteVelocity(XjLayeredNote& note, int key, int velocity)
{
    note.scaleVelocityGains(getNoteGain(key, velocity));
    SynthEngine::applyNoteVelocity(note, key, velocity);
}

//==============================================================================
int KestrinEngine::mapperLiveMode() const
{
    return inputMapper != nullptr ? inputMapper->getLiveMode() : 0;
}

bool KestrinEngine::mapperPartEnabled() const
{
    return inputMapper != nullptr && inputMapper->isPartEnabled(partIndex);
}

void KestrinEngine::routeThroughMapper(int kind, int data1, int velocity, int channel,
                                       MapperAnswer& answer) const
{
    // The reset clears leftovers from the caller, so without a mapper the answer is accept 0,
    // channelFlag 1 and gain 1.
    answer = MapperAnswer();
    if (inputMapper == nullptr) return;
    inputMapper->routeEvent(kind, data1, velocity, partIndex, answer.accept, answer.gain, channel,
                            answer.channelFlag);
}
