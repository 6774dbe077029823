/*
 * Turns one MIDI event into changes of the part: notes start, restart or release, controllers and
 * pitch bends are recorded, programs are selected. An event first goes to the modulation
 * controllers and only then to the branch for its kind, so a note dropped later has still reached
 * them. Note releases meet in handleNoteOff, which walks the list of sounding notes and matches
 * them by tag, key and legato stack. A tag of 0 marks an ordinary key; other tags keep their notes
 * apart from it.
 */
#include "engine/part/SynthEngine.h"

#include <cstring>

int SynthEngine::processEvent(const Vst2::VstEvent& event, int)
{
    return pe(event, 0, 1);
}

// Returns 0 only for an event that is not MIDI; a dropped or unknown message still returns 1. The
// pedal flag is just passed on to sustainPedal.
int SynthEngine::pe(const Vst2::VstEvent& event, int, int pedalFlag)
{
    if (event.type != Vst2::kVstMidiType) return 0;
    const auto& midi = *reinterpret_cast<const Vst2::VstMidiEvent*>(&event);
    const int status = static_cast<unsigned char>(midi.midiData[0]);
    const int kind = status & 0xF0;
    const int raw = static_cast<signed char>(midi.midiData[1]);
    // A data byte with its top bit set reads as negative and maps above 127: 0xFF is -1 and gives
    // key 128, 0xFE is -2 and gives 129.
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
        // A note-off becomes a note-on of velocity 0, so both forms of release take the same path
        // below.
        value = 0;
        [[fallthrough]];
    case 0x90:
        // Keys above 127 are the part's own pedal noises (128, 129); any other is dropped.
        if (key > 127 && (tag == 0 || key > 129)) return 1;
        if (latchMode && (tag == 0 || tag == 54))
        {
            // While latched, lifting a key releases nothing; the next press of that key does.
            if (value == 0) return 1;
            // A key that a latched note plays releases that note and starts nothing.
            for (Link* l = soundingHead; l != nullptr; l = l->next)
            {
                auto& note = *static_cast<XjLayeredNote*>(l);
                if (note.getTag() != 0 && note.getTag() != 54) continue;
                if (note.noteId == key && note.noteOffPending == 0 && note.released == 0)
                {
                    note.setSustain(0);
                    handleNoteOff(key, frame, tag);
                    return 1;
                }
                if (note.removeLegatoNote(key, nullptr, false, 0) != 0)
                {
                    handleNoteOff(key, frame, tag);
                    return 1;
                }
            }
        }
        if (value > 0 && (tag == 52 || tag == 53) && key < 128 &&
            static_cast<uint8_t>(midi.midiData[3]) != flourishGeneration[key])
            return 1; // a step of a flourish that has been cancelled
        if (value > 0)
        {
            if (tag == 53)
            {
                // A looping flourish starts again only while its key is still held.
                for (Link* l = soundingHead; l != nullptr; l = l->next)
                {
                    auto& note = *static_cast<XjLayeredNote*>(l);
                    if (note.mode == 2 && note.noteId == key && note.released == 0)
                    {
                        playFlourish(key, value, 0, 0);
                        break;
                    }
                }
                // This tag never starts a note itself: without a held note of mode 2 on the key,
                // the event ends here.
                return 1;
            }
            noteActivity = 1;
            startNote(key, value, frame, tag);
        }
        else
            handleNoteOff(key, frame, tag);
        return 1;
    case 0xA0:
        if (key > 127) return 1;
        for (Link* l = soundingHead; l != nullptr; l = l->next)
        {
            auto& note = *static_cast<XjLayeredNote*>(l);
            // Key pressure is sent again as channel pressure, addressed to the voice of each note
            // on this key, so other voices keep their value.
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
                // A continuous pedal sends many values; only crossing between 63 and 64 reaches
                // sustainPedal.
                if (sustainDown != down)
                {
                    sustainDown = down;
                    sustainPedal(down, pedalFlag);
                }
            }
        }
        else if (key == 120 || key == 123)
        {
            for (Link* l = soundingHead; l != nullptr; l = l->next)
                static_cast<XjLayeredNote*>(l)->noteOff(frame);
        }
        return 1;
    case 0xC0:
        if (key < getProgramCount()) selectProgram(key);
        notifyParameterTitlesChanged();
        return 1;
    case 0xE0:
        // Bends beyond the capacity are dropped. Each record keeps low byte, high byte, frame and
        // channel.
        if (pitchBendEventCount < kBendRecordCapacity)
            pitchBendEvents[pitchBendEventCount++] = {key & 0x7F, value, frame, status & 0x0F};
        return 1;
    default:
        return 1;
    }
}

// Takes a key out of the sounding notes and releases those that no key holds any more. Ordinary
// notes go through their legato stack; tagged ones need the same key and tag.
void SynthEngine::handleNoteOff(int key, int frame, int tag)
{
    int glides[kLayerCount];
    for (int layer = 0; layer < kLayerCount; ++layer)
    {
        const int b = kLayerBaseId(layer);
        glides[layer] = 0;
        if (getParameter(b + 10) > 0.01f)
        {
            const float port = getParameter(b + 13);
            // The glide time grows with the square of the setting: 0.5 at 48000 Hz gives 0.25 x 2
            // x 48000 = 24000, times 4 = 96000. A layer with its switch off keeps 0.
            glides[layer] = static_cast<int>(static_cast<float>(static_cast<int>(port * port * 2.0f * sampleRate)) * 4.0f);
        }
    }
    const bool solo = isSoloMode() || getParameter(2704) > 0.01f;
    for (Link* l = soundingHead; l != nullptr;)
    {
        auto& note = *static_cast<XjLayeredNote*>(l);
        // The walk steps on before the note is handled, so it does not depend on the note staying
        // linked.
        l = l->next;
        if (note.released != 0 && note.mode == 0 && note.legatoStackEmpty()) continue;
        const int noteTag = note.getTag();
        if (tag == 0 && noteTag == 0 && (solo || note.noteId == key))
        {
            const bool legato = (solo || note.noteId == key) && getParameter(2521) <= 0.01f;
            // If other held keys remain, the note lives on and takes its id from them.
            if (note.removeLegatoNote(key, glides, legato, frame) != 0 && !note.legatoStackEmpty())
                note.noteId = note.NoteWithFilters::getNoteId();
        }
        // The key is not compared for an ordinary note: an empty legato stack is what releases it.
        if ((noteTag == 0 && tag == 0 && note.legatoStackEmpty() && note.released == 0) ||
            (noteTag != 0 && note.noteId == key && noteTag == tag))
            releaseNote(note, frame);
    }
}
