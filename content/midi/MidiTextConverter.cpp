/*
 * Turns text lines of byte tokens into bytes, and bytes into a hex dump, plain words or, through
 * writeMidiListing, a MIDI listing. Going to bytes, convertLine cuts a line at blanks and
 * parseToken picks a parser by the token's first character, its punctuation and its length; the
 * parser appends to a vector that convertLine writes out. Going to text, the whole input is read
 * first and the option flags choose one writer. The overloads with an output path collect the
 * result in memory and replace the file after the conversion has succeeded, so a parse error
 * leaves an existing file as it was.
 */
#include "content/midi/MidiTextConverter.h"

#include "content/midi/MidiFileOutput.h"
#include "content/midi/MidiVarLength.h"

#include <charconv>
#include <cmath>
#include <cstring>
#include <fstream>
#include <iostream>
#include <iterator>
#include <sstream>

namespace
{
// The result is false in every case, so a parser can report and fail in one return statement.
bool reportToken(int line, const std::string& token, const std::string& reason)
{
    std::cerr << "Error on line " << line << " at token: " << token << std::endl << reason << std::endl;
    return false;
}

/** Parses a C-locale floating-point number at the start of text; false when there is none. */
bool parseDouble(const std::string& text, double& value)
{
    const char* begin = text.c_str();
    // std::from_chars refuses a leading plus sign, so it is stepped over here.
    if (*begin == '+') ++begin;
    const auto result = std::from_chars(begin, text.c_str() + text.size(), value);
    return result.ec == std::errc();
}

// Shifts the bytes out of value, highest first, or lowest first when littleEndian is set. With
// value 0x012C and count 2 the output is 01 2C, or 2C 01 for little-endian. Bits above the lowest
// count bytes are dropped.
void appendBigEndian(std::vector<uint8_t>& out, uint64_t value, int count, bool littleEndian)
{
    for (int i = 0; i < count; ++i)
    {
        const int shift = littleEndian ? 8 * i : 8 * (count - 1 - i);
        out.push_back((uint8_t)(value >> shift));
    }
}

// Reads tokens of the form count, u, quote, number, where count and u may be left out. 2'300 gives
// 01 2C and 2u'300 gives 2C 01. A period in the number selects floating point; without one it is
// an integer. Both parts are checked character by character before any conversion, and nothing is
// appended to out when the token is refused.
bool parseDecimal(const std::string& token, int line, std::vector<uint8_t>& out)
{
    const size_t quote = token.find('\'');
    if (quote == std::string::npos)
        return reportToken(line, token, "there must be a quote to signify a decimal number");
    if (token.find('\'', quote + 1) != std::string::npos)
        return reportToken(line, token, "extra quote in decimal number");

    // Before the quote: an optional byte count and an optional 'u' for little-endian order.
    int count = 0;
    // Kept apart from count because count is 0 both for a missing digit and for a written 0; the
    // first is allowed, the second is refused below.
    int digitsBefore = 0;
    bool littleEndian = false;
    for (size_t i = 0; i < quote; ++i)
    {
        const char c = token[i];
        if (c == 'u' || c == 'U')
        {
            if (littleEndian) return reportToken(line, token, "extra \"u\" in decimal number");
            littleEndian = true;
        }
        else if (c == '.')
            return reportToken(line, token, "cannot have decimal marker before quote");
        else if (c == '-')
            return reportToken(line, token, "minus sign must immediately follow quote mark");
        else if (c >= '0' && c <= '9')
        {
            if (++digitsBefore > 1)
                return reportToken(line, token, "cannot have numbers before quote in decimal number");
            count = c - '0';
        }
        else
            return reportToken(line, token,
                               std::string("invalid byte specificaton before quote in ") + "decimal number");
    }
    // This check accepts sizes that suit just one kind of number: 3 is refused later for floating
    // point, and 8 for integers.
    if (digitsBefore == 1 && count != 1 && count != 2 && count != 3 && count != 4 && count != 8)
        return reportToken(line, token, "invalid byte count specification for decimal number");

    const std::string number = token.substr(quote + 1);
    if (number.empty()) return reportToken(line, token, "there must be a decimal number after the quote");
    int minus = 0;
    int periods = 0;
    int digits = 0;
    // After this loop the number holds digits, at most one period and at most one minus sign,
    // which can only stand first. A plus sign is refused as an invalid character. The reported
    // position counts from 1 over the whole token: in 2'1x the quote is at index 1 and x at i = 1,
    // giving character 4.
    for (size_t i = 0; i < number.size(); ++i)
    {
        const char c = number[i];
        if (c == '-')
        {
            if (++minus > 1)
                return reportToken(line, token, "cannot have more than two minus signs in number");
            if (i != 0) return reportToken(line, token, "minus sign must immediately follow quote mark");
        }
        else if (c == '.')
        {
            if (++periods > 1) return reportToken(line, token, "extra period in decimal number");
        }
        else if (c == 'u' || c == 'U')
            return reportToken(line, token, "cannot have endian specified after quote");
        else if (c >= '0' && c <= '9')
            ++digits;
        else
            return reportToken(line, token,
                               "Invalid character in decimal number (character number " +
                                   std::to_string(quote + 2 + i) + ")");
    }
    // Catches a number made of signs and periods alone, such as '- or '. with nothing else.
    if (digits == 0) return reportToken(line, token, "there must be a decimal number after the quote");

    if (periods > 0)
    {
        double value = 0.0;
        parseDouble(number, value);
        // Without a count, a number with a period takes 4 bytes: '1.0 gives 3F 80 00 00.
        if (count == 0 || count == 4)
        {
            const float f = (float)value;
            uint32_t bits = 0;
            // Copying the bit pattern into an integer of the same size lets appendBigEndian set
            // the byte order by shifting, whatever the byte order of the host.
            std::memcpy(&bits, &f, 4);
            appendBigEndian(out, bits, 4, littleEndian);
        }
        else if (count == 8)
        {
            uint64_t bits = 0;
            std::memcpy(&bits, &value, 8);
            appendBigEndian(out, bits, 8, littleEndian);
        }
        else
            return reportToken(line, token, "floating-point numbers can be only 4 or 8 bytes");
        return true;
    }

    long long value = 0;
    const char* begin = number.c_str();
    const auto parsed = std::from_chars(begin, begin + number.size(), value);
    // std::from_chars leaves value untouched when the number is out of range, so it would stay 0
    // and pass the range checks below. Pinning it to the limit makes the one-byte form refuse it.
    if (parsed.ec == std::errc::result_out_of_range) value = minus ? INT64_MIN : INT64_MAX;
    if (count == 8) return reportToken(line, token, "only floating-point numbers can use 8 bytes");
    if (count == 3 && value < 0)
        return reportToken(line, token, "negative decimal numbers cannot be stored in 3 bytes");
    // Without a count the result is one byte, and the minus sign decides the range: '255 and '-1
    // both give FF, while '-129 and '256 are refused.
    if (count == 0)
    {
        if (!minus && (value < 0 || value > 255))
            return reportToken(line, token, "Decimal number out of range from 0 to 255");
        if (minus && (value < -128 || value > 127))
            return reportToken(line, token, "Decimal number out of range from -128 to 127");
        out.push_back((uint8_t)value);
        return true;
    }
    // The low count bytes of the two's complement value are kept, so 2'-2 gives FF FE.
    appendBigEndian(out, (uint64_t)value, count, littleEndian);
    return true;
}

// Builds one byte from up to 8 binary digits, or from two groups of up to 4 digits split by a
// comma, the left group being the high half. Short groups are filled with zeros on the left: 101
// gives 05 and 1,1 gives 11 in hexadecimal.
bool parseBinary(const std::string& token, int line, std::vector<uint8_t>& out)
{
    const size_t comma = token.find(',');
    if (comma == 0) return reportToken(line, token, "cannot start binary number with a comma");
    // Together with the check above, this makes sure that neither group is empty.
    if (comma != std::string::npos && comma == token.size() - 1)
        return reportToken(line, token, "cannot end binary number with a comma");
    if (comma != std::string::npos && token.find(',', comma + 1) != std::string::npos)
        return reportToken(line, token, "extra comma in binary number");
    for (char c : token)
        if (c != '0' && c != '1' && c != ',')
            return reportToken(line, token,
                               std::string("Invalid character in binary number (character is ") + c + ")");

    // Relies on the character check above, as it takes the lowest bit straight from the digit.
    // Callers test the length first, so the result stays within 8 bits.
    auto bits = [](const std::string& digits)
    {
        int value = 0;
        for (char c : digits)
            value = (value << 1) | (c - '0');
        return value;
    };
    if (comma == std::string::npos)
    {
        if (token.size() > 8) return reportToken(line, token, "too many digits in binary number");
        out.push_back((uint8_t)bits(token));
        return true;
    }
    const std::string high = token.substr(0, comma);
    const std::string low = token.substr(comma + 1);
    if (high.size() > 4) return reportToken(line, token, "too many digits to left of comma");
    if (low.size() > 4) return reportToken(line, token, "too many digits to right of comma");
    out.push_back((uint8_t)((bits(high) << 4) | bits(low)));
    return true;
}

// parseToken sends only tokens of one or two characters here, so value cannot exceed 0xFF. A
// single digit such as 7 gives 07.
bool parseHex(const std::string& token, int line, std::vector<uint8_t>& out)
{
    int value = 0;
    for (char c : token)
    {
        int digit = -1;
        if (c >= '0' && c <= '9')
            digit = c - '0';
        else if (c >= 'a' && c <= 'f')
            digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F')
            digit = c - 'A' + 10;
        if (digit < 0) return reportToken(line, token, "Invalid character in hexadecimal number.");
        value = value * 16 + digit;
    }
    out.push_back((uint8_t)value);
    return true;
}

// Looks at the character after the leading letter. This keeps out words such as tinf or pnan,
// which std::from_chars would accept as numbers.
bool startsNumber(const std::string& token)
{
    if (token.size() < 2) return false;
    const char c = token[1];
    return (c >= '0' && c <= '9') || c == '.' || c == '-' || c == '+';
}

// Needs a token of at least one character, which convertLine provides. The first character is
// looked at before the punctuation, so +, and +' give the bytes of those characters and are not
// taken for a binary or decimal number.
bool parseToken(const std::string& token, int line, std::vector<uint8_t>& out)
{
    switch (token[0])
    {
    case '+':
        if (token.size() > 2)
            return reportToken(line, token, "character byte word is too long -- specify only one character");
        // A lone plus stands for a space, since convertLine ends tokens at blanks and a space can
        // never follow the plus.
        out.push_back(token.size() == 2 ? (uint8_t)token[1] : 0x20);
        return true;
    case 'v':
    {
        if (token.size() < 2 || token[1] < '0' || token[1] > '9')
        {
            std::cerr << "Error on line: " << line
                      << ": 'v' needs to be followed immediately by a decimal digit" << std::endl;
            return false;
        }
        unsigned long long value = 0;
        const auto parsed = std::from_chars(token.c_str() + 1, token.c_str() + token.size(), value);
        // Both tests are needed: on overflow of 64 bits std::from_chars leaves value at 0 and only
        // the error code tells, while a smaller number can still exceed 32 bits. Either way the
        // largest 32-bit value is used.
        if (parsed.ec == std::errc::result_out_of_range || value > 0xFFFFFFFFull) value = 0xFFFFFFFFull;
        MidiVarLength::appendLong(out, (uint32_t)value);
        return true;
    }
    case 'p':
    case 't':
    {
        double value = 0.0;
        if (!startsNumber(token) || !parseDouble(token.substr(1), value))
        {
            std::cerr << "Error on line: " << line << ": '" << token[0]
                      << "' needs to be followed immediately by "
                      << "a floating-point number" << std::endl;
            return false;
        }
        if (token[0] == 'p')
        {
            value = std::fmax(-1.0, std::fmin(1.0, value));
            // Maps -1 to 0, 0 to 8192 and 1 to 16383, the 14-bit pitch-bend range; the clamp above
            // keeps the result inside it. The low 7 bits go first, as in a pitch-bend message, so
            // p0 gives 00 40 and p1 gives 7F 7F.
            const int bend = (int)(value * 8191.5 + 8192.0);
            out.push_back((uint8_t)(bend & 0x7F));
            out.push_back((uint8_t)((bend >> 7) & 0x7F));
        }
        else
        {
            // Converts beats per minute to microseconds per quarter note, with 0.5 added to round:
            // t120 gives 500000, stored as 07 A1 20. The sign of the tempo is ignored.
            double us = 60000000.0 / std::fabs(value) + 0.5;
            // 16777215 is the largest value that fits in three bytes, so tempos below about 3.58
            // are pinned to it. The negated comparison also catches a result that is not a number.
            if (!(us <= 16777215.0)) // also a tempo of 0
                us = 16777215.0;
            appendBigEndian(out, (uint64_t)us, 3, false);
        }
        return true;
    }
    default:
        break;
    }
    // The length decides between the last two forms: 10 is hexadecimal and gives 10, while 010 is
    // binary and gives 02. Longer hexadecimal words end up in parseBinary and are refused there.
    if (token.find('\'') != std::string::npos) return parseDecimal(token, line, out);
    if (token.find(',') != std::string::npos || token.size() > 2) return parseBinary(token, line, out);
    return parseHex(token, line, out);
}

bool openInput(const std::string& path, std::ifstream& file)
{
    // Binary mode keeps the platform from translating line ends, which would change the bytes read
    // for a dump. A carriage return left in text input counts as a blank in convertLine.
    file.open(path, std::ios::binary);
    if (!file)
    {
        std::cerr << "Cannot open " << path << " for reading in binasc." << std::endl;
        return false;
    }
    return true;
}

bool replaceOutput(const std::string& path, const std::string& content)
{
    // The size is passed along because the content may hold zero bytes.
    if (MidiFileOutput::replaceFile(path, content.data(), content.size()) != MidiFileOutput::Result::ok)
    {
        std::cerr << "Cannot open " << path << " for reading in binasc." << std::endl;
        return false;
    }
    return true;
}

std::vector<uint8_t> readAll(std::istream& input)
{
    // Stream buffer iterators deliver the raw bytes; formatted extraction would skip white space.
    return std::vector<uint8_t>((std::istreambuf_iterator<char>(input)), std::istreambuf_iterator<char>());
}
} // namespace

//==============================================================================
bool MidiTextConverter::convertLine(const std::string& line, int lineNumber, std::ostream& output)
{
    // The vector holds one token at a time and is written before the next one is parsed, so tokens
    // ahead of a bad one have already reached the output when false is returned.
    size_t i = 0;
    std::vector<uint8_t> bytes;
    while (i < line.size())
    {
        const char c = line[i];
        if (c == ' ' || c == '\t' || c == '\r' || c == '\n')
        {
            ++i;
            continue;
        }
        // A comment can only begin where a token could: in 9c;x the semicolon belongs to the
        // token, and inside quoted text it is an ordinary byte.
        if (c == ';' || c == '#' || c == '/') break;

        bytes.clear();
        if (c == '"')
        {
            // Quoted text: the bytes as they are; \" stands for a quote.
            ++i;
            while (i < line.size() && line[i] != '"')
            {
                // Only a backslash directly before a quote is dropped; in other places it is a
                // byte of the text.
                if (line[i] == '\\' && i + 1 < line.size() && line[i + 1] == '"') ++i;
                bytes.push_back((uint8_t)line[i++]);
            }
            // When the closing quote is missing, the text ends with the line and i becomes one
            // more than the size, which the loop condition still handles.
            ++i; // the closing quote
        }
        else
        {
            const size_t start = i;
            while (i < line.size() && line[i] != ' ' && line[i] != '\t' && line[i] != '\r' && line[i] != '\n')
                ++i;
            if (!parseToken(line.substr(start, i - start), lineNumber, bytes)) return false;
        }
        output.write(reinterpret_cast<const char*>(bytes.data()), (std::streamsize)bytes.size());
    }
    return true;
}

bool MidiTextConverter::textToBytes(std::istream& input, std::ostream& output)
{
    std::string line;
    int lineNumber = 0;
    while (std::getline(input, line))
    {
        ++lineNumber;
        if (!convertLine(line, lineNumber, output)) return false;
    }
    // The stream state shows a failed write, which convertLine does not check itself.
    return (bool)output;
}

bool MidiTextConverter::textToBytes(const std::string& inputPath, const std::string& outputPath)
{
    std::ifstream input;
    if (!openInput(inputPath, input)) return false;
    return textToBytes(input, outputPath);
}

bool MidiTextConverter::textToBytes(const std::string& inputPath, std::ostream& output)
{
    std::ifstream input;
    return openInput(inputPath, input) && textToBytes(input, output);
}

bool MidiTextConverter::textToBytes(std::istream& input, const std::string& outputPath)
{
    std::ostringstream bytes;
    if (!textToBytes(input, bytes)) return false;
    return replaceOutput(outputPath, bytes.str());
}

//==============================================================================
bool MidiTextConverter::bytesToText(std::istream& input, std::ostream& output)
{
    const std::vector<uint8_t> data = readAll(input);
    // The order sets the priority: the MIDI option wins over the bytes mode, and the comments
    // option chooses between the two dumps only in bytes mode. writeMidiListing reads the comments
    // option again for itself.
    if (m_midi) return writeMidiListing(data, output);
    if (!m_bytesMode) return writeWords(data, output);
    if (m_comments) return writeHexDumpWithCharacters(data, output);
    return writeHexDump(data, output);
}

bool MidiTextConverter::bytesToText(const std::string& inputPath, const std::string& outputPath)
{
    std::ifstream input;
    if (!openInput(inputPath, input)) return false;
    return bytesToText(input, outputPath);
}

bool MidiTextConverter::bytesToText(const std::string& inputPath, std::ostream& output)
{
    std::ifstream input;
    return openInput(inputPath, input) && bytesToText(input, output);
}

bool MidiTextConverter::bytesToText(std::istream& input, const std::string& outputPath)
{
    std::ostringstream text;
    if (!bytesToText(input, text)) return false;
    return replaceOutput(outputPath, text.str());
}

//==============================================================================
namespace
{
const char kHexDigits[] = "0123456789abcdef";

// Two digits are written even for small values, so a byte 7 becomes 07, which parseHex reads back.
void appendHex(std::string& text, uint8_t b)
{
    text += kHexDigits[b >> 4];
    text += kHexDigits[b & 15];
}
} // namespace

bool MidiTextConverter::writeHexDump(const std::vector<uint8_t>& data, std::ostream& output) const
{
    if (data.empty())
    {
        std::cerr << "End of the file right away!" << std::endl;
        return false;
    }
    std::string text;
    for (size_t i = 0; i < data.size(); ++i)
    {
        appendHex(text, data[i]);
        text += ' ';
        // The setter never stores a line size below 1, so the remainder is defined.
        if ((i + 1) % (size_t)m_maxBytesPerLine == 0) text += '\n';
    }
    // Ends a last line that is not full. With 25 bytes per line, 50 bytes are closed by the loop,
    // while 51 need this line end.
    if (data.size() % (size_t)m_maxBytesPerLine != 0) text += '\n';
    output << text;
    return (bool)output;
}

// Writes pairs of lines: the hex bytes, then their characters behind a semicolon. The leading
// space and the three columns per byte put a character under the second digit of its byte. The
// semicolon makes convertLine skip the second line, so the dump converts back to the same bytes.
bool MidiTextConverter::writeHexDumpWithCharacters(const std::vector<uint8_t>& data,
                                                   std::ostream& output) const
{
    if (data.empty())
    {
        std::cerr << "End of the file right away!" << std::endl;
        return false;
    }
    std::string text;
    const size_t perLine = (size_t)m_maxBytesPerLine;
    for (size_t start = 0; start < data.size(); start += perLine)
    {
        const size_t end = std::min(data.size(), start + perLine);
        text += ' ';
        for (size_t i = start; i < end; ++i)
        {
            appendHex(text, data[i]);
            text += ' ';
        }
        text += "\n;";
        for (size_t i = start; i < end; ++i)
        {
            text += ' ';
            text += (data[i] >= 0x20 && data[i] < 0x7F) ? (char)data[i] : ' ';
            text += ' ';
        }
        text += "\n\n";
    }
    output << text;
    return (bool)output;
}

// Runs of printable characters form words; a space or any other byte only separates them and is
// not written. Unlike the dumps, empty input succeeds with empty output.
bool MidiTextConverter::writeWords(const std::vector<uint8_t>& data, std::ostream& output) const
{
    std::string text;
    std::string word;
    size_t lineLength = 0;
    auto flushWord = [&]()
    {
        // Several separators in a row arrive here with no word collected.
        if (word.empty()) return;
        // The 1 is the joining space: with a limit of 75, a line of 70 takes a word of 4 but not
        // one of 5. A word longer than the limit gets a line of its own and is not split.
        if (lineLength > 0 && lineLength + 1 + word.size() > (size_t)m_maxLineLength)
        {
            text += '\n';
            lineLength = 0;
        }
        if (lineLength > 0)
        {
            text += ' ';
            ++lineLength;
        }
        text += word;
        lineLength += word.size();
        word.clear();
    };
    for (uint8_t b : data)
    {
        if (b > 0x20 && b < 0x7F)
            word += (char)b;
        else
            flushWord();
    }
    // The data may end inside a word, with no separator to flush it.
    flushWord();
    if (lineLength > 0) text += '\n';
    output << text;
    return (bool)output;
}
