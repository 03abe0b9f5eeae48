#include "toolchain/tools/meshcorrectortool/MeshEditGeometry.h"

#include <algorithm>
#include <array>
#include <bit>
#include <cmath>
#include <filesystem>
#include <glm/geometric.hpp>
#include <map>

namespace
{
constexpr uint32_t kSplitMaxShortVertices = 65535;
constexpr float kEditBoxStart = 1.0e12f;
constexpr float kEditBoxEnd = -1.0e24f;

float WordAsFloat(uint32_t word)
{
    return std::bit_cast<float>(word);
}

uint32_t FloatAsWord(float value)
{
    return std::bit_cast<uint32_t>(value);
}

// One side of a split as it is built.
struct SplitSide
{
    MeshArrays mesh;
    std::map<uint32_t, uint32_t> fromSource;                 // source vertex -> side vertex
    std::map<std::pair<uint32_t, uint32_t>, uint32_t> edges; // sorted source pair -> made vertex
    glm::vec3 boxMin{kEditBoxStart};
    glm::vec3 boxMax{kEditBoxEnd};

    uint32_t NextVertex() const
    {
        return uint32_t(mesh.words.size() / size_t(mesh.floatsPerVertex));
    }
};

// The vertex made on edge (a, c) in one side, made once per side.
uint32_t SplitEdgeVertex(SplitSide& side, const MeshArrays& source, const MeshCutPlane& plane,
                         uint32_t a, uint32_t c, SplitSide& other)
{
    const std::pair<uint32_t, uint32_t> key = std::minmax(a, c);
    const auto found = side.edges.find(key);
    if (found != side.edges.end())
        return found->second;
    const glm::vec3 va = source.Position(int32_t(a));
    const glm::vec3 vc = source.Position(int32_t(c));
    // One end lies strictly on the positive side and the other not, so this never divides
    // by zero.
    const float t = glm::dot(plane.point - va, plane.normal) / glm::dot(vc - va, plane.normal);
    const glm::vec3 x = va + t * (vc - va);
    const size_t f = size_t(source.floatsPerVertex);
    const uint32_t* wa = source.words.data() + size_t(a) * f;
    const uint32_t* wc = source.words.data() + size_t(c) * f;
    // Both sides get the vertex: this side first, then the other when it has none yet.
    for (SplitSide* each : {&side, &other})
    {
        if (each->edges.count(key))
            continue;
        each->edges[key] = each->NextVertex();
        std::vector<uint32_t>& out = each->mesh.words;
        out.push_back(FloatAsWord(x.x));
        out.push_back(FloatAsWord(x.y));
        out.push_back(FloatAsWord(x.z));
        out.push_back(wa[3]);
        for (size_t k = 4; k < f; ++k)
            out.push_back(
                FloatAsWord(WordAsFloat(wa[k]) + (WordAsFloat(wc[k]) - WordAsFloat(wa[k])) * t));
    }
    return side.edges[key];
}

// Cuts one crossing triangle, oriented so that c lies alone on its side: one triangle on
// that side, two on the other, through the vertices made on edges (a, c) and (b, c).
void SplitTriangle(const std::array<uint32_t, 3>& triangle, bool lonePositive, SplitSide& positive,
                   SplitSide& negative, const MeshArrays& source, const MeshCutPlane& plane)
{
    SplitSide& lone = lonePositive ? positive : negative;
    SplitSide& rest = lonePositive ? negative : positive;
    const uint32_t a = triangle[0], b = triangle[1], c = triangle[2];
    const uint32_t ac = SplitEdgeVertex(rest, source, plane, a, c, lone);
    rest.mesh.indices.insert(rest.mesh.indices.end(), {rest.fromSource[a], rest.fromSource[b], ac});
    const uint32_t bc = SplitEdgeVertex(rest, source, plane, b, c, lone);
    rest.mesh.indices.insert(rest.mesh.indices.end(), {ac, rest.fromSource[b], bc});
    lone.mesh.indices.insert(
        lone.mesh.indices.end(),
        {lone.edges[std::minmax(a, c)], lone.edges[std::minmax(b, c)], lone.fromSource[c]});
}

void FinishSplitSide(SplitSide& side, const MeshArrays& source)
{
    side.mesh.boxMin = side.boxMin;
    side.mesh.boxMax = side.boxMax;
    side.mesh.shortIndices = side.NextVertex() <= kSplitMaxShortVertices;
    (void)source;
}
} // namespace

bool OrientTriangle(const std::array<bool, 3>& sides, std::array<uint32_t, 3>& triangle)
{
    const auto [s0, s1, s2] = sides;
    const uint32_t a = triangle[0], b = triangle[1], c = triangle[2];
    if (s0 && s1 && !s2)
        return false;
    if (s0 && !s1 && !s2)
        return triangle = {b, c, a}, true;
    if (s0 && !s1 && s2)
        return triangle = {c, a, b}, false;
    if (!s0 && !s1 && s2)
        return true;
    if (!s0 && s1 && !s2)
        return triangle = {c, a, b}, true;
    triangle = {b, c, a}; // !s0 && s1 && s2
    return false;
}

glm::vec3 MeshArrays::Position(int32_t vertex) const
{
    const size_t at = size_t(vertex) * size_t(floatsPerVertex);
    return glm::vec3(WordAsFloat(words[at]), WordAsFloat(words[at + 1]),
                     WordAsFloat(words[at + 2]));
}

Ve::Status CheckMeshArrays(const MeshArrays& mesh)
{
    if (mesh.floatsPerVertex < 4)
        return Ve::Status::Error("fewer than 4 words per vertex");
    if (mesh.words.size() % size_t(mesh.floatsPerVertex) != 0)
        return Ve::Status::Error("the vertex words end inside a vertex");
    if (mesh.indices.size() % 3 != 0)
        return Ve::Status::Error("the indices end inside a triangle");
    const uint32_t count = uint32_t(mesh.VertexCount());
    for (size_t i = 0; i < mesh.indices.size(); ++i)
        if (mesh.indices[i] >= count || (mesh.shortIndices && mesh.indices[i] > 0xFFFFu))
            return Ve::Status::Error("index " + std::to_string(i) + " (" +
                                     std::to_string(mesh.indices[i]) + ") passes the " +
                                     std::to_string(count) + " vertices");
    for (int32_t v = 0; v < int32_t(count); ++v)
    {
        const glm::vec3 p = mesh.Position(v);
        if (!std::isfinite(p.x) || !std::isfinite(p.y) || !std::isfinite(p.z))
            return Ve::Status::Error("vertex " + std::to_string(v) + " is not finite");
    }
    return Ve::Status::Ok();
}

Ve::Status SplitMeshByPlane(const MeshCutPlane& plane, const MeshArrays& source, MeshHalves& halves)
{
    if (Ve::Status checked = CheckMeshArrays(source); !checked)
        return checked;
    if (!std::isfinite(plane.point.x + plane.point.y + plane.point.z + plane.normal.x +
                       plane.normal.y + plane.normal.z))
        return Ve::Status::Error("the plane is not finite");
    const size_t f = size_t(source.floatsPerVertex);
    const int32_t count = source.VertexCount();
    SplitSide positive, negative;
    positive.mesh.floatsPerVertex = negative.mesh.floatsPerVertex = source.floatsPerVertex;
    std::vector<bool> onPositive(size_t(count), false);
    for (int32_t v = 0; v < count; ++v)
    {
        const glm::vec3 p = source.Position(v);
        const float d = glm::dot(p - plane.point, plane.normal);
        onPositive[size_t(v)] = d > 0.0f;
        SplitSide& side = d > 0.0f ? positive : negative;
        side.fromSource[uint32_t(v)] = side.NextVertex();
        side.boxMin = glm::min(side.boxMin, p);
        side.boxMax = glm::max(side.boxMax, p);
        side.mesh.words.insert(side.mesh.words.end(),
                               source.words.begin() + ptrdiff_t(size_t(v) * f),
                               source.words.begin() + ptrdiff_t(size_t(v + 1) * f));
    }
    for (size_t i = 0; i + 2 < source.indices.size(); i += 3)
    {
        std::array<uint32_t, 3> tri = {source.indices[i], source.indices[i + 1],
                                       source.indices[i + 2]};
        const std::array<bool, 3> sides = {onPositive[tri[0]], onPositive[tri[1]],
                                           onPositive[tri[2]]};
        if (sides[0] == sides[1] && sides[1] == sides[2])
        {
            SplitSide& side = sides[0] ? positive : negative;
            for (uint32_t corner : tri)
                side.mesh.indices.push_back(side.fromSource[corner]);
            continue;
        }
        const bool lonePositive = OrientTriangle(sides, tri);
        SplitTriangle(tri, lonePositive, positive, negative, source, plane);
    }
    FinishSplitSide(positive, source);
    FinishSplitSide(negative, source);
    halves = MeshHalves{std::move(positive.mesh), std::move(negative.mesh)};
    return Ve::Status::Ok();
}

Ve::Status MergeMeshes(MeshArrays& output, const MeshArrays& first, const MeshArrays& second)
{
    for (const MeshArrays* each : {&first, &second})
        if (Ve::Status checked = CheckMeshArrays(*each); !checked)
            return checked;
    const uint32_t offset = uint32_t(first.VertexCount());
    const uint64_t total = uint64_t(offset) + uint64_t(second.VertexCount());
    if (total > 0xFFFFFFFFull)
        return Ve::Status::Error("the merged mesh has too many vertices");
    MeshArrays out;
    out.floatsPerVertex = 4;
    out.shortIndices = first.shortIndices && second.shortIndices && total <= kSplitMaxShortVertices;
    out.indices.reserve(first.indices.size() + second.indices.size());
    out.indices.insert(out.indices.end(), first.indices.begin(), first.indices.end());
    for (uint32_t index : second.indices)
        out.indices.push_back(index + offset);
    out.words.reserve(size_t(total) * 4);
    for (const MeshArrays* each : {&first, &second})
    {
        const size_t f = size_t(each->floatsPerVertex);
        for (int32_t v = 0; v < each->VertexCount(); ++v)
        {
            const auto start = each->words.begin() + ptrdiff_t(size_t(v) * f);
            out.words.insert(out.words.end(), start, start + 4);
        }
    }
    out.boxMin = glm::vec3(kEditBoxStart);
    out.boxMax = glm::vec3(kEditBoxEnd);
    for (const MeshArrays* each : {&first, &second})
        for (const glm::vec3& corner : {each->boxMin, each->boxMax})
        {
            out.boxMin = glm::min(out.boxMin, corner);
            out.boxMax = glm::max(out.boxMax, corner);
        }
    output = std::move(out);
    return Ve::Status::Ok();
}

namespace
{
std::pair<std::string, std::string> MeshNameStemAndExtension(const std::string& name)
{
    const std::filesystem::path path(name);
    return {path.stem().string(), path.extension().string()};
}
} // namespace

std::pair<std::string, std::string> SplitMeshNames(const std::string& name)
{
    const auto [stem, extension] = MeshNameStemAndExtension(name);
    return {stem + "_p" + extension, stem + "_n" + extension};
}

std::string MergedMeshName(const std::string& name)
{
    const auto [stem, extension] = MeshNameStemAndExtension(name);
    return stem + "_m" + extension;
}

double MeshArea(const MeshArrays& mesh)
{
    double area = 0.0;
    for (size_t i = 0; i + 2 < mesh.indices.size(); i += 3)
    {
        const glm::dvec3 a(mesh.Position(int32_t(mesh.indices[i])));
        const glm::dvec3 b(mesh.Position(int32_t(mesh.indices[i + 1])));
        const glm::dvec3 c(mesh.Position(int32_t(mesh.indices[i + 2])));
        area += 0.5 * glm::length(glm::cross(b - a, c - a));
    }
    return area;
}
