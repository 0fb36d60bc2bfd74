#!/usr/bin/env python3
"""Makes the digits font the program carries from a whole TrueType file: only the percent
sign and the ten digits, the digits drawn with the font's lining figures (the glyphs its
"lnum" feature puts in their place, since the default old-style ones read as letters at menu
sizes), its hinting kept, and the copyright and licence entries of its name table, which the
font's licence asks to travel with it. The rasterisers that draw it apply no layout features,
so the lining glyphs are mapped to the digits directly.

Usage: digits_font.py INPUT.ttf OUTPUT.ttf. Exits with 1 and a message naming what is wrong
when the file cannot be read or has no lining figure for every digit."""

import sys

from fontTools import subset
from fontTools.ttLib import TTFont

PERCENT = 0x25
DIGITS = range(0x30, 0x3A)
# The naming entries fontTools keeps by default, plus the licence's description and address.
NAME_IDS = [0, 1, 2, 3, 4, 5, 6, 13, 14]
SINGLE_SUBSTITUTION = 1
EXTENSION = 7


class FontError(Exception):
    pass


def lining_substitutions(font):
    """The glyph-to-glyph substitutions of the font's lnum feature."""
    if "GSUB" not in font or font["GSUB"].table.FeatureList is None:
        raise FontError("it has no glyph substitutions, so no lnum feature")
    table = font["GSUB"].table
    lookups = set()
    for record in table.FeatureList.FeatureRecord:
        if record.FeatureTag == "lnum":
            lookups.update(record.Feature.LookupListIndex)
    if not lookups:
        raise FontError("it has no lnum feature")
    mapping = {}
    for index in sorted(lookups):
        lookup = table.LookupList.Lookup[index]
        for sub in lookup.SubTable:
            kind = lookup.LookupType
            if kind == EXTENSION:
                kind, sub = sub.ExtensionLookupType, sub.ExtSubTable
            if kind == SINGLE_SUBSTITUTION:
                mapping.update(sub.mapping)
    return mapping


def make(source, target):
    try:
        font = TTFont(source, recalcTimestamp=False)
    except Exception as e:  # a missing file, or fontTools' own error on a damaged one
        raise FontError(f"it cannot be read as a font ({e})") from e
    cmap = font.getBestCmap() or {}
    missing = [chr(c) for c in [PERCENT, *DIGITS] if c not in cmap]
    if missing:
        raise FontError("it has no glyph for " + " ".join(repr(c) for c in missing))
    substitutions = lining_substitutions(font)
    lining = {}
    for c in DIGITS:
        glyph = substitutions.get(cmap[c])
        if glyph is None:
            raise FontError(f"its lnum feature gives no lining figure for {chr(c)!r}")
        lining[c] = glyph
    for table in font["cmap"].tables:
        if table.isUnicode():
            for c, glyph in lining.items():
                if c in table.cmap:
                    table.cmap[c] = glyph

    options = subset.Options()
    options.layout_features = []
    options.drop_tables += ["GSUB", "GPOS", "GDEF", "FFTM"]
    options.hinting = True
    options.name_IDs = NAME_IDS
    options.name_languages = ["*"]
    options.notdef_outline = True
    subsetter = subset.Subsetter(options)
    subsetter.populate(unicodes=[PERCENT, *DIGITS])
    subsetter.subset(font)
    font.save(target)


def main(argv):
    if len(argv) != 3:
        print("usage: digits_font.py INPUT.ttf OUTPUT.ttf", file=sys.stderr)
        return 2
    try:
        make(argv[1], argv[2])
    except FontError as e:
        print(f"digits_font.py: {argv[1]}: {e}; the digits font cannot be made", file=sys.stderr)
        return 1
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
