#include "engine/part/SynthEngine.h"

#include <chrono>
#include <thread>

void SynthEngine::writeDebugDump(FILE* file, int index)
{
    if (file == nullptr) return;
    std::fprintf(file, "Engine Data %d; arpOn=%d\n", index, getParameter(Arpeggiator::kOnOffId) > 0.01f ? 1 : 0);
    int inUse = 0;
    for (int pos = 0; notePool.nextUsed(pos) != nullptr;)
        ++inUse;
    std::fprintf(file, "NotePool  %d/%d\n", inUse, notePool.getCount());
    // Read without the render lock: a diagnostic may see a list that is changing, so it stops at 65 notes.
    int listed = 0;
    for (Link* l = soundingHead; l != nullptr && listed < Pool::kCapacity; l = l->next, ++listed)
    {
        const auto& note = *static_cast<const XjLayeredNote*>(l);
        std::fprintf(file, "    note  ptch=%d meta=%d aux=%d rel=%d \n", note.noteId, note.mode, note.getTag(),
                     note.released);
    }
    for (float meter : layerMeter)
        std::fprintf(file, "VU=%f\n", meter);
    for (int sample = 0; sample < 4; ++sample)
    {
        if (sample > 0) std::this_thread::sleep_for(std::chrono::milliseconds(100));
        // The first two fields: the playing flag and the previous block's samples to the next beat.
        std::fprintf(file, " mPLC=%d mELTSLN=%d mSTNBt=%d\n", transport.stopped == 0 ? 1 : 0,
                     transport.lastSamplesToNextBeat, transport.samplesToNextBeat);
        std::fprintf(file, "mSTNBr=%d mSPerB=%d  mSPB=%d\n", transport.samplesToNextBar, transport.samplesPerBeat,
                     transport.samplesPerBar);
        std::fprintf(file, "t=%f mCBP=%f curTm=%d\n\n", transport.tempo, static_cast<double>(transport.songPosition.load()),
                     transport.appliedTempo);
    }
}
