#!/usr/bin/env bash
# Installs the built Nimbra.vst3 bundle into ~/.vst3 and the factory set into the
# user's data folder (only files that are not there yet), then plays a short
# phrase through a fresh instance with the headless test host into a WAV file,
# printing the file's path and peak level.
#
# usage: play_phrase.sh [BUILD_DIR [OUT.wav]]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build}"
out="${2:-${TMPDIR:-/tmp}/nimbra-phrase.wav}"

bundle="$build/Nimbra.vst3"
host="$build/tools/vst3-host/nimbra-vst3-host"
generator="$build/tools/factory-set/nimbra-factory-set"
set_folder="$build/tools/factory-set/Nimbra"
if [[ ! -f "$bundle/Contents/x86_64-linux/Nimbra.so" || ! -x "$host" || ! -x "$generator" || ! -d "$set_folder" ]]; then
  echo "play_phrase.sh: build the targets nimbra_vst3, nimbra-vst3-host and nimbra_factory_set_files in $build first" >&2
  exit 1
fi

# Replace an installed copy whole, through a temporary folder beside it.
mkdir -p "$HOME/.vst3"
staging="$(mktemp -d "$HOME/.vst3/.Nimbra.vst3.XXXXXX")"
trap 'rm -rf "$staging"' EXIT
cp -R "$bundle/." "$staging/"
rm -rf "$HOME/.vst3/Nimbra.vst3"
mv "$staging" "$HOME/.vst3/Nimbra.vst3"
trap - EXIT
echo "installed $HOME/.vst3/Nimbra.vst3"

# The factory set goes into the data folder ($XDG_DATA_HOME, else ~/.local/share,
# then Halcyra/HOARD/Nimbra); a file that is already there is never replaced.
"$generator" install "$set_folder"

# A fresh instance starts with the user's default multi (copied from the factory
# default multi when there is none) and plays the phrase on MIDI channel 1, then on
# channel 8 (the factory multi's sampled part, once its samples have loaded).
"$host" play "$HOME/.vst3/Nimbra.vst3" "$out" 48000 512
