# Shared by the set-up scripts: package lists and the package installer.

# Needed to build and run the product.
RUN_PACKAGES="build-essential clang lld cmake ninja-build ccache pkg-config
  libasound2-dev libjack-jackd2-dev libxext-dev libxinerama-dev libxrandr-dev libxcursor-dev
  libfreetype-dev libfontconfig-dev libflac-dev libogg-dev libvorbis-dev libpng-dev zlib1g-dev
  libjpeg-dev libiptcdata0-dev
  libtinyxml-dev juce-modules-source-data libflac++-dev libfftw3-dev
  libcairo2-dev libx11-dev fonts-dejavu-core"

# Needed on top of those to build and run the tests and benchmarks, including
# the independent checkers that tests call.
TEST_PACKAGES="libgtest-dev libgmock-dev libbenchmark-dev
  sox flac midicsv sndfile-programs libclang-rt-dev fluidsynth timgm6mb-soundfont
  fluid-soundfont-gm xvfb xdotool python3 python3-mido libjpeg-turbo-progs libxfixes-dev jackd2 tesseract-ocr"

as_root() {
  if [ "$(id -u)" -eq 0 ]; then "$@"; else sudo "$@"; fi
}

install_packages() {
  missing=""
  for p in $*; do
    dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing="$missing $p"
  done
  if [ -n "$missing" ]; then
    echo "Installing:$missing"
    as_root apt-get update -qq
    as_root env DEBIAN_FRONTEND=noninteractive apt-get install -y -qq $missing
  fi
}

# The product, its tests and the sanitized and fuzz builds compile with Clang: it compiles the project
# in about three quarters of GCC's time (a third under the sanitizers), and what users build is what
# the tests ran (CC and CXX choose others). The ThreadSanitizer build stays on GCC (see tsan.sh).
export CC="${CC:-clang}" CXX="${CXX:-clang++}"

# The CI builds compile in unity batches and keep line tables as their only debug information:
# a cold build then costs a fraction of a file-by-file one with full debug information.
CI_BUILD_OPTIONS="-DNIMBRA_UNITY_BUILD=ON -DNIMBRA_DEBUG_INFO=lines"

# ccache shared across clones: paths are made relative to the source tree. Depend mode takes the
# headers a compile read from the compiler's own dependency file instead of running the preprocessor
# a second time on every miss: a cold build then costs what it costs without ccache (6% less).
setup_ccache() {
  export CCACHE_BASEDIR="$ROOT"
  export CCACHE_NOHASHDIR=1
  export CCACHE_DEPEND=1
  export CCACHE_MAXSIZE="${CCACHE_MAXSIZE:-5G}"
}
