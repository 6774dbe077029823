/*
 * Converts between MIDI note numbers, intervals, tempo rates and their names or sizes by small
 * lookup tables indexed modulo 12 or 7. The name writers append to the caller's string and leave
 * its previous text in place. noteFromFileName isolates the end of a file name and leaves its
 * interpretation to parseNoteName, whose -1 marks failure.
 */
#include "foundation/MusicNames.h"

#include "foundation/XjPath.h"
#include "foundation/XjString.h"

#include <cctype>
#include <cstring>
#include <memory>

void getNoteName(int note, XjString& out, int octaveBase, bool useFlats, bool withOctave)
{
    static const char* const sharpNames[12] = {"C",  "C#", "D",  "D#", "E",  "F",
                                               "F#", "G",  "G#", "A",  "A#", "B"};
    if (note > 200) note = 200;
    if (note < 0) note = 0;
    const int pitchClass = note % 12;
    if (useFlats && pitchClass == 3)
        out.append("Eb");
    else if (useFlats && pitchClass == 10)
        out.append("Bb");
    else
        out.append(sharpNames[pitchClass]);
    // With octaveBase 4, note 60 gives 4 + 5 - 5 = 4 and note 0 gives -1.
    if (withOctave) out.appendFormat("%d", octaveBase + note / 12 - 5);
}

int parseNoteName(const char* text)
{
    if (text == nullptr) return -1;
    const size_t length = std::strlen(text);
    if (length == 0 || length > 4) return -1;

    static const char letters[] = "CDEFGAB";
    static const int classes[] = {0, 2, 4, 5, 7, 9, 11};
    const char* letter = std::strchr(letters, std::toupper(static_cast<unsigned char>(text[0])));
    if (letter == nullptr || *letter == 0) return -1;
    // An accidental may carry pitch outside 0 to 11, and the sum below still lands right: Cb4 is
    // 60 - 1 = 59, B#4 is 60 + 12 = 72.
    int pitch = classes[letter - letters];

    size_t i = 1;
    if (text[i] == '#')
        ++pitch, ++i;
    else if (text[i] == 'b')
        --pitch, ++i;

    // Without an octave digit the name lies in the octave from 60, so "A" gives 69.
    if (text[i] == 0) return 60 + pitch;
    if (!std::isdigit(static_cast<unsigned char>(text[i])) || text[i + 1] != 0) return -1;
    int octave = text[i] - '0';
    // Octave 9 reads as 8, so B9 gives 119; unfolded it would be 131, past MIDI's 127.
    if (octave == 9) octave = 8;
    return (octave + 1) * 12 + pitch;
}

bool noteFromFileName(const char* path, int& note)
{
    if (path == nullptr) return false;
    std::unique_ptr<XjString> name(newFileNameWithoutExtension(path));
    if (name == nullptr) return false;
    const char* text = name->getText();
    const int length = static_cast<int>(name->getLength());

    // The separator must stand just before the last two or three characters: "Piano_C4" yields
    // "C4", "Pad C#3" yields "C#3".
    const char* noteText = nullptr;
    if (length > 2 && (text[length - 3] == '_' || text[length - 3] == ' '))
        noteText = text + length - 2;
    else if (length > 3 && (text[length - 4] == '_' || text[length - 4] == ' '))
        noteText = text + length - 3;
    if (noteText == nullptr || std::strlen(noteText) <= 1) return false;

    const int parsed = parseNoteName(noteText);
    if (parsed < 0) return false;
    note = parsed;
    return true;
}

void intervalName(int semitones, XjString& out)
{
    static const char* const longNames[12] = {"",          "Minor 2nd",   "Major 2nd", "Minor 3rd",
                                              "Major 3rd", "Perfect 4th", "Tritone",   "Perfect 5th",
                                              "Minor 6th", "Major 6th",   "Minor 7th", "Major 7th"};
    static const char* const shortNames[12] = {"",        "Min2nd", "Maj2nd", "Min3rd", "Maj3rd", "4th",
                                               "Tritone", "5th",    "Min6th", "Maj6th", "Min7th", "Maj7th"};
    // Above 24 the octaves are dropped: 31 % 12 = 7 gives "Perfect 5th". Negative values, 36 and
    // further multiples of 12 append nothing.
    if (semitones == 0)
        out.append("Perfect unison");
    else if (semitones == 12)
        out.append("One Octave");
    else if (semitones == 24)
        out.append("Two Octaves");
    else if (semitones > 12 && semitones < 24)
    {
        out.append("Oct+");
        out.append(shortNames[semitones - 12]);
    }
    else if (semitones > 0 && semitones % 12 != 0)
        out.append(longNames[semitones % 12]);
}

float syncRateToBeats(int index)
{
    static const float straight[7] = {4.0f, 2.0f, 1.0f, 0.5f, 0.25f, 0.125f, 0.0625f};
    if (index < 0) return 1.0f;
    // Index 8 takes entry 1, 2 beats, times 2/3 = 1.333; index 15 takes the same entry times 1.5 =
    // 3.
    const float beats = straight[index % 7];
    if (index < 7) return beats;
    if (index < 14) return beats * 0.6666667f;
    return beats * 1.5f;
}

int keyboardKeyGeometry(int note, int& width)
{
    static const int offsets[12] = {0, 6, 10, 18, 20, 30, 36, 40, 48, 51, 60, 62};
    static const bool black[12] = {false, true,  false, true,  false, false,
                                   true,  false, true,  false, true,  false};
    // Adding 12 keeps the class non-negative: note -1 gives class 11, octave -1 and x = 62 - 72 =
    // -10.
    const int pitchClass = ((note % 12) + 12) % 12;
    const int octave = (note - pitchClass) / 12;
    if (black[pitchClass])
        width = 5;
    else if (pitchClass == 7 || pitchClass == 9)
        width = 10;
    else
        width = 9;
    return offsets[pitchClass] + octave * 72;
}
