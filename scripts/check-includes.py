#!/usr/bin/env python3
"""Checks that every source and header of the project compiles on its own.

The CI builds compile in unity batches, where a file that forgot an include still compiles because an
earlier file of its batch brought the declaration in. This script compiles each source alone, and each
header alone through a one-line source that includes it, with the flags that the build gives the library
it belongs to (read from the build's compile_commands.json), unoptimised and without warnings, into
BUILD_DIR/include-check. The compiles go through ccache when it is installed: an unchanged file and its
unchanged includes cost a cache look-up. Files that the configuration does not compile (another build's
sources, and headers beside none of its sources) are left to that build.

Usage: check-includes.py BUILD_DIR [FILE or FOLDER...]   (none: every tracked .cpp and .h)
Exits 1 and prints the compiler's errors when a file does not compile alone.
"""

import json
import os
import re
import shlex
import shutil
import subprocess
import sys
from concurrent.futures import ThreadPoolExecutor

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
UNITY_INCLUDE = re.compile(r'^#include "(.+)"', re.MULTILINE)


def compile_flags(build_dir):
    """Maps each compiled source (absolute path) to its compiler arguments without output and input."""
    with open(os.path.join(build_dir, "compile_commands.json"), encoding="utf-8") as f:
        entries = json.load(f)
    flags = {}
    for entry in entries:
        args = shlex.split(entry["command"]) if "command" in entry else list(entry["arguments"])
        source = os.path.normpath(os.path.join(entry["directory"], entry["file"]))
        kept = []
        skip = False
        for arg in args:
            if skip:
                skip = False
                continue
            if arg in ("-o", "-c", "-MF", "-MT", "-MQ"):
                skip = arg != "-c"
                continue
            if arg == source or arg == entry["file"] or arg in ("-MD", "-MMD"):
                continue
            kept.append(arg)
        command = (entry["directory"], kept)
        sources = [source]
        # A unity batch stands for the sources it includes.
        if "/Unity/unity_" in source and os.path.exists(source):
            with open(source, encoding="utf-8") as f:
                sources = [os.path.normpath(p) for p in UNITY_INCLUDE.findall(f.read())]
        for s in sources:
            flags.setdefault(s, command)
    return flags


def tracked_files(folders):
    """The tracked .cpp and .h files, of the folders (relative to the project) when some are given."""
    patterns = [f"{folder.rstrip('/')}/*.{ext}" for folder in folders for ext in ("cpp", "h")] or ["*.cpp", "*.h"]
    out = subprocess.run(["git", "-C", ROOT, "ls-files", "--"] + patterns, check=True, capture_output=True,
                         text=True).stdout
    return [os.path.join(ROOT, line) for line in out.splitlines() if line]


def command_for(path, flags, by_folder):
    """The flags of the file itself, else of a compiled source in its folder (its namesake first)."""
    if path in flags:
        return flags[path]
    stem = os.path.splitext(path)[0]
    if stem + ".cpp" in flags:
        return flags[stem + ".cpp"]
    if path.endswith(".h"):
        sources = by_folder.get(os.path.dirname(path))
        if sources:
            return flags[sorted(sources)[0]]
    return None


def check(path, command, out_dir):
    directory, args = command
    relative = os.path.relpath(path, ROOT)
    base = os.path.join(out_dir, relative)
    os.makedirs(os.path.dirname(base), exist_ok=True)
    source = path
    if path.endswith(".h"):
        # Included from a source of its own, the header's "#pragma once" holds as it does in the build.
        source = base + ".cpp"
        text = f'#include "{relative}"\n'
        if not os.path.exists(source) or open(source, encoding="utf-8").read() != text:
            with open(source, "w", encoding="utf-8") as f:
                f.write(text)
    launcher = [shutil.which("ccache")] if shutil.which("ccache") else []
    compiler, flags = args[0], args[1:]
    if os.path.basename(compiler) == "ccache":
        compiler, flags = flags[0], flags[1:]
    result = subprocess.run(launcher + [compiler] + flags + ["-I", ROOT, "-O0", "-g0", "-w", "-MD", "-MF", base + ".d",
                                                             "-c", source, "-o", base + ".o"],
                            cwd=directory, capture_output=True, text=True)
    return path, result.returncode, result.stderr


def main():
    if len(sys.argv) < 2:
        print(__doc__)
        return 2
    build_dir = os.path.abspath(sys.argv[1])
    flags = compile_flags(build_dir)
    by_folder = {}
    for source in flags:
        by_folder.setdefault(os.path.dirname(source), []).append(source)
    named = [os.path.abspath(p) for p in sys.argv[2:]]
    files = [p for p in named if os.path.isfile(p)]
    folders = [os.path.relpath(p, ROOT) for p in named if os.path.isdir(p)]
    if folders or not named:
        files += tracked_files(folders)
    jobs = []
    for path in files:
        command = command_for(path, flags, by_folder)
        if command is not None:
            jobs.append((path, command))
    failures = []
    workers = int(os.environ.get("CHECK_JOBS", "0")) or os.cpu_count() or 2
    with ThreadPoolExecutor(max_workers=workers) as pool:
        out_dir = os.path.join(build_dir, "include-check")
        for path, code, errors in pool.map(lambda job: check(*job, out_dir), jobs):
            if code != 0:
                failures.append((path, errors))
    for path, errors in sorted(failures):
        print(f"{os.path.relpath(path, ROOT)} does not compile on its own:\n{errors}")
    print(f"check-includes: {len(jobs) - len(failures)} of {len(jobs)} files compile on their own")
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
