"""Holds a rendered picture of a project to a maximum projection that NumPy computes from
the project's own stored voxels, so that a blank, empty or misplaced picture is told from
a picture of the volume.

The reference is made without the renderer: the root block of the project (the whole
volume at the octree's coarsest level) is read back through the Python module, and every
pixel's ray from the camera the picture was framed with is sampled through it at evenly
spaced depths; the brightest sample is that pixel's value. Inside the volume's footprint
the picture's grey levels must rise and fall with the reference's: the figure is their
rank correlation, which does not depend on the window, the brightness or the display's
encoding that the renderer applies. Used by render_project.py and by the tests."""
import math

import numpy

import dorvask

# A picture of the volume correlates far above this (0.9 and more on the example job's
# inputs); a blank, uniform or shifted picture stays far below.
THRESHOLD = 0.75


class View:
    """Where the camera stands, what it looks at and the hint of its up direction, in
    world units, with the vertical field of view in degrees: as the picture was framed."""

    def __init__(self, position, target, up, fov_y):
        self.position = numpy.asarray(position, numpy.float64)
        self.target = numpy.asarray(target, numpy.float64)
        self.up = numpy.asarray(up, numpy.float64)
        self.fov_y = float(fov_y)

    def basis(self):
        forward = self.target - self.position
        forward /= numpy.linalg.norm(forward)
        right = numpy.cross(forward, self.up)
        right /= numpy.linalg.norm(right)
        return forward, right, numpy.cross(right, forward)


def _vec(v):
    return numpy.array([v.x, v.y, v.z], numpy.float64)


def _placement(voxels):
    """The project's local box and its affine map from local to world coordinates."""
    transformation = voxels.GetTransformation()
    low, high = dorvask.vec3(), dorvask.vec3()
    transformation.GetBoundingBox(low, high)
    lo, hi = _vec(low), _vec(high)
    origin = _vec(transformation.LocalToWorld(dorvask.vec3(*lo)))
    columns = []
    for axis in range(3):
        step = lo.copy()
        step[axis] += 1.0
        columns.append(_vec(transformation.LocalToWorld(dorvask.vec3(*step))) - origin)
    linear = numpy.array(columns).T
    return lo, hi, linear, origin - linear @ lo


def root_volume(project_path):
    """The root block as a NumPy array indexed [x, y, z], the full-resolution voxels that
    one of its voxels covers, and the image's size in full-resolution voxels."""
    project = dorvask.OpenProject(project_path)
    if project.GetStatus() == dorvask.PS_CLOSED:
        raise RuntimeError("%s cannot be opened to read its voxels" % project_path)
    try:
        raster = project.GetBlockSynchronous(0, 0, dorvask.MemoryReservation(), False)
        if not raster.Valid():
            raise RuntimeError("the root block of %s cannot be read" % project_path)
        array = numpy.asarray(raster)
        if array.ndim == 4:
            array = array[..., 0]
        size = project.GetUnpaddedImageDimensions()
        if size.x * size.y * size.z == 0:
            # A project written block by block, not converted, records no image size: its
            # volume fills the tree.
            size = project.GetProjectDimensionsInUnitVoxels()
        cover = 2 ** project.GetPyramidHeight()
        return (numpy.ascontiguousarray(array.transpose(2, 1, 0)).astype(numpy.float64), cover,
                numpy.array([size.x, size.y, size.z], numpy.float64))
    finally:
        project.Close()


def expected_picture(voxels, project_path, view, size):
    """The reference: per pixel the brightest root voxel along its ray, bottom row first
    as the engine's rasters, and the mask of the pixels whose rays cross the volume."""
    return projection(*root_volume(project_path), voxels, view, size)


def projection(volume, cover, image_size, voxels, view, size):
    """Per pixel the brightest voxel of `volume` (indexed [x, y, z], each of its voxels
    covering `cover` full-resolution voxels of an image of `image_size` voxels) along its
    ray through the project's box, and the mask of the pixels whose rays cross the box."""
    lo, hi, linear, offset = _placement(voxels)
    to_local = numpy.linalg.inv(linear)
    forward, right, up = view.basis()
    width, height = size
    tan_y = math.tan(math.radians(view.fov_y) / 2.0)
    tan_x = tan_y * width / float(height)
    columns = (numpy.arange(width) + 0.5) / width * 2.0 - 1.0
    rows = (numpy.arange(height) + 0.5) / height * 2.0 - 1.0
    nx, ny = numpy.meshgrid(columns * tan_x, rows * tan_y)
    # Rays scaled so that each advances one world unit along the view per unit of depth.
    rays = forward + nx[..., None] * right + ny[..., None] * up
    corners = numpy.array([linear @ [x, y, z] + offset for x in (lo[0], hi[0])
                           for y in (lo[1], hi[1]) for z in (lo[2], hi[2])])
    depths = (corners - view.position) @ forward
    # Two planes of samples per root voxel across the box's depth.
    voxel_world = numpy.linalg.norm(linear, axis=0) * (hi - lo) / image_size * cover
    count = int(2 * (depths.max() - depths.min()) / voxel_world.min()) + 2
    picture = numpy.zeros((height, width))
    inside = numpy.zeros((height, width), bool)
    shape = numpy.array(volume.shape)
    for depth in numpy.linspace(depths.min(), depths.max(), count):
        points = view.position + rays * depth
        local = (points - offset) @ to_local.T
        index = numpy.floor((local - lo) / (hi - lo) * image_size / cover).astype(numpy.int64)
        hit = numpy.all((index >= 0) & (index < shape), axis=-1)
        hit &= numpy.all((local >= lo) & (local <= hi), axis=-1)
        inside |= hit
        i = index[hit]
        picture[hit] = numpy.maximum(picture[hit], volume[i[:, 0], i[:, 1], i[:, 2]])
    return picture, inside


def _ranks(values):
    """Ranks with ties sharing their mean rank."""
    order = numpy.argsort(values, kind="stable")
    _, first, counts = numpy.unique(values[order], return_index=True, return_counts=True)
    ranks = numpy.empty(len(values))
    ranks[order] = numpy.repeat(first + (counts - 1) / 2.0, counts)
    return ranks


def rank_correlation(a, b):
    if len(a) < 2:
        return 0.0
    a = _ranks(a) - (len(a) - 1) / 2.0
    b = _ranks(b) - (len(b) - 1) / 2.0
    norm = math.sqrt(float((a * a).sum() * (b * b).sum()))
    return float((a * b).sum() / norm) if norm > 0 else 0.0


def compare(image, voxels, project_path, view, size):
    """The rank correlation of the picture's grey levels with the reference inside the
    volume's footprint, and the number of pixels compared. The project's outline is drawn
    in colour over the volume's grey: coloured pixels are left out."""
    return correlate(image, *expected_picture(voxels, project_path, view, size), size)


def correlate(image, expected, inside, size):
    """compare() against a reference picture and its footprint of any source."""
    rgb = numpy.asarray(image)[0, :, :, :3].astype(numpy.float64)
    if rgb.shape[:2] != (size[1], size[0]):
        raise RuntimeError("the picture is %d x %d pixels, not %d x %d" %
                           (rgb.shape[1], rgb.shape[0], size[0], size[1]))
    grey = (rgb.max(axis=2) - rgb.min(axis=2)) <= 8
    kept = inside & grey
    return rank_correlation(rgb.mean(axis=2)[kept], expected[kept]), int(kept.sum())
