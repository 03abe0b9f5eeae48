"""The other side of the ZIP interoperability tests, using Python's zipfile.

check <archive> <manifest>: the archive must list exactly the manifest's names,
    in order, pass zipfile's CRC test, and each file must hold the bytes of the
    file the manifest names. Manifest lines: name TAB path ("" for folders).
write <archive> <manifest> <seekable|stream>: writes the manifest's entries.
    Manifest lines: name TAB method TAB path, method "stored", "deflated",
    "stored64" or "deflated64" (ZIP64 local headers); names ending in "/" are
    folders. "stream" writes through an unseekable file, which makes zipfile
    put the sizes in data descriptors after the data.
"""
import sys
import zipfile

METHODS = {
    "stored": (zipfile.ZIP_STORED, False),
    "deflated": (zipfile.ZIP_DEFLATED, False),
    "stored64": (zipfile.ZIP_STORED, True),
    "deflated64": (zipfile.ZIP_DEFLATED, True),
}


def read_manifest(path):
    with open(path, encoding="utf-8") as f:
        return [line.rstrip("\n").split("\t") for line in f if line.strip()]


def check(archive, manifest):
    rows = read_manifest(manifest)
    with zipfile.ZipFile(archive) as zf:
        names = zf.namelist()
        expected = [row[0] for row in rows]
        if names != expected:
            sys.exit(f"names differ: {names!r} != {expected!r}")
        bad = zf.testzip()
        if bad is not None:
            sys.exit(f"CRC test failed at {bad!r}")
        for name, path in rows:
            info = zf.getinfo(name)
            if name.endswith("/"):
                if not info.is_dir() or zf.read(name) != b"":
                    sys.exit(f"{name!r} is not an empty folder")
                continue
            with open(path, "rb") as f:
                want = f.read()
            if zf.read(name) != want:
                sys.exit(f"{name!r} differs from {path!r}")
            if info.compress_type not in (zipfile.ZIP_STORED, zipfile.ZIP_DEFLATED):
                sys.exit(f"{name!r} has method {info.compress_type}")


class Unseekable:
    def __init__(self, f):
        self._f = f

    def write(self, data):
        return self._f.write(data)

    def flush(self):
        self._f.flush()


def write(archive, manifest, mode):
    rows = read_manifest(manifest)
    with open(archive, "wb") as raw:
        target = raw if mode == "seekable" else Unseekable(raw)
        with zipfile.ZipFile(target, "w") as zf:
            for name, method, path in rows:
                if name.endswith("/"):
                    zf.writestr(zipfile.ZipInfo(name), b"")
                    continue
                compress_type, force64 = METHODS[method]
                with open(path, "rb") as f:
                    data = f.read()
                info = zipfile.ZipInfo(name)
                info.compress_type = compress_type
                with zf.open(info, "w", force_zip64=force64) as out:
                    out.write(data)


if __name__ == "__main__":
    if sys.argv[1] == "check":
        check(sys.argv[2], sys.argv[3])
    elif sys.argv[1] == "write":
        write(sys.argv[2], sys.argv[3], sys.argv[4])
    else:
        sys.exit("unknown command")
