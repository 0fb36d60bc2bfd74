#!/usr/bin/env python3
"""The digits font maker on the whole font it is given and on broken copies of it. The made
font holds the percent sign and the digits alone, each digit the outline of the glyph the
source's lnum feature substitutes, with the source's hinting programs and its copyright and
licence entries. A missing file, or one with no lining figure for every digit, stops with a
message naming the fault and writes nothing.

Usage: digits_font_test.py MAKER FONT (run with the interpreter that has fontTools)."""

import os
import subprocess
import sys
import tempfile

from fontTools.ttLib import TTFont

CHARACTERS = [0x25, *range(0x30, 0x3A)]
HINTING = ["fpgm", "prep", "cvt "]
LICENCE = [0, 13, 14]  # copyright, licence description, licence address


def run(maker, source, target):
    return subprocess.run([sys.executable, maker, source, target], capture_output=True,
                          text=True)


def faults_of_made(source_path, made_path):
    source, made = TTFont(source_path), TTFont(made_path)
    faults = []
    cmap = made.getBestCmap()
    if sorted(cmap) != CHARACTERS:
        faults.append(f"characters {sorted(cmap)}")
        return faults
    lining = {}
    for record in source["GSUB"].table.FeatureList.FeatureRecord:
        if record.FeatureTag == "lnum":
            for index in record.Feature.LookupListIndex:
                for sub in source["GSUB"].table.LookupList.Lookup[index].SubTable:
                    lining.update(sub.mapping)
    source_cmap = source.getBestCmap()
    for c in CHARACTERS:
        expected = source_cmap[c] if c == 0x25 else lining[source_cmap[c]]
        want = source["glyf"][expected].getCoordinates(source["glyf"])
        got = made["glyf"][cmap[c]].getCoordinates(made["glyf"])
        if list(want[0]) != list(got[0]) or list(want[1]) != list(got[1]):
            faults.append(f"{chr(c)!r} is not the outline of {expected}")
        if made["hmtx"][cmap[c]] != source["hmtx"][expected]:
            faults.append(f"{chr(c)!r} has not the metrics of {expected}")
    for tag in HINTING:
        if tag not in made or made.getTableData(tag) != source.getTableData(tag):
            faults.append(f"hinting table {tag!r} not kept")
    for name_id in LICENCE:
        if made["name"].getDebugName(name_id) != source["name"].getDebugName(name_id):
            faults.append(f"name entry {name_id} not kept")
    if "GSUB" in made:
        faults.append("substitutions left in")
    return faults


def broken_copies(source_path, folder):
    """Copies of the source that must be refused, with the words the refusal names."""
    copies = []

    def save(name, change, words):
        font = TTFont(source_path)
        change(font)
        path = os.path.join(folder, name)
        font.save(path)
        copies.append((path, words))

    def without_gsub(font):
        del font["GSUB"]

    def lnum_renamed(font):
        for record in font["GSUB"].table.FeatureList.FeatureRecord:
            if record.FeatureTag == "lnum":
                record.FeatureTag = "zzzz"

    def seven_left_out(font):
        for record in font["GSUB"].table.FeatureList.FeatureRecord:
            if record.FeatureTag == "lnum":
                for index in record.Feature.LookupListIndex:
                    for sub in font["GSUB"].table.LookupList.Lookup[index].SubTable:
                        sub.mapping.pop("seven", None)

    save("no_gsub.ttf", without_gsub, "no lnum feature")
    save("no_lnum.ttf", lnum_renamed, "no lnum feature")
    save("no_seven.ttf", seven_left_out, "no lining figure for '7'")
    copies.append((os.path.join(folder, "absent.ttf"), "cannot be read"))
    return copies


def main(argv):
    maker, source = argv[1], argv[2]
    status = 0
    with tempfile.TemporaryDirectory() as folder:
        made = os.path.join(folder, "made.ttf")
        result = run(maker, source, made)
        if result.returncode != 0:
            print(f"the whole font was refused: {result.stderr}")
            return 1
        for fault in faults_of_made(source, made):
            print(f"made font: {fault}")
            status = 1
        for path, words in broken_copies(source, folder):
            target = path + ".made"
            result = run(maker, path, target)
            if (result.returncode != 1 or words not in result.stderr
                    or "the digits font cannot be made" not in result.stderr
                    or os.path.exists(target)):
                print(f"{os.path.basename(path)}: exit {result.returncode}, expected 1 naming "
                      f"{words!r} and writing nothing; said: {result.stderr.strip()}")
                status = 1
    return status


if __name__ == "__main__":
    sys.exit(main(sys.argv))
