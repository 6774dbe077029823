/*
 * Reads the notes of a MIDI file into parallel arrays and writes a list of notes as a one-track
 * file. Reading goes from readFile through readOpenFile, which walks the chunks, to readTrack,
 * which decodes events and appends to the note arrays. For writing, setNotes fills the arrays
 * first and writeFile then merges note-ons and note-offs into one stream of events. Both paths
 * share the arrays and their two counts, and each starts by clearing them, so an object holds
 * either read notes or notes to write.
 */
#include "content/midi/MidiNoteFile.h"

#include "content/midi/MidiFileOutput.h"
#include "content/midi/MidiVarLength.h"

#include <algorithm>
#include <climits>
#include <vector>

namespace
{
uint32_t bigEndian(const uint8_t* p, int count)
{
    uint32_t v = 0;
    for (int i = 0; i < count; ++i)
        v = (v << 8) | p[i];
    return v;
}

bool matches(const uint8_t* p, const char* name)
{
    return p[0] == (uint8_t)name[0] && p[1] == (uint8_t)name[1] && p[2] == (uint8_t)name[2] &&
           p[3] == (uint8_t)name[3];
}

void appendInt(XjIntArray& array, int value)
{
    array.append(&value);
}

/** Reads a variable-length number that may not pass end; ends at the first byte without top bit. */
uint64_t readVarLength(const uint8_t* data, size_t& pos, size_t end)
{
    // Each byte adds seven bits: 81 48 gives 1 * 128 + 72 = 200. The limit keeps the result below
    // 2^47, so adding it to a tick cannot overflow 64 bits. If the data ends inside the number,
    // the part read so far is returned.
    uint64_t value = 0;
    while (pos < end)
    {
        const uint8_t b = data[pos++];
        if (value < (1ull << 40)) // later bytes of an absurd number cannot shrink it
            value = (value << 7) | (b & 0x7F);
        if ((b & 0x80) == 0) break;
    }
    return value;
}
} // namespace

MidiNoteFile::MidiNoteFile()
{
    // The element size has to match the int whose address appendInt hands over. An array added to
    // this list belongs in clearNotes as well.
    for (XjIntArray* a : {&m_noteOnTicks, &m_noteOnVelocities, &m_noteOffTicks, &m_noteOnPitches,
                          &m_noteOffPitches, &m_writeVelocities, &m_noteOffWriteVelocities})
        a->setElementSize(4);
}

MidiNoteFile::MidiNoteFile(FILE* file) : MidiNoteFile()
{
    // The result is not passed on, and the file stays open for its owner to close.
    readOpenFile(file);
}

void MidiNoteFile::clearNotes()
{
    for (XjIntArray* a : {&m_noteOnTicks, &m_noteOnVelocities, &m_noteOffTicks, &m_noteOnPitches,
                          &m_noteOffPitches, &m_writeVelocities, &m_noteOffWriteVelocities})
        a->removeAll();
    // The counts must drop together with the arrays, since the getters use them as the limit for
    // their indices. Tempo, time signature and resolution are left alone.
    m_noteOnCount = 0;
    m_noteOffCount = 0;
}

//==============================================================================
bool MidiNoteFile::readFile(const XjString& path)
{
    FILE* file = std::fopen(path.getText(), "rb");
    if (file == nullptr) return false;
    const bool ok = readOpenFile(file);
    std::fclose(file);
    return ok;
}

bool MidiNoteFile::readOpenFile(FILE* file)
{
    clearNotes();
    m_numerator = 4;
    m_denominator = 4;
    if (file == nullptr) return false;

    // The whole file in memory: every read below is bounded by what the file really holds.
    std::vector<uint8_t> data;
    uint8_t block[16384];
    size_t got = 0;
    while ((got = std::fread(block, 1, sizeof block, file)) > 0)
        data.insert(data.end(), block, block + got);

    const size_t size = data.size();
    size_t pos = 0;
    int runningStatus = 0;
    // pos never passes size, because chunkEnd is limited to it; the unsigned subtraction therefore
    // cannot wrap. Fewer than 8 remaining bytes cannot hold a chunk header and are ignored.
    while (size - pos >= 8)
    {
        const uint8_t* name = &data[pos];
        const uint32_t length = bigEndian(&data[pos + 4], 4);
        pos += 8;
        const size_t chunkEnd = pos + std::min<size_t>(length, size - pos);
        if (matches(name, "MThd"))
        {
            // A header shorter than its six fields, a time-code division or a division of 0
            // leaves no resolution to time the notes by.
            if (length < 6 || chunkEnd - pos < 6) return false;
            // The cast makes a division with its top bit set negative, so a single test turns away
            // time code and 0 alike. 01 E0 gives 480.
            const int division = (int16_t)bigEndian(&data[pos + 4], 2);
            if (division <= 0) return false;
            m_ticksPerQuarterNote = division;
        }
        else if (matches(name, "MTrk"))
        {
            if (!readTrack(&data[pos], chunkEnd - pos, runningStatus)) return false;
        }
        // Also skips chunks of unknown type, and whatever a header holds beyond its six bytes.
        pos = chunkEnd;
    }
    return true;
}

bool MidiNoteFile::readTrack(const uint8_t* data, size_t size, int& runningStatus)
{
    // Ticks start again at 0 in each track while the notes are appended to the same arrays, so the
    // arrays are in file order and not in tick order across tracks.
    size_t pos = 0;
    long long tick = 0;
    while (pos < size)
    {
        tick += (long long)readVarLength(data, pos, size);
        // The arrays hold ticks as int. Notes stored before this point remain in them even though
        // the read reports failure.
        if (tick > INT_MAX) return false;
        if (pos >= size) break;

        // runningStatus holds only 0 or a channel status from 80 to EF, so an event that begins
        // with a data byte cannot end up in the meta or system branches below.
        int status = runningStatus;
        int data1 = -1;
        const uint8_t b = data[pos++];
        if (b & 0x80)
        {
            status = b;
            // Meta and system-exclusive events leave the last channel status in force.
            if (b < 0xF0) runningStatus = b;
        }
        else
        {
            data1 = b;
        }
        if (status == 0) continue; // a data byte before any status: nothing to apply it to

        if (status == 0xFF)
        {
            if (pos >= size) break;
            data1 = data[pos++]; // the meta type
            const uint64_t length = readVarLength(data, pos, size);
            const size_t available = size - pos;
            const uint8_t* content = data + pos;
            // Both the declared length and the bytes really left must cover the three that are
            // read. A later tempo event replaces an earlier one, so the last one read counts.
            if (data1 == 0x51 && length >= 3 && available >= 3)
            {
                const uint32_t us = bigEndian(content, 3);
                if (us > 0) // a tempo of 0 has no meaning; the previous tempo stays
                    m_tempo = (float)(60000000.0 / us);
            }
            else if (data1 == 0x58 && length >= 2 && available >= 2 && content[1] <= 30)
            {
                m_numerator = content[0];
                // The file stores a power of two: 06 03 is 6/8, as 1 << 3 is 8. The limit of 30 in
                // the condition keeps the shift within an int.
                m_denominator = 1 << content[1];
            }
            pos += (size_t)std::min<uint64_t>(length, available);
            continue;
        }
        if (status == 0xF0 || status == 0xF7)
        {
            const uint64_t length = readVarLength(data, pos, size);
            pos += (size_t)std::min<uint64_t>(length, size - pos);
            continue;
        }
        if (status > 0xF0)
        {
            // System common messages carry their fixed number of data bytes (song position two, time
            // code and song select one) and end running status; real-time bytes carry none.
            if (status < 0xF8) runningStatus = 0;
            const size_t length = status == 0xF2 ? 2 : (status == 0xF1 || status == 0xF3) ? 1 : 0;
            pos += std::min(length, size - pos);
            continue;
        }

        if (data1 < 0)
        {
            if (pos >= size) break;
            data1 = data[pos++];
        }
        const int kind = status & 0xF0;
        // These two kinds have a single data byte, already taken as data1. Reading another would
        // swallow the next event's delta time.
        if (kind == 0xC0 || kind == 0xD0) continue;
        if (pos >= size) break;
        const int data2 = data[pos++];

        if (kind == 0x90 && data2 > 0)
        {
            appendInt(m_noteOnPitches, data1);
            appendInt(m_noteOnTicks, (int)tick);
            appendInt(m_noteOnVelocities, data2);
            ++m_noteOnCount;
        }
        else if (kind == 0x80 || kind == 0x90)
        {
            // The count covers the whole file, so this can happen only once, and that event is not
            // stored as a note-off too.
            if (m_noteOnCount == 0)
            {
                // A note-off before any note-on counts as a note-on at full velocity.
                appendInt(m_noteOnPitches, data1);
                appendInt(m_noteOnTicks, (int)tick);
                appendInt(m_noteOnVelocities, 127);
                ++m_noteOnCount;
            }
            else
            {
                appendInt(m_noteOffPitches, data1);
                appendInt(m_noteOffTicks, (int)tick);
                ++m_noteOffCount;
            }
        }
    }
    return true;
}

//==============================================================================
void MidiNoteFile::getTimeSignature(int& numerator, int& denominator) const
{
    numerator = m_numerator;
    denominator = m_denominator;
}

void MidiNoteFile::getNoteOns(int* pitches, int* ticks, int& count) const
{
    // count goes in as the room in the caller's arrays and comes back as the number filled in: 100
    // with 12 notes stored returns 12, and a negative one returns 0.
    count = std::clamp(count, 0, m_noteOnCount);
    for (int i = 0; i < count; ++i)
    {
        pitches[i] = m_noteOnPitches.get(i);
        ticks[i] = m_noteOnTicks.get(i);
    }
}

void MidiNoteFile::getNoteOffs(int* pitches, int* ticks, int& count) const
{
    // After a read, entry i is the i-th note-off in the file and need not belong to note-on i.
    // After setNotes both indices mean the same note.
    count = std::clamp(count, 0, m_noteOffCount);
    for (int i = 0; i < count; ++i)
    {
        pitches[i] = m_noteOffPitches.get(i);
        ticks[i] = m_noteOffTicks.get(i);
    }
}

void MidiNoteFile::getVelocities(int* velocities, int& count) const
{
    count = std::clamp(count, 0, m_noteOnCount);
    for (int i = 0; i < count; ++i)
        velocities[i] = m_noteOnVelocities.get(i);
}

void MidiNoteFile::setTimeSignature(int numerator, int denominator)
{
    m_numerator = numerator;
    m_denominator = denominator;
}

void MidiNoteFile::setNotes(int count, const int* pitches, const int* velocities, const int* noteOnTicks,
                            int* noteOffTicks, int ticksPerQuarterNote)
{
    clearNotes();
    // A missing array is treated as an empty list: the old notes are gone, and the resolution is
    // still taken over.
    if (count < 0 || pitches == nullptr || velocities == nullptr || noteOnTicks == nullptr ||
        noteOffTicks == nullptr)
        count = 0;
    m_ticksPerQuarterNote = ticksPerQuarterNote;
    for (int i = 0; i < count; ++i)
    {
        // Gives every note at least one tick and writes the change into the caller's array: on 480
        // and off 480 becomes off 481. writeFile puts note-offs first at equal ticks, so a note of
        // length 0 would end before it began.
        if (noteOffTicks[i] <= noteOnTicks[i]) noteOffTicks[i] = noteOnTicks[i] + 1;
        appendInt(m_noteOnPitches, pitches[i]);
        appendInt(m_noteOffPitches, pitches[i]);
        appendInt(m_noteOnTicks, noteOnTicks[i]);
        appendInt(m_writeVelocities, velocities[i]);
        appendInt(m_noteOffWriteVelocities, 0);
        appendInt(m_noteOffTicks, noteOffTicks[i]);
    }
    m_noteOnCount = count;
    m_noteOffCount = count;
}

bool MidiNoteFile::writeFile(const XjString& path, const XjString& trackName, int channel, bool writeTempo)
{
    // Header length 6, format 0, one track; the division follows as the last two bytes.
    std::vector<uint8_t> out{'M', 'T', 'h', 'd', 0, 0, 0, 6, 0, 0, 0, 1};
    // A resolution beyond 15 bits would read back as a time-code division.
    const int division = std::clamp(m_ticksPerQuarterNote, 1, 0x7FFF);
    out.push_back((uint8_t)(division >> 8));
    out.push_back((uint8_t)division);
    out.insert(out.end(), {'M', 'T', 'r', 'k', 0, 0, 0, 0});
    const size_t trackStart = out.size();

    long long previousTick = 0;
    auto event = [&](long long tick, std::initializer_list<uint8_t> bytes)
    {
        // Unsorted note-ons cannot go back in time: such an event follows at delta 0.
        const long long delta = std::max(0ll, tick - previousTick);
        MidiVarLength::append(out, (uint32_t)std::min<long long>(delta, MidiVarLength::kMaxValue));
        out.insert(out.end(), bytes);
        // Keeps the latest tick reached. After events at 480 and 240, one at 960 gets delta 480,
        // so the late event does not shift those after it.
        previousTick = std::max(previousTick, tick);
    };

    // Track name at tick 0, its length in variable-length form.
    out.push_back(0);
    out.insert(out.end(), {0xFF, 0x03});
    MidiVarLength::append(out, trackName.getLength());
    out.insert(out.end(), trackName.getText(), trackName.getText() + trackName.getLength());

    if (writeTempo)
    {
        const float us = m_tempo > 0.0f ? 60000000.0f / m_tempo : 16777215.0f;
        // The limits are tested on the float, before the conversion to int could overflow. The
        // fraction is dropped, and 120 beats per minute gives exactly 500000.
        const int micro = us >= 16777215.0f ? 0xFFFFFF : us < 1.0f ? 1 : (int)us;
        event(0, {0xFF, 0x51, 0x03, (uint8_t)(micro >> 16), (uint8_t)(micro >> 8), (uint8_t)micro});
    }

    // Only notes given by setNotes carry write velocities; notes obtained by reading are not written.
    const int onCount = std::min(m_noteOnCount, m_writeVelocities.count);
    const int offCount = std::min(m_noteOffCount, m_noteOffWriteVelocities.count);

    // The note-offs in tick order, equal ticks in list order.
    std::vector<int> offs((size_t)offCount);
    for (int i = 0; i < offCount; ++i)
        offs[(size_t)i] = i;
    std::stable_sort(offs.begin(), offs.end(),
                     [this](int a, int b) { return m_noteOffTicks.get(a) < m_noteOffTicks.get(b); });

    const uint8_t ch = (uint8_t)(channel & 0x0F);
    size_t nextOff = 0;
    for (int on = 0; on < onCount || nextOff < offs.size();)
    {
        // On equal ticks the note-off goes first. When a key ends at 480 and is struck again at
        // 480, the other order would silence the new note at once. on >= onCount is tested first
        // so that get(on) is not asked for an entry past the last note-on.
        const bool offFirst = nextOff < offs.size() &&
                              (on >= onCount || m_noteOffTicks.get(offs[nextOff]) <= m_noteOnTicks.get(on));
        if (offFirst)
        {
            const int i = offs[nextOff++];
            event(m_noteOffTicks.get(i), {(uint8_t)(0x80 | ch), (uint8_t)(m_noteOffPitches.get(i) & 0x7F),
                                          (uint8_t)(m_noteOffWriteVelocities.get(i) & 0x7F)});
        }
        else
        {
            event(m_noteOnTicks.get(on), {(uint8_t)(0x90 | ch), (uint8_t)(m_noteOnPitches.get(on) & 0x7F),
                                          (uint8_t)(m_writeVelocities.get(on) & 0x7F)});
            ++on;
        }
    }
    out.insert(out.end(), {0x00, 0xFF, 0x2F, 0x00});

    // Counts from behind the chunk's 8-byte header and includes the end-of-track event, so it can
    // only be filled in now. The four bytes before trackStart were left 0 for it; 300 is stored as
    // 00 00 01 2C.
    const uint32_t trackLength = (uint32_t)(out.size() - trackStart);
    for (int i = 0; i < 4; ++i)
        out[trackStart - 4 + (size_t)i] = (uint8_t)(trackLength >> (24 - 8 * i));

    return MidiFileOutput::replaceFile(path.getText(), out.data(), out.size()) == MidiFileOutput::Result::ok;
}
