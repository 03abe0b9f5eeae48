"""Pictures and archives for the supplemental library's tests, made with Pillow and zipfile:
PNGs of the room screen's interesting sizes, a small one whose top row is red, and slide
shows with names that try to leave their folder, without an order document, or that are
not archives at all."""
import json
import os
import sys
import zipfile

from PIL import Image

out = sys.argv[1]
for name, size in (("wide.png", (1920, 1080)), ("photo.png", (4032, 3024)),
                   ("square.png", (1080, 1080))):
    Image.new("RGB", size, (10, 200, 30)).save(os.path.join(out, name))
small = Image.new("RGB", (10, 6), (0, 0, 255))
for x in range(10):
    small.putpixel((x, 0), (255, 0, 0))
small.save(os.path.join(out, "small.png"))

with zipfile.ZipFile(os.path.join(out, "Evil.veSlides"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("../x.png", b"outside")
    z.writestr("..\\y.png", b"outside")
    z.writestr("/abs.png", b"outside")
    z.writestr("Sub\\inner.png", b"inner")
    z.writestr("ok.png", b"fine")
    z.writestr("indices.json", json.dumps([
        {"index": 0, "path": "ok.png"}, {"index": 1, "path": "../x.png"},
        {"index": 2, "path": "Sub\\inner.png"}, {"index": "2", "path": "ok.png"}]))
with zipfile.ZipFile(os.path.join(out, "Plain.veSlides"), "w", zipfile.ZIP_STORED) as z:
    z.writestr("b.png", b"b")
    z.writestr("a.png", b"a")
with open(os.path.join(out, "Text.veSlides"), "w") as f:
    f.write("not an archive\n")

# A decompression bomb: 0.19 MB holding a picture of 200 MB of zeros, streamed into the
# archive so that making it costs no memory either.
with zipfile.ZipFile(os.path.join(out, "Bomb.veSlides"), "w", zipfile.ZIP_DEFLATED,
                     compresslevel=9) as z:
    z.writestr("ok.png", b"fine")
    with z.open("big.png", "w") as entry:
        piece = bytes(1 << 20)
        for _ in range(200):
            entry.write(piece)
# A deflated movie of several of the reader's pieces, and its bytes beside the archive.
movie = bytes((i * 7919 + (i >> 11)) % 251 for i in range(3 << 20))
with open(os.path.join(out, "clip.bin"), "wb") as f:
    f.write(movie)
with zipfile.ZipFile(os.path.join(out, "Deflated.veSlides"), "w", zipfile.ZIP_DEFLATED) as z:
    z.writestr("clip.mp4", movie)
    z.writestr("indices.json", json.dumps([{"index": 0, "path": "clip.mp4"}]))
