#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time.
# Environment: BUILD_DIR (default build-fuzz), FUZZ_SECONDS per target (default 20).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/common.sh"
install_packages $RUN_PACKAGES $TEST_PACKAGES
setup_ccache
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"
CC=clang CXX=clang++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $CI_BUILD_OPTIONS \
  -DNIMBRA_FUZZ=ON -DNIMBRA_TESTS=OFF -DNIMBRA_BENCH=OFF
cmake --build "$BUILD" --target fuzzers
# Seeds written by our own code (states and multis with layers, patches, presets, preferences ...).
rm -rf "$BUILD/seeds"
ASAN_OPTIONS=detect_leaks=0 "$BUILD/plugin/vst3/make_fuzz_seeds" "$BUILD/seeds"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
status=0
for f in $(find "$BUILD" -type f -name 'fuzz_*' -perm -u+x | sort); do
  name=$(basename "$f")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus" "$BUILD/artifacts"
  seeds=$(find "$ROOT" -path "$ROOT/build*" -prune -o -type d -path "*/fuzz/seeds/${name#fuzz_}" -print | head -1)
  made="$BUILD/seeds/${name#fuzz_}"
  [ -d "$made" ] || made=""
  echo "== $name (${SECONDS_EACH}s)"
  "$f" -artifact_prefix="$BUILD/artifacts/$name-" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    "$corpus" ${seeds:+"$seeds"} ${made:+"$made"} > "$BUILD/$name.log" 2>&1 || { status=1; tail -60 "$BUILD/$name.log"; }
  grep -aE "^stat::number_of_executed_units|^Done" "$BUILD/$name.log" || true
done
exit $status
