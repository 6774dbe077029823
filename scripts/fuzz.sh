#!/bin/sh
# Builds the libFuzzer targets with clang and runs each for a bounded time, FUZZ_JOBS at once.
# Environment: BUILD_DIR (default build-fuzz), FUZZ_SECONDS per target (default 20),
# FUZZ_JOBS targets running side by side (default 2, one per core of CI).
# CI gives each target 15 s: the 34 targets, two at a time, take about 4.25 minutes.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
BUILD="${BUILD_DIR:-$ROOT/build-fuzz}"
SECONDS_EACH="${FUZZ_SECONDS:-20}"

# One target: fuzz.sh --one <program>; its log goes to $BUILD/<name>.log, a failure leaves $BUILD/<name>.failed.
if [ "${1:-}" = "--one" ]; then
  f="$2"
  name=$(basename "$f")
  corpus="$BUILD/corpus/$name"
  mkdir -p "$corpus" "$BUILD/artifacts"
  rm -f "$BUILD/$name.failed"
  seeds=$(find "$ROOT" -path "$ROOT/build*" -prune -o -type d -path "*/fuzz/seeds/${name#fuzz_}" -print | head -1)
  made="$BUILD/seeds/${name#fuzz_}"
  [ -d "$made" ] || made=""
  "$f" -artifact_prefix="$BUILD/artifacts/$name-" -max_total_time="$SECONDS_EACH" -rss_limit_mb=2048 -timeout=10 -print_final_stats=1 \
    "$corpus" ${seeds:+"$seeds"} ${made:+"$made"} > "$BUILD/$name.log" 2>&1 || touch "$BUILD/$name.failed"
  exit 0
fi

. "$ROOT/scripts/common.sh"
install_packages $RUN_PACKAGES $TEST_PACKAGES
setup_ccache
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $CI_BUILD_OPTIONS \
  -DNIMBRA_FUZZ=ON -DNIMBRA_TESTS=OFF -DNIMBRA_BENCH=OFF
cmake --build "$BUILD" --target fuzzers
# Seeds written by our own code (states and multis with layers, patches, presets, preferences ...).
rm -rf "$BUILD/seeds"
ASAN_OPTIONS=detect_leaks=0 "$BUILD/plugin/vst3/make_fuzz_seeds" "$BUILD/seeds"
export ASAN_OPTIONS="halt_on_error=1:detect_leaks=1"
export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt"
export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
export BUILD_DIR="$BUILD" FUZZ_SECONDS="$SECONDS_EACH"
programs=$(find "$BUILD" -type f -name 'fuzz_*' -perm -u+x | sort)
echo "== $(echo "$programs" | wc -l) targets, ${SECONDS_EACH}s each, ${FUZZ_JOBS:-2} at once"
echo "$programs" | xargs -n 1 -P "${FUZZ_JOBS:-2}" sh "$0" --one
status=0
for f in $programs; do
  name=$(basename "$f")
  echo "== $name"
  if [ -e "$BUILD/$name.failed" ]; then
    status=1
    tail -60 "$BUILD/$name.log"
  fi
  grep -aE "^stat::number_of_executed_units|^Done" "$BUILD/$name.log" || true
done
exit $status
