#!/bin/sh
# Installs what the tests need, builds them and runs the whole suite with ctest.
# Environment: BUILD_DIR (default build), SANITIZE=1 for an ASan+UBSan build, CHECK_INCLUDES for the
# folders whose files are checked to compile on their own (below). The builds compile with Clang
# (scripts/common.sh).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/common.sh"
install_packages $RUN_PACKAGES $TEST_PACKAGES
setup_ccache
BUILD="${BUILD_DIR:-$ROOT/build}"
SAN="${SANITIZE:-0}"
if [ "$SAN" = 1 ]; then
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $CI_BUILD_OPTIONS -DNIMBRA_SANITIZE=ON -DNIMBRA_BENCH=OFF
  export ASAN_OPTIONS="halt_on_error=1:abort_on_error=1:detect_leaks=1"
  export LSAN_OPTIONS="suppressions=$ROOT/scripts/lsan-suppressions.txt"
  export UBSAN_OPTIONS="halt_on_error=1:print_stacktrace=1"
else
  cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $CI_BUILD_OPTIONS
  ln -sf "$BUILD/compile_commands.json" "$ROOT/compile_commands.json"
fi
cmake --build "$BUILD"
# The unity batches hide a file that forgot an include: each source and header of the folders in
# CHECK_INCLUDES (the standalone program and the VST 2 interface by default; "all" for every folder,
# "0" for none) is compiled alone too, through ccache.
CHECK="${CHECK_INCLUDES:-standalone platform/vst2}"
if [ "$SAN" != 1 ] && [ "$CHECK" != 0 ]; then
  if [ "$CHECK" = all ]; then CHECK=""; fi
  (cd "$ROOT" && python3 scripts/check-includes.py "$BUILD" $CHECK)
fi
ctest --test-dir "$BUILD" --output-on-failure -j "$(nproc)" --timeout 600
