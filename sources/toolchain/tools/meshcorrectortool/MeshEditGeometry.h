#pragma once
#include "common/Result.h"
#include "common/VeApi.h"

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <string>
#include <utility>
#include <vector>

// A cut plane in the local coordinates of the mesh it cuts. The normal need not be unit
// length: only its direction and sign matter.
struct MeshCutPlane
{
    glm::vec3 point{0.0f};
    glm::vec3 normal{0.0f, 0.0f, 1.0f};
};

// The CPU arrays of one surface mesh as the split and the merge read and write them:
// `floatsPerVertex` words per vertex (0 to 2 the position as floats, 3 the packed normal and
// tag, 4 and up further attributes read as floats), three indices per triangle, and whether
// the indices are 16-bit wide (every index then is at most 65535).
struct VE_API MeshArrays
{
    std::vector<uint32_t> words;
    int32_t floatsPerVertex = 4;
    std::vector<uint32_t> indices;
    bool shortIndices = true;
    glm::vec3 boxMin{0.0f};
    glm::vec3 boxMax{0.0f};

    int32_t VertexCount() const
    {
        return floatsPerVertex > 0 ? int32_t(words.size() / size_t(floatsPerVertex)) : 0;
    }
    glm::vec3 Position(int32_t vertex) const;
};

// The two halves of a split: the vertices with a positive distance from the plane and the
// others (those on the plane included).
struct MeshHalves
{
    MeshArrays positive;
    MeshArrays negative;
};

// Checks what a split or merge reads: at least 4 words per vertex, whole triangles, indices
// within the vertices (and within 16 bits where they are short), finite positions. The
// reason names the first fault.
VE_API Ve::Status CheckMeshArrays(const MeshArrays& mesh);

// Rotates a triangle's three indices, its winding kept, so that the vertex alone on its
// side of a cut comes last; true when that vertex lies on the positive side. `sides` says
// which of the three lie on the positive side; they must not all lie on one side.
VE_API bool OrientTriangle(const std::array<bool, 3>& sides, std::array<uint32_t, 3>& triangle);

// Cuts the mesh along the plane (the cut plane the corrector holds) into the pair `halves`,
// {positive half, negative half}. Every vertex keeps all its words on its side; a triangle
// that crosses the plane gives one triangle on its lone vertex's side and two on the other,
// the vertices made on a crossed edge shared by both triangles of that edge on each side.
// A made vertex takes word 3 from the edge's end away from the lone vertex and interpolates
// words 4 and up. Each half's box holds its classified vertices only; a half of more than
// 65535 vertices gets 32-bit indices. Refused, `halves` untouched, as CheckMeshArrays
// refuses.
VE_API Ve::Status SplitMeshByPlane(const MeshCutPlane& plane, const MeshArrays& source,
                                   MeshHalves& halves);

// Joins two meshes into `output`, of 4 words per vertex: the first's vertices, then the
// second's, whose indices are moved by the first's vertex count; 16-bit indices only when
// both are 16-bit and the sum of their vertices fits; the box holds both boxes. Refused,
// `output` untouched, as CheckMeshArrays refuses.
VE_API Ve::Status MergeMeshes(MeshArrays& output, const MeshArrays& first,
                              const MeshArrays& second);

// The names of a split's halves, stem + "_p" + extension and stem + "_n" + extension, and of
// a merged mesh, stem + "_m" + extension; the stem is the name's last path element without
// its extension (from its last dot; none without a dot).
VE_API std::pair<std::string, std::string> SplitMeshNames(const std::string& name);
VE_API std::string MergedMeshName(const std::string& name);

// The summed area of the triangles (for tests and checks of a cut).
VE_API double MeshArea(const MeshArrays& mesh);
