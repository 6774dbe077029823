#include "engine/part/SynthEngine.h"

#include <cstring>

int SynthEngine::processEvent(const Vst2::VstEvent& event, int)
{
    return pe(event, 0, 1);
}

int SynthEngine::pe(const Vst2::VstEvent& event, int, int pedalFlag)
{
    if (event.type != Vst2::kVstMidiType) return 0;
    const auto& midi = *reinterpret_cast<const Vst2::VstMidiEvent*>(&event);
    const int status = static_cast<unsigned char>(midi.midiData[0]);
    const int kind = status & 0xF0;
    const int raw = static_cast<signed char>(midi.midiData[1]);
    const int key = raw < 0 ? 127 - raw : raw;
    int value = static_cast<unsigned char>(midi.midiData[2]) & 0x7F;
    const int frame = midi.deltaFrames;
    const int tag = static_cast<unsigned char>(midi.reserved2);

    ModSource* controllers[11];
    for (int i = 0; i < 11; ++i)
        controllers[i] = &sources.controllers[i];
    dispatchControllerEvent(controllerMap, controllers, wheelGlide, kind, key & 0x7F, value, -1);

    switch (kind)
    {
    case 0x80:
        value = 0;
        [[fallthrough]];
    case 0x90:
        // Keys above 127 are the part's own pedal noises (128, 129); any other is dropped.
        if (key > 127 && (tag == 0 || key > 129)) return 1;
        if (value > 0)
            startNote(key, value, frame, tag);
        else
        {
            for (Link* l = soundingHead; l != nullptr; l = l->next)
            {
                auto& note = *static_cast<XjLayeredNote*>(l);
                if (note.released != 0 || note.mode != 0) continue;
                if (note.legatoCount > 1)
                {
                    // A solo voice holding several keys: the key leaves its stack, the newest left sounds.
                    if (note.removeLegatoNote(key, nullptr, false, 0) != 0)
                        note.noteId = note.NoteWithFilters::getNoteId();
                }
                else if (note.noteId == key)
                    releaseNote(note, frame);
            }
        }
        return 1;
    case 0xA0:
        if (key > 127) return 1;
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& note = *static_cast<XjLayeredNote*>(l);
            if (note.noteId == key)
                dispatchControllerEvent(controllerMap, controllers, wheelGlide, 0xD0, value, 0, note.voiceIndex);
        }
        return 1;
    case 0xB0:
        if (key == 11)
            expression = static_cast<float>(value) * 0.007874016f;
        else if (key == 64)
        {
            sources.controllers[6].setValue(static_cast<float>(value) * 0.007874016f, -1);
            if (sustainPedalEnabled != 0)
            {
                const bool down = value > 63;
                if (sustainDown && !down)
                    sustainPedal(false, pedalFlag);
                else if (!sustainDown && down)
                    sustainPedal(true, pedalFlag);
            }
        }
        else if (key == 120 || key == 123)
            stopNotes(0);
        return 1;
    case 0xE0:
        if (pitchBendEventCount < kBendRecordCapacity)
            pitchBendEvents[pitchBendEventCount++] = {key & 0x7F, value, frame, status & 0x0F};
        return 1;
    default:
        return 1;
    }
}
