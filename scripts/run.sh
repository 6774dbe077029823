#!/bin/sh
# Installs what the product needs, builds it and the standalone program in Release,
# installs the Nimbra.vst3 bundle into ~/.vst3 and plays a short phrase through it with the headless
# test host into a WAV file, printing the file's path and peak level.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/common.sh"
install_packages $RUN_PACKAGES
setup_ccache
BUILD="${BUILD_DIR:-$ROOT/build-release}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TESTS=OFF -DNIMBRA_BENCH=OFF
cmake --build "$BUILD" --target nimbra_vst3 nimbra-vst3-host nimbra_factory_set_files NimbraStandalone
"$ROOT/tools/vst3-host/play_phrase.sh" "$BUILD" "${1:-$BUILD/nimbra-phrase.wav}"
