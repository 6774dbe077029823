#!/bin/sh
# Builds the test executables that hold threaded tests with ThreadSanitizer and
# runs only the tests labelled "threaded" (each bounded by its own loop counts).
# Environment: BUILD_DIR (default build-tsan).
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/common.sh"
install_packages $RUN_PACKAGES $TEST_PACKAGES
setup_ccache
BUILD="${BUILD_DIR:-$ROOT/build-tsan}"
# GCC: its ThreadSanitizer runtime is a shared library, so the tests' allocation counter can replace
# operator new beside it (Clang links its runtime statically, with an operator new of its own).
CC=gcc CXX=g++ cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo $CI_BUILD_OPTIONS -DNIMBRA_TSAN=ON -DNIMBRA_BENCH=OFF
cmake --build "$BUILD" --target threaded_tests
# A report fails the test that caused it.
export TSAN_OPTIONS="halt_on_error=1:exitcode=66:second_deadlock_stack=1:suppressions=$ROOT/scripts/tsan-suppressions.txt"
ctest --test-dir "$BUILD" -L threaded --output-on-failure -j "$(nproc)" --timeout 600
