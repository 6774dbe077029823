#pragma once

class XjString;

// Note names, interval names, tempo-synced lengths and keyboard geometry.

/** Appends the name of the note's pitch class (with an octave number when asked;
    with octaveBase 4 note 60 is C4). Only D# and A# are written as flats (Eb, Bb). */
void getNoteName(int note, XjString& out, int octaveBase, bool useFlats, bool withOctave);
/** The MIDI note of a name such as C, c#4 or Bb2 (at most 4 bytes); -1 when it is not one. */
int parseNoteName(const char* text);
/** Reads a note name at the end of a file name ("Piano_C4", "Pad C#3"); true when found. */
bool noteFromFileName(const char* path, int& note);
/** Appends the interval's name: "Perfect unison", "Perfect 5th", "Oct+5th", "One Octave" ... */
void intervalName(int semitones, XjString& out);
/** The length in beats of tempo-synced rate index (straight, then triplet from 7, dotted from 14). */
float syncRateToBeats(int index);
/** The x position of the note's key in a keyboard of 72-unit octaves; the key's width into width. */
int keyboardKeyGeometry(int note, int& width);
