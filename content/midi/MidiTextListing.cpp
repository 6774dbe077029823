// The annotated listing of a Standard MIDI File; it converts back to the same bytes.
#include "content/midi/MidiTextConverter.h"

#include "content/midi/MidiByteMessage.h"

#include <iostream>
#include <locale>
#include <sstream>

namespace
{
// The name goes into the trailing comment of a listing line and nowhere else, so its wording has
// no effect on the bytes converted back.
const char* metaName(int type)
{
    switch (type)
    {
    case 0x00:
        return "sequence number";
    case 0x01:
        return "text";
    case 0x02:
        return "copyright notice";
    case 0x03:
        return "track name";
    case 0x04:
        return "instrument name";
    case 0x05:
        return "lyric";
    case 0x06:
        return "marker";
    case 0x07:
        return "cue point";
    case 0x08:
        return "program name";
    case 0x09:
        return "device name";
    case 0x20:
        return "MIDI channel prefix";
    case 0x21:
        return "MIDI port";
    case 0x2F:
        return "end-of-track";
    case 0x51:
        return "tempo";
    case 0x54:
        return "SMPTE offset";
    case 0x58:
        return "time signature";
    case 0x59:
        return "key signature";
    case 0x7F:
        return "system exclusive";
    default:
        return "meta-message";
    }
}

/** Reads the listed file with bounds; every failure is reported once. */
struct ListingReader
{
    // Held by reference, so the vector must outlive the reader. pos never goes beyond data.size(),
    // which the length check for meta events in writeMidiListing relies on.
    const std::vector<uint8_t>& data;
    size_t pos = 0;

    bool byte(uint8_t& out)
    {
        if (pos >= data.size())
        {
            std::cerr << "Error: unexpected end of file." << std::endl;
            return false;
        }
        out = data[pos++];
        return true;
    }

    // Reads count bytes, highest first: 01 E0 gives 480. Callers pass 2 or 4, which fits the 32
    // bits of out.
    bool number(int count, uint32_t& out)
    {
        out = 0;
        for (int i = 0; i < count; ++i)
        {
            uint8_t b = 0;
            if (!byte(b)) return false;
            out = (out << 8) | b;
        }
        return true;
    }

    // Collects 7 bits per byte, highest first, as long as the top bit says that more follow: 81 48
    // gives 1 * 128 + 72 = 200.
    bool varLength(uint32_t& out)
    {
        uint64_t value = 0;
        for (int i = 0; i < 5; ++i)
        {
            uint8_t b = 0;
            if (!byte(b)) return false;
            value = (value << 7) | (b & 0x7F);
            if ((b & 0x80) == 0)
            {
                // Five bytes carry up to 35 bits, hence the 64-bit sum and the limit here.
                out = (uint32_t)std::min<uint64_t>(value, 0xFFFFFFFF);
                return true;
            }
        }
        std::cerr << "VLV number is too large" << std::endl;
        return false;
    }

    // Compares four bytes and prints the message that belongs to the first letter that differs;
    // running out of data counts as a difference.
    bool letters(const char* name, const char* const* messages)
    {
        for (int i = 0; i < 4; ++i)
        {
            if (pos >= data.size() || data[pos] != (uint8_t)name[i])
            {
                std::cerr << messages[i] << std::endl;
                return false;
            }
            ++pos;
        }
        return true;
    }
};

// Writes the digits directly and leaves the stream in decimal mode, which the numbers around them
// need.
void appendHexByte(std::ostream& out, uint8_t b)
{
    static const char digits[] = "0123456789abcdef";
    out << digits[b >> 4] << digits[b & 15];
}

/** Text that the quoted token reads back unchanged. */
bool isQuotable(const std::string& text)
{
    // A line feed would end the text line on the way back, and a backslash before a quote would be
    // taken as an escape. Text holding such bytes is listed in hex. Empty text passes and is
    // written as two quotes, which give no bytes.
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7F || c == '\\') return false;
    return true;
}
} // namespace

// Walks the header and the tracks in file order and writes tokens that textToBytes understands,
// with names behind semicolons. The listing is gathered in a local stream. A failure in the header
// returns with nothing written to output; a failure within the tracks still writes the part listed
// so far, then returns false.
bool MidiTextConverter::writeMidiListing(const std::vector<uint8_t>& data, std::ostream& output) const
{
    if (data.empty())
    {
        std::cerr << "End of the file right away!" << std::endl;
        return false;
    }
    std::ostringstream out;
    // The classic locale keeps digit grouping and decimal commas out of the numbers; with
    // grouping, 1,000 would be read back as a binary token.
    out.imbue(std::locale::classic());
    auto comment = [&](const char* text)
    {
        // The line end is written whether comments are on or off; only the text depends on the
        // option.
        if (m_comments) out << "\t\t\t; " << text;
        out << '\n';
    };
    auto flush = [&]()
    {
        output << out.str();
        return (bool)output;
    };

    ListingReader in{data};
    static const char* const headerMessages[4] = {"Not a MIDI file M", "Not a MIDI file T",
                                                  "Not a MIDI file h", "Not a MIDI file d"};
    if (!in.letters("MThd", headerMessages)) return false;
    out << "\"MThd\"";
    comment("MIDI header chunk marker");

    uint32_t headerLength = 0, format = 0, trackCount = 0, division = 0;
    if (!in.number(4, headerLength)) return false;
    // The prefix gives the field width, so the number converts back to as many bytes as it came
    // from: 4'6 gives 00 00 00 06.
    out << "4'" << headerLength;
    comment("bytes to follow in header chunk");
    if (!in.number(2, format)) return false;
    static const char* const formatNames[3] = {"single track", "multitrack", "multisegment"};
    out << "2'" << format;
    comment(("file format: Type-" + std::to_string(format) + " (" +
             (format < 3 ? formatNames[format] : "unknown") + ")")
                .c_str());
    if (!in.number(2, trackCount)) return false;
    out << "2'" << trackCount;
    comment("number of tracks");
    if (!in.number(2, division)) return false;
    // With the top bit set, the high byte holds the frame rate as a negative number. E7 28 is
    // listed as '-25, from 256 - 231, and '40, which convert back to E7 and 28.
    if (division & 0x8000)
    {
        out << "'-" << (256 - (int)(division >> 8));
        comment("SMPTE frames/second");
        out << "'" << (division & 0xFF);
        comment("subframes per frame");
    }
    else
    {
        out << "2'" << division;
        comment("ticks per quarter note");
    }
    if (headerLength > 6)
    {
        // Starts at 6 because format, track count and division have already taken six bytes of the
        // header.
        for (uint32_t i = 6; i < headerLength; ++i)
        {
            uint8_t b = 0;
            if (!in.byte(b)) return false;
            appendHexByte(out, b);
            out << ' ';
        }
        out << "\t\t\t; unknown header bytes\n";
    }

    static const char* const trackMessages[4] = {"Not a MIDI file M2", "Not a MIDI file T2",
                                                 "Not a MIDI file r", "Not a MIDI file k"};
    for (uint32_t t = 0; t < trackCount; ++t)
    {
        out << "\n;;; TRACK " << t << " ----------------------------------\n";
        // The letters for the heading above are already in the local stream, so flush writes them;
        // the added false turns the result into a failure even if that write succeeds.
        if (!in.letters("MTrk", trackMessages)) return flush() && false;
        out << "\"MTrk\"";
        comment("MIDI track chunk marker");
        uint32_t trackLength = 0;
        if (!in.number(4, trackLength)) return flush() && false;
        // The length is listed as the file states it, even when it disagrees with the events that
        // follow, so that it converts back unchanged.
        out << "4'" << trackLength;
        comment("bytes to follow in track chunk");

        const size_t trackStart = in.pos;
        // The last channel status of this track, 0 while there is none. System exclusive and meta
        // events leave it as it is.
        uint8_t channelStatus = 0;
        // Ends at an end-of-track event, not at trackLength. Without such an event the reading
        // goes on until something fails.
        for (bool ended = false; !ended;)
        {
            uint32_t delta = 0;
            uint8_t b = 0;
            if (!in.varLength(delta) || !in.byte(b)) return flush() && false;
            out << 'v' << delta << '\t';
            uint8_t status = b;
            bool running = false;
            // A clear top bit means running status: b is already the first data byte and the
            // status is the previous one. Blanks take the place of the status byte, so the
            // converted bytes leave it out again.
            if ((b & 0x80) == 0)
            {
                if (channelStatus == 0)
                {
                    std::cerr << "Error: running command with no previous command" << std::endl;
                    return flush() && false;
                }
                status = channelStatus;
                running = true;
                out << "   ";
            }
            else
            {
                appendHexByte(out, b);
            }

            if (status < 0xF0)
            {
                channelStatus = status;
                const int kind = status & 0xF0;
                // Program change and channel pressure carry one data byte, the other channel
                // messages two.
                const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
                // d[0] starts as b for running status, where the loop begins at 1; otherwise it is
                // overwritten. After 90 3C 40, the bytes 00 3C 00 give a delta of 0 and d = 3C,
                // 00, listed as '60 '0.
                uint8_t d[2] = {b, 0};
                for (int i = running ? 1 : 0; i < count; ++i)
                    if (!in.byte(d[i])) return flush() && false;
                for (int i = 0; i < count; ++i)
                    out << " '" << (int)d[i];
                std::string name;
                switch (kind)
                {
                case 0x80:
                    name = "note-off " + MidiByteMessage::getKeyName(d[0] & 0x7F);
                    break;
                case 0x90:
                    // A note-on with velocity 0 acts as a note-off and is named so, while the
                    // listed status byte stays as it was.
                    name = (d[1] > 0 ? "note-on " : "note-off ") + MidiByteMessage::getKeyName(d[0] & 0x7F);
                    break;
                case 0xA0:
                    name = "after-touch";
                    break;
                case 0xB0:
                    name = "controller";
                    break;
                case 0xC0:
                    name = "patch-change";
                    break;
                case 0xD0:
                    name = "channel pressure";
                    break;
                default:
                    name = "pitch-bend";
                    break;
                }
                if (m_comments) out << "\t; " << name;
                out << '\n';
            }
            else if (status == 0xF0 || status == 0xF7)
            {
                uint32_t size = 0;
                if (!in.varLength(size)) return flush() && false;
                out << " v" << size;
                for (uint32_t i = 0; i < size; ++i)
                {
                    uint8_t x = 0;
                    if (!in.byte(x)) return flush() && false;
                    out << ' ';
                    appendHexByte(out, x);
                }
                out << '\n';
            }
            else if (status == 0xFF)
            {
                uint8_t type = 0;
                uint32_t size = 0;
                if (!in.byte(type) || !in.varLength(size)) return flush() && false;
                // Compared with what is left instead of adding size to pos, so a huge size cannot
                // overflow. The check must come before the copy below, which would otherwise go
                // past the end of data.
                if (size > data.size() - in.pos)
                {
                    std::cerr << "Error: unexpected end of file." << std::endl;
                    return flush() && false;
                }
                const std::vector<uint8_t> content(data.begin() + (long)in.pos,
                                                   data.begin() + (long)(in.pos + size));
                in.pos += size;
                // Type and size are listed in the same way for every meta event. The content gets
                // a readable form only when its size and value suit it, and falls back to hex
                // otherwise, so an unusual event still keeps its bytes.
                out << ' ';
                appendHexByte(out, type);
                out << " v" << size;

                const std::string text(content.begin(), content.end());
                if (type == 0x00 && size == 2)
                    out << " 2'" << ((content[0] << 8) | content[1]);
                else if (type >= 0x01 && type <= 0x09 && isQuotable(text))
                {
                    out << " \"";
                    // Escapes quotes in the one way that convertLine undoes: a backslash before
                    // the quote.
                    for (char c : text)
                        out << (c == '"' ? "\\\"" : std::string(1, c));
                    out << '"';
                }
                else if ((type == 0x20 || type == 0x21) && size == 1)
                    out << " '" << (int)content[0];
                else if (type == 0x51 && size == 3 && (content[0] | content[1] | content[2]) != 0)
                {
                    // Not 0 here, as the condition above sends three zero bytes to the hex form;
                    // this guards the division. 07 A1 20 is 500000 and is listed as t120.
                    const int us = (content[0] << 16) | (content[1] << 8) | content[2];
                    // parseToken turns the tempo back into whole microseconds. With the default of
                    // six digits, slow tempos would come back several microseconds off.
                    out.precision(15);
                    out << " t" << 60000000.0 / us;
                }
                else if ((type == 0x54 && size == 5) || (type == 0x58 && size == 4) ||
                         (type == 0x59 && size == 2))
                {
                    // Unsigned decimals, one byte each: a key signature with three flats holds FD
                    // and shows as '253, which converts back to FD.
                    for (uint8_t x : content)
                        out << " '" << (int)x;
                }
                else
                {
                    for (uint8_t x : content)
                    {
                        out << ' ';
                        appendHexByte(out, x);
                    }
                }
                if (m_comments) out << "\t; " << metaName(type);
                out << '\n';
                // The type alone decides; the size of the event plays no part.
                ended = type == 0x2F;
            }
            else if (status == 0xFE)
            {
                std::cerr << "Error command not yet handled" << std::endl;
                return flush() && false;
            }
            else
            {
                out << '\n';
            }
        }
        const size_t actual = in.pos - trackStart;
        // Counted from just after the length field. The note is written even with comments off,
        // and its semicolon keeps it out of the converted bytes.
        if (actual != trackLength) out << "; TRACK SIZE ERROR, ACTUAL SIZE: " << actual << '\n';
    }
    return flush();
}
