"""References for the ray caster's measurements, computed with NumPy and VTK.

usage:
  layer_reference.py porosity volume.raw dtype nx ny nz x0 x1 y0 y1 z0 z1 out.txt
      pore fraction (zero voxels) among the voxels of index box [x0, x1) x [y0, y1) x
      [z0, z1) of a raw volume (x fastest) of the dtype ("uint8" or "uint16")
  layer_reference.py inside mesh.bin points.bin out.bin
      1 for every point that VTK's vtkSelectEnclosedPoints finds inside the closed mesh
      (float32 positions, int32 triangles, each block preceded by its int32 count), else 0
"""
import sys

import numpy as np

mode = sys.argv[1]
if mode == "porosity":
    path, dtype = sys.argv[2], sys.argv[3]
    nx, ny, nz, x0, x1, y0, y1, z0, z1 = (int(v) for v in sys.argv[4:13])
    volume = np.fromfile(path, dtype=dtype).reshape(nz, ny, nx)
    box = volume[z0:z1, y0:y1, x0:x1]
    open(sys.argv[13], "w").write("%.9f %d\n" % (np.count_nonzero(box == 0) / box.size, box.size))
elif mode == "inside":
    # The benchmark's peer classifies the same files: VTK's vtkSelectEnclosedPoints.
    import os
    import runpy

    here = os.path.dirname(os.path.abspath(__file__))
    sys.argv = [sys.argv[0]] + sys.argv[2:5]
    runpy.run_path(os.path.join(here, "..", "..", "..", "bench", "peer_vtk_enclosed.py"))
else:
    raise SystemExit("unknown mode " + mode)
