// A STEP file as the mesh import job hands it over: read by OpenCASCADE's reader, its shapes
// meshed and their faces' triangles stored in one store kept for the run (each run
// overwrites the same records).
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::TempFolder store("stepstore");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(store.Path(), true);
    const Fuzz::TempFile file(data, size, "m.step");
    SurfaceMesh mesh(0, "m.step", 0, -1);
    (void)mesh.ImportSTEP(file.Path(), db);
    return 0;
}
