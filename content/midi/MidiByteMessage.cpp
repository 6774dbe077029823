/*
 * Builds, inspects and edits one MIDI event held as raw bytes in m_bytes. The queries test the
 * status byte and the size before they index, so a message of another kind or length gives the
 * fallback value instead of a read past the end. The make functions replace the whole message,
 * while the set functions patch the bytes in place, and several of them do nothing when the
 * message is of the wrong kind. Nothing is cached, so a query after an edit sees the new bytes.
 */
#include "content/midi/MidiByteMessage.h"

#include "content/midi/MidiVarLength.h"

namespace
{
// Wraps instead of limiting: 130 becomes 2. A caller that wants a ceiling of 127 has to apply it
// first.
uint8_t data7(int value)
{
    return (uint8_t)(value & 0x7F);
}
uint8_t status(int kind, int channel)
{
    return (uint8_t)(kind | (channel & 0x0F));
}

struct Spelling
{
    // Runs from -1 to 7 in the tables: B sharp for pitch class 0 belongs to the octave below (-1),
    // C flat for pitch class 11 to the octave above (7).
    int8_t letter; // C=0 .. B=6, may step into the neighbouring octave
    int8_t accidental;
};

// Spelling of each pitch class by the velocity's low two bits: usual, from above, from below.
constexpr Spelling kUsual[12] = {{0, 0}, {0, 1}, {1, 0}, {2, -1}, {2, 0},  {3, 0},
                                 {3, 1}, {4, 0}, {4, 1}, {5, 0},  {6, -1}, {6, 0}};
constexpr Spelling kFromAbove[12] = {{1, -2}, {1, -1}, {2, -2}, {3, -2}, {3, -1}, {4, -2},
                                     {4, -1}, {5, -2}, {5, -1}, {6, -2}, {7, -2}, {7, -1}};
// Letter and accidental must add up to the pitch class. For class 8 this takes three sharps on F
// (5 + 3), as G sharp and A flat are already in the other two tables.
constexpr Spelling kFromBelow[12] = {{-1, 1}, {-1, 2}, {0, 2}, {1, 1}, {1, 2}, {2, 1},
                                     {2, 2},  {3, 2},  {3, 3}, {4, 2}, {5, 1}, {5, 2}};
} // namespace

MidiByteMessage::MidiByteMessage(const std::vector<uint8_t>& bytes) : m_bytes(bytes) {}

MidiByteMessage::MidiByteMessage(const std::vector<int>& bytes)
{
    *this = bytes;
}

MidiByteMessage::MidiByteMessage(int byte0) : m_bytes{(uint8_t)byte0} {}

MidiByteMessage::MidiByteMessage(int byte0, int byte1) : m_bytes{(uint8_t)byte0, (uint8_t)byte1} {}

MidiByteMessage::MidiByteMessage(int byte0, int byte1, int byte2)
    : m_bytes{(uint8_t)byte0, (uint8_t)byte1, (uint8_t)byte2}
{
}

MidiByteMessage& MidiByteMessage::operator=(const std::vector<uint8_t>& bytes)
{
    m_bytes = bytes;
    return *this;
}

MidiByteMessage& MidiByteMessage::operator=(const std::vector<int>& bytes)
{
    m_bytes.resize(bytes.size());
    for (size_t i = 0; i < bytes.size(); ++i)
        m_bytes[i] = (uint8_t)(bytes[i] & 0xFF);
    return *this;
}

//==============================================================================
bool MidiByteMessage::isNoteOn() const
{
    // isChannelKind demands exactly three bytes and has to come first, since it is what keeps the
    // read of m_bytes[2] in range.
    return isChannelKind(0x90, 3) && m_bytes[2] > 0;
}

bool MidiByteMessage::isNoteOff() const
{
    return isChannelKind(0x80, 3) || (isChannelKind(0x90, 3) && m_bytes[2] == 0);
}

int MidiByteMessage::getKeyNumber() const
{
    return (isNote() || isAftertouch()) ? m_bytes[1] : -1;
}

int MidiByteMessage::getVelocity() const
{
    return isNote() ? m_bytes[2] : -1;
}

int MidiByteMessage::getControllerNumber() const
{
    return isController() ? (m_bytes[1] & 0x7F) : -1;
}

int MidiByteMessage::getControllerValue() const
{
    return isController() ? (m_bytes[2] & 0x7F) : -1;
}

int MidiByteMessage::getTempoMicroseconds() const
{
    if (!isTempo()) return -1;
    // Big-endian: 07 A1 20 gives 500000, which is 120 beats per minute.
    return (m_bytes[3] << 16) | (m_bytes[4] << 8) | m_bytes[5];
}

double MidiByteMessage::getTempoBPM() const
{
    const int us = getTempoMicroseconds();
    // The test for > 0 shuts out both the -1 of a non-tempo message and a division by zero.
    return us > 0 ? 60000000.0 / us : -1.0;
}

double MidiByteMessage::getTempoSeconds() const
{
    const int us = getTempoMicroseconds();
    return us >= 0 ? us * 1.0e-6 : -1.0;
}

double MidiByteMessage::getTempoSecondsPerTick(int ticksPerQuarterNote) const
{
    const int us = getTempoMicroseconds();
    if (us < 0 || ticksPerQuarterNote <= 0) return -1.0;
    return us * 1.0e-6 / ticksPerQuarterNote;
}

double MidiByteMessage::getTempoTicksPerSecond(int ticksPerQuarterNote) const
{
    const int us = getTempoMicroseconds();
    if (us <= 0) return -1.0;
    // With 480 ticks and 500000 microseconds this gives 960. The resolution is not checked here,
    // so 0 ticks yields 0 and not -1.
    return ticksPerQuarterNote * 1.0e6 / us;
}

std::string MidiByteMessage::getMetaContent() const
{
    if (!isMeta()) return {};
    size_t start = 2;
    // Steps over the size field without decoding it: bytes with the top bit set are followed by
    // more size bytes. In FF 01 81 00 the loop passes 81 and stops at 00, so the text starts at
    // index 4. Everything up to the end of the message is returned, whatever size was declared.
    while (start < m_bytes.size() && start < 6 && (m_bytes[start] & 0x80))
        ++start;
    ++start; // the last byte of the size field
    if (start >= m_bytes.size()) return {};
    return std::string(m_bytes.begin() + (long)start, m_bytes.end());
}

bool MidiByteMessage::getNoteSpelling(int& diatonicStep, int& accidental) const
{
    if (!isNoteOn()) return false;
    const int key = m_bytes[1];
    // Codes 0 and 2 both mean the usual spelling. Key 60 with velocity 65 has code 1, so it reads
    // as D double flat: step 1 + 7 * 5 = 36, accidental -2. With code 3 it is B sharp, step 34.
    const int code = m_bytes[2] & 3;
    const Spelling& s = code == 1   ? kFromAbove[key % 12]
                        : code == 3 ? kFromBelow[key % 12]
                                    : kUsual[key % 12];
    diatonicStep = s.letter + 7 * (key / 12);
    accidental = s.accidental;
    return true;
}

void MidiByteMessage::setNoteSpelling(int diatonicStep, int accidental)
{
    if (!isNoteOn()) return;
    int code = 0;
    if (diatonicStep >= 0 || diatonicStep % 7 == 0)
    {
        const int letter = ((diatonicStep % 7) + 7) % 7;
        const int a = accidental;
        // Inverts the three tables, so the cases must change together with them. E flat is a usual
        // spelling and gets 2, whereas D sharp, the same key, comes from below and gets 3. An
        // accidental no table offers for the letter gives 0. The note's own key is not consulted.
        switch (letter)
        {
        case 1: // D
        case 5: // A
            code = (a == -2 || a == -1) ? 1 : a == 0 ? 2 : (a == 1 || a == 2) ? 3 : 0;
            break;
        case 2: // E
        case 6: // B
            code = a == -2 ? 1 : (a == -1 || a == 0) ? 2 : (a == 1 || a == 2) ? 3 : 0;
            break;
        case 3: // F
            code = (a == -2 || a == -1) ? 1 : (a == 0 || a == 1) ? 2 : (a == 2 || a == 3) ? 3 : 0;
            break;
        default: // C and G
            code = (a == -2 || a == -1) ? 1 : (a == 0 || a == 1) ? 2 : a == 2 ? 3 : 0;
            break;
        }
    }
    // Velocities under 4 are raised first, because clearing the low bits would otherwise leave 0
    // for code 0 and turn the note-on into a note-off. Velocity 2 with code 3 becomes 7.
    int velocity = m_bytes[2] < 4 ? 4 : m_bytes[2];
    m_bytes[2] = (uint8_t)((velocity & ~3) | code);
}

std::string MidiByteMessage::getKeyName(int key)
{
    static const char* const names[12] = {"C", "C#", "D", "D#", "E", "F", "F#", "G", "G#", "A", "A#", "B"};
    // A negative key would make key % 12 a negative index.
    if (key < 0) return {};
    return std::string(names[key % 12]) + std::to_string(key / 12 - 1);
}

//==============================================================================
void MidiByteMessage::makeNoteOn(int channel, int key, int velocity)
{
    m_bytes = {status(0x90, channel), data7(key), data7(velocity)};
}

void MidiByteMessage::makeNoteOff(int channel, int key)
{
    m_bytes = {status(0x90, channel), data7(key), 0};
}

void MidiByteMessage::makeNoteOff(int channel, int key, int velocity)
{
    m_bytes = {status(0x80, channel), data7(key), data7(velocity)};
}

void MidiByteMessage::makeNoteOff()
{
    // A message that is already a note-off takes the second branch, so calling this twice loses
    // the channel and key that the first call kept.
    if (isNoteOn())
        m_bytes[2] = 0;
    else
        m_bytes = {0x90, 0, 0};
}

void MidiByteMessage::makeController(int channel, int number, int value)
{
    m_bytes = {status(0xB0, channel), data7(number), data7(value)};
}

void MidiByteMessage::makePatchChange(int channel, int program)
{
    m_bytes = {status(0xC0, channel), data7(program)};
}

void MidiByteMessage::makeMetaMessage(int type, const std::string& data)
{
    m_bytes = {0xFF, data7(type)};
    MidiVarLength::appendLong(m_bytes, (uint32_t)data.size());
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}

void MidiByteMessage::makeTempo(double beatsPerMinute)
{
    // Out-of-range tempos (0, negative, not a number) are cut to the 24-bit range.
    double us = beatsPerMinute > 0.0 ? 60000000.0 / beatsPerMinute + 0.5 : 16777215.0;
    if (!(us >= 1.0)) us = 1.0;
    // The limits must be applied before the conversion to int, which is undefined for a value too
    // large for it, as a tiny tempo would produce.
    if (us > 16777215.0) us = 16777215.0;
    makeTempoFromMicroseconds((int)us);
}

void MidiByteMessage::makeTempoFromMicroseconds(int microseconds)
{
    const int us = microseconds < 1 ? 1 : microseconds > 0xFFFFFF ? 0xFFFFFF : microseconds;
    m_bytes = {0xFF, 0x51, 0x03, (uint8_t)(us >> 16), (uint8_t)(us >> 8), (uint8_t)us};
}

void MidiByteMessage::makeTimeSignature(int numerator, int denominator, int clocksPerClick,
                                        int thirtySecondsPerQuarter)
{
    int exponent = 0;
    // The event stores the denominator as a power of two: 8 gives 3. Other values round down, so 6
    // is stored as 2, meaning 4, and anything below 2 is stored as 0.
    while (denominator > 1)
    {
        denominator /= 2;
        ++exponent;
    }
    m_bytes = {0xFF,
               0x58,
               0x04,
               (uint8_t)numerator,
               (uint8_t)exponent,
               (uint8_t)clocksPerClick,
               (uint8_t)thirtySecondsPerQuarter};
}

//==============================================================================
void MidiByteMessage::setSize(int size)
{
    m_bytes.resize(size < 0 ? 0 : (size_t)size, 0);
}

void MidiByteMessage::setByteAt(size_t i, int value)
{
    // Grows only as far as needed and never cuts. Setting byte 3 of an empty message leaves three
    // zero bytes before it.
    if (m_bytes.size() <= i) m_bytes.resize(i + 1, 0);
    m_bytes[i] = (uint8_t)value;
}

void MidiByteMessage::setChannel(int channel)
{
    if (m_bytes.empty()) m_bytes.push_back(0);
    m_bytes[0] = (uint8_t)((m_bytes[0] & 0xF0) | (channel & 0x0F));
}

void MidiByteMessage::setCommandKind(int kind)
{
    if (m_bytes.empty()) m_bytes.push_back(0);
    // Both 9 and 0x90 give 0x90; the low nibble of a larger value is dropped so that it cannot
    // disturb the channel.
    const int high = kind > 15 ? (kind & 0xF0) : ((kind << 4) & 0xF0);
    m_bytes[0] = (uint8_t)(high | (m_bytes[0] & 0x0F));
}

void MidiByteMessage::setBytes(int byte0, int byte1)
{
    m_bytes = {(uint8_t)byte0, (uint8_t)byte1};
}

void MidiByteMessage::setBytes(int byte0, int byte1, int byte2)
{
    m_bytes = {(uint8_t)byte0, (uint8_t)byte1, (uint8_t)byte2};
}

void MidiByteMessage::setDataBytes(int p1)
{
    m_bytes.resize(2, 0);
    m_bytes[1] = (uint8_t)p1;
}

void MidiByteMessage::setDataBytes(int p1, int p2)
{
    m_bytes.resize(3, 0);
    m_bytes[1] = (uint8_t)p1;
    m_bytes[2] = (uint8_t)p2;
}

void MidiByteMessage::setKeyNumber(int key)
{
    if (isNote() || isAftertouch()) m_bytes[1] = data7(key);
}

void MidiByteMessage::setVelocity(int velocity)
{
    if (isNote()) m_bytes[2] = data7(velocity);
}

int MidiByteMessage::setSizeToCommand()
{
    if (m_bytes.empty()) return 0;
    // Only cuts and never pads, so a message that is too short stays so. The default leaves system
    // and meta events alone, as their status does not fix one length.
    switch (m_bytes[0] & 0xF0)
    {
    case 0x80:
    case 0x90:
    case 0xA0:
    case 0xB0:
    case 0xE0:
        if (m_bytes.size() > 3) m_bytes.resize(3);
        break;
    case 0xC0:
    case 0xD0:
        if (m_bytes.size() > 2) m_bytes.resize(2);
        break;
    default:
        break;
    }
    return (int)m_bytes.size();
}

void MidiByteMessage::setMetaContent(const std::string& data)
{
    // Two bytes are enough here, unlike in isMeta, so a bare FF and type can still be given its
    // content.
    if (m_bytes.size() < 2 || m_bytes[0] != 0xFF) return;
    m_bytes.resize(2);
    MidiVarLength::appendLong(m_bytes, (uint32_t)data.size());
    m_bytes.insert(m_bytes.end(), data.begin(), data.end());
}
