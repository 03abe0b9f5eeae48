// A legacy Neuroglancer mesh fragment as the mesh import job hands it over: its count,
// vertices and indices checked against its size and stored in one store kept for the run
// (each run overwrites the same records).
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::TempFolder store("ngstore");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(store.Path(), true);
    const Fuzz::TempFile file(data, size, "m.ng");
    SurfaceMesh mesh(0, "m.ng", 0, -1);
    (void)mesh.ImportNGMesh(file.Path(), db);
    return 0;
}
