#!/usr/bin/env python3
"""Expands the master parameter tables into the golden listing of all 662 master ids.

  make_master_param_listing.py > ../tests/data/master_params.tsv

Reads master_base_params.tsv (the keyed parameters of the master base block, one row
per id pattern), input_mapper_params.tsv and input_mapper_behaviour_params.tsv (ids 1 to
110) beside this script, and lays out the five effect rack blocks. Each output line is
id, key, shown name, kind and the stored default (float32, "%.9g"); ids without a
definition have empty texts, kind -1 and default 0.
"""
import os
import re
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
COUNT = 662


def f32(x):
    return struct.unpack("f", struct.pack("f", x))[0]


def int_to_param(n):
    if n < 50:
        return f32(n * 0.02)
    if n < 100050:
        return f32(0.99 + (n - 50) * 0.0000001)
    return 1.0


def stored(kind, n):
    """The normalised value a default of the given kind is stored as."""
    if kind == 1:
        return int_to_param(int(n))
    if kind == 5:
        return f32(n * 1e-5)
    return f32(n)


def read_tsv(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        rows = [line.rstrip("\n").split("\t") for line in f if line.strip()]
    return rows[1:]


def unquote(text):
    m = re.match(r'^"([^"]*)"', text.strip())
    return m.group(1) if m else None


def fmt(pattern, *args):
    return pattern % args if "%d" in pattern else pattern


def base_block(table):
    for ids, key, name, kind, default in read_tsv("master_base_params.tsv"):
        kind = int(kind)
        key_pattern = unquote(key) or ""
        name_pattern = key_pattern if name.strip() == "same" else unquote(name)
        m = re.match(r"^(\d+) \+ 4i \+ k", ids)
        if m:  # aux sends: key (i, k), name (i + 1, k + 1)
            for i in range(8):
                for k in range(4):
                    table[int(m.group(1)) + 4 * i + k] = (
                        fmt(key_pattern, i, k), fmt(name_pattern, i + 1, k + 1), kind, stored(kind, float(default)))
            continue
        m = re.match(r"^(\d+) \+ i$", ids)
        if m:  # one id per part: key with i, name with i + 1
            for i in range(8):
                value = i if default.strip() == "i" else float(default)
                table[int(m.group(1)) + i] = (fmt(key_pattern, i), fmt(name_pattern, i + 1), kind, stored(kind, value))
            continue
        m = re.search(r"intToParam`?\((\d+)\)", default)
        value = int_to_param(int(m.group(1))) if m else None
        if value is None:
            value = stored(kind, float(default.split()[0]))
        m = re.match(r"^(\d+) to (\d+)$", ids)
        if m:  # a run with the pattern's index counting from 0
            first, last = int(m.group(1)), int(m.group(2))
            for n in range(first, last + 1):
                table[n] = (fmt(key_pattern, n - first), fmt(name_pattern, n - first), kind, value)
            continue
        idlist = [int(x) for x in ids.split(",")]
        args = re.search(r"\(([\d, ]+)\)\s*$", key)
        indexes = [int(x) for x in args.group(1).split(",")] if args else [None] * len(idlist)
        for n, index in zip(idlist, indexes):
            table[n] = (fmt(key_pattern, index), fmt(name_pattern, index), kind, value)


def mapper_block(table):
    for n in range(1, 111):  # every mapper id is defined, continuous, default 0; some have no texts
        table[n] = ("", "", 0, 0.0)
    for local, key, name in read_tsv("input_mapper_params.tsv"):
        if "-" in local:
            m = re.match(r'^behaviour "(\w+)"', key)
            first = int(local.split("-")[0])
            if m:
                for blocal, bkey, bname in read_tsv("input_mapper_behaviour_params.tsv"):
                    if "-" in blocal:
                        lo, hi = (int(x) for x in blocal.split("-"))
                        for n in range(lo, hi + 1):
                            table[first + n + 1] = (fmt(unquote(bkey), n - lo), fmt(unquote(bname), n - lo + 1), 0, 0.0)
                    else:
                        table[first + int(blocal) + 1] = (unquote(bkey), unquote(bname), 0, 0.0)
            continue
        if unquote(key) is not None:
            table[int(local) + 1] = (unquote(key), unquote(name), 0, 0.0)


def rack_blocks(table):
    firsts = [314] + [384 + 69 * k for k in range(4)]
    for first in firsts:
        for slot in range(4):
            base = first + 17 * slot
            table[base] = ("type", "Effect Type", 1, 0.0)
            table[base + 1] = ("active", "Effect Active", 3, 0.0)
            for p in range(15):
                table[base + 2 + p] = ("P%d" % p, "FxParam %d" % p, 0, 0.0)


def main():
    table = {}
    mapper_block(table)
    base_block(table)
    rack_blocks(table)
    out = sys.stdout
    for n in range(COUNT):
        key, name, kind, value = table.get(n, ("", "", -1, 0.0))
        out.write("%d\t%s\t%s\t%d\t%.9g\n" % (n, key, name, kind, value))


if __name__ == "__main__":
    main()
