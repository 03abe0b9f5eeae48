"""The stronger zarr peer of the conversion benchmark: the tuned pyramid converter of the
peers' folder (peer_zarr_pyramid.py, imported from --peer), with its volume cut along x as
well as along z and y, so that a volume of a few row blocks still keeps every core busy
(the converter alone cuts a 1 GiB volume into 8 blocks, 256 MiB into 2). Each block is
(D x B x W) voxels at level 0, D = B = W = chunk * 2^(levels-1), so it maps onto whole
chunks at every level and the output is the same pyramid, chunk for chunk.

A block reads only its columns of each plane: the plane's rows of the block are mapped
(the page cache's pages, no copy of the whole rows) and the block's window copied out, one
plane at a time (--reader rows: the whole rows read and the window copied out of them).

Timed and printed like the converter it extends: "name: value unit" lines only."""
import argparse
import importlib.util
import mmap
import multiprocessing as mp
import os
import shutil
import sys
import time

import numpy as np


def load_peer(path):
    spec = importlib.util.spec_from_file_location("peer_zarr_pyramid", path)
    module = importlib.util.module_from_spec(spec)
    spec.loader.exec_module(module)
    return module


peer = None
_W = {}


class WindowReader:
    """Reads the window rows [y0, y1), columns [x0, x1) of plane z into a (y1-y0, x1-x0)
    buffer, straight from the file when its image is one uncompressed strip."""

    def __init__(self, plane_reader, kind):
        self.r = plane_reader
        self.kind = kind if plane_reader.offset is not None else "tifffile"
        self.page = mmap.ALLOCATIONGRANULARITY
        self.rows = None

    def read(self, z, y0, y1, x0, x1, out):
        r = self.r
        width = r.shape[1]
        if self.kind == "mmap":
            start = r.offset + y0 * r.row_bytes
            aligned = start - start % self.page
            length = start - aligned + (y1 - y0) * r.row_bytes
            fd = os.open(r.files[z], os.O_RDONLY)
            try:
                m = mmap.mmap(fd, length, prot=mmap.PROT_READ, offset=aligned)
            finally:
                os.close(fd)
            try:
                plane = np.frombuffer(m, dtype=r.dtype, count=(y1 - y0) * width,
                                      offset=start - aligned).reshape(y1 - y0, width)
                out[...] = plane[:, x0:x1]
                del plane
            finally:
                m.close()
            return
        if self.rows is None or self.rows.shape[0] < y1 - y0:
            self.rows = np.empty((y1 - y0, width), dtype=r.dtype)
        rows = self.rows[:y1 - y0]
        r.read(z, y0, y1, rows)
        out[...] = rows[:, x0:x1]


def make_region_class():
    class ColumnRegion(peer.Region):
        """The converter's region, limited to the columns [x0, x0 + nx) as well."""

        def __init__(self, arrays, shapes, reader, executor, z0, nz, y0, ny, x0, nx,
                     slab_chunks, ring_cache):
            self.arrays, self.shapes, self.reader, self.ex = arrays, shapes, reader, executor
            self.inflight = 0
            levels = len(shapes)
            self.org = [(z0 >> l, y0 >> l, x0 >> l) for l in range(levels)]
            ext = [(-(-nz // (1 << l)), -(-ny // (1 << l)), -(-nx // (1 << l)))
                   for l in range(levels)]
            self.ext = [tuple(min(e[i], s[i] - o[i]) for i in range(3))
                        for e, s, o in zip(ext, shapes, self.org)]
            self.buffers = [[] for _ in range(levels)]
            self.written = [0] * levels
            self.pending = peer.deque()
            self.nchunks = 0
            self.depth = arrays[0].chunks[0] * slab_chunks
            key = (self.depth, ny, nx)
            if key not in ring_cache:                  # zero-filled: pages touched now
                ring_cache[key] = [np.zeros((self.depth, ny, nx), dtype=arrays[0].dtype)
                                   for _ in range(2)]
            self.ring = ring_cache[key]
            self.ring_i = 0

        def submit_read(self, z0, z1):
            slab = self.ring[self.ring_i % len(self.ring)][:z1 - z0]
            self.ring_i += 1
            oz, oy, ox = self.org[0]
            _, ny, nx = self.ext[0]
            futs = [self.ex.submit(self.reader.read, oz + z0 + k, oy, oy + ny, ox, ox + nx,
                                   slab[k]) for k in range(z1 - z0)]
            return slab, futs

        def submit_writes(self, lvl, block, zl):
            arr = self.arrays[lvl]
            cz, cy, cx = arr.chunks
            oz, oy, ox = self.org[lvl]
            d, h, w = block.shape
            futs = []

            def wr(zs, ys, xs):
                arr[oz + zl + zs.start:oz + zl + zs.stop, oy + ys.start:oy + ys.stop,
                    ox + xs.start:ox + xs.stop] = block[zs, ys, xs]
            for za in range(0, d, cz):
                for ya in range(0, h, cy):
                    for xa in range(0, w, cx):
                        futs.append(self.ex.submit(
                            wr, slice(za, min(za + cz, d)), slice(ya, min(ya + cy, h)),
                            slice(xa, min(xa + cx, w))))
            self.nchunks += len(futs)
            self.pending.append(futs)
            while self.pending:
                self._wait(self.pending.popleft())

    return ColumnRegion


def _worker_init(out, nlevels, files, reader_kind, slab_chunks):
    # Forked: the converter's module is the parent's.
    peer.blosc.use_threads = False
    root = peer.zarr.open_group(peer.open_store(out, "direct"), mode="r+")
    arrays = [root[str(l)] for l in range(nlevels)]
    _W.update(arrays=arrays, shapes=[a.shape for a in arrays],
              reader=WindowReader(peer.PlaneReader(files, "raw"), reader_kind),
              slab_chunks=slab_chunks, rings={}, region=make_region_class())


def _worker_task(box):
    z0, nz, y0, ny, x0, nx = box
    region = _W["region"](_W["arrays"], _W["shapes"], _W["reader"], peer.InlineExecutor(),
                          z0, nz, y0, ny, x0, nx, _W["slab_chunks"], _W["rings"])
    return region.run()


def main():
    global peer
    ap = argparse.ArgumentParser(description=__doc__,
                                 formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("tiff_dir")
    ap.add_argument("out")
    ap.add_argument("--peer", required=True, help="the path of peer_zarr_pyramid.py")
    ap.add_argument("--workers", type=int, default=os.cpu_count())
    ap.add_argument("--reader", choices=("mmap", "rows"), default="mmap")
    ap.add_argument("--chunks", type=int, default=64)
    ap.add_argument("--min-size", type=int, default=256)
    ap.add_argument("--sync", action="store_true", help="include os.sync() in the timing")
    args = ap.parse_args()
    peer = load_peer(args.peer)
    peer.blosc.use_threads = False
    if os.path.exists(args.out):
        shutil.rmtree(args.out)

    t0 = time.perf_counter()
    files = sorted(os.path.join(args.tiff_dir, f) for f in os.listdir(args.tiff_dir)
                   if f.lower().endswith((".tif", ".tiff")))
    if not files:
        sys.exit(f"no TIFF files in {args.tiff_dir}")
    reader = peer.PlaneReader(files, "raw")
    if reader.offset is None:
        sys.exit("the planes are not single uncompressed strips of one size")
    Y, X = reader.shape
    shape = (len(files), Y, X)
    shapes = peer.level_shapes(shape, args.min_size, True)
    levels = len(shapes)
    comp = peer.Blosc(cname="lz4", clevel=5, shuffle=peer.Blosc.SHUFFLE)
    root = peer.zarr.open_group(peer.open_store(args.out, "direct"), mode="w")
    for lvl, shp in enumerate(shapes):
        ch = tuple(min(args.chunks, s) for s in shp)
        root.create_dataset(str(lvl), shape=shp, chunks=ch, dtype=reader.dtype,
                            compressor=comp, write_empty_chunks=True)
    root.attrs["multiscales"] = [{
        "version": "0.4",
        "name": os.path.basename(os.path.normpath(args.out)),
        "axes": [{"name": a, "type": "space", "unit": "micrometer"} for a in "zyx"],
        "datasets": [{"path": str(l), "coordinateTransformations": [
            {"type": "scale", "scale": [float(2 ** l)] * 3}]} for l in range(levels)],
        "type": "mean (2x2x2)",
    }]
    side = args.chunks << (levels - 1)
    boxes = [(z, min(side, shape[0] - z), y, min(side, shape[1] - y), x, min(side, shape[2] - x))
             for z in range(0, shape[0], side) for y in range(0, shape[1], side)
             for x in range(0, shape[2], side)]
    ctx = mp.get_context("fork")
    with ctx.Pool(args.workers, initializer=_worker_init,
                  initargs=(args.out, levels, files, args.reader, 1)) as pool:
        nchunks = sum(pool.imap_unordered(_worker_task, boxes))
    if args.sync:
        os.sync()
    wall = time.perf_counter() - t0

    in_bytes = int(np.prod(shape)) * reader.dtype.itemsize
    out_bytes = peer.dir_bytes(args.out)
    print(f"input_MBps: {in_bytes / wall / 1e6:.0f} MB/s")
    print(f"wall_s: {wall:.3f} s")
    print(f"levels: {levels} count")
    print(f"blocks: {len(boxes)} count")
    print(f"output_bytes: {out_bytes} B")
    print(f"input_bytes: {in_bytes} B")
    print(f"chunks: {nchunks} count")
    return 0


if __name__ == "__main__":
    sys.exit(main())
