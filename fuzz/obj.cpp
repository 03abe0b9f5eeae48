// A Wavefront OBJ file as the mesh import job hands it over: the OBJ text, its MTL file
// and two material images (PNG, JPEG) after the separators, beside each other in one
// folder; the mesh and its material texture are stored in one store kept for the run
// (each run overwrites the same records).
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "projectfileio/DBAccessor.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    static Fuzz::TempFolder store("objstore");
    static ProjectIO::DBAccessor db = ProjectIO::DBAccessor::Open(store.Path(), true);
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 4);
    Fuzz::TempFolder folder("obj");
    const char* const names[] = {"m.obj", "m.mtl", "t.png", "t.jpg"};
    for (size_t i = 0; i < parts.size(); ++i)
        folder.Write(names[i], parts[i]);
    SurfaceMesh mesh(0, "m.obj", 0, -1);
    (void)mesh.ImportOBJ(folder.Path() / "m.obj", db);
    return 0;
}
