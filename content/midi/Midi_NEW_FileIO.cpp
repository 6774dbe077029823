// Reading and writing the binary Standard MIDI File form and the text outputs.
#include "content/midi/Midi_NEW_File.h"

#include "content/midi/MidiFileOutput.h"
#include "content/midi/MidiTextConverter.h"
#include "content/midi/MidiVarLength.h"

#include <algorithm>
#include <climits>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace
{
// Indexed by the byte position within a chunk name, so it needs as many entries as readChunkName
// has loop steps.
const char* const kOrdinals[4] = {"first", "second", "third", "fourth"};

/**
    Cursor over the bytes of a file. Reads stop at the limit: the end of the current
    track chunk or of the file, whichever comes first.
*/
struct ByteCursor
{
    // Held by reference: the vector must outlive the cursor and must not be resized while the
    // cursor is in use.
    const std::vector<uint8_t>& data;
    size_t pos = 0;
    size_t limit = 0;
    bool chunkLimited = false; // the limit is a chunk's end inside the file

    // The comparison comes first because both values are unsigned; subtracting with pos past limit
    // would wrap to a huge count.
    size_t remaining() const { return limit > pos ? limit - pos : 0; }

    void reportEnd() const
    {
        if (chunkLimited)
            std::cerr << "Error: event runs past the end of its track chunk." << std::endl;
        else
            std::cerr << "Error: unexpected end of file." << std::endl;
    }

    // Leaves out and pos untouched on failure. The limit checked here is the one readBinary sets
    // for each track.
    bool byte(uint8_t& out)
    {
        if (pos >= limit)
        {
            reportEnd();
            return false;
        }
        out = data[pos++];
        return true;
    }

    // Assembles a big-endian value, so the bytes 01 E0 give 1 * 256 + 224 = 480. The full width is
    // checked before the first byte is taken, so a failed read does not move pos.
    bool number(int bytes, uint32_t& out)
    {
        out = 0;
        if (remaining() < (size_t)bytes)
        {
            reportEnd();
            return false;
        }
        for (int i = 0; i < bytes; ++i)
            out = (out << 8) | data[pos++];
        return true;
    }

    // Each byte adds seven bits, and a set top bit means another byte follows: 81 48 gives (1 <<
    // 7) | 0x48 = 200. Five bytes make at most 35 bits, which fits the 64-bit result; a fifth byte
    // that still asks for more is an error.
    bool varLength(uint64_t& out)
    {
        out = 0;
        for (int i = 0; i < 5; ++i)
        {
            uint8_t b = 0;
            if (!byte(b)) return false;
            out = (out << 7) | (b & 0x7F);
            if ((b & 0x80) == 0) return true;
        }
        std::cerr << "VLV number is too large" << std::endl;
        return false;
    }

    /** Appends count bytes to out; fails when they are not all there. */
    bool take(uint64_t count, std::vector<uint8_t>& out)
    {
        // Compared with what is left rather than by adding count to pos, so a large declared
        // length cannot overflow the sum.
        if (count > remaining())
        {
            reportEnd();
            return false;
        }
        out.insert(out.end(), data.begin() + (long)pos, data.begin() + (long)(pos + count));
        pos += (size_t)count;
        return true;
    }
};

// Consumes the name byte by byte and stops at the first mismatch, leaving pos behind the wrong
// byte, so a caller has to give up on failure. The end test uses the whole file and not limit;
// readBinary therefore resets limit to the file's end before asking for a track name.
bool readChunkName(ByteCursor& in, const char* name, bool inTrack, const std::string& filename)
{
    const char* where = inTrack ? " in track" : "";
    for (int i = 0; i < 4; ++i)
    {
        if (in.pos >= in.data.size())
        {
            std::cerr << "In file " << filename << ": unexpected end of file." << std::endl
                      << "Expecting '" << name[i] << "' at " << kOrdinals[i] << " byte" << where
                      << ", but found nothing." << std::endl;
            return false;
        }
        const uint8_t c = in.data[in.pos++];
        if (c != (uint8_t)name[i])
        {
            std::cerr << "File " << filename << " is not a MIDI file" << std::endl
                      << "Expecting '" << name[i] << "' at " << kOrdinals[i] << " byte" << where
                      << " but got '" << (char)c << "'" << std::endl;
            return false;
        }
    }
    return true;
}

/**
    Reads one event after its delta time. Running status applies to channel messages:
    meta and system-exclusive events leave the last channel status in force.
*/
bool readEvent(ByteCursor& in, uint8_t& channelStatus, uint8_t& lastStatus, std::vector<uint8_t>& bytes)
{
    uint8_t b = 0;
    if (!in.byte(b)) return false;
    bytes.clear();
    uint8_t status = b;
    bool running = false;
    // A clear top bit means the status byte was omitted. b is then already the first data byte and
    // is kept for the data loop at the end.
    if ((b & 0x80) == 0)
    {
        // Zero means no channel message has been read in this track yet, so there is nothing to
        // repeat. lastStatus only selects the wording of the error.
        if (channelStatus == 0)
        {
            if (lastStatus >= 0xF0)
                std::cerr << "Error: running status not permitted with meta and sysex"
                          << " event." << std::endl
                          << "Byte is 0x" << std::hex << (int)b << std::dec << std::endl;
            else
                std::cerr << "Error: running command with no previous command" << std::endl;
            return false;
        }
        status = channelStatus;
        running = true;
    }
    // Recorded for every kind of event, unlike channelStatus, which changes only once a channel
    // message is reached below.
    lastStatus = status;
    bytes.push_back(status);

    // The length is consumed but not stored: F0 03 01 02 F7 in the file becomes F0 01 02 F7 in
    // memory. writeBinary depends on this and works the length out again from the byte count.
    if (status == 0xF0 || status == 0xF7)
    {
        uint64_t size = 0;
        return in.varLength(size) && in.take(size, bytes);
    }
    if (status == 0xFF)
    {
        uint8_t type = 0;
        if (!in.byte(type)) return false;
        bytes.push_back(type);
        uint64_t size = 0;
        // Unlike system-exclusive events, meta events keep their length bytes, so FF 51 03 07 A1
        // 20 is stored unchanged and writeBinary can copy it straight out. That is why varLength
        // is not used here. A fourth length byte with its top bit set is refused.
        for (int i = 0;; ++i)
        {
            uint8_t s = 0;
            if (!in.byte(s)) return false;
            bytes.push_back(s);
            size = (size << 7) | (s & 0x7F);
            if ((s & 0x80) == 0) break;
            if (i == 3)
            {
                std::cerr << "Error: cannot handle large VLVs" << std::endl;
                return false;
            }
        }
        return in.take(size, bytes);
    }
    // The remaining system messages are stored as a bare status byte and leave the running channel
    // status alone.
    if (status > 0xF0) return true;

    channelStatus = status;
    const int kind = status & 0xF0;
    // Program change and channel pressure carry one data byte, the other channel messages two.
    const int dataCount = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
    for (int i = 0; i < dataCount; ++i)
    {
        uint8_t d = b;
        // Under running status the first data byte was already taken as b. After 90 3C 40, an
        // event with the bytes 3E 40 has b = 3E, reads only 40 from the file and is stored as 90
        // 3E 40.
        if (!(running && i == 0) && !in.byte(d)) return false;
        if (d & 0x80)
        {
            std::cerr << "MIDI data byte too large: " << (int)d << std::endl;
            return false;
        }
        bytes.push_back(d);
    }
    return true;
}
} // namespace

//==============================================================================
bool Midi_NEW_File::read(const std::string& path)
{
    // Marks the time map stale before anything can fail, so the next time query rebuilds it. If
    // the file cannot be opened, the tracks keep their previous events and only the name and
    // status change.
    m_timeMapValid = false;
    const size_t slash = path.rfind('/');
    m_filename = slash == std::string::npos ? path : path.substr(slash + 1);
    m_status = true;
    std::ifstream input(path, std::ios::binary);
    if (!input)
    {
        m_status = false;
        return false;
    }
    return read(input);
}

bool Midi_NEW_File::read(std::istream& input)
{
    m_status = true;
    m_timeMapValid = false;
    // The whole stream is loaded first because readBinary checks declared sizes against the total
    // byte count.
    std::vector<uint8_t> data((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
    // A binary file starts with the M of MThd. Anything else, including empty input, is treated as
    // the text form and converted; the result must then start with M as well.
    if (data.empty() || data[0] != 'M')
    {
        std::istringstream text(std::string(data.begin(), data.end()));
        std::ostringstream bytes;
        MidiTextConverter converter;
        converter.textToBytes(text, bytes);
        const std::string converted = bytes.str();
        if (converted.empty() || converted[0] != 'M')
        {
            std::cerr << "Bad MIDI data input" << std::endl;
            m_status = false;
            return false;
        }
        data.assign(converted.begin(), converted.end());
    }
    m_status = readBinary(data);
    return m_status;
}

bool Midi_NEW_File::readBinary(const std::vector<uint8_t>& data)
{
    // The header is checked in full before clear() is called, so a bad header leaves the current
    // contents in place. A failure inside a track comes after that point: the old contents are
    // gone and the tracks hold what was read so far.
    ByteCursor in{data, 0, data.size(), false};
    if (!readChunkName(in, "MThd", false, m_filename)) return false;

    uint32_t headerLength = 0;
    if (!in.number(4, headerLength)) return false;
    if (headerLength != 6)
    {
        std::cerr << "File " << m_filename << " is not a MIDI 1.0 Standard MIDI file." << std::endl
                  << "The header size is " << headerLength << " bytes." << std::endl;
        return false;
    }

    uint32_t format = 0;
    uint32_t trackCount = 0;
    if (!in.number(2, format) || !in.number(2, trackCount)) return false;
    if (format == 0 && trackCount != 1)
    {
        std::cerr << "Error: Type 0 MIDI file can only contain one track" << std::endl
                  << "Instead track count is: " << trackCount << std::endl;
        return false;
    }
    if (format > 1)
    {
        std::cerr << "Error: cannot handle a type-" << format << " MIDI file" << std::endl;
        return false;
    }
    uint32_t division = 0;
    if (!in.number(2, division)) return false;
    // Every track takes at least its 8-byte chunk header; a count beyond that is a corrupt file.
    if ((size_t)trackCount * 8 > in.remaining())
    {
        std::cerr << "Error: track count " << trackCount << " is more than the file can hold." << std::endl;
        return false;
    }
    int ticks = (int)division;
    // With the top bit set, the high byte is a negated frame rate and the low byte the ticks per
    // frame. For E7 28 this gives 256 - 231 = 25 frames times 40, or 1000 ticks. An unusual rate
    // is only warned about and still used.
    if (division & 0x8000)
    {
        const int fps = 256 - (int)(division >> 8);
        if (fps != 24 && fps != 25 && fps != 29 && fps != 30)
            std::cerr << "Warning: unknown FPS: " << fps << std::endl
                      << "Using non-standard FPS: " << fps << std::endl;
        ticks = fps * (int)(division & 0xFF);
    }
    // Reached by a zero division, or by a time-code division whose low byte is zero. The time
    // calculations divide by this value.
    if (ticks <= 0)
    {
        std::cerr << "Error: the time division gives no ticks per quarter note." << std::endl;
        return false;
    }

    clear();
    m_ticksPerQuarterNote = ticks;
    if (trackCount > 1)
    {
        // Starts at 1, counting on clear() to leave one track in place; the reading loop below
        // indexes m_tracks for each track number under trackCount.
        for (uint32_t t = 1; t < trackCount; ++t)
            m_tracks.push_back(new TrackEventList(0));
    }

    std::vector<uint8_t> bytes;
    for (uint32_t t = 0; t < trackCount; ++t)
    {
        // The previous track narrowed the limit to its own chunk, so it has to be widened again
        // before the next chunk header can be read.
        in.limit = data.size();
        in.chunkLimited = false;
        if (!readChunkName(in, "MTrk", true, m_filename)) return false;
        uint32_t length = 0;
        if (!in.number(4, length)) return false;
        const size_t chunkEnd = in.pos + length;
        // A declared length that runs past the file is not refused here. The limit then stays at
        // the file's end, and the track is accepted only if an end-of-track event turns up before
        // it.
        if (chunkEnd <= data.size())
        {
            in.limit = chunkEnd;
            in.chunkLimited = true;
        }
        TrackEventList& track = *m_tracks[t];
        // The shortest event takes two bytes, a delta and one more, so half the length bounds the
        // event count. Taking the smaller of length and the bytes left keeps an exaggerated length
        // from reserving a huge list.
        track.reserve((int)(std::min<size_t>(length, in.remaining()) / 2));

        // Wider than the int it ends up in: a single delta can have 35 bits, and the sum is tested
        // against INT_MAX after every addition, before it is narrowed.
        long long tick = 0;
        // Both start afresh for each track, so running status never carries over from one chunk to
        // the next.
        uint8_t channelStatus = 0;
        uint8_t lastStatus = 0;
        bool ended = false;
        while (in.pos < in.limit)
        {
            uint64_t delta = 0;
            if (!in.varLength(delta) || !readEvent(in, channelStatus, lastStatus, bytes)) return false;
            tick += (long long)delta;
            if (tick > INT_MAX)
            {
                std::cerr << "Error: tick value out of range in track " << t << "." << std::endl;
                return false;
            }
            auto* e = new TimedMidiEvent(MidiByteMessage(bytes));
            e->tick = (int)tick;
            e->track = (int)t;
            track.push(e);
            // The end-of-track event is stored like the others and then stops the loop, even if
            // the chunk has bytes left.
            if (e->getCommandByte() == 0xFF && e->getByte1() == 0x2F)
            {
                ended = true;
                break;
            }
        }
        if (!ended)
        {
            // A chunk that ends inside the file gives a definite stopping point, so the missing
            // event is only a warning. Without one, running out of bytes means the file was cut
            // short.
            if (!in.chunkLimited)
            {
                std::cerr << "Error: unexpected end of file." << std::endl;
                return false;
            }
            std::cerr << "Warning: track " << t << " has no end-of-track event." << std::endl;
        }
        // Jumps to the declared end, skipping bytes after the end-of-track event. The clamp
        // matters for an overlong chunk: pos stops at the file's end, and a further track then
        // fails in readChunkName.
        in.pos = std::min(chunkEnd, data.size());
    }

    // The loop stored running sums, so the events hold absolute ticks.
    m_tickMode = 1;
    numberEvents();
    return true;
}

//==============================================================================
bool Midi_NEW_File::writeBinary(std::vector<uint8_t>& out)
{
    // The file format stores deltas, so the events are switched in place and switched back at the
    // end; this is why writing is not const. Bytes are appended to out, which callers pass in
    // empty.
    const bool wasAbsolute = isAbsoluteTicks();
    if (wasAbsolute) deltaTicks();

    auto put16 = [&out](uint32_t v)
    {
        out.push_back((uint8_t)(v >> 8));
        out.push_back((uint8_t)v);
    };
    auto put32 = [&put16](uint32_t v)
    {
        put16(v >> 16);
        put16(v & 0xFFFF);
    };

    out.insert(out.end(), {'M', 'T', 'h', 'd'});
    put32(6);
    put16(getTrackCount() == 1 ? 0 : 1);
    put16((uint32_t)getTrackCount());
    // A resolution beyond 15 bits would read back as a time-code division.
    put16((uint32_t)std::clamp(m_ticksPerQuarterNote, 1, 0x7FFF));

    // Each track is built here first because its length precedes its data in the chunk and is
    // known only when all events are encoded.
    std::vector<uint8_t> buffer;
    buffer.reserve(123456);
    for (const TrackEventList* t : m_tracks)
    {
        buffer.clear();
        for (const TimedMidiEvent* e : t->events())
        {
            const std::vector<uint8_t>& b = e->getBytes();
            if (b.empty() || (b[0] == 0xFF && b.size() >= 2 && b[1] == 0x2F)) continue;
            // Reported without stopping the write; a negative delta goes out as the largest value.
            if (e->tick < 0 || (uint32_t)e->tick > MidiVarLength::kMaxValue)
                std::cerr << "Error: number too large to convert to VLV" << std::endl;
            MidiVarLength::append(buffer, e->tick < 0 ? MidiVarLength::kMaxValue : (uint32_t)e->tick);
            // Puts back the length that readEvent dropped: the four stored bytes F0 01 02 F7 are
            // written as F0 03 01 02 F7.
            if (b[0] == 0xF0 || b[0] == 0xF7)
            {
                buffer.push_back(b[0]);
                MidiVarLength::append(buffer, (uint32_t)(b.size() - 1));
                buffer.insert(buffer.end(), b.begin() + 1, b.end());
            }
            else
            {
                // Meta events already contain their length, and channel messages are written with
                // their full status byte, never as running status.
                buffer.insert(buffer.end(), b.begin(), b.end());
            }
        }
        // End-of-track events of the list are never written: every track gets exactly one here.
        buffer.insert(buffer.end(), {0x00, 0xFF, 0x2F, 0x00});
        out.insert(out.end(), {'M', 'T', 'r', 'k'});
        put32((uint32_t)buffer.size());
        out.insert(out.end(), buffer.begin(), buffer.end());
    }

    if (wasAbsolute) absoluteTicks();
    return true;
}

bool Midi_NEW_File::write(std::ostream& output)
{
    std::vector<uint8_t> bytes;
    writeBinary(bytes);
    output.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    output.flush();
    return (bool)output;
}

namespace
{
/** Replaces the file at path with text; reports a file that cannot be written. */
bool replaceWith(const std::string& path, const std::string& content)
{
    const MidiFileOutput::Result result = MidiFileOutput::replaceFile(path, content.data(), content.size());
    if (result != MidiFileOutput::Result::ok)
    {
        std::cerr << "Error: could not write: " << path << std::endl;
        return false;
    }
    return true;
}
} // namespace

bool Midi_NEW_File::write(const std::string& path)
{
    // The complete file is built in memory before the path is touched. Only a writeFailed result
    // clears m_status; other failures return false and leave it as it was.
    std::vector<uint8_t> bytes;
    writeBinary(bytes);
    const MidiFileOutput::Result result = MidiFileOutput::replaceFile(path, bytes.data(), bytes.size());
    if (result != MidiFileOutput::Result::ok)
    {
        std::cerr << "Error: could not write: " << path << std::endl;
        if (result == MidiFileOutput::Result::writeFailed) m_status = false;
        return false;
    }
    m_status = true;
    return true;
}

bool Midi_NEW_File::writeHex(std::ostream& output, int width)
{
    // A negative width selects 25 bytes a row, and 0 puts everything on one line without a final
    // newline. With width 2, the bytes 4d 54 68 become "4d 54", a newline, "68" and a newline.
    if (width < 0) width = 25;
    std::vector<uint8_t> bytes;
    writeBinary(bytes);
    static const char digits[] = "0123456789abcdef";
    std::string text;
    for (size_t i = 0; i < bytes.size(); ++i)
    {
        text += digits[bytes[i] >> 4];
        text += digits[bytes[i] & 15];
        const bool last = i + 1 == bytes.size();
        if (width > 0 && (i + 1) % (size_t)width == 0)
            text += '\n';
        else if (!last)
            text += ' ';
    }
    // Ends a partly filled last row; a full one already got its newline in the loop.
    if (width > 0 && (text.empty() || text.back() != '\n')) text += '\n';
    output << text;
    return (bool)output;
}

bool Midi_NEW_File::writeHex(const std::string& path, int width)
{
    std::ostringstream text;
    writeHex(text, width);
    return replaceWith(path, text.str());
}

bool Midi_NEW_File::writeListing(std::ostream& output, bool comments)
{
    // The listing is made from the encoded bytes rather than from the events, so it shows what a
    // binary write would produce, including the end-of-track event added to each track.
    std::vector<uint8_t> bytes;
    writeBinary(bytes);
    std::istringstream input(std::string(bytes.begin(), bytes.end()));
    MidiTextConverter converter;
    converter.setMidiOn();
    if (comments)
        converter.setCommentsOn();
    else
        converter.setCommentsOff();
    return converter.bytesToText(input, output) && (bool)output;
}

bool Midi_NEW_File::writeText(std::ostream& output)
{
    return writeListing(output, false);
}

bool Midi_NEW_File::writeText(const std::string& path)
{
    std::ostringstream text;
    // The short circuit keeps the existing file untouched when the conversion fails.
    return writeListing(text, false) && replaceWith(path, text.str());
}

bool Midi_NEW_File::writeAnnotatedText(std::ostream& output)
{
    return writeListing(output, true);
}

bool Midi_NEW_File::writeAnnotatedText(const std::string& path)
{
    std::ostringstream text;
    return writeListing(text, true) && replaceWith(path, text.str());
}

// Takes a non-const file because writing may switch its tick mode for a while.
std::ostream& operator<<(std::ostream& output, Midi_NEW_File& file)
{
    file.writeAnnotatedText(output);
    return output;
}
