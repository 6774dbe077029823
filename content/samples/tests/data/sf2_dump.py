#!/usr/bin/env python3
"""Independent SoundFont 2 reader for the tests: walks the RIFF chunks with struct and
prints the instruments (after repeated and empty instruments are dropped), their zones
with what each plays (root key, tuning, loop, mono or stereo) and the sample headers,
one line per item."""
import struct
import sys

MAX_WAVES = 65536
MAX_ZONES = 1023


def clean(raw):
    return ''.join(chr(c) if 32 <= c < 127 else '?' for c in raw)


def chunks(buf, off, end):
    while off + 8 <= end:
        cid, size = struct.unpack_from('<4sI', buf, off)
        yield cid, off + 8, size
        off += 8 + size + (size & 1)


def main(path):
    data = open(path, 'rb').read()
    assert data[0:4] == b'RIFF' and data[8:12] == b'sfbk', 'not a SoundFont'
    sub = {}
    for cid, off, size in chunks(data, 12, len(data)):
        if cid == b'LIST':
            for c2, o2, s2 in chunks(data, off + 4, off + size):
                sub[c2] = data[o2:o2 + s2]
    points = len(sub.get(b'smpl', b'')) // 2

    def records(cid, fmt):
        raw = sub.get(cid, b'')
        n = struct.calcsize(fmt)
        return [struct.unpack_from(fmt, raw, i) for i in range(0, len(raw) - n + 1, n)]

    inst = records(b'inst', '<20sH')
    bags = [b[0] for b in records(b'ibag', '<HH')]
    gens = records(b'igen', '<Hh')

    instruments = []
    for k in range(len(inst) - 1):
        name = clean(inst[k][0][:19].split(b'\0')[0])
        first, last = inst[k][1], inst[k + 1][1]
        zones = []
        signature = None
        if 1 <= last - first <= MAX_ZONES:
            signature = tuple(tuple(sorted(gens[bags[b]:(bags[b + 1] if b + 1 < len(bags) else len(gens))]))
                              for b in range(first, last))
            raw_zones = []
            for b in range(first, last):
                g0 = bags[b]
                g1 = bags[b + 1] if b + 1 < len(bags) else len(gens)
                values = {}
                for g, amount in gens[g0:g1]:
                    if g in (43, 44, 53):
                        amount &= 0xFFFF
                    if g in (2, 3, 45, 50) and g in values:
                        values[g] += amount
                    else:
                        values[g] = amount
                raw_zones.append(values)
            # A first zone without a sample lends its generators (but the ranges) to the others.
            global_zone = raw_zones[0] if 53 not in raw_zones[0] else {}
            for i, own in enumerate(raw_zones):
                lent = global_zone if i > 0 else {}

                def get(g, fallback, inherit=True):
                    if g in own:
                        return own[g]
                    if inherit and g in lent:
                        return lent[g]
                    return fallback
                keys = get(43, 0x7F00, False)
                vels = get(44, 0x7F00, False)
                zones.append(dict(kl=keys & 0xFF, kh=keys >> 8, vl=vels & 0xFF, vh=vels >> 8,
                                  sample=get(53, -1, False), root=get(58, -1), coarse=get(51, 0),
                                  fine=get(52, 0), scale=get(56, 100),
                                  ls=get(2, 0) + get(45, 0) * 32768, le=get(3, 0) + get(50, 0) * 32768,
                                  modes=get(54, 0) & 0xFF))
        instruments.append((name, zones, signature))
    # An instrument that repeats an earlier one generator for generator is dropped.
    seen = set()
    kept = []
    for name, zones, signature in instruments:
        if not zones:
            continue
        if signature in seen:
            continue
        seen.add(signature)
        kept.append((name, zones))

    headers = records(b'shdr', '<20sIIIIIBbHH')[:MAX_WAVES]
    waves = []
    for w, rec in enumerate(headers):
        name_raw, start, end, sl, el, rate, pitch, corr, link, typ = rec
        frames = end - start if start <= end and (points == 0 or end <= points) else 0
        waves.append(dict(name=name_raw[:19].split(b'\0')[0], frames=frames, ls=sl - start, le=el - start,
                          root=pitch if pitch <= 127 else 60, corr=corr, rate=min(max(rate, 500), 500000),
                          type=typ, link=link if typ in (2, 4) and link < len(headers) and link != w else -1))

    def plays(w):
        return 0 <= w < len(waves) and waves[w]['frames'] > 0 and points > 0 and waves[w]['type'] < 0x8000

    for name, zones in kept:
        print('I %s %d' % (name, len(zones)))
        for z in zones:
            print('Z %d %d %d %d %d %d %d %d %d %d %d %d' % (z['kl'], z['kh'], z['vl'], z['vh'], z['sample'],
                                                         z['root'], z['coarse'], z['fine'], z['scale'], z['ls'],
                                                         z['le'], z['modes']))
            if not plays(z['sample']):
                print('P none')
                continue
            wave = waves[z['sample']]
            root = z['root'] if 0 <= z['root'] <= 127 else wave['root']
            tune = z['coarse'] * 100 + z['fine'] + wave['corr']
            ls, le = wave['ls'] + z['ls'], wave['le'] + z['le']
            valid = 0 <= ls and ls + 2 <= le <= wave['frames']
            mode = z['modes'] & 3 if valid and z['modes'] & 3 in (1, 3) else 0
            stereo = 0
            if wave['type'] in (2, 4):
                for o in zones:
                    if (o is not z and plays(o['sample']) and waves[o['sample']]['type'] == 6 - wave['type'] and
                            waves[o['sample']]['frames'] == wave['frames'] and
                            waves[o['sample']]['rate'] == wave['rate'] and
                            (o['kl'], o['kh'], o['vl'], o['vh']) == (z['kl'], z['kh'], z['vl'], z['vh'])):
                        stereo = 1
                        break
            print('P %d %d %d %d %d %s' % (root, tune, ls, le, mode, 'stereo' if stereo else 'mono'))
    for w in waves:
        print('W %s %d %d %d %d %d %d %d %d' % (clean(w['name']), w['frames'], w['ls'], w['le'], w['root'],
                                                w['rate'], w['corr'], w['type'], w['link']))


if __name__ == '__main__':
    main(sys.argv[1])
