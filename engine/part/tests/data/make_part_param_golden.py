#!/usr/bin/env python3
"""Writes the golden listing of a fresh part's parameter names and display texts.

  make_part_param_golden.py ENGINE_DOC VOICE_DOC

ENGINE_DOC is the reference text that lists the part's block definitions and the
naming and display rules; VOICE_DOC the one that lists the organ block. The
listing is built here from those texts and the rules written out below, never
from the engine code, so that the test that compares it checks the code against
an independent derivation.

Output, beside this script:
  part_param_texts.tsv   id, key, name, and the display text at 0, 0.5 and 1
  tonewheel_names.tsv    index, key, name of the organ block (the test's stand-in
                         for the organ block, which lives in the voice code)

The part is fresh: every stored value 0, no custom controls, empty effect racks,
no modulation routing, equal-tempered tuning at A4 = 440 Hz, full layers with
their harmony voices.
"""
import math
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))


def section(path, start):
    text = open(path, encoding="utf-8").read()
    i = text.index(start)
    j = text.find("\n# ", i + 1)
    return text[i:j if j > 0 else len(text)]


def paragraph(text, head):
    i = text.index(head)
    j = text.find("\n", i)
    return text[i:j]


def simple_entries(par):
    return [(int(i), k, n) for i, k, n in re.findall(r'(?<![\w"])(\d+) "([^"]*)" "([^"]*)"', par)]


def block(count, entries):
    keys, names = [""] * count, [""] * count
    for i, k, n in entries:
        keys[i], names[i] = k, n
    return keys, names


def read_blocks(doc):
    part = section(doc, "`AmpEnv2ParamBlock` (1):")
    b = {}
    for name, count in [("AmpEnv2ParamBlock", 1), ("EnvParamBlock", 29), ("FilterModuleParamBlock", 78),
                        ("WaveShaperParamBlock", 12), ("LFOParamBlock", 16), ("OscParamBlock", 165)]:
        head = f"`{name}` family ({count})" if name == "EnvParamBlock" else f"`{name}` ({count})"
        b[name] = block(count, simple_entries(paragraph(part, head)))
    b["VoiceParamBlock"] = block(422, simple_entries(paragraph(part, "`VoiceParamBlock` (422)")))

    har = paragraph(part, "`HarmonyParamBlock` (47)")
    entries = []
    for key, name, where in re.findall(r'"(\w+%d)" "(%d[^"]*)" at (v - 1|\d+ \+ v)', har):
        for v in range(1, 5):
            at = v - 1 if where == "v - 1" else int(where.split()[0]) + v
            entries.append((at, key % v, name % v))
    entries += simple_entries(har)
    b["HarmonyParamBlock"] = block(47, entries)

    ms = paragraph(part, "`MultisampleParamBlock` (34)")
    entries = []
    for key, name, where in re.findall(r'"(Layer%d\w+)" "(Layer%d [^"]*)" at (n|\d+ \+ n)', ms):
        for n in range(4):
            at = n if where == "n" else int(where.split()[0]) + n
            entries.append((at, key % n, name % (n + 1)))
    entries += simple_entries(ms)
    b["MultisampleParamBlock"] = block(34, entries)

    se = paragraph(part, "`SynthEngine` block (220")
    entries = simple_entries(se)
    for lo, hi, fmt, a, _ in re.findall(r'(\d+) to (\d+) "([^"]+%d)" \((\d+) to (\d+), key and name alike', se):
        for i in range(int(lo), int(hi) + 1):
            text = fmt % (i - int(lo) + int(a))
            entries.append((i, text, text))
    m = re.search(r'(\d+) to (\d+) "(\w+?)(\d+)" "(\w+?)(\d+)" to', se)
    for i in range(int(m.group(1)), int(m.group(2)) + 1):
        n = int(m.group(4)) + i - int(m.group(1))
        entries.append((i, f"{m.group(3)}{n}", f"{m.group(5)}{n}"))
    m = re.search(r'(\d+) to (\d+) key "([^"]+)" \((\d+) to \d+\) with name "([^"]+)" \((\d+) to', se)
    for i in range(int(m.group(1)), int(m.group(2)) + 1):
        entries.append((i, m.group(3) % (i - int(m.group(1)) + int(m.group(4))),
                        m.group(5) % (i - int(m.group(1)) + int(m.group(6)))))
    b["SynthEngine"] = block(220, entries)
    return b


def read_tonewheel(doc):
    part = section(doc, "`TonewheelParamBlock` derives from")
    keys, names = [""] * 29, [""] * 29
    for row in re.findall(r'^\| ([\d., ]+) \| (.*?) \| (.*?) \| .*\|$', part, re.M):
        idx = [int(x) for x in re.findall(r"\d+", row[0])]
        idx = list(range(idx[0], idx[1] + 1)) if ".." in row[0] else idx
        for i in idx:
            for col, out in ((row[1], keys), (row[2], names)):
                m = re.match(r'"([^"]*)"( with %d = index ([+-]) (\d+))?', col)
                if not m:
                    continue
                text = m.group(1)
                if m.group(2):
                    text = text % (i + int(m.group(4)) if m.group(3) == "+" else i - int(m.group(4)))
                out[i] = text
    return keys, names


# ---------------------------------------------------------------------------
# Names

LETTERS = "ABCD"
ROUTING = ["MSrc%d", "MTrgt%d", "MInvt%d", "MDpth%d", "MMute%d", "MSmth%d", "MAll%d"]


def mod_env_base(k):
    return 2298 if k == 0 else 2716 + 37 * (k - 1)


def layer_name(b, tone, i, as_key, prefix):
    """Name of index i of a layer, with the layer prefix (or None for keys without prefix)."""
    w = 0 if as_key else 1
    pick = lambda blk, j: b[blk][w][j]
    p = prefix if prefix is not None else ""

    def fmt(pfx, text):
        return pfx + text

    if 0 <= i <= 164:
        if 102 <= i <= 148:
            return fmt(p + "Harm" if prefix is not None else "", pick("HarmonyParamBlock", i - 102))
        if 32 <= i <= 60:
            return fmt(p + "Tone" if prefix is not None else "", tone[w][i - 32])
        return fmt(p, pick("OscParamBlock", i))
    if 166 <= i <= 194:
        return fmt(p + "AmpEnv" if prefix is not None else "", pick("EnvParamBlock", i - 166))
    if i == 196:
        return fmt(p, pick("AmpEnv2ParamBlock", 0))
    if 198 <= i <= 265:
        unit, k = (i - 198) // 17, (i - 198) % 17
        if as_key:
            key = ["type", "active"][k] if k < 2 else f"P{k - 2}"
            return (f"{p}E{unit + 1}" if prefix is not None else "") + key
        return f"{p}E{unit + 1}" if prefix is not None else ""  # empty rack: no unit name
    if 270 <= i <= 298:
        return fmt(p + "FEnv" if prefix is not None else "", pick("EnvParamBlock", i - 270))
    if 300 <= i <= 377:
        return fmt(p, pick("FilterModuleParamBlock", i - 300))
    if 379 <= i <= 407:
        return fmt(p + "PEnv" if prefix is not None else "", pick("EnvParamBlock", i - 379))
    if 409 <= i <= 420:
        return fmt(p + "WS" if prefix is not None else "", pick("WaveShaperParamBlock", i - 409))
    return fmt(p, pick("VoiceParamBlock", i))


def name_of(b, tone, pid, as_key):
    text = f"Engine{pid}_"
    w = 0 if as_key else 1
    for j in range(8):
        if 2169 + 16 * j <= pid <= 2169 + 16 * j + 15:
            text = ("" if as_key else f"LFO{j + 1} ") + b["LFOParamBlock"][w][pid - 2169 - 16 * j]
    for base, pfx in ((2335, "E"), (2404, "AE")):
        for u in range(4):
            if base + 17 * u <= pid <= base + 17 * u + 16:
                k = pid - base - 17 * u
                if as_key:
                    text = ["type", "active"][k] if k < 2 else f"P{k - 2}"
                else:
                    text = f"{pfx}{u + 1}"
    for L in range(4):
        if 7 + 422 * L <= pid <= 7 + 422 * L + 421:
            text = layer_name(b, tone, pid - 7 - 422 * L, as_key, None if as_key else LETTERS[L] + " ")
    for L in range(4):
        if 2032 + 34 * L <= pid <= 2032 + 34 * L + 33:
            text = ("" if as_key else LETTERS[L] + " ") + b["MultisampleParamBlock"][w][pid - 2032 - 34 * L]
    if 2552 <= pid <= 2679 and not as_key:
        text = f"Custom_{pid}"
    elif 2474 <= pid <= 2692:
        text = b["SynthEngine"][w][pid - 2473]
    for k in range(6):
        base = mod_env_base(k)
        if base <= pid <= base + 28:
            text = ("" if as_key else f"ME{k + 1}") + b["EnvParamBlock"][w][pid - base]
    if 1695 <= pid <= 2030:
        r, f = (pid - 1695) // 7, (pid - 1695) % 7
        text = ROUTING[f] % (r + 1)
    return text


# ---------------------------------------------------------------------------
# Display texts of a fresh part (stored values 0)

def stepped(x):
    if x < 0.99:
        return int(x * 50 + 0.001)
    return 50 + int((x - 0.99) * 10000000 + 0.5)


def fader_gain(x):
    if 1.33333 * x <= 1:
        return 1.777769 * x * x
    y = (3 * 1.33333 * x - 1) * 0.5 - 0.5
    return 4 * y ** 3 - 2 * y ** 2 + 1


def level_text(x):
    g = fader_gain(x)
    if g <= 0:
        return "   -inf    dB"
    return "%.2f dB" % (20 * math.log10(g))


def env_text(offset, v):
    if offset == 22:
        return "%2.2f" % v
    if offset in (19, 20, 21, 23):
        t = 20 * v * v
        return ("%2.2f %s" if t >= 1 else "%2.3f %s") % (t, "secs")
    if offset == 8:
        s = 1.0 if 0.499 < v < 0.501 else (1 + 18 * (v - 0.5) if v > 0.5 else 0.1 + 1.8 * v)
        return "%.2f" % s
    return None


def note_position(f):
    return 69 + 12 * math.log2(f / 440.0)


def display(pid, v):
    default = "%.3f" % v
    for k in range(6):
        off = pid - mod_env_base(k)
        if 0 <= off <= 28:
            t = env_text(off, v)
            if t is not None:
                return t
            if off == 0:
                return default  # no routing: the source has no value text
    if pid == 2494:
        return "%.0f cents" % ((v - 0.5) * 48 * 100)
    if pid == 2496:
        return "%d notes" % (stepped(v) + 1)
    if pid == 2518:
        return "Don't Trigger Legato SS"
    if pid == 2523:
        return "%.3f kHz" % ((18950 * v * v * v + 50) / 1000)
    if 2530 <= pid <= 2535:
        return " %.2f" % v
    if 1695 <= pid <= 2030:
        return default
    if 2169 <= pid <= 2296:
        p = (pid - 2169) % 16
        if p == 1:
            return "%.3f" % (2 * v - 0.5)
        if p in (3, 8):
            return "%.2f Hz" % (v * v * v * 60)
        if p == 9:
            return "%2.2f" % (9 * v + 1)
        return default
    if 2335 <= pid <= 2402 or 2404 <= pid <= 2471:
        k = (pid - 2335) % 17 if pid <= 2402 else (pid - 2404) % 17
        return default if k < 2 else ""
    if pid == 2551:
        return "%.2f sec" % (8 * v * v)
    if pid == 2690:
        return "Scene %d" % (stepped(0.0) + 1)
    for L in range(4):
        ms = pid - 2032 - 34 * L
        li = pid - 7 - 422 * L
        if 0 <= ms <= 3:
            return level_text(v)
        if 198 <= li <= 266:
            return default if (li - 198) % 17 < 2 else ""
        if ms == 23:
            return "%.0f ms" % (500 * v + (38000 * (v - 0.5) ** 2 if v > 0.5 else 0))
        if not 0 <= li <= 421:
            continue
        if 32 <= li <= 44:
            return "%.1f" % (8 * v)
        if li == 13:
            return "%.2f sec" % (8 * v * v)
        if li == 1:
            return level_text(v)
        if li == 7:
            return "%.0f cents" % ((200 * v - 100) * stepped(0.0))
        if li == 6:
            ratio = 1.0 if 0.499 < v < 0.501 else 16 ** (2 * v - 1)
            return "%.0f cents" % (100 * (note_position(440 * ratio) - note_position(440)))
        if li == 9:
            return "%d semis" % (24 - stepped(v))
        for base in (166, 270):
            t = env_text(li - base, v) if 0 <= li - base <= 28 else None
            if t is not None:
                return t
        if li == 303:
            return "%s kHz" % ("%.3f" % ((18950 * v * v * v + 50) / 1000))
        if li == 302:
            m = int(100 * v + 0.5)
            return "%02d:%02d" % (100 - m, m)
        if li == 331:
            return level_text(v)
        if li == 157:
            return "%d semis" % min(max(int(12 * v + 1), 1), 12)
        if li == 29:
            s = 1.0 if 0.499 < v < 0.501 else (1 + 14 * (v - 0.5) if v > 0.5 else 0.125 + 1.75 * v)
            return "Speed %.2fx" % s
        if 62 <= li <= 78:
            return "%d samples" % int(4095 * v)
    for L in range(4):
        if pid - 34 * L in (2052, 2053):
            return level_text(v)
    return default


def main(argv):
    if len(argv) != 3:
        print(__doc__)
        return 2
    b = read_blocks(argv[1])
    tone = read_tonewheel(argv[2])
    with open(os.path.join(HERE, "tonewheel_names.tsv"), "w", encoding="utf-8") as f:
        f.write("index\tkey\tname\n")
        for i in range(29):
            f.write(f"{i}\t{tone[0][i]}\t{tone[1][i]}\n")
    with open(os.path.join(HERE, "part_param_texts.tsv"), "w", encoding="utf-8") as f:
        f.write("id\tkey\tname\tat 0\tat 0.5\tat 1\n")
        for pid in range(2936):
            row = [str(pid), name_of(b, tone, pid, True), name_of(b, tone, pid, False)]
            row += [display(pid, v) for v in (0.0, 0.5, 1.0)]
            f.write("\t".join(row) + "\n")
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
