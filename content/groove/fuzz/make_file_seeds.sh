#!/bin/sh
# Makes the seed corpus of the groove file fuzz target: a two-track MIDI file written by csvmidi (first
# byte 0: a pattern) and WAV files written by sox of 14 channels, unsigned bytes and 24 bits (first byte 1:
# a clip). The seeds are committed; run by hand when they should change.
set -eu
OUT="$(cd "$(dirname "$0")" && pwd)/seeds/groove_files"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
mkdir -p "$OUT"
printf '0, 0, Header, 1, 2, 96\n1, 0, Start_track\n1, 0, Tempo, 600000\n1, 0, Time_signature, 3, 2, 24, 8\n1, 0, End_track\n2, 0, Start_track\n2, 0, Note_on_c, 0, 36, 100\n2, 48, Note_off_c, 0, 36, 0\n2, 96, Note_on_c, 0, 38, 90\n2, 100, Note_on_c, 0, 42, 80\n2, 120, Note_off_c, 0, 38, 0\n2, 200, Note_off_c, 0, 42, 0\n2, 200, End_track\n0, 0, End_of_file\n' > "$WORK/a.csv"
csvmidi "$WORK/a.csv" "$WORK/a.mid"
(printf '\000'; cat "$WORK/a.mid") > "$OUT/pattern.mid.in"
sox -n -r 8000 -c 14 -b 16 "$WORK/b.wav" synth 0.005 sine 500
(printf '\001'; cat "$WORK/b.wav") > "$OUT/fourteen.wav.in"
sox -n -r 8000 -c 1 -b 8 -e unsigned-integer "$WORK/c.wav" synth 0.01 sine 500
(printf '\001'; cat "$WORK/c.wav") > "$OUT/bytes.wav.in"
sox -n -r 8000 -c 2 -b 24 "$WORK/d.wav" synth 0.005 sine 500
(printf '\001'; cat "$WORK/d.wav") > "$OUT/wide.wav.in"
