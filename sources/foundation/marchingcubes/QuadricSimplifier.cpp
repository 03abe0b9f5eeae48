#include "foundation/marchingcubes/QuadricSimplifier.h"

#include "logging/Print.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <glm/geometric.hpp>

namespace
{
// A zero vector stays zero (a degenerate triangle has no direction).
glm::vec3 Normalised(const glm::vec3& v)
{
    const float length = glm::length(v);
    return length > 0.0f ? v / length : glm::vec3(0.0f);
}
} // namespace

void QuadricSimplifier::SetMesh(const MarchingCubesMesh& mesh)
{
    m_vertices.assign(mesh.vertices.size(), SimplifierVertex{});
    for (size_t i = 0; i < mesh.vertices.size(); ++i)
    {
        m_vertices[i].p = glm::vec3(mesh.vertices[i].x, mesh.vertices[i].y, mesh.vertices[i].z);
    }
    const uint64_t triangles = std::min<uint64_t>(mesh.triangleCount, mesh.indices.size() / 3);
    m_triangles.assign(triangles, SimplifierTriangle{});
    for (uint64_t t = 0; t < triangles; ++t)
    {
        for (int c = 0; c < 3; ++c)
        {
            const uint64_t v = mesh.indices[t * 3 + uint64_t(c)];
            m_triangles[t].v[c] = v < mesh.vertices.size() ? int(v) : -1;
        }
    }
    m_refs.clear();
}

void QuadricSimplifier::GetMesh(MarchingCubesMesh& mesh) const
{
    mesh.vertices.resize(m_vertices.size());
    for (size_t i = 0; i < m_vertices.size(); ++i)
    {
        mesh.vertices[i] =
            MarchingCubesVertex{m_vertices[i].p.x, m_vertices[i].p.y, m_vertices[i].p.z, 0};
    }
    mesh.vertexCount = m_vertices.size();
    mesh.indices.resize(m_triangles.size() * 3);
    for (size_t t = 0; t < m_triangles.size(); ++t)
    {
        for (int c = 0; c < 3; ++c)
        {
            mesh.indices[t * 3 + size_t(c)] = uint64_t(m_triangles[t].v[c]);
        }
    }
    mesh.triangleCount = m_triangles.size();
}

double QuadricSimplifier::VertexError(const SimplifierQuadric& q, double x, double y,
                                      double z) const
{
    return q[0] * x * x + 2 * q[1] * x * y + 2 * q[2] * x * z + 2 * q[3] * x + q[4] * y * y +
           2 * q[5] * y * z + 2 * q[6] * y + q[7] * z * z + 2 * q[8] * z + q[9];
}

double QuadricSimplifier::CollapseError(int i1, int i2, glm::vec3& position) const
{
    SimplifierQuadric q = m_vertices[size_t(i1)].q;
    q += m_vertices[size_t(i2)].q;
    const bool border = m_vertices[size_t(i1)].border && m_vertices[size_t(i2)].border;
    const double det = q.Det(0, 1, 2, 1, 4, 5, 2, 5, 7);
    if (det != 0 && !border)
    {
        position.x = float(-1 / det * q.Det(1, 2, 3, 4, 5, 6, 5, 7, 8));
        position.y = float(1 / det * q.Det(0, 2, 3, 1, 5, 6, 2, 7, 8));
        position.z = float(-1 / det * q.Det(0, 1, 3, 1, 4, 6, 2, 5, 8));
        return VertexError(q, position.x, position.y, position.z);
    }
    const glm::vec3 p1 = m_vertices[size_t(i1)].p;
    const glm::vec3 p2 = m_vertices[size_t(i2)].p;
    const glm::vec3 p3 = (p1 + p2) / 2.0f;
    const double e1 = VertexError(q, p1.x, p1.y, p1.z);
    const double e2 = VertexError(q, p2.x, p2.y, p2.z);
    const double e3 = VertexError(q, p3.x, p3.y, p3.z);
    const double error = std::min(e1, std::min(e2, e3));
    if (e1 == error)
    {
        position = p1;
    }
    if (e2 == error)
    {
        position = p2;
    }
    if (e3 == error)
    {
        position = p3;
    }
    return error;
}

bool QuadricSimplifier::Flipped(const glm::vec3& p, int i1, const SimplifierVertex& v0,
                                std::vector<int>& deleted) const
{
    for (int k = 0; k < v0.tcount; ++k)
    {
        const SimplifierRef& r = m_refs[size_t(v0.tstart + k)];
        const SimplifierTriangle& t = m_triangles[size_t(r.tid)];
        if (t.deleted)
        {
            continue;
        }
        const int s = r.tvertex;
        const int id1 = t.v[(s + 1) % 3];
        const int id2 = t.v[(s + 2) % 3];
        if (id1 == i1 || id2 == i1)
        {
            deleted[size_t(k)] = 1;
            continue;
        }
        const glm::vec3 d1 = Normalised(m_vertices[size_t(id1)].p - p);
        const glm::vec3 d2 = Normalised(m_vertices[size_t(id2)].p - p);
        if (std::fabs(glm::dot(d1, d2)) > 0.999f)
        {
            return true;
        }
        deleted[size_t(k)] = 0;
        const glm::vec3 n = Normalised(glm::cross(d1, d2));
        if (glm::dot(n, t.n) < 0.2f)
        {
            return true;
        }
    }
    return false;
}

void QuadricSimplifier::UpdateTriangles(int i0, const SimplifierVertex& v,
                                        const std::vector<int>& deleted, int& deletedTriangles)
{
    glm::vec3 p;
    for (int k = 0; k < v.tcount; ++k)
    {
        const SimplifierRef r = m_refs[size_t(v.tstart + k)];
        SimplifierTriangle& t = m_triangles[size_t(r.tid)];
        if (t.deleted)
        {
            continue;
        }
        if (deleted[size_t(k)])
        {
            t.deleted = 1;
            ++deletedTriangles;
            continue;
        }
        t.v[r.tvertex] = i0;
        t.dirty = 1;
        t.err[0] = CollapseError(t.v[0], t.v[1], p);
        t.err[1] = CollapseError(t.v[1], t.v[2], p);
        t.err[2] = CollapseError(t.v[2], t.v[0], p);
        t.err[3] = std::min(t.err[0], std::min(t.err[1], t.err[2]));
        m_refs.push_back(r);
    }
}

void QuadricSimplifier::UpdateMesh(int iteration)
{
    if (iteration > 0)
    {
        m_triangles.erase(std::remove_if(m_triangles.begin(), m_triangles.end(),
                                         [](const SimplifierTriangle& t)
                                         { return t.deleted != 0; }),
                          m_triangles.end());
    }
    if (iteration == 0)
    {
        for (SimplifierVertex& v : m_vertices)
        {
            v.q = SimplifierQuadric{};
        }
        for (SimplifierTriangle& t : m_triangles)
        {
            const glm::vec3 p0 = m_vertices[size_t(t.v[0])].p;
            const glm::vec3 p1 = m_vertices[size_t(t.v[1])].p;
            const glm::vec3 p2 = m_vertices[size_t(t.v[2])].p;
            const glm::vec3 n = Normalised(glm::cross(p1 - p0, p2 - p0));
            t.n = n;
            const SimplifierQuadric plane =
                SimplifierQuadric::Plane(n.x, n.y, n.z, -glm::dot(n, p0));
            for (int c = 0; c < 3; ++c)
            {
                m_vertices[size_t(t.v[c])].q += plane;
            }
        }
        glm::vec3 p;
        for (SimplifierTriangle& t : m_triangles)
        {
            for (int j = 0; j < 3; ++j)
            {
                t.err[j] = CollapseError(t.v[j], t.v[(j + 1) % 3], p);
            }
            t.err[3] = std::min(t.err[0], std::min(t.err[1], t.err[2]));
        }
    }

    for (SimplifierVertex& v : m_vertices)
    {
        v.tstart = 0;
        v.tcount = 0;
    }
    for (const SimplifierTriangle& t : m_triangles)
    {
        for (int c = 0; c < 3; ++c)
        {
            ++m_vertices[size_t(t.v[c])].tcount;
        }
    }
    int start = 0;
    for (SimplifierVertex& v : m_vertices)
    {
        v.tstart = start;
        start += v.tcount;
        v.tcount = 0;
    }
    m_refs.resize(m_triangles.size() * 3);
    for (size_t i = 0; i < m_triangles.size(); ++i)
    {
        const SimplifierTriangle& t = m_triangles[i];
        for (int c = 0; c < 3; ++c)
        {
            SimplifierVertex& v = m_vertices[size_t(t.v[c])];
            m_refs[size_t(v.tstart + v.tcount)] = SimplifierRef{int(i), c};
            ++v.tcount;
        }
    }

    if (iteration == 0)
    {
        std::vector<int> counts, ids;
        for (SimplifierVertex& v : m_vertices)
        {
            v.border = 0;
        }
        for (SimplifierVertex& v : m_vertices)
        {
            counts.clear();
            ids.clear();
            for (int k = 0; k < v.tcount; ++k)
            {
                const SimplifierTriangle& t = m_triangles[size_t(m_refs[size_t(v.tstart + k)].tid)];
                for (int c = 0; c < 3; ++c)
                {
                    const int id = t.v[c];
                    const auto found = std::find(ids.begin(), ids.end(), id);
                    if (found == ids.end())
                    {
                        ids.push_back(id);
                        counts.push_back(1);
                    }
                    else
                    {
                        ++counts[size_t(found - ids.begin())];
                    }
                }
            }
            for (size_t j = 0; j < ids.size(); ++j)
            {
                if (counts[j] == 1)
                {
                    m_vertices[size_t(ids[j])].border = 1;
                }
            }
        }
    }
}

void QuadricSimplifier::Compact()
{
    for (SimplifierVertex& v : m_vertices)
    {
        v.tcount = 0;
    }
    size_t kept = 0;
    for (size_t i = 0; i < m_triangles.size(); ++i)
    {
        if (!m_triangles[i].deleted)
        {
            const SimplifierTriangle t = m_triangles[i];
            m_triangles[kept++] = t;
            for (int c = 0; c < 3; ++c)
            {
                m_vertices[size_t(t.v[c])].tcount = 1;
            }
        }
    }
    m_triangles.resize(kept);
    size_t used = 0;
    for (size_t i = 0; i < m_vertices.size(); ++i)
    {
        if (m_vertices[i].tcount)
        {
            m_vertices[i].tstart = int(used);
            m_vertices[used].p = m_vertices[i].p;
            ++used;
        }
    }
    for (SimplifierTriangle& t : m_triangles)
    {
        for (int c = 0; c < 3; ++c)
        {
            t.v[c] = m_vertices[size_t(t.v[c])].tstart;
        }
    }
    m_vertices.resize(used);
}

void QuadricSimplifier::Simplify(int targetCount, double aggressiveness, bool verbose)
{
    const int vertexCount = int(m_vertices.size());
    const size_t before = m_triangles.size();
    m_triangles.erase(std::remove_if(m_triangles.begin(), m_triangles.end(),
                                     [vertexCount](const SimplifierTriangle& t)
                                     {
                                         return t.v[0] < 0 || t.v[0] >= vertexCount || t.v[1] < 0 ||
                                                t.v[1] >= vertexCount || t.v[2] < 0 ||
                                                t.v[2] >= vertexCount;
                                     }),
                      m_triangles.end());
    if (m_triangles.size() != before)
    {
        VE_LOG_ERROR("%zu triangles name vertices that do not exist; they are left out.",
                     before - m_triangles.size());
    }
    for (SimplifierTriangle& t : m_triangles)
    {
        t.deleted = 0;
    }
    const int triangleCount = int(m_triangles.size());
    int deletedTriangles = 0;
    std::vector<int> deleted0, deleted1;
    for (int iteration = 0; iteration < 100 && triangleCount - deletedTriangles > targetCount;
         ++iteration)
    {
        if (iteration % 5 == 0)
        {
            UpdateMesh(iteration);
        }
        for (SimplifierTriangle& t : m_triangles)
        {
            t.dirty = 0;
        }
        const double threshold = 0.000000001 * std::pow(double(iteration + 3), aggressiveness);
        if (verbose && iteration % 5 == 0)
        {
            std::printf("iteration %d - triangles %d threshold %g\n", iteration,
                        triangleCount - deletedTriangles, threshold);
        }
        for (size_t i = 0; i < m_triangles.size(); ++i)
        {
            SimplifierTriangle& t = m_triangles[i];
            if (t.err[3] > threshold || t.deleted || t.dirty)
            {
                continue;
            }
            for (int j = 0; j < 3; ++j)
            {
                if (!(t.err[j] < threshold))
                {
                    continue;
                }
                const int i0 = t.v[j];
                const int i1 = t.v[(j + 1) % 3];
                SimplifierVertex& v0 = m_vertices[size_t(i0)];
                const SimplifierVertex& v1 = m_vertices[size_t(i1)];
                if (v0.border != v1.border)
                {
                    continue;
                }
                glm::vec3 p;
                CollapseError(i0, i1, p);
                deleted0.assign(size_t(v0.tcount), 0);
                deleted1.assign(size_t(v1.tcount), 0);
                if (Flipped(p, i1, v0, deleted0) || Flipped(p, i0, v1, deleted1))
                {
                    continue;
                }
                v0.p = p;
                v0.q += v1.q;
                const int start = int(m_refs.size());
                UpdateTriangles(i0, v0, deleted0, deletedTriangles);
                UpdateTriangles(i0, v1, deleted1, deletedTriangles);
                const int count = int(m_refs.size()) - start;
                if (count <= v0.tcount)
                {
                    std::copy(m_refs.begin() + start, m_refs.end(), m_refs.begin() + v0.tstart);
                }
                else
                {
                    v0.tstart = start;
                }
                v0.tcount = count;
                break;
            }
            if (triangleCount - deletedTriangles <= targetCount)
            {
                break;
            }
        }
    }
    Compact();
}
