// A binary glTF file as the mesh import job hands it over: read by tinygltf, its scene's
// meshes placed by their nodes and read through their accessors into one mesh, its images
// into the material texture, both stored in one store kept for the run (each run
// overwrites the same records).
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::TempFolder store("glbstore");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(store.Path(), true);
    const Fuzz::TempFile file(data, size, "m.glb");
    SurfaceMesh mesh(0, "m.glb", 0, -1);
    (void)mesh.ImportGLB(file.Path(), db);
    return 0;
}
