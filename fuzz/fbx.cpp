// An FBX file (binary or ASCII) as the mesh import job hands it over: read by assimp, its
// mesh models' geometry triangulated and merged into one mesh, their embedded images
// extracted and decoded into the material texture, all stored in one store kept for the
// run (each run overwrites the same records).
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

#include <cstdlib>

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    // The embedded images go to a folder below the local application-data folder: the
    // run's own, not the user's.
    static Fuzz::TempFolder state("fbxstate");
    ::setenv("XDG_STATE_HOME", state.Path().c_str(), 1);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::TempFolder store("fbxstore");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(store.Path(), true);
    const Fuzz::TempFile file(data, size, "m.fbx");
    SurfaceMesh mesh(0, "m.fbx", 0, -1);
    (void)mesh.ImportFBX(file.Path(), db);
    return 0;
}
