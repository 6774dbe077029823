#pragma once

#include <cstdint>
#include <string>
#include <vector>

/**
    The bytes of one MIDI message or MIDI file event: the status (command) byte
    first, then its data bytes. A meta event is FF, type, variable-length size, data.

    Queries answer -1 (or false) when the message is not of the asked kind.
*/
class MidiByteMessage
{
public:
    MidiByteMessage() = default;
    explicit MidiByteMessage(const std::vector<uint8_t>& bytes);
    /** Each int contributes its low byte. */
    explicit MidiByteMessage(const std::vector<int>& bytes);
    explicit MidiByteMessage(int byte0);
    MidiByteMessage(int byte0, int byte1);
    MidiByteMessage(int byte0, int byte1, int byte2);
    MidiByteMessage(const MidiByteMessage&) = default;
    MidiByteMessage& operator=(const MidiByteMessage&) = default;
    MidiByteMessage& operator=(const std::vector<uint8_t>& bytes);
    MidiByteMessage& operator=(const std::vector<int>& bytes);
    virtual ~MidiByteMessage() = default;

    //==============================================================================
    int getSize() const { return (int)m_bytes.size(); }
    bool isEmpty() const { return m_bytes.empty(); }
    /** The bytes themselves. */
    const std::vector<uint8_t>& getBytes() const { return m_bytes; }
    std::vector<uint8_t>& getBytes() { return m_bytes; }

    int getByte0() const { return byteOr(0); }
    int getByte1() const { return byteOr(1); }
    int getByte2() const { return byteOr(2); }
    int getByte3() const { return byteOr(3); }
    int getCommandByte() const { return byteOr(0); }
    /** Byte 0 AND F0 hex. */
    int getCommandKind() const { return isEmpty() ? -1 : (m_bytes[0] & 0xF0); }
    /** Byte 0 AND 0F hex. */
    int getChannel() const { return isEmpty() ? -1 : (m_bytes[0] & 0x0F); }

    bool isNoteOn() const;
    /** 8n, or 9n with velocity 0. */
    bool isNoteOff() const;
    bool isNote() const { return isNoteOn() || isNoteOff(); }
    bool isAftertouch() const { return isChannelKind(0xA0, 3); }
    bool isController() const { return isChannelKind(0xB0, 3); }
    bool isPatchChange() const { return isChannelKind(0xC0, 2); }
    bool isChannelPressure() const { return isChannelKind(0xD0, 2); }
    bool isPitchBend() const { return isChannelKind(0xE0, 3); }

    /** At least 3 bytes, starting with FF. */
    bool isMeta() const { return m_bytes.size() >= 3 && m_bytes[0] == 0xFF; }
    /** Byte 1 of a meta event, else -1. */
    int getMetaType() const { return isMeta() ? m_bytes[1] : -1; }
    bool isText() const { return getMetaType() == 1; }
    bool isRightsNotice() const { return getMetaType() == 2; }
    bool isTrackName() const { return getMetaType() == 3; }
    bool isInstrumentName() const { return getMetaType() == 4; }
    bool isLyric() const { return getMetaType() == 5; }
    bool isMarker() const { return getMetaType() == 6; }
    bool isEndOfTrack() const { return getMetaType() == 0x2F; }
    bool isTempo() const { return getMetaType() == 0x51 && m_bytes.size() == 6; }
    bool isTimeSignature() const { return getMetaType() == 0x58 && m_bytes.size() == 7; }
    bool isKeySignature() const { return getMetaType() == 0x59 && m_bytes.size() == 5; }

    /** Byte 1 of a note or aftertouch message. */
    int getKeyNumber() const;
    /** Byte 2 of a note message. */
    int getVelocity() const;
    int getControllerNumber() const;
    int getControllerValue() const;

    /** Microseconds per quarter note of a tempo event. */
    int getTempoMicroseconds() const;
    /** Beats per minute; -1 for no tempo event or a tempo of 0 microseconds. */
    double getTempoBPM() const;
    /** Seconds per quarter note. */
    double getTempoSeconds() const;
    /** Seconds per tick at the given resolution; -1 when not a tempo event or no resolution. */
    double getTempoSecondsPerTick(int ticksPerQuarterNote) const;
    /** Ticks per second at the given resolution; -1 when not a tempo event or a tempo of 0. */
    double getTempoTicksPerSecond(int ticksPerQuarterNote) const;

    /** The data bytes of a meta event (after FF, type and size), as text; empty for other messages. */
    std::string getMetaContent() const;

    /** For a note-on: the diatonic step (C=0 .. B=6 plus 7 per octave) and accidental that its
        velocity's two low bits choose. False for other messages. */
    bool getNoteSpelling(int& diatonicStep, int& accidental) const;
    /** For a note-on: sets the velocity's two low bits so that the spelling reads back as given. */
    void setNoteSpelling(int diatonicStep, int accidental);

    /** "C4" for key 60, "C-1" for key 0. */
    static std::string getKeyName(int key);

    //==============================================================================
    void makeNoteOn(int channel, int key, int velocity);
    /** A note-on with velocity 0. */
    void makeNoteOff(int channel, int key);
    void makeNoteOff(int channel, int key, int velocity);
    /** A note-on keeps status and key and gets velocity 0; anything else becomes 90 00 00. */
    void makeNoteOff();
    void makeController(int channel, int number, int value);
    void makePatchChange(int channel, int program);
    void makeSustain(int channel, int value) { makeController(channel, 64, value); }
    void makeSustainOn(int channel) { makeSustain(channel, 127); }
    void makeSustainOff(int channel) { makeSustain(channel, 0); }
    /** FF, type's low 7 bits, variable-length size, the data. */
    void makeMetaMessage(int type, const std::string& data);
    void makeText(const std::string& text) { makeMetaMessage(1, text); }
    void makeRightsNotice(const std::string& text) { makeMetaMessage(2, text); }
    void makeTrackName(const std::string& text) { makeMetaMessage(3, text); }
    void makeInstrumentName(const std::string& text) { makeMetaMessage(4, text); }
    void makeLyric(const std::string& text) { makeMetaMessage(5, text); }
    void makeMarker(const std::string& text) { makeMetaMessage(6, text); }
    void makeCue(const std::string& text) { makeMetaMessage(7, text); }
    /** Tempo in beats per minute, rounded to whole microseconds per quarter note. */
    void makeTempo(double beatsPerMinute);
    /** FF 51 03 and the 24-bit microseconds (cut to 1..FFFFFF). */
    void makeTempoFromMicroseconds(int microseconds);
    void makeTimeSignature(int numerator, int denominator, int clocksPerClick = 24,
                           int thirtySecondsPerQuarter = 8);

    //==============================================================================
    /** Grows with zero bytes or cuts. */
    void setSize(int size);
    void setByte0(int value) { setByteAt(0, value); }
    void setByte1(int value) { setByteAt(1, value); }
    void setByte2(int value) { setByteAt(2, value); }
    void setByte3(int value) { setByteAt(3, value); }
    void setCommandByte(int value) { setByteAt(0, value); }
    /** Keeps the high nibble and sets the low nibble. */
    void setChannel(int channel);
    /** A value above 15 sets the high nibble to its own; a smaller one is shifted up first. */
    void setCommandKind(int kind);
    void setBytes(int byte0, int byte1);
    void setBytes(int byte0, int byte1, int byte2);
    /** Size 2 with this parameter; byte 0 is 0 when the message was empty. */
    void setDataBytes(int p1);
    void setDataBytes(int p1, int p2);
    void setKeyNumber(int key);
    void setVelocity(int velocity);
    /** Cuts to the size the command implies; returns the size. */
    int setSizeToCommand();
    /** For a meta event: keeps FF and the type and writes the size and the data. */
    void setMetaContent(const std::string& data);

protected:
    std::vector<uint8_t> m_bytes;

private:
    int byteOr(size_t i) const { return i < m_bytes.size() ? m_bytes[i] : -1; }
    bool isChannelKind(int kind, size_t size) const
    {
        return m_bytes.size() == size && (m_bytes[0] & 0xF0) == kind;
    }
    void setByteAt(size_t i, int value);
};
