#!/bin/sh
# Makes the seed corpus of the MIDI file fuzz target: small Standard MIDI Files written by
# csvmidi from event lists (format 0 and 1, meta and system-exclusive events, every channel
# message kind). Run by hand when the seeds should change; the seeds are committed.
set -eu
OUT="$(cd "$(dirname "$0")" && pwd)/seeds/midi_file_reader"
mkdir -p "$OUT"

csvmidi - "$OUT/format0-notes.mid" <<'CSV'
0, 0, Header, 0, 1, 480
1, 0, Start_track
1, 0, Tempo, 500000
1, 0, Time_signature, 4, 2, 24, 8
1, 0, Note_on_c, 0, 60, 100
1, 240, Note_on_c, 0, 64, 90
1, 480, Note_off_c, 0, 60, 0
1, 480, Note_on_c, 0, 67, 80
1, 720, Note_on_c, 0, 64, 0
1, 960, Note_off_c, 0, 67, 64
1, 960, End_track
0, 0, End_of_file
CSV

csvmidi - "$OUT/format1-two-tracks.mid" <<'CSV'
0, 0, Header, 1, 3, 96
1, 0, Start_track
1, 0, Title_t, "Seed"
1, 0, Tempo, 600000
1, 0, Key_signature, -2, "major"
1, 0, SMPTE_offset, 96, 0, 0, 0, 0
1, 192, Tempo, 400000
1, 384, End_track
2, 0, Start_track
2, 0, Program_c, 1, 5
2, 0, Control_c, 1, 7, 100
2, 0, Note_on_c, 1, 48, 110
2, 24, Pitch_bend_c, 1, 9000
2, 48, Channel_aftertouch_c, 1, 40
2, 72, Poly_aftertouch_c, 1, 48, 30
2, 96, Note_off_c, 1, 48, 0
2, 96, Marker_t, "B"
2, 384, End_track
3, 0, Start_track
3, 0, System_exclusive, 5, 126, 127, 9, 1, 247
3, 12, Note_on_c, 9, 36, 127
3, 24, Note_on_c, 9, 36, 0
3, 48, Sequencer_specific, 3, 0, 0, 65
3, 384, End_track
0, 0, End_of_file
CSV

csvmidi - "$OUT/format1-empty-track.mid" <<'CSV'
0, 0, Header, 1, 2, 24
1, 0, Start_track
1, 0, Text_t, "only meta"
1, 0, End_track
2, 0, Start_track
2, 0, End_track
0, 0, End_of_file
CSV
ls -l "$OUT"
