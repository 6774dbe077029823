#!/usr/bin/env bash
# Run by hand, not by CI: the cost of a held voice in FluidSynth (Debian's package, fast render to a
# file with the TimGM6mb General MIDI SoundFont) beside our voice and the plain hand-written voice of
# bench/voice_cost.cpp, in milliseconds of CPU per second of one voice.
#
# The workload is the benchmark's: 32 held notes, a cluster from E2 up, at 48 kHz, here on the
# SoundFont's "Lead 2 (sawtooth)" with reverb and chorus off. FluidSynth's cost is the CPU time of
# rendering the held notes less that of rendering the same length of silence, shared over the voices
# that FluidSynth itself reports sounding for the chord.
#
# Usage: scripts/bench-fluidsynth.sh [build folder, default build]   (SECONDS_HELD=20 by default)
set -euo pipefail

ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${1:-$ROOT/build}"
. "$ROOT/scripts/common.sh"
install_packages fluidsynth timgm6mb-soundfont midicsv

NOTES=32
FIRST_KEY=40
PROGRAM=81 # zero-based: "Lead 2 (sawtooth)"
RATE=48000
HELD="${SECONDS_HELD:-20}"
SOUNDFONT=/usr/share/sounds/sf2/TimGM6mb.sf2
BENCH="$BUILD/bench/bench_voice_cost"
[ -x "$BENCH" ] || { echo "no $BENCH: build the target bench_voice_cost first" >&2; exit 1; }

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT

# A type-0 file at 960 ticks per second: the chord held for HELD seconds, or silence as long.
write_midi() { # $1 = file, $2 = 1 for the chord, 0 for silence
  local end=$((HELD * 960))
  {
    echo "0, 0, Header, 0, 1, 480"
    echo "1, 0, Start_track"
    echo "1, 0, Tempo, 500000"
    echo "1, 0, Program_c, 0, $PROGRAM"
    if [ "$2" = 1 ]; then
      for ((k = FIRST_KEY; k < FIRST_KEY + NOTES; k++)); do echo "1, 0, Note_on_c, 0, $k, 100"; done
      for ((k = FIRST_KEY; k < FIRST_KEY + NOTES; k++)); do echo "1, $end, Note_off_c, 0, $k, 0"; done
    else
      echo "1, $end, Tempo, 500000"
    fi
    echo "1, $end, End_track"
    echo "0, 0, End_of_file"
  } > "$work/$(basename "$1").csv"
  csvmidi "$work/$(basename "$1").csv" "$1"
}

# CPU seconds (user + system) of one fast render of a MIDI file.
render_cpu() {
  local TIMEFORMAT='%3U %3S' t
  t=$({ time fluidsynth -n -i -q -R 0 -C 0 -r "$RATE" -o synth.polyphony=1024 -o synth.cpu-cores=1 \
          -F "$work/out.raw" -T raw "$SOUNDFONT" "$1" > /dev/null 2>&1; } 2>&1)
  awk '{ print $1 + $2 }' <<< "$t"
}

write_midi "$work/chord.mid" 1
write_midi "$work/silence.mid" 0

# The voices FluidSynth starts for the chord (a SoundFont preset may layer several per note).
commands="$(printf 'prog 0 %d\n' "$PROGRAM"; for ((k = FIRST_KEY; k < FIRST_KEY + NOTES; k++)); do printf 'noteon 0 %d 100\n' "$k"; done; printf 'sleep 200\nvoice_count\nquit\n')"
voices=$(fluidsynth -a file -o audio.file.name=/dev/null -R 0 -C 0 -r "$RATE" -o synth.polyphony=1024 "$SOUNDFONT" \
           <<< "$commands" 2>/dev/null | awk '/voice_count:/ { print $2 }' | tail -n 1)
[ -n "$voices" ] && [ "$voices" -gt 0 ] || { echo "FluidSynth reported no sounding voices" >&2; exit 1; }

best_chord="" best_silence=""
for run in 1 2 3; do # the least of three runs: the machine may be busy
  c=$(render_cpu "$work/chord.mid"); s=$(render_cpu "$work/silence.mid")
  best_chord=$(awk -v a="$c" -v b="$best_chord" 'BEGIN { print (b == "" || a < b) ? a : b }')
  best_silence=$(awk -v a="$s" -v b="$best_silence" 'BEGIN { print (b == "" || a < b) ? a : b }')
done
fluid=$(awk -v c="$best_chord" -v s="$best_silence" -v v="$voices" -v t="$HELD" \
          'BEGIN { printf "%.3f", 1000 * (c - s) / (v * t) }')

counter() { # $1 = benchmark name pattern
  "$BENCH" --benchmark_filter="$1" --benchmark_min_time=1 --benchmark_repetitions=3 \
           --benchmark_report_aggregates_only=true 2>/dev/null |
    awk '/_median / { for (i = 1; i <= NF; i++) if ($i ~ /^cpu_ms_per_voice_s=/) { split($i, kv, "="); print kv[2]; exit } }'
}
ours=$(counter "BM_OurVoice/voices:$NOTES/block:256$")
plain=$(counter "BM_PlainVoice/voices:$NOTES/block:256$")

echo "Held-note workload: $NOTES notes from key $FIRST_KEY, ${RATE} Hz, ${HELD} s"
printf '%-58s %8s\n' "voice" "ms CPU per voice-second"
printf '%-58s %8s\n' "FluidSynth $(fluidsynth --version 2>/dev/null | awk 'NR == 1 { print $NF }'), TimGM6mb \"Lead 2 (sawtooth)\", $voices voices" "$fluid"
printf '%-58s %8s\n' "Nimbra: saw + state-variable low-pass + ADSR (part engine)" "$ours"
printf '%-58s %8s\n' "plain: wavetable saw + 2-pole SVF + linear ADSR" "$plain"
awk -v f="$fluid" -v o="$ours" -v p="$plain" \
  'BEGIN { printf "Nimbra / FluidSynth = %.2f, Nimbra / plain = %.2f\n", o / f, o / p }'
