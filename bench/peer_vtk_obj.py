"""The reading peer of the mesh-file benchmark: VTK's vtkOBJReader reads the OBJ file given,
timed from the reader's creation to its output. Prints "name: value unit" lines only."""
import sys
import time


def main(path):
    import vtk

    start = time.perf_counter()
    reader = vtk.vtkOBJReader()
    reader.SetFileName(path)
    reader.Update()
    seconds = time.perf_counter() - start
    print("vtk_obj_read_s: %.4f s" % seconds)
    print("vtk_triangles: %d" % reader.GetOutput().GetNumberOfPolys())


if __name__ == "__main__":
    main(sys.argv[1])
