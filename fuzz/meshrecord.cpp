// A stored surface mesh as a project's store hands it over: the mesh record's fields
// checked, its blobs decompressed into a mesh (indices and positions checked, collider
// built), into the CPU copy and into an in-place upload's block; the material record after
// the separator.
#include "foundation/surfacemesh/MeshRecord.h"
#include "foundation/surfacemesh/SurfaceMesh.h"
#include "support/FuzzSupport.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<std::string_view> parts = Fuzz::Split(data, size, 2);
    if (parts.empty())
        return 0;
    const auto bytes = [](std::string_view part)
    { return reinterpret_cast<const uint8_t*>(part.data()); };
    if (auto record = MeshRecord::Decode(bytes(parts[0]), parts[0].size()))
        for (const bool forInPlaceUpload : {false, true})
            (void)SurfaceMesh::FromRecord(record.Value(), "fuzz", nullptr, forInPlaceUpload);
    if (parts.size() > 1)
        (void)MeshMaterialRecord::Decode(bytes(parts[1]), parts[1].size());
    return 0;
}
