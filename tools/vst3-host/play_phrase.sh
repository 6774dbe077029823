#!/usr/bin/env bash
# Installs the built Nimbra.vst3 bundle into ~/.vst3 and plays a short phrase
# through it with the headless test host into a WAV file, printing the file's
# path and peak level.
#
# usage: play_phrase.sh [BUILD_DIR [OUT.wav]]
set -euo pipefail

here="$(cd "$(dirname "${BASH_SOURCE[0]}")" && pwd)"
build="${1:-$here/../../build}"
out="${2:-${TMPDIR:-/tmp}/nimbra-phrase.wav}"

bundle="$build/Nimbra.vst3"
host="$build/tools/vst3-host/nimbra-vst3-host"
if [[ ! -f "$bundle/Contents/x86_64-linux/Nimbra.so" || ! -x "$host" ]]; then
  echo "play_phrase.sh: build the targets nimbra_vst3 and nimbra-vst3-host in $build first" >&2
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

# Play with a data folder of its own whose default multi (written by the
# engine's own code) puts a sine patch on part 1, so the user's folders are
# left alone and the phrase is heard.
data="$(mktemp -d "${TMPDIR:-/tmp}/nimbra-phrase-data.XXXXXX")"
trap 'rm -rf "$data"' EXIT
defaults="$data/Halcyra/HOARD/Nimbra/Defaults"
mkdir -p "$defaults"
gzip -dc "$here/data/demo-multi.mlt_nbr.gz" > "$defaults/default multi.mlt_nbr"
XDG_DATA_HOME="$data" XDG_CACHE_HOME="$data/cache" "$host" play "$HOME/.vst3/Nimbra.vst3" "$out" 48000 512
