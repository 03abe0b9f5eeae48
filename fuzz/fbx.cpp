// A binary FBX file as the mesh import job hands it over: its node records parsed, its
// mesh models' geometry triangulated and merged into one mesh, their embedded images
// extracted and decoded into the material texture, all stored in one store kept for the
// run (each run overwrites the same records).
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::TempFolder store("fbxstore");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(store.Path(), true);
    const Fuzz::TempFile file(data, size, "m.fbx");
    SurfaceMesh mesh(0, "m.fbx", 0, -1);
    (void)mesh.ImportFBX(file.Path(), db);
    return 0;
}
