#!/bin/sh
# Makes the seed corpus of the FLAC reader's fuzz target: tiny files written by sox and
# encoded by flac with small block sizes (several frames each), without padding. Run by
# hand when the seeds should change; the seeds are committed.
set -eu
OUT="$(cd "$(dirname "$0")" && pwd)/seeds/sample_flac_reader"
TMP=$(mktemp -d)
trap 'rm -rf "$TMP"' EXIT
mkdir -p "$OUT"

# sine CHANNELS BITS SECONDS: a two-sine WAV at 8 kHz in $TMP/in.wav.
sine() {
  sox -R -n -r 8000 -c "$1" -b "$2" "$TMP/in.wav" synth "$3" sine 440 sine 1000 vol 0.7
}
encode() {
  flac -s -f --no-padding "$@"
}

sine 1 16 0.05
encode --blocksize=192 -o "$OUT/mono16-blocks192.flac" "$TMP/in.wav"
sine 2 24 0.04
encode --blocksize=128 -o "$OUT/stereo24-blocks128.flac" "$TMP/in.wav"
sine 2 16 0.0125
encode --blocksize=16 --no-seektable -o "$OUT/stereo16-blocks16.flac" "$TMP/in.wav"
sine 1 8 0.04
encode --blocksize=64 -T "STINFO=1 10 200 0" -o "$OUT/mono8-loop.flac" "$TMP/in.wav"
# Written to a pipe, flac cannot go back to fill in the length: a stream without one.
sine 2 16 0.04
sox "$TMP/in.wav" -t raw - | encode --force-raw-format --endian=little --sign=signed --channels=2 \
  --bps=16 --sample-rate=8000 --blocksize=96 -c - | cat > "$OUT/stereo16-no-length.flac"
ls -l "$OUT"
