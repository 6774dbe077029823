#!/usr/bin/env python3
"""Generates engine/part/PartParamTextTables.cpp from the TSV tables beside this script.

  part_id_map.tsv     which block holds each part-local id, and its name prefix
  layer_blocks.tsv    which sub-block holds each index of a layer, and its prefix
  routing_fields.tsv  the names of the seven fields of a modulation routing
  display_rules.tsv   the display-text rules, in the order they are tried

The TSV files are the reference tables as they stand; this script only reads
their ranges, prefixes and quoted texts, so the C++ tables are never typed by
hand. Run it after changing a TSV file:

  python3 engine/part/gen/make_part_param_text_tables.py
"""
import csv
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
OUT = os.path.join(HERE, "..", "PartParamTextTables.cpp")


def read_tsv(name):
    with open(os.path.join(HERE, name), encoding="utf-8") as f:
        rows = list(csv.reader(f, delimiter="\t", quoting=csv.QUOTE_NONE))
    return rows[1:]


def quoted(text):
    return re.findall(r'"([^"]*)"', text)


def evaluate(expr, env):
    """Evaluates '7 + 422 L', '2716 + 37 (k - 1)' with the variables of env."""
    expr = re.sub(r"(\d)\s*([A-Za-z(])", r"\1*\2", expr.strip())
    return int(eval(expr, {"__builtins__": {}}, dict(env)))


def variable_ranges(cell, inherited):
    found = dict(inherited)
    for name, lo, hi in re.findall(r"\b([A-Za-z])\s*=\s*(\d+)\.\.(\d+)", cell):
        found[name] = (int(lo), int(hi))
    return found


def c_string(text):
    if text is None:
        return "nullptr"
    return '"' + text.replace("\\", "\\\\").replace('"', '\\"') + '"'


# ---------------------------------------------------------------------------
# Part-local id map

KINDS = [
    ("modulation routing", "Routing"),
    ("MultisampleParamBlock", "Multisample"),
    ("layer L", "Layer"),
    ("LFO", "Lfo"),
    ("mod envelope", "ModEnvelope"),
    ("part rack", "PartRack"),
    ("aux rack", "AuxRack"),
    ("custom controls", "CustomControl"),
    ("part block", "PartBlock"),
    ("layered engine", "LayeredBlock"),
]


def kind_of(contents):
    for word, kind in KINDS:
        if word in contents:
            return kind
    raise SystemExit(f"unknown id range: {contents}")


def prefix_of(kind, cell, number):
    texts = quoted(cell)
    if kind == "ModEnvelope":
        return f"ME{number + 1}"
    if not texts:
        return None
    if kind == "Layer" or kind == "Multisample":
        letters = texts if len(texts) == 4 else [chr(ord(texts[0][0]) + i) + texts[0][1:] for i in range(4)]
        return letters[number]
    if "%d" in texts[0]:
        return texts[0].replace("%d", str(number + 1))
    return texts[0]


def id_ranges():
    out, inherited = [], {"L": (0, 3)}
    for ids, contents, prefix in read_tsv("part_id_map.tsv"):
        kind = kind_of(contents)
        ranges = variable_ranges(ids, inherited)
        inherited.update({k: v for k, v in ranges.items() if k != "f"})
        span = ids.split(",")[0]
        first_expr, last_expr = [p.strip() for p in span.split("..")] if ".." in span else (span, None)
        names = [v for v in "Lrjuk" if re.search(r"\b" + v + r"\b", first_expr)]
        var = names[0] if names else None
        lo, hi = ranges[var] if var else (0, 0)
        for n in range(lo, hi + 1):
            env = {var: n} if var else {}
            if kind == "Routing":
                first = evaluate(first_expr, dict(env, f=0))
                last = evaluate(first_expr, dict(env, f=6))
            else:
                first = evaluate(first_expr, env)
                last = first + int(last_expr.replace("+", "")) if last_expr.startswith("+") else evaluate(last_expr, env)
            number = n - lo + (1 if kind == "ModEnvelope" and var == "k" else 0)
            out.append((first, last, kind, number, prefix_of(kind, prefix, number)))
    return out


# ---------------------------------------------------------------------------
# Layer sub-blocks

LAYER_KINDS = [
    ("OscParamBlock", "Osc"),
    ("AmpEnv2ParamBlock", "AmpEnv2"),
    ("AmpEnvParamBlock", "AmpEnv"),
    ("layer rack", "Rack"),
    ("FilterEnvParamBlock", "FilterEnv"),
    ("FilterModuleParamBlock", "FilterModule"),
    ("pitch envelope", "PitchEnv"),
    ("WaveShaperParamBlock", "WaveShaper"),
    ("VoiceParamBlock", "Voice"),
]


def layer_ranges():
    out, inner = [], []
    for span, block, prefix in read_tsv("layer_blocks.tsv"):
        kind = next((k for word, k in LAYER_KINDS if word in block), None)
        if kind is None:
            raise SystemExit(f"unknown layer block: {block}")
        texts = quoted(prefix)
        fmt = texts[0] if texts else "%s"
        if span == "others":
            first, last = 0, 421
        elif ".." in span:
            first, last = [int(x) for x in span.split("..")]
        else:
            first = last = int(span)
        out.append((first, last, kind, fmt))
        if kind == "Osc":
            for lo, hi, name, pfx in re.findall(r"(\d+)\.\.(\d+) the `(\w+)`[^(]*\(\"([^\"]+)\"\)", block):
                inner.append((int(lo), int(hi), name.replace("ParamBlock", ""), pfx))
    return out, inner


# ---------------------------------------------------------------------------
# Display rules

RULES = [
    ("Flourish Speed", "FlourishSpeed"),
    ("Sustain", "EnvSustain"),
    ("Attack", "EnvTime"),
    ("Speed", "EnvSpeed"),
    ("Action", "EnvAction"),
    ("Part Pitch", "PartPitch"),
    ("Polyphony", "Polyphony"),
    ("Use Legato", "UseLegato"),
    ("MastrFilter", "MasterFilter"),
    ("Visualizer", "Visualizer"),
    ("routing fields", "Default"),
    ("LFO parameters", "Lfo"),
    ("layer rack units", "LayerRackUnit"),
    ("rack units", "RackUnit"),
    ("GlideTime", "GlideTime"),
    ("Scene Choice", "SceneChoice"),
    ("Layer%dVol", "LevelText"),
    ("Sus Rel XFade", "SusRelXFade"),
    ("drawbars", "Drawbar"),
    ("Glide", "Glide"),
    ("\"level\"", "LevelText"),
    ("FinePitch", "FinePitch"),
    ("CoarsePitch", "CoarsePitch"),
    ("TuneSemi", "TuneSemi"),
    ("cutoff", "FilterCutoff"),
    ("filter module mix", "FilterMix"),
    ("filter module level", "LevelText"),
    ("grain pitch step", "GrainStep"),
    ("sample offsets", "SampleOffset"),
    ("Release Volume", "LevelText"),
    ("custom controls", "CustomControl"),
]


def rule_of(parameter):
    for word, rule in RULES:
        if word in parameter:
            return rule
    raise SystemExit(f"unknown display rule: {parameter}")


def spans(text):
    """'19, 20, 21, 23' or '2335..2402, 2404..2471' or '19..23, B + 8' as (first, last) pairs."""
    out = []
    for part in text.split(","):
        part = re.sub(r"[A-Za-z]+\s*\+", "", part).strip()
        nums = [int(x) for x in re.findall(r"\d+", part)]
        if ".." in part:
            out.append((nums[0], nums[1]))
        elif nums:
            out.append((nums[0], nums[0]))
    return out


def display_rules():
    out = []
    for ids, parameter, text in read_tsv("display_rules.tsv"):
        rule = None if parameter.startswith("as for") else rule_of(parameter)
        # Quoted parameter names in the text column are references, not texts shown.
        texts = [t for t in quoted(text) if t not in ("FineScale", "Sync")]
        if ids.startswith("mod envelope base") or ids.startswith("B +"):
            entries = [("ModEnvelope", a, b, rule) for a, b in spans(ids.split("B +", 1)[1])]
        elif ids.startswith("layer amp and filter envelope"):
            entries = []
            for a, b in spans(ids.split("B +", 1)[1]):
                for offset in range(a, b + 1):
                    same = next(r for r in out if r[0] == "ModEnvelope" and r[1] <= offset <= r[2])
                    entries.append(("LayerEnvelope", offset, offset, same[3]))
                    texts_of_same = same[4]
                    entries[-1] = entries[-1] + (texts_of_same,)
            out.extend(entries)
            continue
        elif ids.startswith("LFO"):
            entries = [("Lfo", 0, 15, rule)]
        elif ids.startswith("layer rack ids"):
            entries = [("LayerIndex", a, b, rule) for a, b in spans(ids.split("(")[1])]
        elif ids.startswith("layer index"):
            entries = [("LayerIndex", a, b, rule) for a, b in spans(ids[len("layer index"):])]
        elif "+ 34 L" in ids:
            pairs = []
            for part in ids.split(","):
                base = int(re.match(r"\s*(\d+)", part).group(1)) - 2032
                tail = re.search(r"(\d+)\.\.(\d+)\s*$", part)
                pairs.append((base + int(tail.group(1)), base + int(tail.group(2))) if tail else (base, base))
            entries = [("Multisample", a, b, rule) for a, b in pairs]
        else:
            entries = [("PartId", a, b, rule) for a, b in spans(ids)]
        out.extend(e + (texts,) for e in entries)
    return out


# ---------------------------------------------------------------------------

def main():
    ids = id_ranges()
    layers, inner = layer_ranges()
    fields = [name for _, name in read_tsv("routing_fields.tsv")]
    rules = display_rules()
    lines = [
        "// Generated by engine/part/gen/make_part_param_text_tables.py from the TSV tables",
        "// beside it. Do not edit: change the tables and run the script again.",
        "",
        '#include "engine/part/PartParamTextTables.h"',
        "",
        "const PartIdRange kPartIdRanges[] = {",
    ]
    for first, last, kind, number, prefix in ids:
        lines.append(f"    {{{first}, {last}, PartIdKind::{kind}, {number}, {c_string(prefix)}}},")
    lines += ["};", f"const int kPartIdRangeCount = {len(ids)};", "", "const LayerBlockRange kLayerBlockRanges[] = {"]
    for first, last, kind, fmt in layers:
        lines.append(f"    {{{first}, {last}, LayerBlockKind::{kind}, {c_string(fmt)}}},")
    lines += ["};", f"const int kLayerBlockRangeCount = {len(layers)};", "", "const LayerBlockRange kOscInnerRanges[] = {"]
    for first, last, kind, fmt in inner:
        lines.append(f"    {{{first}, {last}, LayerBlockKind::{kind}, {c_string(fmt)}}},")
    lines += ["};", f"const int kOscInnerRangeCount = {len(inner)};", "", "const char* const kRoutingFieldNames[7] = {"]
    lines += [f"    {c_string(name)}," for name in fields]
    lines += ["};", "", "const DisplayRuleEntry kDisplayRules[] = {"]
    for scope, first, last, rule, texts in rules:
        padded = (list(texts) + [None] * 4)[:4]
        cells = ", ".join(c_string(t) for t in padded)
        lines.append(f"    {{DisplayScope::{scope}, {first}, {last}, DisplayRule::{rule}, {{{cells}}}}},")
    lines += ["};", f"const int kDisplayRuleCount = {len(rules)};", ""]
    with open(OUT, "w", encoding="utf-8") as f:
        f.write("\n".join(lines))
    return 0


if __name__ == "__main__":
    sys.exit(main())
