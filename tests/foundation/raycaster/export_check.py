"""Reads an exported ray-caster table with Python's csv module and its picture with PIL,
and writes what it found, one item a line, to the file named last.

usage: export_check.py table.csv picture.png|- summary.txt
"""
import csv
import sys

table, picture, summary = sys.argv[1], sys.argv[2], sys.argv[3]
lines = []
with open(table, newline="", encoding="utf-8") as f:
    rows = list(csv.reader(f, skipinitialspace=True))
raw = open(table, "rb").read()
lines.append("crlf %d" % raw.count(b"\r\n"))
lines.append("rows %d" % (len(rows) - 1))
lines.append("columns %d" % len(rows[0]))
lines.append("unit %s" % rows[0][3])
for row in rows[1:]:
    # name, number, basis weight, thickness, porosity, density, capacity, (empty),
    # mean gray, gray sum, area, gray per area, sample weight, total gray
    assert len(row) == 14, row
    assert row[7] == "", row
    numbers = [float(v) for v in row[2:7] + row[8:13]] + [int(row[13])]
    lines.append("site %s %d %s" % (row[0], int(row[1]), " ".join(repr(v) for v in numbers)))
if picture != "-":
    from PIL import Image
    with Image.open(picture) as image:
        image.load()
        lines.append("picture %d %d %s" % (image.size[0], image.size[1], image.mode))
        lines.append("pixel %s" % (image.getpixel((512, 512)),))
open(summary, "w", encoding="utf-8").write("\n".join(lines) + "\n")
