#include "plugin/KestrinEngine.h"

#include "engine/part/PartParamLayout.h"

KestrinEngine::KestrinEngine(void* shell, int index)
    : SynthEngine(shell, 128, kPartParameterCount, true, kModEnvelope2Base, false, 4)
{
    partIndex = index;
}

int KestrinEngine::processEvent(const Vst2::VstEvent& event, int lateness)
{
    if (event.type == Vst2::kVstMidiType)
    {
        const auto& midi = reinterpret_cast<const Vst2::VstMidiEvent&>(event);
        const int status = static_cast<unsigned char>(midi.midiData[0]);
        const int kind = status & 0xF0;
        const int tag = static_cast<unsigned char>(midi.reserved2);
        // Notes the part queued itself (auditions, repeats) pass whatever their channel.
        const bool ownNote = tag != 0 && (kind == 0x80 || kind == 0x90);
        if (!ownNote && receiveChannel != -1 && (status & 0x0F) != outputChannel) return 0;
    }
    return SynthEngine::processEvent(event, lateness);
}

void KestrinEngine::setAuxSend(int k, float level)
{
    if (k >= 0 && k < 4) auxSends[k] = level;
}

void KestrinEngine::setMidiChannel(int channel)
{
    receiveChannel = (channel >= 0 && channel <= 15) ? channel : -1;
    outputChannel = receiveChannel >= 0 ? receiveChannel : 0;
}

void KestrinEngine::getNoteStates(const int*& mappedKeys, const int*& sounding)
{
    mappedKeys = getNoteMappedKeys();
    sounding = getMappedKeysSounding();
}

void KestrinEngine::queueAuditionNote(int note, int mode, int velocity)
{
    queueNote(note, mode, -1, velocity);
}
