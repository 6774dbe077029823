#!/usr/bin/env python3
"""Independent SoundFont 2 reader for the tests: walks the RIFF chunks with struct and
prints the instruments (after duplicate and empty instruments are dropped), their zones
and the sample headers with the loop each wave ends up with, one line per item."""
import struct
import sys

MAX_WAVES = 1024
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
        if 1 <= last - first <= MAX_ZONES:
            for b in range(first, last):
                z = dict(kl=0, kh=127, vl=0, vh=127, sample=-1, root=-1, coarse=0, fine=0, ls=0, le=0, modes=0)
                g0 = bags[b]
                g1 = bags[b + 1] if b + 1 < len(bags) else len(gens)
                for g, amount in gens[g0:g1]:
                    raw = amount & 0xFFFF
                    if g == 2: z['ls'] += amount
                    elif g == 3: z['le'] += amount
                    elif g == 45: z['ls'] += amount * 32768
                    elif g == 50: z['le'] += amount * 32768
                    elif g == 43: z['kl'], z['kh'] = raw & 0xFF, raw >> 8
                    elif g == 44: z['vl'], z['vh'] = raw & 0xFF, raw >> 8
                    elif g == 51: z['coarse'] = amount
                    elif g == 52: z['fine'] = amount
                    elif g == 53: z['sample'] = amount
                    elif g == 54: z['modes'] = raw & 0xFF
                    elif g == 58: z['root'] = amount
                zones.append(z)
        instruments.append((name, zones))
    seen = set()
    kept = []
    for name, zones in instruments:
        if not zones:
            continue
        key = tuple(z['sample'] for z in zones)
        if key in seen:
            continue
        seen.add(key)
        kept.append((name, zones))

    waves = []
    last_name = None
    for w, rec in enumerate(records(b'shdr', '<20sIIIIIBbHH')[:MAX_WAVES]):
        name_raw, start, end, sl, el, rate, pitch, _corr, link, typ = rec
        name = name_raw[:19].split(b'\0')[0]
        frames = end - start if start <= end and (points == 0 or end <= points) else 0
        wave = dict(name=name, frames=frames, ls=sl - start, le=el - start, root=pitch, ref=440.0,
                    rate=min(max(rate, 500), 500000), link=-1, open=False)
        if points > 0 and frames > 0:
            by_type = typ in (2, 4)
            by_name = (not by_type and w > 0 and name == last_name and waves[w - 1]['link'] < 0
                       and waves[w - 1]['frames'] == frames)
            own = True
            if by_type or by_name:
                if link >= 0x8000:
                    own = False
                else:
                    partner = link if by_type else w - 1
                    if 0 <= partner < MAX_WAVES and partner != w:
                        wave['link'] = partner
                    if 0 <= partner < w and waves[partner]['frames'] == frames and waves[partner]['open']:
                        waves[partner]['link'] = w
                        own = False
            wave['open'] = own
        last_name = name
        if wave['ls'] == 0 and wave['le'] == 0:
            wave['le'], wave['ls'] = points - 1, points - 2
        if 0 <= wave['ls'] < wave['le'] < points:
            for _, zones in kept:
                looped = any(z['modes'] != 0 for z in zones)
                uses = False
                for z in zones:
                    if z['sample'] != w:
                        continue
                    uses = True
                    if z['root'] > 0:
                        wave['root'] = z['root']
                    wave['ref'] = struct.unpack('f', struct.pack('f', 440.0 - z['fine'] * 0.261624))[0]
                    if z['ls'] != 0:
                        wave['ls'] = z['ls'] + sl - start
                        wave['le'] = z['le'] + el - start
                        looped = True
                if uses and not looped:
                    wave['le'], wave['ls'] = frames - 2, frames - 10
        wave['ls'] = max(wave['ls'], 0)
        wave['le'] = min(wave['le'], frames)
        waves.append(wave)

    for name, zones in kept:
        print('I %s %d' % (name, len(zones)))
        for z in zones:
            print('Z %d %d %d %d %d %d %d %d %d %d %d' % (z['kl'], z['kh'], z['vl'], z['vh'], z['sample'], z['root'],
                                                      z['coarse'], z['fine'], z['ls'], z['le'], z['modes']))
    for w in waves[:MAX_WAVES - 1]:
        print('W %s %d %d %d %d %d %.2f %d' % (clean(w['name']), w['frames'], w['ls'], w['le'], w['root'],
                                               w['rate'], w['ref'], w['link']))


if __name__ == '__main__':
    main(sys.argv[1])
