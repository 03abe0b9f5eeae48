#pragma once
#include "common/VeApi.h"
#include "foundation/marchingcubes/MarchingCubesMesh.h"

#include <array>
#include <cstdint>
#include <glm/vec3.hpp>
#include <vector>

// The quadric error of a vertex: the symmetric 4 x 4 sum of the squared-distance matrices
// of its triangles' planes, stored as its ten distinct entries (a², ab, ac, ad, b², bc, bd,
// c², cd, d² for the plane ax + by + cz + d = 0).
struct SimplifierQuadric
{
    std::array<double, 10> m{};

    static SimplifierQuadric Plane(double a, double b, double c, double d)
    {
        return SimplifierQuadric{
            {a * a, a * b, a * c, a * d, b * b, b * c, b * d, c * c, c * d, d * d}};
    }
    SimplifierQuadric& operator+=(const SimplifierQuadric& o)
    {
        for (size_t i = 0; i < 10; ++i)
        {
            m[i] += o.m[i];
        }
        return *this;
    }
    double operator[](size_t i) const { return m[i]; }
    // Determinant of the rows (a, b, c), (d, e, f), (g, h, i) of the entries.
    double Det(int a, int b, int c, int d, int e, int f, int g, int h, int i) const
    {
        return m[a] * m[e] * m[i] + m[c] * m[d] * m[h] + m[b] * m[f] * m[g] - m[c] * m[e] * m[g] -
               m[a] * m[f] * m[h] - m[b] * m[d] * m[i];
    }
};

struct SimplifierTriangle
{
    int v[3] = {0, 0, 0};
    double err[4] = {0, 0, 0, 0}; // edges 0-1, 1-2, 2-0, and their minimum
    int deleted = 0;
    int dirty = 0;
    glm::vec3 n{0.0f};
};

struct SimplifierVertex
{
    glm::vec3 p{0.0f};
    int tstart = 0;
    int tcount = 0;
    SimplifierQuadric q;
    int border = 0;
};

struct SimplifierRef
{
    int tid = 0;
    int tvertex = 0;
};

// Decimation by quadric edge collapse (Garland and Heckbert's error) without a priority
// queue: sweeps over the triangles collapse every edge whose error is below a threshold
// that grows with each sweep, until the target count is reached or 100 sweeps have run.
// The caller fills the triangles and vertices; afterwards they hold the compacted result
// (survivors in their old relative order).
class VE_API QuadricSimplifier
{
public:
    std::vector<SimplifierTriangle>& Triangles() { return m_triangles; }
    std::vector<SimplifierVertex>& Vertices() { return m_vertices; }

    // Fills the simplifier from a mesh (indices must fit a signed 32-bit range).
    void SetMesh(const MarchingCubesMesh& mesh);
    // Replaces the mesh's vertices, triangles and counts by the result (packed words 0).
    void GetMesh(MarchingCubesMesh& mesh) const;

    // Triangles naming a vertex that does not exist are dropped first (and logged).
    void Simplify(int targetCount, double aggressiveness, bool verbose);

    void UpdateMesh(int iteration);
    double CollapseError(int i1, int i2, glm::vec3& position) const;
    void Compact();

private:
    double VertexError(const SimplifierQuadric& q, double x, double y, double z) const;
    bool Flipped(const glm::vec3& p, int i1, const SimplifierVertex& v0,
                 std::vector<int>& deleted) const;
    void UpdateTriangles(int i0, const SimplifierVertex& v, const std::vector<int>& deleted,
                         int& deletedTriangles);

    std::vector<SimplifierTriangle> m_triangles;
    std::vector<SimplifierVertex> m_vertices;
    std::vector<SimplifierRef> m_refs;
};
