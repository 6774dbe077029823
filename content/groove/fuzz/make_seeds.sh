#!/bin/sh
# Makes the seed corpus of the groove document fuzz target with the groove library's own writers: two
# groove patterns (SliceSequence::write), a loop suite document of one loop on the clip "Clicks"
# (Loop::write inside a LOOPSUITE element, as LoopSuite::save writes it) and the two together.
# Run by hand with a configured build folder when the seeds should change; the seeds are committed.
# Usage: make_seeds.sh [build folder, default build]
set -eu
ROOT="$(cd "$(dirname "$0")/../../.." && pwd)"
BUILD="${1:-$ROOT/build}"
OUT="$ROOT/content/groove/fuzz/seeds/groove_documents"
WORK="$(mktemp -d)"
trap 'rm -rf "$WORK"' EXIT
cmake --build "$BUILD" --target nimbra_content_groove >/dev/null
LIBS=$(grep -A6 "^build content/groove/nimbra_content_groove_tests:" "$BUILD/build.ninja" | grep LINK_LIBRARIES |
  sed 's/.*LINK_LIBRARIES = //; s#[^ ]*libgtest[_a-z]*\.a##g')
sed -n '/^\/\/ GENERATOR$/,$p' "$0" | tail -n +2 > "$WORK/make.cpp"
(cd "$BUILD" && g++ -std=c++20 -O1 -I"$ROOT" "$WORK/make.cpp" $LIBS -lpthread -o "$WORK/make")
sox -n -r 48000 -c 1 -b 16 "$WORK/click.wav" synth 0.0853 sine 1000 vol 0.5
mkdir -p "$OUT"
"$WORK/make" "$OUT" "$WORK/click.wav"
rm -rf "$OUT/suite"
cat "$OUT/suite.xml" "$OUT/pattern-3-4.xml" > "$OUT/suite-and-pattern.xml"
exit 0
// GENERATOR
#include "content/groove/LoopSuite.h"
#include "content/groove/Loop.h"
#include "content/groove/SliceSequence.h"
#include "content/groove/AudioClip.h"
#include "foundation/ObjectArchive.h"
#include <cstdio>
#include <string>
static void save(const char* path, const std::string& text) { FILE* f = std::fopen(path, "wb"); std::fwrite(text.data(), 1, text.size(), f); std::fclose(f); }
template <typename W> std::string doc(const char* tag, W&& w) {
    XjString written; ObjectArchive archive(&written); ArchiveElement out; archive.openForWrite(out);
    out.writeStart(tag); w(out); out.writeEnd(tag); archive.close(); return written.getText(); }
int main(int, char** argv)
{
    const std::string dir = argv[1];
    // A groove pattern: two bars of eighths.
    const int begins[] = {0, 2304, 4608, 6912, 9216, 11520, 13824, 16128, 18432};
    const int ends[] = {2304, 4608, 6912, 9216, 11520, 13824, 16128, 18432};
    const int slices[] = {0, 1, 2, 3, 0, 1, 2, 3};
    auto seq = SliceSequence::fromArrays(begins, ends, slices, 8, 4608, 120.0f, 4, 4);
    save((dir + "/pattern.xml").c_str(), doc("SLICESEQ", [&](ArchiveElement& e) { seq->write(e); }));
    const int b3[] = {0, 1536, 3072, 4608, 9216, 13824};
    const int e3[] = {1536, 3072, 4608, 9216, 13824};
    const int s3[] = {0, 1, 2, 3, 0};
    auto swung = SliceSequence::fromArrays(b3, e3, s3, 5, 4608, 96.0f, 3, 4);
    save((dir + "/pattern-3-4.xml").c_str(), doc("SLICESEQ", [&](ArchiveElement& e) { swung->write(e); }));
    // A suite document with one loop on the clip "Clicks".
    const std::string suiteDir = dir + "/suite";
    std::string cmd = "mkdir -p '" + suiteDir + "/Clicks' && cp '" + argv[2] + "' '" + suiteDir + "/Clicks/audio'";
    if (std::system(cmd.c_str()) != 0) return 1;
    XjString folder(suiteDir.c_str());
    LoopSuite suite;
    suite.loadSuiteClips(suiteDir.c_str());
    if (suite.getClipCount() < 1) return 2;
    XjString error;
    auto loop = std::make_unique<Loop>();
    for (int s = 0; s < 4; ++s) { LoopSlice slice; slice.begin = s * 1024; slice.end = slice.begin + 1024; loop->slices.push_back(slice); }
    loop->sequence = SliceSequence::fromArrays(begins, ends, slices, 8, 4608, 120.0f, 4, 4);
    loop->clip = suite.getClip(0);
    loop->name = XjString("Eighths");
    loop->stop = 4096;
    save((dir + "/suite.xml").c_str(), doc("LOOPSUITE", [&](ArchiveElement& e) {
        e.writeAttribute("NAME", "Suite"); e.writeAttribute("AUTHORINFO", ""); e.writeInt("NDSSRT", 1); e.endStartTag();
        e.writeStart("LOOP"); loop->write(e, -1, true); e.writeEnd("LOOP"); }));
    return 0;
}
