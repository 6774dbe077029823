#!/bin/sh
# Installs what the product needs, builds it in Release and runs the main job.
set -eu
ROOT="$(cd "$(dirname "$0")/.." && pwd)"
. "$ROOT/scripts/common.sh"
install_packages $RUN_PACKAGES
setup_ccache
BUILD="${BUILD_DIR:-$ROOT/build-release}"
cmake -S "$ROOT" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DNIMBRA_TESTS=OFF -DNIMBRA_BENCH=OFF
cmake --build "$BUILD"
echo
echo "Built libraries:"
find "$BUILD" -name 'lib*.a' -printf '  %P\n' | sort
