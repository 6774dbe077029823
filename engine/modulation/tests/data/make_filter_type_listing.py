#!/usr/bin/env python3
"""Turns the tab-separated filter type table (type, display name, menu position, effect id,
unit, ...) read from stdin into the golden listing that FilterTypeInfoTests compares with:
one line per type: type, name (or -), menu (or -1), effect (or -1), unit, per-channel/stereo."""
import sys

UNITS = [
    ("DualFourPoleFilter", "DualFourPole"),
    ("BiquadCascadeFilter", "BiquadCascade"),
    ("BandpassBiquad", "Bandpass"),
    ("NotchBiquad", "Notch"),
    ("HighpassBiquad", "Highpass"),
    ("saturating low-pass section", "SaturatingSection"),
    ("StateVariableFilter", "StateVariable"),
    ("four-pole ladder", "Ladder"),
    ("FeedbackOnePoleFilter", "FeedbackOnePole"),
    ("stereo tone-filter unit", "StereoTone"),
    ("two-section low-pass unit", "TwoSection"),
    ("LowHighToneFilter", "LowHighTone"),
    ("VowelFilter", "Vowel"),
    ("EffFlanger", "Flanger"),
    ("EffPhaser", "Phaser"),
    ("ZovidiraModalFilterPoly", "Modal"),
]


def unit_of(text):
    if text.strip() == "none":
        return "None"
    for key, name in UNITS:
        if key in text:
            return name
    raise SystemExit("unknown unit: " + text)


def number(text):
    text = text.strip()
    return "-1" if text in ("–", "-") else text


rows = [line.rstrip("\n").split("\t") for line in sys.stdin if line.strip()]
unit, layout = "None", "none"
for cells in rows[1:]:
    kind, name, menu, effect, unit_text = cells[:5]
    if unit_text.strip() != "same":
        unit = unit_of(unit_text)
        layout = "stereo" if "stereo" in unit_text else ("per-channel" if "per channel" in unit_text else "none")
    name = name.strip().strip('"')
    name = "-" if name in ("–", "-") else name
    print("\t".join([kind, name, number(menu), number(effect), unit, layout]))
