"""Writes the entry names of the archive named by VE_SLIDESHOW, one per line, to names.txt,
and the archive's "indices.json" to indices.json, as Python's zipfile reads them."""
import os
import sys
import zipfile

with zipfile.ZipFile(os.environ["VE_SLIDESHOW"]) as z:
    with open(os.path.join(sys.argv[1], "names.txt"), "w") as f:
        for info in z.infolist():
            f.write("%s %d\n" % (info.filename, info.compress_type))
    with open(os.path.join(sys.argv[1], "indices.json"), "wb") as f:
        f.write(z.read("indices.json"))
