#pragma once

#include <cstdint>
#include <iosfwd>
#include <string>
#include <vector>

/**
    Converts between bytes and a readable text form: text of byte tokens becomes
    bytes, and bytes become a hex dump, a hex dump with a character column, plain
    words, or an annotated listing of a Standard MIDI File that converts back to
    the same bytes.

    Problems are reported on the standard error stream; operations answer false.
*/
class MidiTextConverter
{
public:
    MidiTextConverter() = default;

    //==============================================================================
    bool getBytesMode() const { return m_bytesMode; }
    void setBytesMode(bool on) { m_bytesMode = on; }
    void setBytesOn() { m_bytesMode = true; }
    void setBytesOff() { m_bytesMode = false; }
    bool getComments() const { return m_comments; }
    void setComments(bool on) { m_comments = on; }
    void setCommentsOn() { m_comments = true; }
    void setCommentsOff() { m_comments = false; }
    bool getMidi() const { return m_midi; }
    void setMidi(bool on) { m_midi = on; }
    void setMidiOn() { m_midi = true; }
    void setMidiOff() { m_midi = false; }
    int getMaxLineLength() const { return m_maxLineLength; }
    /** 0 or less stands for 75 characters. */
    void setMaxLineLength(int length) { m_maxLineLength = length > 0 ? length : 75; }
    int getMaxBytesPerLine() const { return m_maxBytesPerLine; }
    /** 0 or less stands for 25 bytes. */
    void setMaxBytesPerLine(int count) { m_maxBytesPerLine = count > 0 ? count : 25; }

    //==============================================================================
    /** Converts text lines of byte tokens to bytes; false at the first error. */
    bool textToBytes(std::istream& input, std::ostream& output);
    bool textToBytes(const std::string& inputPath, const std::string& outputPath);
    bool textToBytes(const std::string& inputPath, std::ostream& output);
    bool textToBytes(std::istream& input, const std::string& outputPath);

    /** Bytes to text by the options: MIDI listing, words, hex dump with characters, or hex dump. */
    bool bytesToText(std::istream& input, std::ostream& output);
    bool bytesToText(const std::string& inputPath, const std::string& outputPath);
    bool bytesToText(const std::string& inputPath, std::ostream& output);
    bool bytesToText(std::istream& input, const std::string& outputPath);

private:
    bool m_bytesMode = true;
    bool m_comments = false;
    bool m_midi = false;
    int m_maxLineLength = 75;
    int m_maxBytesPerLine = 25;

    bool convertLine(const std::string& line, int lineNumber, std::ostream& output);
    bool writeHexDump(const std::vector<uint8_t>& data, std::ostream& output) const;
    bool writeHexDumpWithCharacters(const std::vector<uint8_t>& data, std::ostream& output) const;
    bool writeWords(const std::vector<uint8_t>& data, std::ostream& output) const;
    bool writeMidiListing(const std::vector<uint8_t>& data, std::ostream& output) const;
};
