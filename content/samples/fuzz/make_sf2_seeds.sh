#!/bin/sh
# Makes the seed corpus of the SoundFont reader's fuzz target: the small SoundFont files
# that the SoundFont tests build, written by the test program. Run by hand (after building
# the sample tests) when the seeds should change; the seeds are committed.
set -eu
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build}"
OUT="$ROOT/content/samples/fuzz/seeds/soundfont_reader"
mkdir -p "$OUT"
NIMBRA_SF2_SEEDS="$OUT" "$BUILD/content/samples/nimbra_content_samples_tests" --gtest_filter='SoundFontSeeds.*'
