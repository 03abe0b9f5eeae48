"""Writing HDF5 files in the Imaris layout with h5py, for the tests that read them.

Import it from a fixture script with
    sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), <up to tests>,
                                    "support"))
"""
import numpy as np


def text_attr(obj, name, value):
    # Imaris keeps its attributes as one-dimensional arrays of single characters.
    obj.attrs.create(name, np.array(list(value), dtype="S1"))


def channel_group(f, level, t, c, size):
    """The group of one level, time point and channel, with its image size (x, y, z)."""
    g = f.create_group("DataSet/ResolutionLevel %d/TimePoint %d/Channel %d" % (level, t, c))
    for axis, n in zip("XYZ", size):
        text_attr(g, "ImageSize" + axis, str(n))
    return g


def write_info(f, size, origin, voxel, names, unit="um"):
    """/DataSetInfo: the image size (x, y, z), extents from origin and voxel size, the unit
    and the channels' names."""
    image = f.create_group("DataSetInfo/Image")
    for axis, n in enumerate(size):
        text_attr(image, "XYZ"[axis], str(n))
        text_attr(image, "ExtMin%d" % axis, "%g" % origin[axis])
        text_attr(image, "ExtMax%d" % axis, "%g" % (origin[axis] + voxel[axis] * n))
    text_attr(image, "Unit", unit)
    for c, name in enumerate(names):
        text_attr(f.create_group("DataSetInfo/Channel %d" % c), "Name", name)
