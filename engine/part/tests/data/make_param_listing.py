#!/usr/bin/env python3
"""Builds the reference listing of a part's 2936 parameters (id, key, name, default).

Reads the block definitions from a Markdown text that holds one line per block
class ("`OscParamBlock` (165): 0 "type" "OscType"; ...") and lays the blocks out
in the part's id space with the layout written below. Output: tab-separated
lines "id key name default", sorted by id; undefined ids have empty fields.

    make_param_listing.py DEFINITIONS.md > part_params.tsv

This is an independent second reading of the definitions: it shares no code
with the engine, so a test can compare the engine's answers against it.
"""
import re
import sys

COUNT = 2936

def block_lines(text):
    lines = {}
    for line in text.splitlines():
        m = re.match(r'^`(\w+)`( family| block)? \((\d+)[^)]*\)[^:]*:(.*)$', line)
        if m and m.group(1) not in lines:
            lines[m.group(1)] = m.group(4)
    return lines

def simple_entries(body, table):
    for m in re.finditer(r'(?<![\w"])(\d+) "([^"]*)" "([^"]*)"', body):
        table[int(m.group(1))] = (m.group(2), m.group(3))

def parse_synth_engine(body, table):
    # "A to B "fmt" (C to D, key and name alike)"
    for m in re.finditer(r'(\d+) to (\d+) "([^"]*)" \((\d+) to (\d+), key and name alike', body):
        a, b, fmt, c = int(m.group(1)), int(m.group(2)), m.group(3), int(m.group(4))
        for i in range(a, b + 1):
            table[i] = (fmt % (c + i - a), fmt % (c + i - a))
    # "A to B key "fmt" (C to D) with name "fmt" (E to F)"
    for m in re.finditer(r'(\d+) to (\d+) key "([^"]*)" \((\d+) to \d+\) with name "([^"]*)" \((\d+) to \d+\)', body):
        a, b, kf, c, nf, e = int(m.group(1)), int(m.group(2)), m.group(3), int(m.group(4)), m.group(5), int(m.group(6))
        for i in range(a, b + 1):
            table[i] = (kf % (c + i - a), nf % (e + i - a))
    # "A to B "k1" "N1" to "kn" "Nn"": a numbered run
    for m in re.finditer(r'(\d+) to (\d+) "([A-Za-z]+)(\d+)" "([A-Za-z]+)(\d+)" to', body):
        a, b, kp, k0, np_, n0 = int(m.group(1)), int(m.group(2)), m.group(3), int(m.group(4)), m.group(5), int(m.group(6))
        for i in range(a, b + 1):
            table[i] = ("%s%d" % (kp, k0 + i - a), "%s%d" % (np_, n0 + i - a))
    rest = re.sub(r'\d+ to \d+ (key )?"[^;]*', '', body)
    simple_entries(rest, table)

def parse_formatted(body, table, var, key_offset, name_offset, values):
    # ""kfmt" "nfmt" at EXPR" with EXPR one of "v - 1", "4 + v", "n", "5 + n"
    for m in re.finditer(r'"([^"]*%d[^"]*)" "([^"]*%d[^"]*)" at (\d+ \+ )?' + var + r'( - \d+)?', body):
        kf, nf = m.group(1), m.group(2)
        plus = int(m.group(3)[:-3]) if m.group(3) else 0
        minus = int(m.group(4)[3:]) if m.group(4) else 0
        for v in values:
            table[plus + v - minus] = (kf % (v + key_offset), nf % (v + name_offset))
    rest = re.sub(r'"[^"]*%d[^"]*" "[^"]*%d[^"]*" at [^;]*', '', body)
    simple_entries(rest, table)

def main():
    text = open(sys.argv[1], encoding='utf-8').read()
    lines = block_lines(text)
    defs = {}
    for name in ('AmpEnv2ParamBlock', 'EnvParamBlock', 'FilterModuleParamBlock', 'OscParamBlock',
                 'WaveShaperParamBlock', 'VoiceParamBlock', 'LFOParamBlock'):
        table = {}
        simple_entries(lines[name], table)
        defs[name] = table
    defs['HarmonyParamBlock'] = {}
    parse_formatted(lines['HarmonyParamBlock'], defs['HarmonyParamBlock'], 'v', 0, 0, range(1, 5))
    defs['MultisampleParamBlock'] = {}
    parse_formatted(lines['MultisampleParamBlock'], defs['MultisampleParamBlock'], 'n', 0, 1, range(0, 4))
    defs['SynthEngine'] = {}
    parse_synth_engine(lines['SynthEngine'], defs['SynthEngine'])

    # The effect-slot block: type, active, P0..P14.
    slot = {0: ('type', 'Type'), 1: ('active', 'Active')}
    for k in range(15):
        slot[2 + k] = ('P%d' % k, 'P%d' % k)

    # The layer: oscillator 0..164 (organ block 32..60 unnamed, harmony 102..148),
    # amp envelope 166, on/off 196, four effect slots from 198, own entries,
    # filter envelope 270, filter module 300, pitch envelope 379, wave shaper 409.
    voice = {}
    for i, e in defs['OscParamBlock'].items():
        voice[i] = e
    for i, e in defs['HarmonyParamBlock'].items():
        voice[102 + i] = e
    for base, block in ((166, 'EnvParamBlock'), (196, 'AmpEnv2ParamBlock'), (270, 'EnvParamBlock'),
                        (300, 'FilterModuleParamBlock'), (379, 'EnvParamBlock'),
                        (409, 'WaveShaperParamBlock')):
        for i, e in defs[block].items():
            voice[base + i] = e
    for s in range(4):
        for i, e in slot.items():
            voice[198 + 17 * s + i] = e
    voice.update(defs['VoiceParamBlock'])

    rows = {i: ('', '', 0.0) for i in range(COUNT)}
    def place(base, table, defaults=None):
        for i, (k, n) in table.items():
            rows[base + i] = (k, n, (defaults or {}).get(i, 0.0))
    for layer in range(4):
        place(7 + 422 * layer, voice)
        place(2032 + 34 * layer, defs['MultisampleParamBlock'])
    for r in range(48):
        for c, fmt in enumerate(('MSrc%d', 'MTrgt%d', 'MInvt%d', 'MDpth%d', 'MMute%d', 'MSmth%d', 'MAll%d')):
            rows[1695 + 7 * r + c] = (fmt % (r + 1), fmt % (r + 1), 0.0)
    for j in range(8):
        place(2169 + 16 * j, defs['LFOParamBlock'], {4: 1.0, 13: 1.0})
    for base in [2298] + [2716 + 37 * (k - 1) for k in range(1, 6)]:
        place(base, defs['EnvParamBlock'])
    for s in range(4):
        place(2335 + 17 * s, slot)
        place(2404 + 17 * s, slot)
    place(2473, defs['SynthEngine'])

    out = sys.stdout
    for i in range(COUNT):
        k, n, d = rows[i]
        out.write('%d\t%s\t%s\t%g\n' % (i, k, n, d))

if __name__ == '__main__':
    main()
